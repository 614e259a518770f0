/*
 * Connects the controls of a display unit's window with the messages of its protocol. Controls
 * send through the plug-in, and replies return to recvVelmarAsciiMsg, which puts settings and
 * channel records into the data model; update_gui then copies the changed ones to the controls.
 * Text replies set their controls directly and move the query machine on. Channel transfers run as
 * batches of 64 messages, and two counters decide when the window is usable again. setupWindow
 * must run before any method that touches the controls, since the constructor only stores its
 * arguments.
 */
#include "MirelWindow.h"
#include "WindowCentring.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include "BtPriorityPairingDialog.h"
#include "DanteDevice.h"
#include "DerivedStateMachine.h"
#include "QueryRestart.h"
#include "QueryStep.h"
#include "DisplayTextDelegate.h"
#include "LoadReport.h"
#include "PanelKit.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmLED.h"
#include "taDevices.h"

namespace Mirel {

namespace {

// Object names of the switches, in the order of Switch.
const char *const switchNames[SwitchCount]
    = { "radioButton_bluetooth_sink", "radioButton_bluetooth_source", "stereo_checkBox",
          "usb_mode_checkBox", "all_input_checkBox", "user_access_checkBox",
          "dante_tx_audio_checkBox", "line_mode_checkBox", "front_panel_lock_checkBox" };

// The clear button writes this into the display column as ordinary text, so a following apply
// sends it to the device like a typed name.
const char *const noChannel = "No Channel Assigned";
// The Bluetooth pauses keep events other than user input running, so the window repaints and
// queued commands leave meanwhile.
constexpr int btPauseMs = 1500;
// The poll starts when a query has finished and is stopped before a Bluetooth model loads its data
// again.
constexpr int signalPollMs = 1000;

} // namespace

// The plug-in is also the Qt parent, so the window is destroyed with it at the latest.
PanelWindow::PanelWindow(TavroPlugin *plugin, const Variant &variant)
    : QMainWindow(plugin)
    , plugin(plugin)
    , model(variant)
{ }

PanelWindow::~PanelWindow()
{
    if (waitNotice)
        waitNotice->hide();
    // The notice is created without a parent, so Qt would not delete it with the window.
    delete waitNotice;
}

// Finds the widgets by object name among the window's children, so the form must already be loaded
// into the window. The order matters further down: the table gets its items before the signals
// that fill it are connected.
void PanelWindow::setupWindow()
{
    auto find = [this](auto *&out, const char *name) {
        using T = std::remove_pointer_t<std::remove_reference_t<decltype(out)>>;
        // The widget type comes from the pointer passed in. findChild returns null when no child
        // has both this name and this type, so a renamed widget shows up only at run time.
        out = findChild<T *>(QString::fromLatin1(name));
    };
    find(ui.centralwidget, "centralwidget");
    find(ui.plugin_frame, "plugin_frame");
    find(ui.statusbar, "statusbar");
    find(ui.dev_model, "dev_model");
    find(ui.dev_name, "dev_name");
    find(ui.dev_ip, "dev_ip");
    find(ui.dev_mac, "dev_mac");
    find(ui.danteLock_image, "danteLock_image");
    find(ui.danteLock_image_label, "danteLock_image_label");
    find(ui.lockp_checkBox, "lockp_checkBox");
    find(ui.identify_checkBox, "identify_checkBox");
    find(ui.table, "channel_config_tableWidget");
    find(ui.button_brightness, "button_brightness");
    find(ui.display_brightness, "display_brightness");
    find(ui.button_brightness_label, "button_brightness_label");
    find(ui.display_brightness_label, "display_brightness_label");
    for (int s = 0; s < SwitchCount; ++s)
        find(ui.modeSwitch[s], switchNames[s]);
    find(ui.radioButton_bluetooth_off, "radioButton_bluetooth_off");
    find(ui.sleep_spinBox, "sleep_spinBox");
    // The two forms use different object names for the same caption.
    find(ui.sleepCaption, model.bluetooth ? "sleep_label" : "label_5");
    find(ui.security_lockout_en_checkBox, "security_lockout_en_checkBox");
    find(ui.security_lockout_label, "security_lockout_label");
    find(ui.security_lockout_timeout_spinBox, "security_lockout_timeout_spinBox");
    find(ui.bt_sig_spinBox, "bt_sig_spinBox");
    find(ui.bt_sig_good_vmled, "bt_sig_good_vmled");
    find(ui.bt_sig_avg_vmled, "bt_sig_avg_vmled");
    find(ui.bt_sig_bad_vmled, "bt_sig_bad_vmled");
    find(ui.pairing_priority_pushButton, "pairing_priority_pushButton");

    if (model.bluetooth) {
        ui.bt_sig_good_vmled->setColor(QColor(0, 255, 0));
        ui.bt_sig_avg_vmled->setColor(QColor(255, 255, 0));
        for (VmLED *led : { ui.bt_sig_good_vmled, ui.bt_sig_avg_vmled, ui.bt_sig_bad_vmled })
            led->setDiameter(2.0);
        // QSpinBox shows the special text while it is at its minimum. The value -128 lands there
        // if the range starts at -128 or above, and the field then looks blank until a signal
        // level arrives.
        ui.bt_sig_spinBox->setSpecialValueText(QStringLiteral(" "));
        ui.bt_sig_spinBox->setValue(-128);
        for (VmLED *led : { ui.bt_sig_good_vmled, ui.bt_sig_avg_vmled, ui.bt_sig_bad_vmled })
            led->setState(false);
    }

    ChannelConfigTableWidget *t = ui.table;
    t->setMainWindow(this);
    t->setAcceptDrops(true);
    t->setDragDropMode(QAbstractItemView::DropOnly);
    t->setSelectionBehavior(QAbstractItemView::SelectItems);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    // The view does not take ownership of a delegate, so the window is given as its parent.
    t->setItemDelegateForColumn(2, new DisplayTextDelegate(this, this));
    ui.centralwidget->setEnabled(false);
    // Every row gets its items here. update_gui uses the item in column 0 without a null test, so
    // no row may be left out.
    for (int r = 0; r < channelCount; ++r) {
        auto *device = new QTableWidgetItem(QStringLiteral("Device %1").arg(r));
        device->setCheckState(Qt::Unchecked);
        t->setItem(r, 0, device);
        t->setItem(r, 1, new QTableWidgetItem);
        t->setItem(r, 2, new QTableWidgetItem);
    }
    ui.centralwidget->setEnabled(true);

    // On the model without Bluetooth no timer is created, which is why handle_query_finished tests
    // the pointer.
    if (model.bluetooth) {
        signalStrengthTimer = new QTimer(this);
        connect(signalStrengthTimer, &QTimer::timeout, this,
            &PanelWindow::handle_signal_strength_timeout);
    }
    // Queued connections run the slot from the event loop and not inside the code that emits the
    // signal. For handle_device_changed this matters because it can pause for 1500 ms.
    connect(plugin, &TavroPlugin::deviceChanged, this, &PanelWindow::handle_device_changed,
        Qt::QueuedConnection);
    connect(
        plugin, &TavroPlugin::updateGuiData, this, &PanelWindow::update_gui, Qt::QueuedConnection);
    if (model.bluetooth) {
        pairingDialog = new BtPairingAscii::BtPriorityPairingDialog(plugin->deviceName(), this);
        pairingDialog->hide();
        // The dialog's requests go straight to the plug-in's queues; this window does not see them
        // on the way out.
        connect(pairingDialog, &BtPairingAscii::BtPriorityPairingDialog::sendVelmarAsciiGetRequest,
            plugin, &TavroPlugin::queueAsciiGet, Qt::QueuedConnection);
        connect(pairingDialog, &BtPairingAscii::BtPriorityPairingDialog::sendVelmarAsciiSetRequest,
            plugin, &TavroPlugin::queueAsciiSet, Qt::QueuedConnection);
        ui.pairing_priority_pushButton->hide();
    }
    // The sliders have not emitted valueChanged yet, so the labels are brought in line by hand.
    ui.button_brightness_label->setText(QString::number(ui.button_brightness->value()));
    ui.display_brightness_label->setText(QString::number(ui.display_brightness->value()));

    // Without a parent the notice is a separate top-level window, which has to be centred by hand
    // and deleted in the destructor.
    waitNotice = new QMessageBox(QMessageBox::Information, QStringLiteral("Please Wait"),
        QStringLiteral("Please wait while retrieving/setting configuration data"),
        QMessageBox::NoButton, nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    waitNotice->setObjectName(QStringLiteral("waitNotice"));
    // A modal box opened with show() blocks input to the other windows but returns at once, so the
    // batch can go on behind it.
    waitNotice->setModal(true);
    waitNotice->hide();
    // The retry box of an unanswered batch request must not sit under the notice; the next
    // batch reply brings it back.
    connect(plugin, &TavroPlugin::sendVelmarAsciiMsgTimeout, this, [this] {
        if (waitNotice)
            waitNotice->hide();
    });

    connect(plugin, &TavroPlugin::updatePluginStatus, this, &PanelWindow::updatePluginStatus);
    ui.plugin_frame->setEnabled(false);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

// Tells whether the device's MCU version is at least the given one. No device or a null text gives
// false, so a null securityGate would mean never, while a null sleepGate means always;
// sleepByteSent handles that second case.
bool PanelWindow::reaches(const char *text) const
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    if (!dev || !text)
        return false;
    return dev->mcuVersion() >= TavroSnapshot::deviceVersion(plugin, QString::fromLatin1(text));
}

bool PanelWindow::sleepByteSent() const
{
    // Writing and decoding the settings block both ask this, so that the two agree on whether the
    // sleep byte is there.
    return !model.sleepGate || reaches(model.sleepGate);
}

// ---- device, lock and query ----

void PanelWindow::handle_device_changed()
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    if (!dev)
        return;
    // Asked again on every device change, because another device or MCU version can move the unit
    // across the gate.
    const bool security = reaches(model.securityGate);
    ui.security_lockout_en_checkBox->setVisible(security);
    ui.security_lockout_label->setVisible(security);
    ui.security_lockout_timeout_spinBox->setVisible(security);
    // A model with a null sleepGate must be left out here, since reaches(nullptr) is false and
    // would hide controls that always apply.
    if (model.sleepGate && !reaches(model.sleepGate)) {
        ui.sleepCaption->hide();
        ui.sleep_spinBox->hide();
    }
    ui.dev_model->setText(dev->model());
    ui.dev_name->setText(plugin->deviceName());
    ui.dev_ip->setText(dev->address().toString());
    ui.dev_mac->setText(dev->macAddress());
    setupLockStates();
    if (pairingDialog)
        pairingDialog->setDevName(plugin->deviceName());
    // Only the first change loads the device's data. Later ones refresh the labels and, once no
    // query is running, the lock state.
    if (firstDeviceChange) {
        firstDeviceChange = false;
        if (model.bluetooth) {
            signalStrengthTimer->stop();
            // Waits 1500 ms while events keep running. A false result ends the method at once,
            // before any member is used again.
            if (!PanelKit::keepEventsUntil(this, nullptr, [](qint64 t) { return t >= btPauseMs; }))
                return;
        }
        // The settings request is queued first and starts the text query. The 64 channel requests
        // follow and disable the whole central widget until they are answered.
        requestSettings();
        requestChannelConfig();
    } else if (queryDone) {
        // While a query is running this is left to handle_query_finished, which does the same at
        // its end.
        handleLockStates();
    }
}

void PanelWindow::setupLockStates()
{
    PanelKit::updateLockIndicators(
        { ui.danteLock_image, ui.danteLock_image_label, ui.lockp_checkBox },
        plugin ? plugin->device() : nullptr);
}

void PanelWindow::handleLockStates()
{
    PanelKit::syncParamLock(
        plugin ? plugin->device() : nullptr, ui.lockp_checkBox, ui.plugin_frame);
}

void PanelWindow::queryDevice()
{
    // Cleared before the restart, so a device change that comes in during the query does not touch
    // the lock state early.
    queryDone = false;
    // The new machine needs this window as its parent: it casts the parent to PanelWindow to ask
    // about the security gate, and without a window it would skip both security requests.
    restartQueryMachine(stateMachine, new DerivedStateMachine(this), this, &PanelWindow::handleSmGetRequest, this,
        &PanelWindow::handle_query_finished, plugin->asciiTimer(), plugin->device());
}

void PanelWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    plugin->queueAsciiGet(dev_name, bytes);
}

