/*
 * Runs the control panel of one unit. A device change starts a query whose replies arrive in
 * recvVelmarAsciiMsg(), which stores most values in the model with a changed flag; update_gui()
 * later shows the flagged values and clears the flags. User actions go the other way, from the
 * widgets straight to commands. The 128-row channel table mirrors the Dante routes in standard
 * mode, while in extended mode it is read and written in counted exchanges that disable the window
 * until the last reply or a time-out. Snapshots are saved from the widgets and loaded back through
 * them.
 */
#include "veyra_Tolm_MainWindow.h"
#include "WindowCentring.h"

#include "ui_veyra_Tolm_MainWindow.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

#include <functional>

#include <google/protobuf/stubs/common.h>

#include "DanteDevice.h"
#include "DanteDeviceRoute.h"
#include "DerivedStateMachine.h"
#include "PostErrorBox.h"
#include "QueryReply.h"
#include "QueryRestart.h"
#include "QueryStep.h"
#include "ReplyText.h"
#include "DisplayTextDelegate.h"
#include "LoadReport.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDspGain.h"
#include "VmMeter.h"
#include "VmMeterTiny.h"
#include "taDevices.h"

using namespace Tolm;

namespace {

// Stands before a bare channel index when no channel name can be found. rowSlot() cuts the cell
// text at this exact string to get the index back, so writer and reader must share it.
const char *const txIndexMarker = "  TX Index: ";
const char *const noChannel = "No Channel Assigned";
// Quiet time after the last strip change before its mute and volume are sent.
constexpr int outputDelayMs = 250;
constexpr int extendedRefreshMs = 500;

} // namespace

