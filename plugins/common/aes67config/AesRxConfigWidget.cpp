/*
 * Shows one receive channel per row and fills rows from streams dropped on them. The row data
 * lives in parallel lists indexed by row, which setRxChannelCount rebuilds together with the
 * cells, so it must run before rows can be used. A drop goes from dropEvent through processDrop
 * into the lists; clearRow undoes an assignment. Both paths end in rxStreamsChanged. setPage has
 * to come before the first drop, as the page leads to the device list.
 */
#include "AesRxConfigWidget.h"

#include "AES67Stream.h"
#include "AES67_Page.h"
#include "Aes67DropReader.h"
#include "TavroPlugin.h"
#include "VmLED.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>

namespace {

const char *const xmlMime = "application/xml";

void showDropBox(const QString &text)
{
    QMessageBox box;
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    // Blocks until the user closes the box, so a drop stays inside processDrop that long.
    box.exec();
}

} // namespace

AesRxConfigWidget::AesRxConfigWidget(QWidget *parent)
    : QTableWidget(parent)
{ }

AesRxConfigWidget::~AesRxConfigWidget()
{
    freeRows();
}

// The five lists of plain heap values are owned here and deleted. Edits and LEDs belong to the
// table once set as cell widgets, and streams come from the device list, so those pointers are
// just forgotten. qDeleteAll leaves the pointers in place; without the clear calls the next run
// would delete them twice.
void AesRxConfigWidget::freeRows()
{
    qDeleteAll(rxAddresses);
    qDeleteAll(rxPorts);
    qDeleteAll(rxPayloadTypes);
    qDeleteAll(rxBitDepths);
    qDeleteAll(rxStreamChannelCounts);
    rxStreams.clear();
    rxStreamNameEdits.clear();
    rxStreamChannelEdits.clear();
    rxAddresses.clear();
    rxPorts.clear();
    rxPayloadTypes.clear();
    rxBitDepths.clear();
    rxStreamChannelCounts.clear();
    rxStatusLeds.clear();
}

void AesRxConfigWidget::setPage(AES67_Page *page)
{
    m_page = page;
}

void AesRxConfigWidget::setRxChannelCount(quint8 count)
{
    m_rxChannelCount = count;
    // Removing the rows disposes of their cell widgets, so the lists pointing to them must be
    // emptied before anything reads them again.
    setRowCount(0);
    freeRows();
    // Every list gets exactly one entry per pass, which keeps the row number valid as an index
    // into all of them.
    for (int r = 0; r < count; ++r) {
        insertRow(r);
        rxStreams.append(nullptr);
        for (QList<QLineEdit *> *edits : { &rxStreamNameEdits, &rxStreamChannelEdits }) {
            auto *edit = new QLineEdit;
            edit->setReadOnly(true);
            connect(edit, &QLineEdit::editingFinished, this, &AesRxConfigWidget::rxStreamsChanged);
            edits->append(edit);
        }
        rxAddresses.append(new QHostAddress);
        rxPorts.append(new quint16(0));
        rxPayloadTypes.append(new quint8(0));
        rxBitDepths.append(new quint8(0));
        rxStreamChannelCounts.append(new quint8(0));
        auto *led = new VmLED;
        led->setDiameter(3.0);
        rxStatusLeds.append(led);
    }
    for (int r = 0; r < count; ++r) {
        auto *mute = new QTableWidgetItem(QString::number(r + 1));
        mute->setFlags(mute->flags() | Qt::ItemIsUserCheckable);
        mute->setCheckState(Qt::Unchecked);
        setItem(r, 0, mute);
        // The cells need items even under widgets: itemAt returns null for a cell without one, and
        // the drag and drop handlers refuse such a spot.
        for (int c = 1; c < 5; ++c)
            setItem(r, c, new QTableWidgetItem);
        setCellWidget(r, 1, rxStreamNameEdits.at(r));
        setCellWidget(r, 2, rxStreamChannelEdits.at(r));
        setCellWidget(r, 3, rxStatusLeds.at(r));
        auto *holder = new QWidget;
        auto *box = new QHBoxLayout(holder);
        box->setContentsMargins(3, 3, 3, 3);
        auto *clear = new QPushButton(tr("Clear"), holder);
        // All Clear buttons share one slot, which finds its row through this property.
        clear->setProperty("idx", r);
        connect(clear, &QPushButton::clicked, this, &AesRxConfigWidget::handleClearRowButton);
        box->addWidget(clear);
        setCellWidget(r, 4, holder);
    }
}

void AesRxConfigWidget::refreshRows()
{
    for (int r = 0; r < rowCount() && r < rxStreamNameEdits.size(); ++r) {
        if (QTableWidgetItem *it = item(r, 0))
            it->setText(QString::number(r + 1));
        // setCellWidget disposes of the widget it replaces, so a cell that already holds its edit
        // is left alone.
        if (cellWidget(r, 1) != rxStreamNameEdits.at(r))
            setCellWidget(r, 1, rxStreamNameEdits.at(r));
        if (cellWidget(r, 2) != rxStreamChannelEdits.at(r))
            setCellWidget(r, 2, rxStreamChannelEdits.at(r));
    }
}