void PanelWindow::handle_query_finished()
{
    queryDone = true;
    handleLockStates();
    // The poll begins only now, so its BTSIGNAL requests do not mix with the steps of the query.
    if (signalStrengthTimer)
        signalStrengthTimer->start(signalPollMs);
}

void PanelWindow::on_refresh_pushButton_clicked()
{
    // Same sequence as the first load: stop the poll, pause, then request everything. The poll
    // comes back when the query finishes.
    if (model.bluetooth) {
        signalStrengthTimer->stop();
        if (!PanelKit::keepEventsUntil(this, nullptr, [](qint64 t) { return t >= btPauseMs; }))
            return;
    }
    requestSettings();
    requestChannelConfig();
}

void PanelWindow::on_identify_checkBox_clicked(bool checked)
{
    PanelKit::sendIdentify(plugin, checked);
}

void PanelWindow::on_lockp_checkBox_clicked(bool)
{
    // The helper gets the check box itself, so the slot's own argument is not needed.
    PanelKit::sendParamLock(plugin, ui.lockp_checkBox, ui.plugin_frame);
}

void PanelWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(ui.statusbar, msg, highlight);
}

void PanelWindow::resizeEvent(QResizeEvent *event)
{
    // Qt can deliver a resize event before setupWindow has found the table.
    if (ui.table)
        ui.table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    QMainWindow::resizeEvent(event);
}