veyra_Tolm_MainWindow::veyra_Tolm_MainWindow(TavroPlugin *plugin)
    : QMainWindow(plugin)
    , ui(new Ui::veyra_Tolm_MainWindow)
    , plugin(plugin)
{
    // Stops the program at once if the protobuf library it runs with doesn't fit the headers it
    // was built with.
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    // setupUi() also connects slots named on_<object>_<signal> by name, so the handlers of that
    // form below have no connect() here, and renaming a widget or a slot cuts the link without a
    // build error.
    ui->setupUi(this);

    auto *t = ui->channel_config_tableWidget;
    t->setMainWindow(this);
    t->setAcceptDrops(true);
    t->setDragDropMode(QAbstractItemView::DropOnly);
    t->setSelectionBehavior(QAbstractItemView::SelectItems);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setItemDelegateForColumn(2, new DisplayTextDelegate(this, this));
    {
        // Filling the table must not look like a user's edit: the blocker silences itemChanged,
        // and the disabled central widget is the other condition its handler tests. Every cell
        // gets an item here because setTxColumn() and applySnapshotElement() use the items without
        // a null check.
        const QSignalBlocker block(t);
        ui->centralwidget->setEnabled(false);
        for (int r = 0; r < channelCount; ++r) {
            auto *device = new QTableWidgetItem;
            device->setCheckState(Qt::Unchecked);
            t->setItem(r, 0, device);
            t->setItem(r, 1, new QTableWidgetItem);
            t->setItem(r, 2, new QTableWidgetItem);
        }
        ui->centralwidget->setEnabled(true);
    }

    connect(plugin, &TavroPlugin::deviceChanged, this, &veyra_Tolm_MainWindow::handle_device_changed,
        Qt::QueuedConnection);
    // The destructor's unsubscribe comes after the host has unwired the plug-in.
    metering.endOnClose(this, plugin);
    connect(plugin, &TavroPlugin::updateGuiData, this, &veyra_Tolm_MainWindow::update_gui,
        Qt::QueuedConnection);
    // Position i belongs to receive channel i + 1. The two nullptr entries, at 7 and 23, stand for
    // channels 8 and 24, which have a larger meter with a differently named slot.
    const QVector<VMMeterTiny *> tiny = { ui->vmmetertiny_1, ui->vmmetertiny_2, ui->vmmetertiny_3,
        ui->vmmetertiny_4, ui->vmmetertiny_5, ui->vmmetertiny_6, ui->vmmetertiny_7, nullptr,
        ui->vmmetertiny_9, ui->vmmetertiny_10, ui->vmmetertiny_11, ui->vmmetertiny_12,
        ui->vmmetertiny_13, ui->vmmetertiny_14, ui->vmmetertiny_15, ui->vmmetertiny_16,
        ui->vmmetertiny_17, ui->vmmetertiny_18, ui->vmmetertiny_19, ui->vmmetertiny_20,
        ui->vmmetertiny_21, ui->vmmetertiny_22, ui->vmmetertiny_23, nullptr, ui->vmmetertiny_25,
        ui->vmmetertiny_26, ui->vmmetertiny_27, ui->vmmetertiny_28, ui->vmmetertiny_29,
        ui->vmmetertiny_30, ui->vmmetertiny_31, ui->vmmetertiny_32 };
    for (int i = 0; i < tiny.size(); ++i) {
        // The leading 2 is the code that Qt's SIGNAL() macro puts before a signature, so this text
        // equals SIGNAL(rxmeter1Change(double)) for i = 0. A name that matches no signal shows up
        // only as a run-time warning.
        const QByteArray sig = QByteArray("2rxmeter") + QByteArray::number(i + 1) + "Change(double)";
        if (tiny.at(i))
            connect(this, sig.constData(), tiny.at(i), SLOT(setDbValuePort(double)), Qt::QueuedConnection);
        else
            connect(this, sig.constData(), i == 7 ? ui->vmmeter_8 : ui->vmmeter_24,
                SLOT(setDbValuePort1(double)), Qt::QueuedConnection);
    }
    // Transmit channels 3 and 4 share one meter widget, as its ports 1 and 2.
    connect(this, &veyra_Tolm_MainWindow::txmeter3Change, ui->dante_tx_vmmeter, &VMMeter::setDbValuePort1,
        Qt::QueuedConnection);
    connect(this, &veyra_Tolm_MainWindow::txmeter4Change, ui->dante_tx_vmmeter, &VMMeter::setDbValuePort2,
        Qt::QueuedConnection);
    connect(plugin, &TavroPlugin::updatePluginStatus, this, &veyra_Tolm_MainWindow::updatePluginStatus);
    // A request left unanswered ends the exchange, so the retry box is never hidden under the
    // wait box and the window never stays disabled.
    connect(plugin, &TavroPlugin::sendVelmarAsciiMsgTimeout, this, [this] {
        // The abort comes first, so a write reply arriving later finds no exchange and is dropped.
        // Late read rows are still taken in, by the branch of handleReadReply() for no running
        // exchange.
        if (table.running()) {
            table.abort();
            endExchange();
        }
    });

    // The box has no parent, so the destructor has to delete it. It is opened with show(), which
    // returns at once, so replies go on being handled while it is up.
    pleaseWaitBox = new QMessageBox(QMessageBox::Information, QStringLiteral("Please Wait"),
        QStringLiteral("Please wait while retrieving/setting configuration data"), QMessageBox::NoButton,
        nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    pleaseWaitBox->setModal(true);
    pleaseWaitBox->setStandardButtons(QMessageBox::NoButton);
    pleaseWaitBox->hide();

    // Position n - 1 belongs to output n of the unit. Outputs 1 and 2 have no strip, and the
    // panel's line outs 1 and 2 are outputs 3 and 4 on the wire. Timers are made for all four, so
    // both lists use the same index.
    lineOutGains = { nullptr, nullptr, ui->lineout_1_vmdspgain, ui->lineout_2_vmdspgain };
    for (int n = 1; n <= lineOutGains.size(); ++n) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        // One slot serves all these timers, so each carries its output number for
        // output_params_changed() to read.
        timer->setProperty("idx", n);
        connect(timer, &QTimer::timeout, this, &veyra_Tolm_MainWindow::output_params_changed);
        lineOutTimers.append(timer);
        if (VmDspGain *g = lineOutGains.at(n - 1)) {
            g->setShowMeter(false);
            g->setShowLabel(false);
            g->setShowButton2(false);
            g->setButton1_text(QStringLiteral("Mute"));
            g->setMinGain(-100.0);
            g->setMaxGain(0.0);
            // Whole dB only, as the SOV command carries no fraction.
            g->spinBox->setDecimals(0);
            g->slider->setSingleStep(30);
            g->slider->setPageStep(30);
            g->spinBox->setSingleStep(3);
        }
    }

    ui->tabWidget->setCurrentIndex(0);
    ui->standard_mode_radioButton->setChecked(true);
    ui->extended_mode_radioButton->setChecked(false);
    // The frame stays disabled during the first query; handleLockStates() gets to it only after
    // the query has finished.
    ui->plugin_frame->setEnabled(false);
    updateChannelRowLabels();
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

veyra_Tolm_MainWindow::~veyra_Tolm_MainWindow()
{
    metering.unsubscribe(plugin);
    delete pleaseWaitBox;
    delete ui;
}

// ---- device, lock and query ----

bool veyra_Tolm_MainWindow::findDanteDevice(const QString &name, QStringList *txChannels) const
{
    // The list is written only on success, so on false the caller's list is as it was. A null
    // pointer asks only whether the device is known.
    if (!plugin || !plugin->devices())
        return false;
    auto *d = PanelKit::danteRecord(plugin->devices()->findByName(name, taDevice::DEV_TYPE_DANTE));
    if (!d)
        return false;
    // A name's position in this list, counted from 0, is the channel id used in packets and
    // snapshots, so the order must be kept.
    if (txChannels)
        *txChannels = d->txChannelNames().toList();
    return true;
}

QString veyra_Tolm_MainWindow::ownDeviceName() const
{
    return plugin ? plugin->deviceName() : QString();
}

bool veyra_Tolm_MainWindow::stereoPairing() const
{
    return ui->stereo_checkBox->isChecked();
}

// exec() holds the caller here until the box is closed.
void veyra_Tolm_MainWindow::showDropRefusal(const QString &text)
{
    QMessageBox box;
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// The first call starts the query, and later ones only bring the lock up to date. The
// standard-mode button and a snapshot load also call this directly to get the routes back into the
// table.
void veyra_Tolm_MainWindow::handle_device_changed()
{
    taDevice *device = plugin ? plugin->device() : nullptr;
    if (!device)
        return;
    ui->dev_model->setText(device->model());
    ui->dev_name->setText(plugin->deviceName());
    ui->dev_ip->setText(device->address().toString());
    ui->dev_mac->setText(device->macAddress());
    PanelKit::updateLockIndicators({ ui->danteLock_image, ui->danteLock_image_label, ui->lockp_checkBox },
        device);
    // While the first query is still running neither branch applies, so further device signals
    // don't restart it or touch the lock.
    if (firstDeviceChange) {
        firstDeviceChange = false;
        ui->plugin_frame->setEnabled(false);
        queryDevice();
    } else if (queryFinished) {
        handleLockStates();
    }
    metering.subscribe(plugin);
    // Only in standard mode do the rows come from the Dante routes; in extended mode they come
    // from GPPKT replies, which this would overwrite.
    if (ui->standard_mode_radioButton->isChecked())
        mirrorReceiveRoutes();
    update_gui();
}

// Copies the device's receive routes into the model and flags the rows, so the next refreshTable()
// shows them. A null route leaves its row as it was.
void veyra_Tolm_MainWindow::mirrorReceiveRoutes()
{
    DanteDevice *dante = PanelKit::danteRecord(plugin->device());
    if (!dante)
        return;
    const QVector<DanteDeviceRoute *> routes = dante->rxChannelRoutes();
    for (int k = 0; k < routes.size() && k < channelCount; ++k) {
        const DanteDeviceRoute *route = routes.at(k);
        if (!route)
            continue;
        ChannelSlot &s = model.channels[k];
        s.changed = true;
        s.entry.deviceName = route->txDevice();
        QStringList tx;
        // The id is updated only when the source device is known, and is -1 if the channel isn't
        // in its list. The table still reads correctly, since txColumnText() prefers the name
        // stored below.
        if (findDanteDevice(route->txDevice(), &tx))
            s.entry.txChannelId = tx.indexOf(route->txChannel());
        s.entry.txChannelName = route->txChannel();
        s.entry.displayName = route->txChannel();
        s.entry.enabled = route->txDevice().isEmpty() ? 0 : 1;
    }
    // Standard mode shows 32 rows at most: everything from row 32 on is emptied, including rows
    // the loop above may have filled.
    for (int k = 32; k < channelCount; ++k) {
        model.channels[k].changed = true;
        model.channels[k].entry = ChannelEntry();
    }
}

// Starts a new step machine. Its requests go out through handleSmGetRequest(), and its end arrives
// in handle_query_finished(). The flag is cleared first, so that a device change in between leaves
// the lock alone.
void veyra_Tolm_MainWindow::queryDevice()
{
    queryFinished = false;
    restartQueryMachine(queryMachine, new DerivedStateMachine(this), this, &veyra_Tolm_MainWindow::handleSmGetRequest,
        this, &veyra_Tolm_MainWindow::handle_query_finished, plugin->asciiTimer(), plugin->device());
}

// The table is read only after the step chain has ended, which keeps its 22 requests apart from
// the query's own. In standard mode readChannelTable() does nothing.
void veyra_Tolm_MainWindow::handle_query_finished()
{
    queryFinished = true;
    handleLockStates();
    readChannelTable();
}

void veyra_Tolm_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    plugin->queueAsciiGet(dev_name, bytes);
}

void veyra_Tolm_MainWindow::handleLockStates()
{
    PanelKit::syncParamLock(plugin->device(), ui->lockp_checkBox, ui->plugin_frame);
}

// Also called when the unit acknowledges LOAD or DEFAULTS, and by the delayed refresh after a
// change to extended mode.
void veyra_Tolm_MainWindow::on_refresh_pushButton_clicked()
{
    ui->plugin_frame->setEnabled(false);
    queryDevice();
}

// ---- replies ----

void veyra_Tolm_MainWindow::recvVelmarAsciiMsg(QString devName, QByteArray bytes)
{
    // Handles one reply: the first key found in the text picks the branch, which stores the
    // values. Whether the query moves on is decided separately at the end, so a late reply can
    // still update the panel without advancing the chain.
    Q_UNUSED(devName)
    // Whatever its word, a reply the request engine sets aside (a late answer, or the answer to
    // a command sent without waiting) moves no step and counts no rows of the table: the
    // machine would otherwise ask a step ahead and end before the unit has answered its last
    // request. Asked now, before the engine has seen the reply; its values are still taken.
    const bool answers = QueryStep::answers(plugin, bytes);
    // A step moves only on the answer of its own request, not on any reply the table marks:
    // the second answer of a retried status request, taken with nothing in flight or after
    // QUERY's answer stopped the chain at a POST error, would end the query early and enable
    // the tabs of a unit that reported errors.
    const bool step = QueryStep::answersStep(queryMachine, plugin, bytes);
    const QString text = ReplyText::line(bytes);
    const QStringList t = tokens(text);
    const bool nack = text.contains(QLatin1String("NACK"));
    // Set by the branches whose requests can be steps of the query. They set it on NACK too, so a
    // refused request leaves its value unchanged but doesn't stall the chain.
    bool moveOn = false;
    auto has = [&](const char *key) { return text.contains(QLatin1String(key)); };

    if (has("ACK QUERY")) {
        handleQueryReply(text, step);
        return; // moves on, checks completion or reports the POST error itself
    } else if (has("ACK GET_PANEL_LOCK")) {
        // setChecked() emits toggled but not clicked, so the click handler that sends the settings
        // doesn't run. In "ACK GET_PANEL_LOCK ON" the state is token 2.
        if (!nack)
            ui->front_panel_lock_checkBox->setChecked(isOn(token(t, 2)));
        moveOn = true;
    } else if (has("ACK GSTAT")) {
        if (!nack)
            handleStatusReply(bytes);
        moveOn = true;
    } else if (has("ACK GDT")) {
        if (!nack) {
            // A spin box emits valueChanged for values set by code too, and that handler sends all
            // settings; without the blocker, reading the time-out would write it and everything
            // else back to the unit.
            const QSignalBlocker block(ui->display_timeout_spinBox);
            ui->display_timeout_spinBox->setValue(number(token(t, 2)));
        }
        moveOn = true;
    } else if (has("ACK GXMD") || has("ACK GSTM") || has("ACK GHPD")) {
        // The three replies have the same form, such as "ACK GSTM ON", and differ only in the
        // model field they fill.
        ModelParam &p = has("ACK GXMD") ? model.extendedMode
            : has("ACK GSTM")           ? model.stereoMode
                                        : model.hpJackDetect;
        if (!nack)
            p = { true, isOn(token(t, 2)) ? 1 : 0 };
        moveOn = true;
    } else if (has("ACK GPPKT")) {
        // Not gated on answers, unlike the write reply below: its rows are worth keeping even when
        // the reply doesn't count.
        handleReadReply(bytes, text, answers);
    } else if (has("ACK SPPKT")) {
        if (answers)
            handleWriteReply(text);
    } else if (has("ACK GPAD")) {
        // Here token 2 is the pad number and token 3 its state, so "ACK GPAD 1 ON" stores 1 and a
        // reply for another pad is ignored.
        if (!nack && number(token(t, 2)) == 1)
            model.lineInPad = { true, isOn(token(t, 3)) ? 1 : 0 };
        moveOn = true;
    } else if (has("ACK LOCKP")) {
        if (taDevice *d = plugin->device())
            d->setParamLock(number(token(t, 2)) != 0);
    } else if (has("ACK LOAD") || has("ACK DEFAULTS")) {
        // Either command can replace many settings at once, so everything is read again.
        on_refresh_pushButton_clicked();
    }
    // Both are needed: the reply is of a kind that can end a step, and it answers the request of
    // the current step.
    if (moveOn && step)
        emit queryMachine->nextState();
}

void veyra_Tolm_MainWindow::handleQueryReply(const QString &text, bool step)
{
    const QueryReply::Values v = QueryReply::read(text);
    if (v.identify)
        model.identify = { true, *v.identify };
    if (v.postError != 0) {
        // Not modal inside the parser: the reply timer still runs until this reply is handled.
        PostErrorBox::showLater(this, v.postError);
        // Returning without nextState leaves the chain at this step. handle_query_finished() isn't
        // reached, so the channel table isn't read either.
        return;
    }
    if (step)
        emit queryMachine->nextState();
}

void veyra_Tolm_MainWindow::handleStatusReply(const QByteArray &bytes)
{
    if (!decodeStatusBlock(bytes, &status))
        return; // too short: nothing changes
    // Outputs count from 1 in the status block and from 0 in the model arrays. Volumes are signed
    // bytes, so 0xEC becomes -20. All four outputs are stored, though only 3 and 4 have a strip.
    for (int n = 1; n <= 4; ++n) {
        model.outputMute[n - 1] = { true, status.mute(n) };
        model.outputVolume[n - 1] = { true, status.volume(n) };
    }
    model.lineInPad = { true, status.padByte };
    model.identify = { true, status.identifyByte };
    const QSignalBlocker block(ui->front_panel_lock_checkBox);
    ui->front_panel_lock_checkBox->setChecked(status.panelLockByte != 0);
}

void veyra_Tolm_MainWindow::handleReadReply(const QByteArray &bytes, const QString &text, bool answers)
{
    // During a write a read reply belongs to a read given up on a time-out: its rows are older
    // than the table being sent and would overwrite it when the write ends.
    if (table.running() && table.kind() != Exchange::Read)
        return;
    const ReadReply r = parseReadReply(bytes, text);
    for (const auto &row : r.rows) {
        ChannelSlot &s = model.channels[row.first];
        s.changed = true;
        s.entry.deviceName = row.second.device;
        s.entry.displayName = row.second.displayName;
        // An empty name makes txColumnText() look the id up in the source device's channel list
        // when the row is shown; an old name left here would win over the new id.
        s.entry.txChannelName.clear();
        s.entry.txChannelId = int(row.second.channelId);
        s.entry.enabled = int(row.second.enabled);
    }
    // With no exchange running, nothing is counted and no endExchange() will follow, so the rows
    // have to be shown at once.
    if (!table.running()) {
        if (!r.rows.isEmpty())
            update_gui();
        return;
    }
    if (!answers)
        return; // its rows are shown when the read ends
    // Counted before the message is built, so the number includes this reply: 6 after the first,
    // 128 after the last.
    const bool last = table.answer(Exchange::Read);
    updatePluginStatus(QStringLiteral("Received channel %1").arg(table.done()), false);
    if (last)
        endExchange();
}

void veyra_Tolm_MainWindow::handleWriteReply(const QString &text)
{
    if (table.kind() != Exchange::Write)
        return;
    // Taken before the reply is counted, to name the range it covers. For the second packet this
    // is 6 and done() is then 12, which reads "Channels 7 to 12". A refusal doesn't end the write;
    // the remaining replies are still awaited.
    const int first = table.done();
    const bool last = table.answer(Exchange::Write);
    if (text.contains(QLatin1String("NACK"))) {
        // The unit kept its old rows: what the table shows is still unapplied.
        plugin->setUnappliedChanges(true);
        updatePluginStatus(QStringLiteral("Channels %1 to %2 were refused, not applied...")
                               .arg(first + 1)
                               .arg(table.done()),
            true);
    } else {
        updatePluginStatus(QStringLiteral("Sent channel %1").arg(table.done()), false);
    }
    if (last)
        endExchange();
}

void veyra_Tolm_MainWindow::startExchange(Exchange::Kind kind)
{
    table.start(kind);
    // Besides keeping the user out, the disabled central widget tells the itemChanged handler that
    // changes made now are not edits to apply.
    ui->centralwidget->setEnabled(false);
    if (plugin->getNoConnectFlag())
        return;
    pleaseWaitBox->show();
    TavroWindows::centreOnWindow(pleaseWaitBox, window());
}

// Counterpart of startExchange(), needed on the last reply and on a time-out alike, or the window
// stays disabled. The refresh shows the rows that were gathered in the model meanwhile.
void veyra_Tolm_MainWindow::endExchange()
{
    ui->centralwidget->setEnabled(true);
    pleaseWaitBox->hide();
    update_gui();
}

// ---- channel table ----

void veyra_Tolm_MainWindow::readChannelTable()
{
    // One exchange at a time: its counts would mix.
    if (!ui->extended_mode_radioButton->isChecked() || table.running())
        return;
    // Must come before the loop, because start() clears the list that ask() fills.
    startExchange(Exchange::Read);
    for (const auto &req : tableRequests()) {
        plugin->queueAsciiGet(plugin->deviceName(), getPacketCommand(req.first, req.second));
        // Recorded in the order of the requests, since each reply is credited to the oldest open
        // one. The counts add up to 21 * 6 + 2 = 128.
        table.ask(req.second);
    }
}

// Reads one table row back into wire form. The channel id comes from the device's channel list if
// the device is known, from the number after the marker if it isn't, and is 0 for a row without a
// source.
Slot veyra_Tolm_MainWindow::rowSlot(int row) const
{
    auto *t = ui->channel_config_tableWidget;
    Slot s;
    const QTableWidgetItem *dev = t->item(row, 0);
    const QString device = dev ? dev->text() : QString();
    const QString tx = t->item(row, 1) ? t->item(row, 1)->text() : QString();
    s.device = device;
    s.displayName = t->item(row, 2) ? t->item(row, 2)->text() : QString();
    s.enabled = dev && dev->checkState() == Qt::Checked ? 1 : 0;
    if (device.isEmpty()) {
        s.channelId = 0;
    } else {
        QStringList names;
        if (findDanteDevice(device, &names)) {
            const int i = names.indexOf(tx);
            // For a known device whose list lacks the name, the id is 0 and this flag is false.
            // The snapshot writer uses the flag, while writeChannelTable() overrides it.
            s.hasChannelId = i >= 0;
            s.channelId = i >= 0 ? quint32(i) : 0;
        } else {
            // "  TX Index: 7" gives 7, and text without the marker gives 0. The lower bound of 0
            // keeps a negative number from turning into a huge unsigned id.
            s.channelId = quint32(qMax(0, number(tx.section(QLatin1String(txIndexMarker), 1, 1))));
        }
    }
    return s;
}

void veyra_Tolm_MainWindow::writeChannelTable()
{
    if (table.running())
        return;
    startExchange(Exchange::Write);
    QVector<Slot> rows;
    for (int r = 0; r < channelCount; ++r) {
        // The id always goes out, 0 for a name the device's list lacks.
        rows.append(rowSlot(r));
        rows.last().hasChannelId = true;
    }
    // The packets cover the same ranges as the read requests, so the last one counts only two
    // rows.
    for (const Packet &p : tablePackets(rows)) {
        plugin->queueAsciiSet(plugin->deviceName(), setPacketCommand(encodePacket(p)), false);
        table.ask(p.count);
    }
}

void veyra_Tolm_MainWindow::on_apply_ch_config_pushButton_clicked()
{
    writeChannelTable();
    // Cleared once the packets are queued, not when they are accepted; a NACK in
    // handleWriteReply() sets it again.
    plugin->setUnappliedChanges(false);
}

// Reacts to edits in the table: keeps a row without a source from being enabled, copies the check
// mark to the stereo partner and marks the table as unapplied.
void veyra_Tolm_MainWindow::on_channel_config_tableWidget_itemChanged(QTableWidgetItem *item)
{
    auto *t = ui->channel_config_tableWidget;
    if (!item || item->tableWidget() != t)
        return;
    if (item->column() == 0) {
        // The tick is taken back silently and the handler ends here, so neither the partner row
        // nor the unapplied mark is affected.
        if (item->checkState() == Qt::Checked && item->text().isEmpty()) {
            const QSignalBlocker block(t);
            item->setCheckState(Qt::Unchecked);
            return;
        }
        if (ui->stereo_checkBox->isChecked()) {
            // Pairs are an even row and the odd row after it: row 4 gives 5, and row 5 gives 4.
            const int partner = item->row() % 2 ? item->row() - 1 : item->row() + 1;
            if (QTableWidgetItem *p = t->item(partner, 0)) {
                // Without the blocker, the partner's change would call this handler again, which
                // would then turn back to the first row.
                const QSignalBlocker block(t);
                p->setCheckState(item->checkState());
            }
        }
    }
    // False during an exchange, which disables the central widget, and during code that blocks the
    // table's signals, so only other changes count as unapplied.
    if (ui->centralwidget->isEnabled() && !t->signalsBlocked()) {
        plugin->setUnappliedChanges(true);
        updatePluginStatus(QStringLiteral("Channel config has changed, but not applied..."), true);
    }
}

void veyra_Tolm_MainWindow::on_channel_config_tableWidget_itemClicked(QTableWidgetItem *item)
{
    Q_UNUSED(item)
}

void veyra_Tolm_MainWindow::on_clear_channel_config_pushButton_clicked()
{
    auto *t = ui->channel_config_tableWidget;
    for (int r = 0; r < channelCount; ++r) {
        // The table takes ownership of each new item and deletes the one it replaces, so pointers
        // to old cells are invalid afterwards. Only the cells change here; nothing is sent until
        // the user applies the table.
        auto *device = new QTableWidgetItem;
        device->setCheckState(Qt::Unchecked);
        t->setItem(r, 0, device);
        t->setItem(r, 1, new QTableWidgetItem);
        t->setItem(r, 2, new QTableWidgetItem(QString::fromLatin1(noChannel)));
    }
}

void veyra_Tolm_MainWindow::on_stereo_checkBox_clicked(bool checked)
{
    auto *t = ui->channel_config_tableWidget;
    {
        // The earlier state is kept and put back, so this also works if the signals were already
        // blocked.
        const bool was = t->blockSignals(true);
        if (checked) {
            // Calls the edit handler for each even row to copy its check mark to the odd row
            // below, so the left channel's state wins. With the signals blocked, the handler
            // doesn't mark the table as unapplied.
            for (int r = 0; r < channelCount; r += 2)
                on_channel_config_tableWidget_itemChanged(t->item(r, 0));
        }
        updateChannelRowLabels();
        t->blockSignals(was);
    }
    t->viewport()->update();
    sendAllSettings();
}

void veyra_Tolm_MainWindow::updateChannelRowLabels()
{
    QStringList labels;
    const bool stereo = ui->stereo_checkBox->isChecked();
    for (int r = 0; r < channelCount; ++r) {
        // In stereo, row 0 is "1-L", row 1 is "1-R" and row 5 is "3-R"; otherwise row 5 is simply
        // "6".
        labels << (stereo ? QStringLiteral("%1-%2").arg(r / 2 + 1).arg(r % 2 ? QLatin1Char('R') : QLatin1Char('L'))
                          : QString::number(r + 1));
    }
    ui->channel_config_tableWidget->setVerticalHeaderLabels(labels);
}

QString veyra_Tolm_MainWindow::txColumnText(const ChannelEntry &e) const
{
    // A stored name comes first, as set for mirrored routes. Rows read from the unit have only an
    // id, which is looked up below.
    if (!e.txChannelName.isEmpty())
        return e.txChannelName;
    if (e.deviceName.isEmpty())
        return QString();
    QStringList names;
    if (findDanteDevice(e.deviceName, &names) && e.txChannelId >= 0 && e.txChannelId < names.size())
        return names.at(e.txChannelId);
    // Not in the list, or an index past its channels: the index itself.
    return QString::fromLatin1(txIndexMarker) + QString::number(e.txChannelId);
}

// Brings the flagged model rows into the table, then sets what may be edited in the current mode.
void veyra_Tolm_MainWindow::refreshTable()
{
    auto *t = ui->channel_config_tableWidget;
    const bool was = t->blockSignals(true);
    for (int r = 0; r < channelCount; ++r) {
        ChannelSlot &s = model.channels[r];
        // Unflagged rows keep their text and check marks, so edits not yet applied survive a
        // refresh caused by something else.
        if (!s.changed)
            continue;
        QTableWidgetItem *dev = t->item(r, 0);
        if (dev && (dev->checkState() != Qt::Unchecked) != (s.entry.enabled != 0))
            dev->setCheckState(s.entry.enabled ? Qt::Checked : Qt::Unchecked);
        setTableRow(r, s.entry.deviceName, txColumnText(s.entry), s.entry.displayName);
        s.changed = false;
    }
    const bool standard = ui->standard_mode_radioButton->isChecked();
    ui->channel_config_ctrl_widget->setEnabled(!standard);
    t->setAcceptDrops(!standard);
    for (int r = 0; r < channelCount; ++r) {
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem *it = t->item(r, c);
            if (!it)
                continue;
            // Both flags are cleared first and given back only in extended mode, where every cell
            // is enabled but only the display name, column 2, can be typed into. This runs for all
            // rows, as the mode can change without any row changing.
            Qt::ItemFlags f = it->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsEnabled);
            if (!standard)
                f |= Qt::ItemIsEnabled | (c == 2 ? Qt::ItemIsEditable : Qt::ItemFlags());
            it->setFlags(f);
        }
    }
    t->blockSignals(was);
    updateChannelRowLabels();
}

