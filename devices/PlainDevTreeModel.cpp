/*
 * Answers a view's role queries for a flat device tree, taking text, tip, font and colour from the
 * row's record.
 */
#include "PlainDevTreeModel.h"

#include "DevTreeItemBase.h"

#include <QColor>
#include <QFont>

QString PlainDevTreeModel::compromisedToolTip()
{
    return QStringLiteral("Communications compromised - Please check the following: \n"
                          "1) The PC network interface IP address is in the same subnet as the "
                          "device.\n"
                          "2) Any multicast filtering is appropriately configured in the network\n"
                          "    switch hardware and is not blocking traffic.\n"
                          "3) Firewall or anti-virus applications are not blocking traffic.\n"
                          "4) IPv6 may need to be disabled for the network interface in use.\n");
}

QVariant PlainDevTreeModel::data(const QModelIndex &index, int role) const
{
    // With an empty source list nothing is shown, even for rows that are still in the tree.
    if (!index.isValid() || sourceIsEmpty())
        return {};
    const DevTreeItemBase *item = getItemBase(index);
    const taDevice *device = item->device();
    if (!device)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Rows below the top level show no text or tip, though with a record they still get a font
        // and colour.
        return isTopLevel(item) ? QVariant(device->name()) : QVariant();
    case Qt::ToolTipRole:
        return isTopLevel(item) && !device->isPresent() ? QVariant(compromisedToolTip())
                                                        : QVariant();
    case Qt::FontRole:
        return rowFont(device);
    case Qt::ForegroundRole:
        // Colour goes by presence alone; whether a plug-in serves the device shows only in the
        // font.
        return QColor(device->isPresent() ? Qt::white : Qt::red);
    default:
        return {};
    }
}