// ---- the binary messages ----

void PanelWindow::beginBatch()
{
    // Both counters go back to zero before the first message is queued; an old count would end the
    // new batch at the wrong reply.
    chCfgSent = 0;
    chCfgDone = 0;
    // Disabled even when the notice is not shown, so the table cannot be edited while its rows are
    // being read or sent.
    ui.centralwidget->setEnabled(false);
    if (!plugin->getNoConnectFlag())
        waitNotice->show();
    if (waitNotice->isVisible())
        TavroWindows::centreOnWindow(waitNotice, this);
}

void PanelWindow::endBatchIfDone()
{
    // Reads and writes share the counters. With 63 of 64 answered nothing happens; the 64th answer
    // enables the window and hides the notice.
    if (chCfgSent == channelCount && chCfgDone == channelCount) {
        ui.centralwidget->setEnabled(true);
        waitNotice->hide();
    }
}

void PanelWindow::requestSettings()
{
    plugin->queueAsciiGet(plugin->deviceName(), readSettingsMessage());
    // Only the frame is disabled here; at the end of the query handleLockStates passes it to the
    // lock helper, which gets the device's lock state with it.
    ui.plugin_frame->setEnabled(false);
    queryDevice();
}

void PanelWindow::requestChannelConfig()
{
    beginBatch();
    // One request per channel, so each reply counts as one step of the batch.
    for (int i = 0; i < channelCount; ++i) {
        plugin->queueAsciiGet(plugin->deviceName(), readChannelMessage(i));
        ++chCfgSent;
    }
}