void veyra_Tolm_MainWindow::setTableRow(int row, const QString &device, const QString &tx, const QString &display)
{
    auto *t = ui->channel_config_tableWidget;
    const QString texts[3] = { device, tx, display };
    for (int c = 0; c < 3; ++c) {
        if (QTableWidgetItem *it = t->item(row, c)) {
            // A cell that already shows the right text isn't touched, so repeated refreshes cause
            // no needless item changes.
            if (it->text() != texts[c])
                it->setText(texts[c]);
        }
    }
}

// ---- refresh ----

void veyra_Tolm_MainWindow::update_gui()
{
    // Shows a model value once and clears its flag, so a later refresh doesn't overwrite what the
    // user has set in the meantime. The blocker keeps the button's handlers from taking the update
    // for user input.
    auto show = [](ModelParam &p, QAbstractButton *b) {
        if (!p.changed)
            return;
        p.changed = false;
        const QSignalBlocker block(b);
        b->setChecked(p.value != 0);
    };
    show(model.lineInPad, ui->line_in_pad_pushButton);
    // Only outputs 3 and 4 have strips on this panel.
    for (int n = 3; n <= 4; ++n) {
        update_gui_chan_mute_out(n);
        update_gui_chan_gain_out(n);
    }
    show(model.identify, ui->identify_checkBox);
    if (model.extendedMode.changed) {
        model.extendedMode.changed = false;
        // Radio buttons in one group exclude each other, so checking one also changes the other
        // and both need blocking. The wanted button is checked, as a group ignores an attempt to
        // uncheck its current one.
        const QSignalBlocker b1(ui->extended_mode_radioButton), b2(ui->standard_mode_radioButton);
        if (model.extendedMode.value)
            ui->extended_mode_radioButton->setChecked(true);
        else
            ui->standard_mode_radioButton->setChecked(true);
    }
    // Has to follow the mode update above, because this call and refreshTable() both read the mode
    // from the radio buttons.
    setMetersDisabled(ui->extended_mode_radioButton->isChecked());
    show(model.stereoMode, ui->stereo_checkBox);
    show(model.hpJackDetect, ui->hp_jack_detect_checkBox);
    refreshTable();
}

