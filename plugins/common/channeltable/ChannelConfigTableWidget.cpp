/*
 * Turns drags of Dante devices or transmit channels, carried as XML, into filled table rows. The
 * enter and move handlers only look for a DANTE_ element, while the drop hands the data to
 * processDrop, which parses it whole and then fills rows, shows a refusal through the host window
 * or turns it down silently. The host also supplies a device's channel list, so it must be set
 * before a device drop can fill anything.
 */
#include "ChannelConfigTableWidget.h"

#include <QDropEvent>
#include <QMimeData>
#include <QXmlStreamReader>

const char *const ChannelConfigTableWidget::mimeType = "application/xml";
const char *const ChannelConfigTableWidget::rxRefusal = "Dante RX channels cannot be routed";
const char *const ChannelConfigTableWidget::oneSelectionRefusal =
    "Only one selection can be processed, either a Device or a Tx Channel";
const char *const ChannelConfigTableWidget::loopbackRefusal = "Loopback routing is not available";

namespace {

// Calls visit(name, text) for each end element after the first MIME_DATA start; text is the
// last character data read before it. Stops when visit returns true. False when the document
// is not well-formed up to where the walk ended.
template <typename Visit> bool readDrag(const QMimeData *data, Visit visit)
{
    if (!data)
        return false;
    QXmlStreamReader xml(data->data(QString::fromLatin1(ChannelConfigTableWidget::mimeType)));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement
            && xml.name() == QLatin1String("MIME_DATA"))
            break;
    }
    // If no MIME_DATA start was found, the reader is already at its end here: visit never runs,
    // and a well-formed document still gives true.
    QString text;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::Characters)
            text = xml.text().toString();
        else if (t == QXmlStreamReader::EndElement && visit(xml.name().toString(), text))
            return true;
    }
    return !xml.hasError();
}

} // namespace

ChannelConfigTableWidget::ChannelConfigTableWidget(QWidget *parent)
    : QTableWidget(parent)
{ }

bool ChannelConfigTableWidget::hasDanteMimeData(const QMimeData *data)
{
    bool found = false;
    readDrag(data, [&](const QString &name, const QString &) {
        // Receive channels match as well, so their refusal comes with its message at the drop and
        // not while hovering.
        found = name.contains(QLatin1String("DANTE_"));
        return found;
    });
    return found;
}

QStringList ChannelConfigTableWidget::mimeTypes() const
{
    // The base drag handlers judge a drag by this list, so without the XML type they would not
    // take it.
    return QTableWidget::mimeTypes() << QString::fromLatin1(mimeType);
}

void ChannelConfigTableWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!hasDanteMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    QTableWidget::dragEnterEvent(event);
}

void ChannelConfigTableWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (!hasDanteMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->accept();
    QTableWidget::dragMoveEvent(event);
}

void ChannelConfigTableWidget::dropEvent(QDropEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    // rowAt gives -1 below the last row, which processDrop turns down. The base dropEvent is not
    // called, so the table inserts nothing by itself.
    const int row = rowAt(event->pos().y());
    if (processDrop(row, 0, event->mimeData(), Qt::CopyAction))
        event->accept();
    else
        event->ignore();
}

void ChannelConfigTableWidget::fillRow(int row, const QString &device, const QString &channel)
{
    // A cell that was never set has no item, and setText needs one; the table owns the new items.
    for (int c = 0; c < 3; ++c) {
        if (!item(row, c))
            setItem(row, c, new QTableWidgetItem);
    }
    item(row, 0)->setText(device);
    item(row, 1)->setText(channel);
    item(row, 2)->setText(channel);
    item(row, 0)->setCheckState(Qt::Checked);
}

bool ChannelConfigTableWidget::processDrop(
    int row, int /*column*/, const QMimeData *data, Qt::DropAction action)
{
    if (action == Qt::IgnoreAction)
        return true;
    // A drop off the rows has nowhere to go.
    if (row < 0 || row >= rowCount())
        return false;
    QStringList devices, tx, rx;
    // A broken document fills nothing, whatever it held before the fault.
    const bool wellFormed = readDrag(data, [&](const QString &name, const QString &text) {
        if (name == QLatin1String("DANTE_DEVICE"))
            devices << text;
        else if (name == QLatin1String("DANTE_TX_CHANNEL"))
            tx << text;
        else if (name == QLatin1String("DANTE_RX_CHANNEL"))
            rx << text;
        // Going on to the end lets a fault after the last channel still reject the drop.
        return false;
    });
    if (!wellFormed)
        return false;
    auto refuse = [this](const char *text) {
        if (mainWindow)
            mainWindow->showDropRefusal(QString::fromLatin1(text));
        return false;
    };
    if (!rx.isEmpty())
        return refuse(tx.isEmpty() ? rxRefusal : oneSelectionRefusal);
    // Past this check at most one entry is left: one device, one transmit channel or nothing.
    if ((!tx.isEmpty() && !devices.isEmpty()) || tx.size() > 1 || devices.size() > 1)
        return refuse(oneSelectionRefusal);
    const QString own = mainWindow ? mainWindow->ownDeviceName() : QString();
    if (devices.size() == 1) {
        QStringList channels;
        if (!mainWindow || !mainWindow->findDanteDevice(devices.first(), &channels))
            return true;
        if (channels.isEmpty())
            return refuse(rxRefusal);
        if (devices.first() == own)
            return refuse(loopbackRefusal);
        // Channels past the last row are left out: with 4 rows, a drop on row 2 of a device with 3
        // channels fills rows 2 and 3.
        for (int i = 0; i < channels.size() && row + i < rowCount(); ++i)
            fillRow(row + i, devices.first(), channels.at(i));
        return true;
    }
    if (tx.size() == 1) {
        // Desk@Left gives device Desk and channel Left; Desk alone has one part and is turned down
        // without a message.
        const QStringList parts = tx.first().split(QLatin1Char('@'), Qt::KeepEmptyParts);
        if (parts.size() < 2)
            return false;
        if (parts.at(0) == own)
            return refuse(loopbackRefusal);
        fillRow(row, parts.at(0), parts.at(1));
        return true;
    }
    return false;
}