void PanelWindow::sendChannelConfig()
{
    beginBatch();
    for (int i = 0; i < channelCount; ++i) {
        // Each row is read from the table while it is queued, so the batch carries what the table
        // shows at this moment, applied before or not.
        plugin->queueAsciiSet(plugin->deviceName(), writeChannelMessage(i, rowConfig(i)), false);
        ++chCfgSent;
    }
}

Settings PanelWindow::settingsFromControls() const
{
    bool on[SwitchCount] = {};
    // The null test is for the form without Bluetooth, which need not have the sink and source
    // buttons. A switch left at false here adds no bit.
    for (int s = 0; s < SwitchCount; ++s)
        on[s] = ui.modeSwitch[s] && ui.modeSwitch[s]->isChecked();
    Settings s;
    s.displayBrightness = ui.display_brightness->value();
    s.buttonBrightness = ui.button_brightness->value();
    s.mode = composeMode(model, on);
    s.sleepTime = ui.sleep_spinBox->value();
    return s;
}

void PanelWindow::sendSettings()
{
    // The device takes its settings as one block, so a change to one control sends the present
    // values of all the others too. Code that sets controls from device values must therefore keep
    // their signals from reaching this method, or it would send half-updated settings back.
    plugin->queueAsciiSet(plugin->deviceName(),
        writeSettingsMessage(model, settingsFromControls(), sleepByteSent()), false);
}

// ---- replies ----