void veyra_Tolm_MainWindow::update_gui_chan_mute_out(int n)
{
    // value() returns nullptr for an index outside the list, but the model array on the next line
    // has no such guard, so n must be from 1 to 4.
    VmDspGain *g = lineOutGains.value(n - 1);
    ModelParam &p = model.outputMute[n - 1];
    if (!g || !p.changed)
        return;
    const QSignalBlocker block(g);
    p.changed = false;
    g->setButton1(p.value != 0);
}

void veyra_Tolm_MainWindow::update_gui_chan_gain_out(int n)
{
    VmDspGain *g = lineOutGains.value(n - 1);
    ModelParam &p = model.outputVolume[n - 1];
    if (!g || !p.changed)
        return;
    // Keeps parametersChanged from starting the send timer, which would return the unit's own
    // volume to it.
    const QSignalBlocker block(g);
    p.changed = false;
    g->setGain(double(p.value));
}

void veyra_Tolm_MainWindow::setMetersDisabled(bool disabled)
{
    // Receive channels 3 to 32. The meters of channels 1 and 2 are left out and stay as they are
    // in both modes.
    const QList<QWidget *> meters = { ui->vmmetertiny_3, ui->vmmetertiny_4, ui->vmmetertiny_5,
        ui->vmmetertiny_6, ui->vmmetertiny_7, ui->vmmeter_8, ui->vmmetertiny_9, ui->vmmetertiny_10,
        ui->vmmetertiny_11, ui->vmmetertiny_12, ui->vmmetertiny_13, ui->vmmetertiny_14,
        ui->vmmetertiny_15, ui->vmmetertiny_16, ui->vmmetertiny_17, ui->vmmetertiny_18,
        ui->vmmetertiny_19, ui->vmmetertiny_20, ui->vmmetertiny_21, ui->vmmetertiny_22,
        ui->vmmetertiny_23, ui->vmmeter_24, ui->vmmetertiny_25, ui->vmmetertiny_26,
        ui->vmmetertiny_27, ui->vmmetertiny_28, ui->vmmetertiny_29, ui->vmmetertiny_30,
        ui->vmmetertiny_31, ui->vmmetertiny_32 };
    for (QWidget *m : meters)
        m->setDisabled(disabled);
}

