/*
 * Shows and edits the AES67 settings of one plug-in's device. Status datagrams enter through
 * updateStatus and refresh the lights and the PTP role, while user changes leave as commands on
 * the plug-in's set queue. Handlers that need the device record fetch it through aes67Device when
 * they run, since the plug-in may be gone or hold another type of device. The transmit menu stores
 * the stream number in its actions, and the two stream slots read it back from their sender.
 */
#include "OxlenAES67_Page.h"
#include "WindowCentring.h"
#include "ui_OxlenAES67_Page.h"

#include "AES67Device.h"
#include "JsonRequests.h"
#include "OxlenAES67TxStreamTreeItem.h"
#include "OxlenAES67TxStreamTreeModel.h"
#include "OxlenAes67DevData.h"
#include "OxlenTxStreamConfigForm.h"
#include "TavroPlugin.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

// Stands outside any namespace because Q_INIT_RESOURCE declares an external function, which inside
// a namespace would refer to a different symbol.
static void initAes67StreamResources()
{
    Q_INIT_RESOURCE(aes67stream);
}

namespace {

const char *const PtpStateNames[] = { "Master", "Uncertain", "Slave", "Disabled" };
// Must equal the number of names above, as setPtpState uses it as the bound for reading them.
constexpr int PtpStateCount = 4;
// Cast to char to match what QByteArray::at returns. Where char is signed the byte reads as -128,
// which would never equal the int 0x80.
constexpr char StatusKind = char(0x80);
constexpr char StatusFormat = 4;
constexpr int PtpByte = 6;
constexpr int PtpLockBit = 0x10;
constexpr int RebootCloseMs = 500;

} // namespace

OxlenAES67_Page::OxlenAES67_Page(QFrame *holder, TavroPlugin *plugin, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::OxlenAES67_Page)
    , m_plugin(plugin)
    , m_holder(holder)
    , m_mainWindow(parent)
{
    // Runs before setupUi so that resource paths used by the form can already be resolved.
    initAes67StreamResources();
    if (plugin && plugin->factory()) {
        // The table keeps its count in a quint8, hence the limit of 255. Without a plug-in or
        // factory both counts stay 0 and the table has no rows.
        m_rxCount = qBound(0, plugin->factory()->aes67RxChannelCount(), 255);
        m_txCount = qBound(0, plugin->factory()->aes67TxChannelCount(),
            int(OxlenTxStreamConfigForm::BoxCount));
    }
    ui->setupUi(this);
    ui->ptp_clock_status_vmled->setColor(QColor(Qt::green));
    ui->ptp_clock_status_vmled->setDiameter(3);
    ui->ptp_clock_status_vmled->setState(false);

    OxlenAesRxConfigWidget *table = ui->oxlen_aes_rx_tableWidget;
    table->setChannelCount(m_rxCount);
    // The table reaches the set queue and the device list through the page, so drops and clears
    // send nothing until this is set.
    table->setPage(this);
    table->setAcceptDrops(true);
    table->setDragDropMode(QAbstractItemView::DropOnly);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setVisible(true);
    // The light and button columns have no title (not their numbers).
    for (int column = 2; column < table->columnCount(); ++column)
        table->setHorizontalHeaderItem(column, new QTableWidgetItem(QString()));
    connect(table, &QAbstractItemView::clicked, this, &OxlenAES67_Page::handleRowClick);
    connect(table, &OxlenAesRxConfigWidget::rxStreamsChanged, this,
        &OxlenAES67_Page::handleRxStreamsChanged);

    m_model = new OxlenAES67TxStreamTreeModel(this);
    OxlenAES67TxStreamTreeView *view = ui->oxlen_aes67_tx_treeView;
    view->setModel(m_model);
    view->resizeColumnToContents(0);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(view, &QWidget::customContextMenuRequested, this,
        &OxlenAES67_Page::onCustomContextMenuRequestedTxView);
}

OxlenAES67_Page::~OxlenAES67_Page()
{
    // Frees only the struct of pointers; the widgets and the model are children of the page and
    // are deleted with it.
    delete ui;
}

OxlenAES67TxStreamTreeView *OxlenAES67_Page::txTreeView() const
{
    return ui->oxlen_aes67_tx_treeView;
}

OxlenAesRxConfigWidget *OxlenAES67_Page::rxTable() const
{
    return ui->oxlen_aes_rx_tableWidget;
}

AES67Device *OxlenAES67_Page::aes67Device() const
{
    taDevice *dev = m_plugin ? m_plugin->device() : nullptr;
    if (!dev || dev->devType() != taDevice::DEV_TYPE_AES67)
        return nullptr;
    return static_cast<AES67Device *>(dev);
}