void PanelWindow::recvVelmarAsciiMsg(QString, QByteArray bytes)
{
    // Notices if the window is destroyed while the reply is handled; it is tested before any
    // member is used after the switch.
    QPointer<PanelWindow> self(this);
    switch (replyKind(bytes)) {
    case ReplyKind::Settings: {
        Settings s;
        // The same flag goes to the decoder and to the model. If they differed, a sleep time that
        // was never received could be marked as changed.
        const bool withTimeout = sleepByteSent();
        if (decodeSettings(model, bytes, withTimeout, &s))
            data.storeSettings(s, withTimeout);
        break;
    }
    case ReplyKind::Channel:
        for (const ChannelRecord &r : decodeChannelReply(bytes))
            data.storeChannel(r.row, r.config);
        // Counts replies, not records: a reply without a usable record still moves the batch on,
        // so one bad reply does not leave the window disabled.
        ++chCfgDone;
        updatePluginStatus(QStringLiteral("Received channel %1").arg(chCfgDone), false);
        break;
    case ReplyKind::ChannelAck:
        // Write acknowledgements use the same counter as read replies, since beginBatch starts it
        // anew for either kind of batch.
        ++chCfgDone;
        updatePluginStatus(QStringLiteral("Configured channel %1").arg(chCfgDone), false);
        break;
    case ReplyKind::OtherBinary:
        break;
    case ReplyKind::Text: {
        const TextReply r = readTextReply(model, bytes);
        switch (r.key) {
        case TextKey::Query:
            // Set aside by the request engine, a reply is no step's answer (QueryStep).
            QueryStep::advance(stateMachine, plugin, bytes);
            break;
        case TextKey::SecurityMode:
            if (r.hasValue) {
                const QSignalBlocker block(ui.security_lockout_en_checkBox);
                // The window sends 3 for on and 1 for off, so a value above 1 reads as on.
                ui.security_lockout_en_checkBox->setChecked(r.value > 1);
            }
            // Called with or without a value, so a refused request does not hold up the query.
            QueryStep::advance(stateMachine, plugin, bytes);
            break;
        case TextKey::SecurityTimeout:
            if (r.hasValue) {
                // Without the blocker, valueChanged would send the value just received back to the
                // device as an SSLT command.
                const QSignalBlocker block(ui.security_lockout_timeout_spinBox);
                ui.security_lockout_timeout_spinBox->setValue(r.value);
            }
            QueryStep::advance(stateMachine, plugin, bytes);
            break;
        case TextKey::BtSignal:
            if (r.hasValue) {
                const QSignalBlocker block(ui.bt_sig_spinBox);
                ui.bt_sig_spinBox->setValue(r.value);
                showSignal(r.value);
            }
            break;
        case TextKey::ParamLock:
            // The lock is stored in the device object and not in the check box; setupLockStates
            // and handleLockStates show it from there.
            if (r.hasValue && plugin && plugin->device())
                plugin->device()->setParamLock(r.value != 0);
            break;
        case TextKey::Identify:
            if (r.hasValue) {
                const QSignalBlocker block(ui.identify_checkBox);
                ui.identify_checkBox->setChecked(r.value != 0);
            }
            break;
        case TextKey::None:
            break;
        }
        break;
    }
    }
    // The window may be gone by now, and the counters and controls with it.
    if (!self)
        return;
    // A batch request answered after a retry box brings its notice back.
    if (chCfgSent == channelCount && chCfgDone < channelCount && !waitNotice->isVisible()
        && !ui.centralwidget->isEnabled() && !plugin->getNoConnectFlag())
        waitNotice->show();
    // Runs after every kind of reply. Once a batch is complete the counters stay at 64 until a new
    // message counts, and repeating the enabling changes nothing.
    endBatchIfDone();
}

// ---- showing device values ----

void PanelWindow::setBrightness(QSlider *slider, QLabel *label, int value)
{
    // Blocked because the valueChanged slot would call sendSettings in the middle of an update.
    const bool was = slider->blockSignals(true);
    slider->setValue(value);
    // Read back from the slider, which limits the value to its own range, so the label shows what
    // the slider really holds.
    label->setText(QString::number(slider->value()));
    slider->blockSignals(was);
}

void PanelWindow::setModeControls(int mode)
{
    // Starts at Stereo and so skips the sink and source buttons, which are handled as a group
    // below.
    for (int s = Stereo; s < SwitchCount; ++s) {
        QAbstractButton *box = ui.modeSwitch[s];
        const bool on = switchOn(model, mode, Switch(s));
        if (box && box->isChecked() != on)
            box->toggle();
    }
    if (model.bluetooth) {
        // Off is chosen first, then the reported mode if there is one. In an exclusive group a
        // checked radio button cannot simply be unchecked, so the group is cleared by selecting
        // Off.
        ui.radioButton_bluetooth_off->setChecked(true);
        const BtMode bt = btModeOf(model, mode);
        if (bt == BtMode::Sink)
            ui.modeSwitch[BtSink]->setChecked(true);
        else if (bt == BtMode::Source)
            ui.modeSwitch[BtSource]->setChecked(true);
    }
}

// Shows only the values marked as changed, so controls the device did not report on keep what the
// user entered. The model is the sole source here; text replies do not come this way.
void PanelWindow::update_gui()
{
    if (data.buttonBrightness.changed) {
        data.buttonBrightness.changed = false;
        setBrightness(
            ui.button_brightness, ui.button_brightness_label, data.buttonBrightness.value);
    }
    if (data.displayBrightness.changed) {
        data.displayBrightness.changed = false;
        setBrightness(
            ui.display_brightness, ui.display_brightness_label, data.displayBrightness.value);
    }
    if (data.modeBits.changed) {
        data.modeBits.changed = false;
        setModeControls(data.modeBits.value);
    }
    if (data.sleepTime.changed) {
        data.sleepTime.changed = false;
        // Setting the spin box emits valueChanged, whose slot would send the whole settings block.
        const QSignalBlocker block(ui.sleep_spinBox);
        ui.sleep_spinBox->setValue(data.sleepTime.value);
    }
    {
        // Without it, each check mark set here would raise itemChanged, and in stereo the
        // neighbouring row would be changed along with it.
        const QSignalBlocker block(ui.table);
        for (int i = 0; i < channelCount; ++i) {
            DataModel::Entry &e = data.channels[i];
            if (!e.changed)
                continue;
            QTableWidgetItem *device = ui.table->item(i, 0);
            // A partly checked row counts as enabled here, so it stays partly checked when the
            // device reports it enabled.
            const bool shown = device->checkState() != Qt::Unchecked;
            if (shown != (e.record->enabled != 0))
                device->setCheckState(e.record->enabled ? Qt::Checked : Qt::Unchecked);
            setCellText(i, 0, e.record->device);
            setCellText(i, 1, e.record->channel);
            setCellText(i, 2, e.record->display);
            e.changed = false;
        }
    }
    // Always refreshed, as the mode bits above may have switched between stereo and mono.
    updateChannelRowLabels();
}