void veyra_Tolm_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(ui->statusbar, msg, highlight);
}

// ---- controls ----

void veyra_Tolm_MainWindow::send(const QByteArray &command)
{
    plugin->queueAsciiSet(plugin->deviceName(), command, false);
}

void veyra_Tolm_MainWindow::sendOutputMute(int n)
{
    // An output without a strip sends nothing. For output 3 muted, the command is "SOM 3 1".
    if (VmDspGain *g = lineOutGains.value(n - 1))
        send(QStringLiteral("SOM %1 %2\r").arg(n).arg(g->Button1() ? 1 : 0).toLatin1());
}

void veyra_Tolm_MainWindow::sendOutputVolume(int n)
{
    if (VmDspGain *g = lineOutGains.value(n - 1))
        send(QStringLiteral("SOV %1 %2\r").arg(n).arg(roundedGain(g->Gain())).toLatin1());
}

void veyra_Tolm_MainWindow::output_params_changed()
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot does
    // nothing.
    auto *timer = qobject_cast<QTimer *>(sender());
    if (!timer)
        return;
    timer->stop();
    const int n = timer->property("idx").toInt();
    // Both values are sent each time, because parametersChanged doesn't tell which of them was
    // altered.
    sendOutputMute(n);
    sendOutputVolume(n);
}