// Resets the stream, both texts and the channel count. Address, port, payload type and width keep
// their old values, so they do not tell whether a row is in use.
void AesRxConfigWidget::clearRow(int row)
{
    if (row < 0 || row >= rxStreams.size())
        return;
    rxStreams[row] = nullptr;
    rxStreamNameEdits.at(row)->clear();
    rxStreamChannelEdits.at(row)->clear();
    *rxStreamChannelCounts.at(row) = 0;
    refreshRows();
    emit rxStreamsChanged();
}

void AesRxConfigWidget::handleClearRowButton()
{
    // sender() is null when the slot is called directly instead of by a signal.
    if (QObject *button = sender())
        clearRow(button->property("idx").toInt());
}

// The base class compares a drag's payload with this list and refuses drags offering none of the
// types.
QStringList AesRxConfigWidget::mimeTypes() const
{
    return { QString::fromLatin1(xmlMime) };
}

Qt::DropActions AesRxConfigWidget::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

void AesRxConfigWidget::dragEnterEvent(QDragEnterEvent *event)
{
    event->setDropAction(event->proposedAction());
    event->accept();
    // Runs last, so the base class can still turn down what was accepted above.
    QTableWidget::dragEnterEvent(event);
}

void AesRxConfigWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (!itemAt(event->pos())) {
        event->ignore();
        return;
    }
    event->accept();
    QTableWidget::dragMoveEvent(event);
}

void AesRxConfigWidget::dropEvent(QDropEvent *event)
{
    // Forces a copy, so a source offering a move is not told to remove its data.
    event->setDropAction(Qt::CopyAction);
    QTableWidgetItem *target = itemAt(event->pos());
    if (!target) {
        event->ignore();
        return;
    }
    // True also covers a payload without references, where the row stays as it was; listeners
    // should treat the signal as a request to reread the table.
    if (processDrop(target->row(), 0, event->mimeData(), Qt::CopyAction)) {
        event->accept();
        emit rxStreamsChanged();
    } else {
        event->ignore();
    }
    QTableWidget::dropEvent(event);
}

void AesRxConfigWidget::resizeEvent(QResizeEvent *event)
{
    setColumnWidth(0, 85);
    // The name column takes what is left: 368 of 600 pixels, with the other columns using 160 and
    // 72 kept spare.
    setColumnWidth(1, width() - 232);
    setColumnWidth(2, 35);
    setColumnWidth(3, 35);
    setColumnWidth(4, 5);
    QTableWidget::resizeEvent(event);
}

// The stream of that name when a row may take it: announced, present, not the device's own.
AES67Stream *AesRxConfigWidget::acceptableStream(const QString &name) const
{
    TavroPlugin *plugin = m_page ? m_page->tavroPlugin() : nullptr;
    if (!plugin || !plugin->devices())
        return nullptr;
    taDevice *found = plugin->devices()->findByName(name, taDevice::DEV_TYPE_AES67_STREAM);
    if (!found || !found->isPresent())
        return nullptr;
    // The device's own stream is recognised by its IPv4 address. Other protocols skip the
    // comparison, because toIPv4Address can give 0 for them and match an unset device address.
    const taDevice *own = plugin->device();
    if (own && found->address().protocol() == QAbstractSocket::IPv4Protocol
        && found->address().toIPv4Address() == own->address().toIPv4Address())
        return nullptr;
    // The cast relies on the stream type requested from findByName.
    return static_cast<AES67Stream *>(found);
}

// Makes all its checks before the first write, so a refused drop leaves the row untouched. The
// column is ignored: a drop anywhere in a row applies to the whole row.
bool AesRxConfigWidget::processDrop(int row, int, const QMimeData *data, Qt::DropAction action)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (row < 0 || row >= rxStreams.size())
        return false;
    const QStringList refs = data
        ? Aes67Config::channelReferences(data->data(QString::fromLatin1(xmlMime)))
        : QStringList();
    if (refs.isEmpty()) {
        showDropBox(tr("Only one channel selection from a stream can be processed."));
        return true;
    }
    // Only the first reference is used; without "@" or a usable "c" line it changes nothing.
    const Aes67Config::ChannelReference ref = Aes67Config::parseChannelReference(refs.first());
    AES67Stream *stream = ref.valid ? acceptableStream(ref.stream) : nullptr;
    const Aes67Config::SdpFormat sdp
        = stream ? Aes67Config::readSdpFormat(stream->sdp()) : Aes67Config::SdpFormat();
    if (!stream || !sdp.valid) {
        showDropBox(tr("Error processing stream...\nNote: the stream must be active\nand cannot "
                       "be the devices own TX stream."));
        return false;
    }
    rxStreams[row] = stream;
    rxStreamNameEdits.at(row)->setText(ref.stream);
    rxStreamNameEdits.at(row)->setCursorPosition(0); // a long name shows its start
    // References count channels from 0 and the table from 1: "@3" shows as 4.
    rxStreamChannelEdits.at(row)->setText(QString::number(ref.channel + 1));
    *rxAddresses.at(row) = sdp.address;
    *rxPorts.at(row) = 5004;
    // Without a full rtpmap line the row keeps its payload type, width and channel count.
    if (sdp.hasFormat) {
        *rxPayloadTypes.at(row) = sdp.payloadType;
        if (sdp.hasBitDepth)
            *rxBitDepths.at(row) = sdp.bitDepth;
        *rxStreamChannelCounts.at(row) = sdp.channelCount;
    }
    // A mute set for the previous stream does not carry over to the new one.
    if (QTableWidgetItem *mute = item(row, 0))
        mute->setCheckState(Qt::Unchecked);
    refreshRows();
    return true;
}