void PanelWindow::setCellText(int row, int column, const QString &text)
{
    // An item can be missing, because QTableWidget creates none by itself; it is made on first use
    // and then belongs to the table.
    QTableWidgetItem *item = ui.table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        ui.table->setItem(row, column, item);
    }
    // Writing an equal text would still raise itemChanged.
    if (item->text() != text)
        item->setText(text);
}

// ---- front-panel controls ----

void PanelWindow::on_button_brightness_valueChanged(int value)
{
    // The slider already has its new value when it emits valueChanged, so sendSettings reads the
    // right one.
    sendSettings();
    ui.button_brightness_label->setText(QString::number(value));
}

void PanelWindow::on_display_brightness_valueChanged(int value)
{
    sendSettings();
    ui.display_brightness_label->setText(QString::number(value));
}

// This slot and the other clicked slots run for user actions only. setModeControls changes the
// same boxes without triggering them.
void PanelWindow::on_all_input_checkBox_clicked(bool)
{
    sendSettings();
}

void PanelWindow::on_usb_mode_checkBox_clicked(bool)
{
    sendSettings();
}

void PanelWindow::on_line_mode_checkBox_clicked(bool)
{
    sendSettings();
}

void PanelWindow::on_dante_tx_audio_checkBox_clicked(bool)
{
    sendSettings();
}

void PanelWindow::on_user_access_checkBox_clicked(bool)
{
    sendSettings();
}

void PanelWindow::on_front_panel_lock_checkBox_clicked(bool)
{
    sendSettings();
}

void PanelWindow::on_sleep_spinBox_valueChanged(int)
{
    // valueChanged fires for every step and also when code sets the value, hence the blocking in
    // update_gui and applyPresetValue.
    sendSettings();
}

void PanelWindow::on_security_lockout_en_checkBox_clicked(bool checked)
{
    // The reply handler reads the same numbers: 3 is above 1 and shows as on, 1 shows as off.
    plugin->queueAsciiSet(plugin->deviceName(),
        checked ? QByteArrayLiteral("SSLM 3\r") : QByteArrayLiteral("SSLM 1\r"), false);
}

void PanelWindow::on_security_lockout_timeout_spinBox_valueChanged(int value)
{
    // A value of 30 goes out as "SSLT 30" with a carriage return.
    plugin->queueAsciiSet(
        plugin->deviceName(), QByteArrayLiteral("SSLT ") + QByteArray::number(value) + '\r', false);
}

// ---- the channel table ----

bool PanelWindow::findDanteDevice(const QString &name, QStringList *txChannels) const
{
    if (!plugin || !plugin->devices())
        return false;
    // The search is limited to Dante devices, and a null record counts as not found.
    auto *d = PanelKit::danteRecord(plugin->devices()->findByName(name, taDevice::DEV_TYPE_DANTE));
    if (!d)
        return false;
    // The list is optional: a caller that only wants to know whether the device exists passes
    // null.
    if (txChannels)
        *txChannels = d->txChannelNames().toList();
    return true;
}

QString PanelWindow::ownDeviceName() const
{
    return plugin ? plugin->deviceName() : QString();
}

bool PanelWindow::stereoPairing() const
{
    // Reads the check box itself, so labels, pairing and the active index follow what is shown,
    // even before the device has confirmed it.
    return ui.modeSwitch[Stereo]->isChecked();
}

