/*
 * Shows Dante devices as top-level rows with their channels beneath. data() finds the row's
 * record, then answers by role: device rows give a name, tip and lock icon, and channel rows give
 * a channel name picked by row number. Font and colour follow the device on both kinds of row.
 */
#include "TreeModel.h"

#include "DanteDevice.h"
#include "DanteRoutingAccess.h"
#include "TreeItem.h"

#include <QColor>
#include <QFont>
#include <QIcon>

namespace {
constexpr int DiscoveryDone = 11;

// A device with no discovery machine counts as unfinished.
bool discoveryFinished(const DanteDevice *d)
{
    return d->discoveryMachine() && d->discoveryState() == DiscoveryDone;
}
} // namespace

// The root is a TreeItem, and TreeItem builds TreeItem children, which is what makes the cast in
// getItem() valid.
TreeModel::TreeModel(QObject *source, QObject *parent)
    : DevTreeModelBase(source, new TreeItem(source, nullptr), taDevice::DEV_TYPE_DANTE,
        QStringLiteral("Dante Devices"), parent)
{ }

TreeItem *TreeModel::getItem(const QModelIndex &index) const
{
    return static_cast<TreeItem *>(getItemBase(index));
}

QString TreeModel::compromisedToolTip()
{
    return QStringLiteral("Communications compromised - Please check the following: \n"
                          "1) The PC network interface IP address is in the same subnet as the "
                          "device.\n"
                          "2) Any multicast filtering is appropriately configured in the network\n"
                          "    switch hardware and is not blocking traffic from:\n"
                          "     224.0.0.230 - 224.0.0.232 ports 8700 - 8706\n"
                          "3) Firewall or anti-virus applications are not blocking traffic.\n"
                          "4) IPv6 may need to be disabled for the network interface in use.\n");
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || sourceIsEmpty())
        return {};
    const TreeItem *item = getItem(index);
    const DanteDevice *device = item->danteDevice();
    if (!device)
        return {};
    const bool deviceRow = isTopLevel(item);

    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        if (deviceRow) {
            if (role == Qt::DisplayRole)
                return device->name();
            // A present device without a discovery machine gets no tip; one whose machine hasn't
            // finished does.
            if (!device->isPresent() || (device->discoveryMachine() && !discoveryFinished(device)))
                return compromisedToolTip();
            return {};
        }
        const QVector<QString> tx = device->txChannelNames();
        // Transmit channels come first: with 4 tx and 2 rx names, row 5 gives i = 1, the second
        // receive channel, while row 6 is outside both lists and gives nothing.
        const int r = item->childNumber();
        if (r >= 0 && r < tx.size())
            return QString((role == Qt::DisplayRole ? "[TX] - " : "[Tx] - ") + tx.at(r));
        const QVector<QString> rx = device->rxChannelNames();
        const int i = r - tx.size();
        if (i < 0 || i >= rx.size())
            return {};
        if (role == Qt::DisplayRole)
            return QString("[RX] - " + rx.at(i));
        QString tip = "[Rx] - " + rx.at(i);
        const QVector<DanteDeviceRoute *> routes = device->rxChannelRoutes();
        // The index is checked against the routes as well as the names, and the route text also
        // needs a non-null route and installed readers. If a check fails, the tip is just the
        // channel name.
        if (i < routes.size() && routes.at(i) && DanteRoutingAccess::hasRouteReaders()) {
            tip += "\n[Route] - " + DanteRoutingAccess::txDevice(routes.at(i)) + "@"
                + DanteRoutingAccess::txChannel(routes.at(i));
        }
        return tip;
    }
    case Qt::DecorationRole:
        // Either lock is enough for the icon, and channel rows don't show it.
        if (deviceRow && (device->isDanteLocked() || device->paramLock()))
            return QIcon(QStringLiteral(":/images/locked.png"));
        return {};
    case Qt::FontRole:
        return rowFont(device);
    case Qt::ForegroundRole:
        // Stricter than the tip: a present device with no discovery machine is red too.
        return QColor(device->isPresent() && discoveryFinished(device) ? Qt::white : Qt::red);
    default:
        return {};
    }
}