void veyra_Tolm_MainWindow::on_lineout_1_vmdspgain_parametersChanged()
{
    // Index 2 is output 3, the panel's line out 1. Starting a running timer restarts it, so
    // dragging the fader sends one pair of commands 250 ms after the last movement.
    lineOutTimers.at(2)->start(outputDelayMs);
}

void veyra_Tolm_MainWindow::on_lineout_2_vmdspgain_parametersChanged()
{
    lineOutTimers.at(3)->start(outputDelayMs);
}

// Sends ten commands with the state of every setting outside the channel table. The values come
// from the widgets, not the model, so a caller has to update the widgets first.
void veyra_Tolm_MainWindow::sendAllSettings()
{
    auto b = [](bool on) { return on ? 1 : 0; };
    const int xmd = b(ui->extended_mode_radioButton->isChecked());
    const int stm = b(ui->stereo_checkBox->isChecked());
    const int spl = b(ui->front_panel_lock_checkBox->isChecked());
    const int hpd = b(ui->hp_jack_detect_checkBox->isChecked());
    const int dt = ui->display_timeout_spinBox->value();
    const int pad = b(ui->line_in_pad_pushButton->isChecked());
    send(QStringLiteral("SDT %1\r").arg(dt).toLatin1());
    send(QStringLiteral("SXMD %1\r").arg(xmd).toLatin1());
    send(QStringLiteral("SSTM %1\r").arg(stm).toLatin1());
    send(QStringLiteral("SPL %1\r").arg(spl).toLatin1());
    send(QStringLiteral("SHPD %1\r").arg(hpd).toLatin1());
    send(QStringLiteral("SPAD 1 %1\r").arg(pad).toLatin1());
    send(QStringLiteral("SOM 3 %1\r").arg(b(ui->lineout_1_vmdspgain->Button1())).toLatin1());
    send(QStringLiteral("SOM 4 %1\r").arg(b(ui->lineout_2_vmdspgain->Button1())).toLatin1());
    send(QStringLiteral("SOV 3 %1\r").arg(roundedGain(ui->lineout_1_vmdspgain->Gain())).toLatin1());
    send(QStringLiteral("SOV 4 %1\r").arg(roundedGain(ui->lineout_2_vmdspgain->Gain())).toLatin1());
}