void PanelWindow::showDropRefusal(const QString &text)
{
    QMessageBox box;
    // The table's general text for refused RX channels is replaced by the one that names this
    // model; other texts are shown as they come.
    box.setText(text == QLatin1String(ChannelConfigTableWidget::rxRefusal)
            ? QString::fromLatin1(model.rxRefusal)
            : text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void PanelWindow::updateChannelRowLabels()
{
    ui.table->setVerticalHeaderLabels(rowLabels(stereoPairing()));
}

void PanelWindow::setRowEnabled(int row, bool on)
{
    // The table's signals are not blocked here, so in stereo the itemChanged slot gives the other
    // row of the pair the same state.
    if (QTableWidgetItem *item = ui.table->item(row, 0))
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void PanelWindow::on_channel_config_tableWidget_itemChanged(QTableWidgetItem *item)
{
    // Only the check mark in column 0 is shared by a stereo pair; device, channel and display text
    // stay separate for each row.
    if (!stereoPairing() || !item || item->tableWidget() != ui.table || item->column() != 0)
        return;
    const int row = item->row();
    // Pairs start on even rows: row 4 has partner 5, and row 5 has partner 4.
    QTableWidgetItem *partner = ui.table->item(row % 2 ? row - 1 : row + 1, 0);
    // The comparison also ends the recursion. Setting the partner raises itemChanged again, and
    // that call finds both states equal.
    if (partner && partner->checkState() != item->checkState())
        partner->setCheckState(item->checkState());
}

void PanelWindow::on_channel_config_tableWidget_itemClicked(QTableWidgetItem *) { }

void PanelWindow::on_stereo_checkBox_clicked(bool checked)
{
    if (checked) {
        // The left row of each pair decides: row 0 sets row 1, row 2 sets row 3, up to row 63.
        // Switching stereo off leaves all check marks as they are.
        for (int row = 1; row < channelCount; row += 2) {
            QTableWidgetItem *left = ui.table->item(row - 1, 0);
            QTableWidgetItem *right = ui.table->item(row, 0);
            if (left && right && right->checkState() != left->checkState())
                right->setCheckState(left->checkState());
        }
    }
    updateChannelRowLabels();
    ui.table->viewport()->update();
    // Sent last and only as settings; the check marks changed above reach the device with the next
    // apply.
    sendSettings();
}

void PanelWindow::on_clear_channel_config_pushButton_clicked()
{
    // Puts new items in place of the old ones, which the table deletes, so pointers to earlier
    // items must not be kept. Nothing is sent until the user applies.
    for (int r = 0; r < channelCount; ++r) {
        auto *device = new QTableWidgetItem;
        device->setCheckState(Qt::Unchecked);
        ui.table->setItem(r, 0, device);
        ui.table->setItem(r, 1, new QTableWidgetItem);
        ui.table->setItem(r, 2, new QTableWidgetItem(QString::fromLatin1(noChannel)));
    }
}

ChannelConfig PanelWindow::rowConfig(int row) const
{
    auto text = [this, row](int column) {
        QTableWidgetItem *item = ui.table->item(row, column);
        // A missing item reads as an empty text, which goes out as 32 zero bytes.
        return item ? item->text() : QString();
    };
    QTableWidgetItem *device = ui.table->item(row, 0);
    ChannelConfig c;
    // Only a full check mark enables the row on the device; a partly checked one is sent as
    // disabled.
    c.enabled = device && device->checkState() == Qt::Checked ? 1 : 0;
    c.device = text(0);
    c.channel = text(1);
    c.display = text(2);
    return c;
}

void PanelWindow::on_apply_ch_config_pushButton_clicked()
{
    // The channel records are queued ahead of the active index commands, so the device is sent the
    // new table first.
    sendChannelConfig();
    plugin->setUnappliedChanges(false);
    int first = -1;
    // Stops at the first checked row. With none checked, first stays -1 and activeIndexCommands
    // falls back to index 1.
    for (int r = 0; r < channelCount && first < 0; ++r) {
        QTableWidgetItem *device = ui.table->item(r, 0);
        if (device && device->checkState() == Qt::Checked)
            first = r;
    }
    for (const QByteArray &command : activeIndexCommands(first, stereoPairing()))
        plugin->queueAsciiSet(plugin->deviceName(), command, false);
}

// ---- presets ----

bool PanelWindow::checkSnapshotInfo(QByteArray file)
{
    return TavroSnapshot::checkDeviceInfo(plugin, file);
}

void PanelWindow::recvSnapshotData(QByteArray &out)
{
    PresetValues v;
    // Taken from the controls and not from the data model, so a preset also keeps edits that have
    // not been applied yet.
    v.settings = settingsFromControls();
    // Decides whether the security elements are written at all; the two values below are unused
    // when it is false.
    v.withSecurity = reaches(model.securityGate);
    v.securityEnabled = ui.security_lockout_en_checkBox->isChecked();
    v.securityTimeout = ui.security_lockout_timeout_spinBox->value();
    for (int r = 0; r < channelCount; ++r) {
        ChannelConfig c = rowConfig(r);
        // The file keeps a partly checked row as enabled.
        QTableWidgetItem *device = ui.table->item(r, 0);
        c.enabled = device && device->checkState() != Qt::Unchecked ? 1 : 0;
        v.rows.append(c);
    }
    writePreset(&out, TavroSnapshot::deviceInfo(plugin), v);
}

void PanelWindow::sendSnapshotData(QByteArray file)
{
    const TavroSnapshot::LoadReport report(plugin);
    QPointer<PanelWindow> self(this);
    bool ok = false;
    // Checked before the data is read, so a refused file changes no control and sends nothing.
    if (!checkSnapshotInfo(file)) {
        TavroSnapshot::showRefusal(file);
    } else {
        // Only a file that reads to its end is applied: a break part-way applies and sends
        // nothing (the header check above refuses such a file already).
        const PresetData preset = readPreset(file);
        if (preset.complete && self) {
            // The elements are put into the controls first. Sending after each one would transmit
            // settings that are part old and part new; only the security values go out from within
            // the loop.
            for (const PresetEntry &e : preset.entries)
                applyPresetValue(e.key, e.value, e.row);
            // Both sends read the controls back, so the device gets the values as the sliders and
            // spin boxes have limited them.
            sendSettings();
            sendChannelConfig();
            // Means that the messages were handed to the queue, not that the device has
            // acknowledged them.
            ok = true;
        }
    }
    // Also reached after a refusal and after an incomplete file, with ok still false.
    report.finished(ok);
}

void PanelWindow::applyPresetValue(QString key, QString value, int row)
{
    // Text that is not a number gives 0, so a damaged ENABLED element switches its row off. Keys
    // not listed below, ID among them, are ignored.
    const int n = wordNumber(value);
    // A file with more than 64 groups leads to rows from 64 on, which are dropped.
    const bool inTable = row >= 0 && row < channelCount;
    if (key == QLatin1String("DISPLAY_BRIGHTNESS")) {
        setBrightness(ui.display_brightness, ui.display_brightness_label, n);
    } else if (key == QLatin1String("BUTTON_BRIGHTNESS")) {
        setBrightness(ui.button_brightness, ui.button_brightness_label, n);
    } else if (key == QLatin1String("MODE")) {
        // Changes the switches without a clicked signal, so nothing is sent until the whole preset
        // is in place.
        setModeControls(n);
    } else if (key == QLatin1String("SLEEP")) {
        // An unblocked change would send the settings block before the rest of the preset was
        // read.
        const bool was = ui.sleep_spinBox->blockSignals(true);
        ui.sleep_spinBox->setValue(n);
        ui.sleep_spinBox->blockSignals(was);
    } else if (key == QLatin1String("ENABLED")) {
        if (inTable)
            setRowEnabled(row, n != 0);
    } else if (key == QLatin1String("DEVICE")) {
        if (inTable)
            setCellText(row, 0, value);
    } else if (key == QLatin1String("CHANNEL")) {
        if (inTable)
            setCellText(row, 1, value);
    } else if (key == QLatin1String("DISPLAY")) {
        if (inTable)
            setCellText(row, 2, value);
    } else if (key == QLatin1String("SECURITY_EN")) {
        // On a device below the gate the element is skipped, so a preset from a newer unit sends
        // it no security command.
        if (reaches(model.securityGate)) {
            {
                const QSignalBlocker block(ui.security_lockout_en_checkBox);
                ui.security_lockout_en_checkBox->setChecked(n != 0);
            }
            // setChecked does not emit clicked, so the slot is called directly to send the SSLM
            // command.
            on_security_lockout_en_checkBox_clicked(n != 0);
        }
    } else if (key == QLatin1String("SECURITY_TIMEOUT")) {
        if (reaches(model.securityGate)) {
            {
                // With the signal blocked, the direct call below is the only one that sends;
                // otherwise a changed value would go out twice.
                const QSignalBlocker block(ui.security_lockout_timeout_spinBox);
                ui.security_lockout_timeout_spinBox->setValue(n);
            }
            on_security_lockout_timeout_spinBox_valueChanged(n);
        }
    }
}

// ---- Bluetooth ----

void PanelWindow::handle_signal_strength_timeout()
{
    // The answer comes back through recvVelmarAsciiMsg as a BtSignal text, which sets the level
    // field and the lamps.
    plugin->sendAsciiNoWait(plugin->deviceName(), QByteArrayLiteral("BTSIGNAL\r"));
}

void PanelWindow::showSignal(int dBm)
{
    PanelKit::setSignalLamps(dBm, ui.bt_sig_good_vmled, ui.bt_sig_avg_vmled, ui.bt_sig_bad_vmled);
}

void PanelWindow::confirmAndQueue(
    const QString &text, const QString &informative, const QByteArray &command)
{
    // The plug-in can be destroyed while the question is open. The local pointer notices that, and
    // after the dialog only it is used, not the window's own member.
    QPointer<TavroPlugin> p(plugin);
    if (PanelKit::askOkCancel(text, informative) && p)
        p->queueAsciiGet(p->deviceName(), command);
}

} // namespace Mirel
