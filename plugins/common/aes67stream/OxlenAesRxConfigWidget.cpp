/*
 * Shows the receive channels as table rows and turns a drop or a clear into a URI command on the
 * plug-in's set queue. setChannelCount creates the edits and lights and fillRows places them in
 * cells; the table then owns them, while m_lineEdits and m_leds give access by row. A drop passes
 * from dropEvent to dropStreamChannel, which reads the XML, finds the stream among the known
 * devices and writes its URI. The page must be set first, as the queue and the devices are reached
 * through it.
 */
#include "OxlenAesRxConfigWidget.h"

#include "AES67Stream.h"
#include "JsonRequests.h"
#include "OxlenAES67_Page.h"
#include "OxlenStreamDrop.h"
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

namespace {

QString rxUriPath(int row)
{
    // Paths count from 0 while the labels count from 1: the row labelled 1 is
    // "/system/aes67/rx_uris/0".
    return QStringLiteral("/system/aes67/rx_uris/%1").arg(row);
}

void showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
    box.exec();
}

} // namespace

OxlenAesRxConfigWidget::OxlenAesRxConfigWidget(QWidget *parent)
    : QTableWidget(parent)
{ }

QLineEdit *OxlenAesRxConfigWidget::streamLineEdit(int row) const
{
    return row >= 0 && row < m_lineEdits.size() ? m_lineEdits.at(row) : nullptr;
}

VmLED *OxlenAesRxConfigWidget::statusLed(int row) const
{
    return row >= 0 && row < m_leds.size() ? m_leds.at(row) : nullptr;
}

void OxlenAesRxConfigWidget::setChannelCount(int n)
{
    m_count = quint8(qBound(0, n, 255));
    // Removing the rows makes the table delete their cell widgets, so both lists must be emptied
    // before they are filled again.
    setRowCount(0);
    m_lineEdits.clear();
    m_leds.clear();
    for (int r = 0; r < m_count; ++r) {
        insertRow(r);
        auto *edit = new QLineEdit;
        edit->setReadOnly(true);
        auto *led = new VmLED;
        led->setDiameter(3);
        m_lineEdits << edit;
        m_leds << led;
        connect(edit, &QLineEdit::editingFinished, this, &OxlenAesRxConfigWidget::rxUrisChanged);
    }
    fillRows();
}

void OxlenAesRxConfigWidget::fillRows()
{
    for (int r = 0; r < m_count; ++r) {
        auto *number = new QTableWidgetItem(QStringLiteral("%1").arg(r + 1));
        // The tick in this box is the mute state that the page reads when column 0 is clicked.
        number->setFlags(number->flags() | Qt::ItemIsUserCheckable);
        number->setCheckState(Qt::Unchecked);
        setItem(r, 0, number);
        // Cells covered by a widget still get an item, because itemAt returns null for a cell
        // without one and drags and drops find their row through itemAt.
        setItem(r, 1, new QTableWidgetItem);
        setCellWidget(r, 1, m_lineEdits.at(r));
        setItem(r, 2, new QTableWidgetItem);
        setCellWidget(r, 2, m_leds.at(r));
        setItem(r, 3, new QTableWidgetItem);
        auto *holder = new QWidget;
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(3, 3, 3, 3);
        auto *clear = new QPushButton(QStringLiteral("Clear"), holder);
        // The button remembers its row. Rows are not moved after filling, so the number holds
        // until setChannelCount rebuilds the table.
        clear->setProperty("idx", r);
        layout->addWidget(clear);
        connect(clear, &QPushButton::clicked, this, &OxlenAesRxConfigWidget::handleClearRowButton);
        setCellWidget(r, 3, holder);
    }
}

void OxlenAesRxConfigWidget::relabelRows()
{
    for (int r = 0; r < m_count && r < rowCount(); ++r) {
        if (QTableWidgetItem *number = item(r, 0))
            number->setText(QStringLiteral("%1").arg(r + 1));
        // Setting a cell widget makes the table delete the one already there, so setting the same
        // edit again would destroy it.
        if (cellWidget(r, 1) != m_lineEdits.at(r))
            setCellWidget(r, 1, m_lineEdits.at(r));
    }
}