void OxlenAES67_Page::handleRowClick(const QModelIndex &index)
{
    // A click anywhere in column 0 counts, so the signal carries the box's present state even when
    // the click missed the box and changed nothing. Channels count from 1: row 0 is sent as
    // channel 1.
    if (index.column() != 0)
        return;
    const QTableWidgetItem *item = ui->oxlen_aes_rx_tableWidget->item(index.row(), 0);
    emit muteRxChan(index.row() + 1, item && item->checkState() == Qt::Checked);
}

void OxlenAES67_Page::handleRxStreamsChanged() { }

void OxlenAES67_Page::handlePluginRefreshButtonClicked(bool)
{
    AES67Device *dev = aes67Device();
    if (!dev)
        return;
    const QJsonArray uris = dev->rxUris();
    // A list shorter than the table is ignored as a whole, so the rows are never partly refreshed.
    // With 8 rows, 7 URIs change nothing and 10 fill the rows from the first 8.
    if (uris.isEmpty() || uris.size() < m_rxCount)
        return;
    for (int i = 0; i < m_rxCount; ++i) {
        if (QLineEdit *edit = ui->oxlen_aes_rx_tableWidget->streamLineEdit(i)) {
            edit->setText(uris.at(i).toString());
            edit->setCursorPosition(0); // the start of a long URI, where the address is
        }
    }
}

void OxlenAES67_Page::updateStatus(QString, QByteArray datagram)
{
    AES67Device *dev = aes67Device();
    // The size is tested first so that bytes 0, 1 and 6 can be read; a datagram needs at least 7
    // bytes.
    if (!dev || datagram.size() <= PtpByte || datagram.at(0) != StatusKind
        || datagram.at(1) != StatusFormat)
        return;
    const quint8 s = quint8(datagram.at(PtpByte));
    for (int i = 0; i < m_rxCount; ++i) {
        VmLED *led = ui->oxlen_aes_rx_tableWidget->statusLed(i);
        if (!led)
            continue;
        // The row lights come from the device record, not from this datagram, so they show what
        // the record holds at the time of the call. Status 0 is green, 1 is red and any other
        // value turns the light off.
        const int status = dev->streamStatus(i);
        if (status == 0 || status == 1) {
            led->setColor(status == 0 ? QColor(Qt::green) : QColor(Qt::red));
            led->setState(true);
        } else {
            led->setState(false);
        }
    }
    // One byte carries both values: 0x12 has bit 0x10 set, which turns the light on, and its low
    // four bits give 2, shown as "Slave".
    ui->ptp_clock_status_vmled->setState(s & PtpLockBit);
    setPtpState(s & 0x0F);
}

void OxlenAES67_Page::setPtpState(int index)
{
    // The four bits passed by updateStatus can hold up to 15, so without this test 4 to 15 would
    // read past the name table.
    if (index < 0 || index >= PtpStateCount)
        return;
    ui->ptp_clock_role_lineEdit->setText(QString::fromLatin1(PtpStateNames[index]));
}

void OxlenAES67_Page::setPtpPriorities(int, int priority1, int priority2)
{
    // Signals are blocked while the text is set, so a value arriving here is not reported as a
    // change to anything listening to the edits.
    const QSignalBlocker b1(ui->ptp_priority_1_lineEdit);
    const QSignalBlocker b2(ui->ptp_priority_2_lineEdit);
    ui->ptp_priority_1_lineEdit->setText(QString::number(priority1));
    ui->ptp_priority_2_lineEdit->setText(QString::number(priority2));
}

void OxlenAES67_Page::onCustomContextMenuRequestedTxView(const QPoint &pos)
{
    OxlenAES67TxStreamTreeView *view = ui->oxlen_aes67_tx_treeView;
    OxlenAES67TxStreamTreeItem *item = m_model->getItem(view->indexAt(pos));
    const int selected = view->selectionModel() ? view->selectionModel()->selectedIndexes().size() : 0;
    if (selected > 1) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Multiple Selection Warning"),
            QStringLiteral("Context menus are not supported when multiple selections have been "
                           "made\nfrom the tree.  Please ensure only one item is selected when "
                           "trying to\naccess the context menu."),
            QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        TavroWindows::centreOnWindow(&box, window());
        box.exec();
        return;
    }
    QMenu menu;
    menu.setToolTipsVisible(true);
    // Only a stream row with a record gets actions. A channel slot fails the test because its
    // parent is a stream row, not the root.
    if (item->parentItem() == m_model->rootItem() && item->record()) {
        const int row = item->childNumber();
        const QIcon icon(QStringLiteral(":/images/lights.png"));
        QAction *toggle = menu.addAction(icon, QStringLiteral("Enable/Disable"));
        // The row number is the stream index, which the slot reads back through actionStream. The
        // slots run inside the menu's exec, while the action still exists.
        toggle->setData(row);
        toggle->setToolTip(QStringLiteral("Enable/Disable"));
        connect(toggle, &QAction::triggered, this, &OxlenAES67_Page::toggleMutlticastStream);
        QAction *configure = menu.addAction(icon, QStringLiteral("Configure"));
        configure->setData(row);
        configure->setToolTip(QStringLiteral("Configure"));
        connect(configure, &QAction::triggered, this, &OxlenAES67_Page::txStreamConfig);
    }
    // The menu runs its own event loop, in which the page can be deleted. The view belongs to the
    // page, so it is touched afterwards only if the page is still there.
    QPointer<OxlenAES67_Page> self(this);
    menu.exec(view->viewport()->mapToGlobal(pos));
    if (self)
        view->clearSelection();
}