void veyra_Tolm_MainWindow::on_line_in_pad_pushButton_clicked()
{
    send(QStringLiteral("SPAD 1 %1\r").arg(ui->line_in_pad_pushButton->isChecked() ? 1 : 0).toLatin1());
}

void veyra_Tolm_MainWindow::on_display_timeout_spinBox_valueChanged(int)
{
    sendAllSettings();
}

void veyra_Tolm_MainWindow::on_front_panel_lock_checkBox_clicked(bool)
{
    sendAllSettings();
}

void veyra_Tolm_MainWindow::on_hp_jack_detect_checkBox_clicked(bool)
{
    sendAllSettings();
}

void veyra_Tolm_MainWindow::on_extended_mode_radioButton_clicked(bool checked)
{
    sendAllSettings();
    setMetersDisabled(checked);
    // The mode command is already queued by now. After half a second the whole query runs again,
    // and at its end the channel table is read, which only extended mode allows.
    QTimer::singleShot(extendedRefreshMs, this, &veyra_Tolm_MainWindow::on_refresh_pushButton_clicked);
}

void veyra_Tolm_MainWindow::on_standard_mode_radioButton_clicked(bool checked)
{
    sendAllSettings();
    setMetersDisabled(!checked);
    // No new query is needed here, as the standard-mode rows come from the routes in the Dante
    // device record.
    handle_device_changed();
}

void veyra_Tolm_MainWindow::on_lockp_checkBox_clicked(bool)
{
    PanelKit::sendParamLock(plugin, ui->lockp_checkBox, ui->plugin_frame);
}

void veyra_Tolm_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    PanelKit::sendIdentify(plugin, checked);
}

void veyra_Tolm_MainWindow::on_close_pushButton_clicked(bool)
{
    PanelKit::closePanel(this, plugin, ui->identify_checkBox, &metering);
}

// ---- metering ----

void veyra_Tolm_MainWindow::emitRxMeter(int index, double dB)
{
    if (index < 0 || index >= 32)
        return;
    // invokeMethod() takes the bare name, without the code digit or argument list used when the
    // constructor connects the same signal; index 0 gives "rxmeter1Change". Both places must match
    // the declared signal names.
    const QByteArray sig = "rxmeter" + QByteArray::number(index + 1) + "Change";
    // A signal can be invoked by name like a slot. The direct call emits it at once, and the
    // queued connections then carry the value to the meter.
    QMetaObject::invokeMethod(this, sig.constData(), Qt::DirectConnection, Q_ARG(double, dB));
}

void veyra_Tolm_MainWindow::handleMetering(QString dev, QVector<quint8> tx, QVector<quint8> rx)
{
    Q_UNUSED(dev)
    for (int i = 0; i < rx.size(); ++i)
        emitRxMeter(i, meterDb(rx.at(i)));
    void (veyra_Tolm_MainWindow::*txSignals[4])(double) = { &veyra_Tolm_MainWindow::txmeter1Change,
        &veyra_Tolm_MainWindow::txmeter2Change, &veyra_Tolm_MainWindow::txmeter3Change,
        &veyra_Tolm_MainWindow::txmeter4Change };
    // Values past the fourth transmit channel are ignored, just as emitRxMeter() drops receive
    // channels past 32.
    for (int j = 0; j < tx.size() && j < 4; ++j) {
        // Taken into a local first: GCC 12's undefined-behaviour sanitizer miscompiles the
        // call through an indexed array element of pointers to members.
        const auto signal = txSignals[j];
        emit(this->*signal)(meterDb(tx.at(j)));
    }
}

// ---- presets ----

bool veyra_Tolm_MainWindow::checkSnapshotInfo(QByteArray xml)
{
    return TavroSnapshot::checkDeviceInfo(plugin, xml);
}

// Writes the panel's current state into out, taking it from the widgets, so edits not yet applied
// are included.
void veyra_Tolm_MainWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Writer w(&out, TavroSnapshot::deviceInfo(plugin));
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    w.element(QStringLiteral("DISP_TIMEOUT"), QString::number(ui->display_timeout_spinBox->value()));
    w.element(QStringLiteral("EXTENDED"), flag(ui->extended_mode_radioButton->isChecked()));
    w.element(QStringLiteral("STEREO"), flag(ui->stereo_checkBox->isChecked()));
    w.element(QStringLiteral("FP_LOCK"), flag(ui->front_panel_lock_checkBox->isChecked()));
    w.element(QStringLiteral("HEADPHONE_DETECT"), flag(ui->hp_jack_detect_checkBox->isChecked()));
    w.element(QStringLiteral("INPUT_PAD"), flag(ui->line_in_pad_pushButton->isChecked()));
    w.element(QStringLiteral("OUTPUT_1_MUTE"), flag(ui->lineout_1_vmdspgain->Button1()));
    // Stored with up to six digits, although the unit is sent whole dB.
    w.element(QStringLiteral("OUTPUT_1_ATTEN"), QString::number(ui->lineout_1_vmdspgain->Gain(), 'g', 6));
    w.element(QStringLiteral("OUTPUT_2_MUTE"), flag(ui->lineout_2_vmdspgain->Button1()));
    w.element(QStringLiteral("OUTPUT_2_ATTEN"), QString::number(ui->lineout_2_vmdspgain->Gain(), 'g', 6));
    // In standard mode the rows only mirror the routes, so they aren't saved.
    if (ui->extended_mode_radioButton->isChecked()) {
        auto *t = ui->channel_config_tableWidget;
        for (int r = 0; r < channelCount; ++r) {
            w.beginGroup(QStringLiteral("CHANNEL_CONFIG"));
            w.element(QStringLiteral("ID"), QString::number(r));
            const QTableWidgetItem *dev0 = t->item(r, 0);
            w.element(QStringLiteral("ENABLED"), flag(dev0 && dev0->checkState() != Qt::Unchecked));
            // DEVICE has to be written before CHANNEL, since loading resolves the channel id
            // against the device name already placed in the row.
            w.element(QStringLiteral("DEVICE"), dev0 ? dev0->text() : QString());
            const Slot slot = rowSlot(r);
            QStringList names;
            const bool present = !slot.device.isEmpty() && findDanteDevice(slot.device, &names);
            // A channel name missing from a known device's list is saved as the list's size, one
            // past the last valid index. With 32 channels that is 32, which loading shows as a
            // bare index instead of taking it for channel 0.
            w.element(QStringLiteral("CHANNEL"),
                QString::number(present && !slot.hasChannelId ? names.size() : int(slot.channelId)));
            w.element(QStringLiteral("DISPLAY"), t->item(r, 2) ? t->item(r, 2)->text() : QString());
            w.endGroup();
        }
    }
    w.finish();
}