void OxlenAesRxConfigWidget::handleClearRowButton()
{
    // A direct call has no sender and clears nothing.
    if (QObject *button = sender())
        clearRow(button->property("idx").toInt());
}

void OxlenAesRxConfigWidget::queueSet(const QByteArray &bytes)
{
    TavroPlugin *plugin = m_page ? m_page->plugin() : nullptr;
    if (plugin)
        plugin->queueAsciiSet(plugin->deviceName(), bytes, false);
}

void OxlenAesRxConfigWidget::clearRow(int row)
{
    if (row < 0 || row >= m_count)
        return;
    // Clears the text here and queues an empty one for the device. The mute tick is left alone,
    // unlike after a drop.
    m_lineEdits.at(row)->clear();
    queueSet(JsonRequests::setText(rxUriPath(row), QString()));
    relabelRows();
    emit rxUrisChanged();
}

void OxlenAesRxConfigWidget::resizeEvent(QResizeEvent *event)
{
    setColumnWidth(0, 85);
    // The viewport, not the whole table: with the scroll bar shown the buttons keep their room.
    setColumnWidth(1, viewport()->width() - 188);
    setColumnWidth(2, 35);
    setColumnWidth(3, 5);
    QTableWidget::resizeEvent(event);
}

void OxlenAesRxConfigWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepts on entry without looking at the data; the cell is checked on each move and the
    // content at the drop.
    event->acceptProposedAction();
}

void OxlenAesRxConfigWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (itemAt(event->pos()))
        event->accept();
    else
        event->ignore();
}

void OxlenAesRxConfigWidget::dropEvent(QDropEvent *event)
{
    // Forces a copy even if a move was proposed, so the source does not take its row away.
    event->setDropAction(Qt::CopyAction);
    // A drop beside the rows has no receive channel to assign.
    QTableWidgetItem *target = itemAt(event->pos());
    if (target && dropStreamChannel(target->row(), 0, event->mimeData(), Qt::CopyAction)) {
        event->accept();
        emit rxUrisChanged();
    } else {
        event->ignore();
    }
}

QStringList OxlenAesRxConfigWidget::mimeTypes() const
{
    return { QString::fromLatin1(OxlenStreamDrop::MimeType) };
}

Qt::DropActions OxlenAesRxConfigWidget::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool OxlenAesRxConfigWidget::dropStreamChannel(
    int row, int, const QMimeData *data, Qt::DropAction action)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (row < 0 || row >= m_count || !data)
        return false;
    const QStringList texts
        = OxlenStreamDrop::channelTexts(data->data(QString::fromLatin1(OxlenStreamDrop::MimeType)));
    // Dragging a whole stream gives no channel text and ends here. Returning true means the drop
    // was dealt with, although no row changed.
    if (texts.isEmpty()) {
        showMessage(QStringLiteral("Only one channel selection from a stream can be processed."));
        return true;
    }
    OxlenStreamDrop::Channel channel;
    TavroPlugin *plugin = m_page ? m_page->plugin() : nullptr;
    taDevices *devices = plugin ? plugin->devices() : nullptr;
    taDevice *found = nullptr;
    if (OxlenStreamDrop::splitChannelText(texts.first(), &channel) && devices)
        found = devices->findByName(channel.stream, taDevice::DEV_TYPE_AES67_STREAM);
    // The stream must be both known and present now, since its address is read from the record
    // below. False makes dropEvent ignore the drop.
    if (!found || !found->isPresent()) {
        showMessage(QStringLiteral("Error processing stream...\nNote: the stream must be active\n"
                                   "and cannot be the devices own TX stream."));
        return false;
    }
    // The cast relies on findByName having been asked for the stream type.
    const auto *stream = static_cast<AES67Stream *>(found);
    const QString uri = OxlenStreamDrop::receiveUri(
        QHostAddress(stream->multicastAddress()).toString(), stream->name(), channel.channel);
    m_lineEdits.at(row)->setText(uri);
    m_lineEdits.at(row)->setCursorPosition(0);
    queueSet(JsonRequests::setText(rxUriPath(row), uri));
    // A new assignment starts unmuted on screen. Changing the tick in code is not a click, so the
    // page emits no muteRxChan for it.
    if (QTableWidgetItem *number = item(row, 0))
        number->setCheckState(Qt::Unchecked);
    relabelRows();
    return true;
}