quint8 OxlenAES67_Page::actionStream(QObject *sender)
{
    // The slots pass in sender() because it is valid only while they run. A call that did not come
    // from an action gives stream 0.
    const auto *action = qobject_cast<QAction *>(sender);
    return action ? quint8(action->data().toUInt()) : 0;
}

void OxlenAES67_Page::toggleMutlticastStream()
{
    const quint8 n = actionStream(sender());
    AES67Device *dev = aes67Device();
    OxlenAes67TxStream *stream = dev && dev->oxlenDevData() ? dev->oxlenDevData()->txStreams()->at(n) : nullptr;
    if (!stream)
        return;
    // The new value is the opposite of what the record holds; it goes to the stream and to the
    // device queue alike. Stream 2 is sent to "/system/aes67/streams/2/mcast_enable". The plug-in
    // needs no test here, because the stream was reached through it.
    const bool enable = !stream->multicastEnable();
    stream->onMulticastEnable(enable);
    m_plugin->queueAsciiSet(m_plugin->deviceName(),
        JsonRequests::setBuilt(QStringLiteral("/system/aes67/streams/%1/mcast_enable").arg(n), enable),
        false);
}

void OxlenAES67_Page::txStreamConfig()
{
    const quint8 n = actionStream(sender());
    AES67Device *dev = aes67Device();
    OxlenAes67TxStream *stream = dev && dev->oxlenDevData() ? dev->oxlenDevData()->txStreams()->at(n) : nullptr;
    if (!stream)
        return;
    // A copy of the values from before the dialog, which is given the device and the stream
    // number; result -1 puts them back.
    const OxlenAes67TxStream kept(*stream);
    QPointer<OxlenAES67_Page> self(this);
    auto *dialog = new OxlenTxStreamConfigForm(dev, n, this);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const int result = dialog->exec();
    delete dialog;
    if (!self || !m_plugin)
        return;
    // The record may have been replaced while the dialog was open.
    stream = dev->oxlenDevData() ? dev->oxlenDevData()->txStreams()->at(n) : nullptr;
    if (!stream)
        return;
    if (result == -1) {
        *stream = kept;
    } else {
        // Any result but -1 sends the whole stream as one object to the stream's path, where the
        // toggle sends a single field.
        QJsonArray channels;
        const QVector<quint8> bytes = stream->channels();
        for (const quint8 c : bytes)
            channels.append(int(c));
        const QJsonObject value { { QStringLiteral("name"), stream->name() },
            { QStringLiteral("num_channels"), int(stream->numChannels()) },
            { QStringLiteral("channels"), channels },
            { QStringLiteral("mcast_ip"), stream->multicastAddr().toString() },
            { QStringLiteral("mcast_enable"), stream->multicastEnable() } };
        m_plugin->queueAsciiSet(m_plugin->deviceName(),
            JsonRequests::setBuilt(QStringLiteral("/system/aes67/streams/%1").arg(n), value), false);
    }
    // Emitted on both paths, so listeners also hear of it when the old values were put back.
    emit m_plugin->deviceChanged();
}

void OxlenAES67_Page::reboot_close()
{
    if (m_plugin)
        m_plugin->queueAsciiSet(m_plugin->deviceName(), QByteArrayLiteral("REBOOT\r"), false);
    // The close is requested half a second after the command joins the queue, and also when there
    // is no plug-in. With the page as context, the timer is dropped if the page is destroyed
    // first.
    QTimer::singleShot(RebootCloseMs, this, &OxlenAES67_Page::requestClose);
}

// Connected by its name when setupUi runs, so renaming the button or this slot breaks the link
// without a compile error. Each row queues its own command: 8 rows send 8.
void OxlenAES67_Page::on_rx_stream_clear_all_pushButton_clicked(bool)
{
    for (int i = 0; i < m_rxCount; ++i)
        ui->oxlen_aes_rx_tableWidget->clearRow(i);
}