void veyra_Tolm_MainWindow::sendSnapshotData(QByteArray xml)
{
    // Each way out of this method calls finished(), with false when the data is refused or has no
    // readable content.
    const TavroSnapshot::LoadReport report(plugin);
    if (!checkSnapshotInfo(xml)) {
        TavroSnapshot::showRefusal(xml);
        report.finished(false);
        return;
    }
    bool found = false;
    const QVector<TavroSnapshot::Element> elements = TavroSnapshot::readData(xml, &found);
    if (!found) {
        report.finished(false);
        return;
    }
    // Counts the CHANNEL_CONFIG entries passed so far: elements before the first go to row 0,
    // those after it to row 1. This relies on a group's entry following its children in the list.
    // The saved ID plays no part.
    int row = 0;
    for (const auto &e : elements) {
        if (e.first == QLatin1String("CHANNEL_CONFIG"))
            ++row;
        else
            applySnapshotElement(e.first, e.second, row);
    }
    // The widgets were filled with their signals blocked, so the loaded settings are sent together
    // here.
    sendAllSettings();
    // Tested after the loop, so it follows the mode the snapshot has just set.
    if (ui->extended_mode_radioButton->isChecked())
        writeChannelTable();
    // Reports that the commands are queued; the unit's replies come in later.
    report.finished(true);
}

// Gives the cell the same text as txColumnText() would, so rowSlot() can turn it back into the id.
// An id outside the device's list is shown after the marker.
void veyra_Tolm_MainWindow::setTxColumn(int row, const QString &device, int channelId)
{
    QStringList names;
    QString text = QString::fromLatin1(txIndexMarker) + QString::number(channelId);
    if (device.isEmpty())
        text.clear(); // as the refresh shows a row without a source
    else if (findDanteDevice(device, &names) && channelId >= 0 && channelId < names.size())
        text = names.at(channelId);
    ui->channel_config_tableWidget->item(row, 1)->setText(text);
}

void veyra_Tolm_MainWindow::applySnapshotElement(const QString &name, const QString &value, int row)
{
    // Flags are read as numbers: "1" is on, while "0", an empty value and the word "ON" are all
    // off.
    const bool on = number(value) != 0;
    auto setBox = [on](QAbstractButton *b) {
        const QSignalBlocker block(b);
        b->setChecked(on);
    };
    auto setStrip = [](VmDspGain *g, const std::function<void(VmDspGain *)> &f) {
        const QSignalBlocker block(g);
        f(g);
    };
    if (name == QLatin1String("DISP_TIMEOUT")) {
        const QSignalBlocker block(ui->display_timeout_spinBox);
        ui->display_timeout_spinBox->setValue(number(value));
    } else if (name == QLatin1String("EXTENDED")) {
        {
            const QSignalBlocker b1(ui->extended_mode_radioButton), b2(ui->standard_mode_radioButton);
            (on ? ui->extended_mode_radioButton : ui->standard_mode_radioButton)->setChecked(true);
        }
        // Standard mode takes effect at once, filling the rows from the routes. Elements further
        // on aren't in the widgets yet; the send at the end of sendSnapshotData() covers them.
        if (!on) {
            sendAllSettings();
            setMetersDisabled(false);
            handle_device_changed();
        }
    } else if (name == QLatin1String("STEREO")) {
        setBox(ui->stereo_checkBox);
    } else if (name == QLatin1String("FP_LOCK")) {
        setBox(ui->front_panel_lock_checkBox);
    } else if (name == QLatin1String("HEADPHONE_DETECT")) {
        setBox(ui->hp_jack_detect_checkBox);
    } else if (name == QLatin1String("INPUT_PAD")) {
        setBox(ui->line_in_pad_pushButton);
    } else if (name.startsWith(QLatin1String("OUTPUT_"))) {
        // Snapshot outputs are numbered as on the panel, so OUTPUT_1 is the strip the unit knows
        // as output 3.
        VmDspGain *g = name.startsWith(QLatin1String("OUTPUT_1")) ? ui->lineout_1_vmdspgain
            : name.startsWith(QLatin1String("OUTPUT_2"))         ? ui->lineout_2_vmdspgain
                                                                 : nullptr;
        if (g && name.endsWith(QLatin1String("_MUTE")))
            setStrip(g, [on](VmDspGain *s) { s->setButton1(on); });
        bool isNumber = false;
        const double dB = value.toDouble(&isNumber);
        // A gain that is no number leaves the strip as it is.
        if (g && name.endsWith(QLatin1String("_ATTEN")) && isNumber)
            setStrip(g, [dB](VmDspGain *s) { s->setGain(dB); });
    } else if (row >= 0 && row < channelCount) {
        auto *t = ui->channel_config_tableWidget;
        // The edit handler doesn't run, so check marks are taken as saved, without copying to a
        // stereo partner, and the table isn't marked as unapplied.
        const QSignalBlocker block(t);
        if (name == QLatin1String("ENABLED"))
            t->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        else if (name == QLatin1String("DEVICE"))
            t->item(row, 0)->setText(value);
        else if (name == QLatin1String("CHANNEL"))
            setTxColumn(row, t->item(row, 0)->text(), number(value));
        else if (name == QLatin1String("DISPLAY"))
            t->item(row, 2)->setText(value);
    }
}

void veyra_Tolm_MainWindow::resizeEvent(QResizeEvent *event)
{
    // Stretch makes the columns share the full width of the table.
    ui->channel_config_tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    QMainWindow::resizeEvent(event);
}
