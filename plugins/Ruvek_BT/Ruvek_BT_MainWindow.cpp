/*
 * Runs the panel of a Dante adapter with Bluetooth, four inputs and two outputs. The first device
 * change starts a query by state machine; its requests go through the plug-in's queue, and each
 * reply comes back to recvVelmarAsciiMsg(), which stores the values in dataModel and moves the
 * query on. update_gui() later carries the stored values to the widgets. User actions go the other
 * way, from widget to queued set command, with the Bluetooth ones handed to bt. The frame is
 * disabled when a query starts, and the lock state is applied to it only when the query is done.
 * Code that merely shows a value must not set off a command, so signals are blocked where a widget
 * would send.
 */
#include "Ruvek_BT_MainWindow.h"

#include "Aes67AnalogWindow.h"
#include "BtPriorityPairingDialog.h"
#include "BtProtocol.h"
#include "BtWindow.h"
#include "DanteDevice.h"
#include "DanteDeviceRoute.h"
#include "DerivedStateMachine.h"
#include "PanelKit.h"
#include "PluginSnapshot.h"
#include "QueryStep.h"
#include "ReplyText.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmLED.h"
#include "taDevices.h"
#include "ui_Ruvek_BT_MainWindow.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>

using BtProtocol::ReplyKind;

namespace {

// Each slider move restarts this wait, so a drag sends its volume only once the slider has rested
// for 250 ms.
constexpr int VolumeHoldOffMs = 250;
constexpr int FirstLevelPollMs = 100;
// Pause before the next metadata round when the device has refused the song question.
constexpr int MetadataPollMs = 1000;

} // namespace

Ruvek_BT_MainWindow::Ruvek_BT_MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_Ruvek_BT_MainWindow)
    , plugin(qobject_cast<TavroPlugin *>(parent))
{
    ui->setupUi(this);
    // The controller's dialog sends through the plug-in; its status poll starts 500 ms from now.
    bt = new BtWindow::Controller(this, plugin, &dataModel);
    bt->setFirstTabStates({ 0, 2, 3 });
    // bt must exist by now: setupUi() connects the on_... slots by name, so setting the tab index
    // in here can already call bt->avrcpTabChanged(). The lists filled here must in turn be ready
    // before the connections below can reach code that indexes them.
    initWidgetLists();
    vol_timer_1 = new QTimer(this);
    vol_timer_2 = new QTimer(this);
    levelPoll = new PanelKit::LevelPoll(plugin, ui->meters_enable_pushButton, this);
    // plugin is null when the parent is not a TavroPlugin; the panel then still opens, but gets no
    // device and sends nothing of its own, which is why later methods test the pointer.
    if (plugin) {
        // Queued, so the panel is refreshed from the event loop after the emitting code has
        // returned, and not in the middle of it.
        connect(plugin, &TavroPlugin::deviceChanged, this,
            &Ruvek_BT_MainWindow::handle_device_changed, Qt::QueuedConnection);
        connect(plugin, &TavroPlugin::updateGuiData, this, &Ruvek_BT_MainWindow::update_gui,
            Qt::QueuedConnection);
        connect(plugin, &TavroPlugin::updatePluginStatus, this,
            &Ruvek_BT_MainWindow::updatePluginStatus);
    }
    connect(vol_timer_1, &QTimer::timeout, this, &Ruvek_BT_MainWindow::handle_vol_timer_1_signal);
    connect(vol_timer_2, &QTimer::timeout, this, &Ruvek_BT_MainWindow::handle_vol_timer_2_signal);
    // Lets eventFilter() pass the name field's events to bt before the field handles them.
    ui->bt_name_lineEdit->installEventFilter(this);
    ui->plugin_frame->setEnabled(false);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

Ruvek_BT_MainWindow::~Ruvek_BT_MainWindow()
{
    delete ui;
}

// Puts the widgets in lists whose order is their meaning: channel n is at index n - 1. Everything
// that shows or sends a channel relies on this order.
void Ruvek_BT_MainWindow::initWidgetLists()
{
    // Stays hidden until handle_device_changed() finds a device with a recent enough MCU version.
    ui->pairing_priority_pushButton->hide();
    inputLeds = { ui->in_1_signal_vmled, ui->in_2_signal_vmled, ui->in_3_signal_vmled,
        ui->in_4_signal_vmled };
    outputLeds = { ui->out_1_signal_vmled, ui->out_2_signal_vmled };
    txNameEdits = { ui->in_1_name_lineEdit, ui->in_2_name_lineEdit, ui->in_3_name_lineEdit,
        ui->in_4_name_lineEdit };
    // Three buttons for each input in the order A, B, A+B, starting at (input - 3) * 3: input 3
    // has indexes 0 to 2, input 4 has 3 to 5.
    inputSelectButtons
        = { ui->in_3_sel_a_radioButton, ui->in_3_sel_b_radioButton, ui->in_3_sel_ab_radioButton,
              ui->in_4_sel_a_radioButton, ui->in_4_sel_b_radioButton, ui->in_4_sel_ab_radioButton };
    txStatusEdits = { ui->in_1_lineEdit, ui->in_2_lineEdit, ui->in_3_lineEdit, ui->in_4_lineEdit };
    rxNameEdits = { ui->out_1_name_lineEdit, ui->out_2_name_lineEdit };
    rxAssignEdits = { ui->out_1_lineEdit, ui->out_2_lineEdit };
    outputMuteBoxes = { ui->out_1_mute_checkBox, ui->out_2_mute_checkBox };
    outputVolumeSliders = { ui->out_1_db_horizontalSlider, ui->out_2_db_horizontalSlider };
    for (VmLED *led : inputLeds + outputLeds) {
        led->setDiameter(3.0);
        led->setState(false);
    }
    ui->bt_sig_good_vmled->setColor(QColor(0, 255, 0));
    ui->bt_sig_avg_vmled->setColor(QColor(255, 255, 0));
    for (VmLED *led : { ui->bt_sig_good_vmled, ui->bt_sig_avg_vmled, ui->bt_sig_bad_vmled })
        led->setDiameter(2.0);
    ui->avrcp_tabWidget->setCurrentIndex(0);
    ui->avrcp_tabWidget->tabBar()->hide();
    for (QLabel *l : { ui->avrcp_album_label, ui->avrcp_artist_label, ui->avrcp_track_label })
        l->setText(QStringLiteral("NA"));
    // The mode rows keep their room while hidden, so the window is sized for them from the
    // start and nothing is clipped when a device reports its modes.
    for (QWidget *w : std::initializer_list<QWidget *> { ui->btc_mode_label,
             ui->bt_connect_mode_comboBox, ui->bt_mode_label, ui->bt_audio_bridge_comboBox }) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        w->hide();
    }
    ui->bt_connected_dev_name_lineEdit->clear();
    ui->meters_enable_pushButton->setChecked(false);
    {
        // QSpinBox shows the special text in place of its minimum, and an empty text would turn
        // that off, hence the single space. The blocker keeps this start value from reaching
        // bt->signalChanged() as if it were a reading.
        const QSignalBlocker block(ui->bt_sig_spinBox);
        ui->bt_sig_spinBox->setSpecialValueText(QStringLiteral(" "));
        ui->bt_sig_spinBox->setValue(-128);
    }
    for (VmLED *led : { ui->bt_sig_good_vmled, ui->bt_sig_avg_vmled, ui->bt_sig_bad_vmled })
        led->setState(false);
}

// Runs on device changes and also on resizes, so it must bear being repeated: the labels are
// filled in each time, but the query starts only once. Without a Dante record it returns early and
// leaves firstDeviceChange as it is, so a later call can still start the query.
void Ruvek_BT_MainWindow::handle_device_changed()
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    DanteDevice *dante = PanelKit::danteRecord(dev);
    if (!dante)
        return;
    // The list turns "1.5" into the same numeric form as mcuVersion(), so the two compare as
    // numbers. The button is only ever shown here, never hidden again.
    if (taDevices *list = dante->danteList()) {
        if (dante->mcuVersion() >= list->shortVersionFromString(QStringLiteral("1.5")))
            ui->pairing_priority_pushButton->show();
    }
    // With the meters button hidden the user can't check it, and initWidgetLists() left it
    // unchecked, so the level display stays off for such a device.
    if (!plugin->meetsMinFeatureVersion()) {
        for (VmLED *led : inputLeds + outputLeds)
            led->hide();
        ui->meters_enable_pushButton->hide();
    }
    bt->deviceNameChanged(plugin->deviceName());
    ui->dev_model->setText(dante->model());
    ui->dev_name->setText(plugin->deviceName());
    ui->dev_ip->setText(dante->address().toString());
    ui->dev_mac->setText(dante->macAddress());
    setupLockStates();
    PanelKit::showTxChannels(dante, txNameEdits, txStatusEdits, 4,
        QStringLiteral("%1 Rx Devices"), QStringLiteral("No Rx Subscriptions"));
    const QVector<QString> rxNames = dante->rxChannelNames();
    const QVector<DanteDeviceRoute *> routes = dante->rxChannelRoutes();
    // Names and routes can each be shorter than the two outputs. A missing name leaves the field
    // as it was, while a missing route is passed on as null to get its text.
    for (int i = 0; i < 2; ++i) {
        if (i < rxNames.size())
            PanelKit::setElidedLineEditText(rxNameEdits.at(i), rxNames.at(i));
        const DanteDeviceRoute *route = i < routes.size() ? routes.at(i) : nullptr;
        PanelKit::setElidedLineEditText(rxAssignEdits.at(i), PanelKit::subscriptionText(route));
    }
    // While a query is running neither branch applies, so a device change in that time can't bring
    // the lock state to the frame too early; handle_query_finished() does it at the end.
    if (firstDeviceChange) {
        firstDeviceChange = false;
        ui->plugin_frame->setEnabled(false);
        queryDevice();
        if (ui->meters_enable_pushButton->isChecked())
            QTimer::singleShot(FirstLevelPollMs, levelPoll, &PanelKit::LevelPoll::query);
    } else if (queryDone) {
        handleLockStates();
    }
}

void Ruvek_BT_MainWindow::setupLockStates()
{
    PanelKit::updateLockIndicators(
        { ui->danteLock_image, ui->danteLock_image_label, ui->lockp_checkBox },
        plugin ? plugin->device() : nullptr);
}

// Brings the lock box and the frame in line with the device's lock. Call it only when queryDone is
// set, as both callers see to.
void Ruvek_BT_MainWindow::handleLockStates()
{
    PanelKit::syncParamLock(plugin ? plugin->device() : nullptr, ui->lockp_checkBox,
        ui->plugin_frame);
}

// Starts the whole query afresh, even if one is still under way. Deleting the old state machine
// also drops its connections, so an abandoned query can neither send another request nor report
// itself finished to this window.
void Ruvek_BT_MainWindow::queryDevice()
{
    queryDone = false;
    if (stateMachine)
        delete stateMachine.data();
    stateMachine = new RuvekBt::DerivedStateMachine(this);
    // Connected before start(), so that the first step's request is not lost.
    connect(stateMachine, &PluginQueryStateMachine::sendVelmarAsciiGetRequest, this,
        &Ruvek_BT_MainWindow::handleSmGetRequest);
    connect(stateMachine, &PluginQueryStateMachine::sm_finished, this,
        &Ruvek_BT_MainWindow::handle_query_finished);
    if (plugin && plugin->asciiTimer())
        connect(plugin->asciiTimer(), &QTimer::timeout, stateMachine,
            &PluginQueryStateMachine::timedOut);
    // The order matters: the device is set and the steps are chained before the machine runs.
    stateMachine->setDevice(plugin ? plugin->device() : nullptr);
    stateMachine->setup();
    stateMachine->start();
}

void Ruvek_BT_MainWindow::nextState(const QByteArray &reply)
{
    QueryStep::advance(stateMachine, plugin, reply);
}

// The state machine has no way to the device of its own: its question joins the plug-in's queue
// here, and the answer returns through recvVelmarAsciiMsg() and nextState().
void Ruvek_BT_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    if (plugin)
        plugin->queueAsciiGet(dev_name, bytes);
}

// Runs after the first query and after each refresh. queryDone is set first, so device changes
// from now on may apply the lock state themselves, and signal polling starts only when the
// start-up questions are through.
void Ruvek_BT_MainWindow::handle_query_finished()
{
    queryDone = true;
    handleLockStates();
    bt->startSignalPoll();
}

// Takes one reply from the device. The pairing dialog gets the raw bytes first, then bt gets the
// classified reply, and the switch deals with what this window looks after itself: channel values,
// lock, levels and the progress of the query.
void Ruvek_BT_MainWindow::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    bt->pairingDialog()->handleAsciiResponse(dev_name, bytes);
    const QString text = ReplyText::decode(bytes, ReplyText::Decoding::Latin1);
    const BtProtocol::Reply reply = BtProtocol::classify(text);
    bt->handleReply(reply, text);
    switch (reply.kind) {
    case ReplyKind::Refused:
        // The box already shows the mode the user picked, so a refusal puts it back to the one in
        // dataModel: with 1 stored and 2 picked, it returns to 1. Without the blocker this would
        // call bridgeModeChanged() and could send the mode again.
        if (reply.command == QLatin1String("BTMODE")) {
            const QSignalBlocker block(ui->bt_audio_bridge_comboBox);
            ui->bt_audio_bridge_comboBox->setCurrentIndex(dataModel.btMode.value);
        }
        // For these three commands a refusal is an answer too. It is passed to the state machine
        // like any other reply, or a device that does not know a command would leave that step
        // without one.
        if (reply.command == QLatin1String("QUERY") || reply.command == QLatin1String("BTCMODE")
            || reply.command == QLatin1String("BTMODE"))
            nextState(bytes);
        // A refused song question still starts the next metadata round.
        if (reply.command == QLatin1String("BTSONG"))
            QTimer::singleShot(MetadataPollMs, bt, &BtWindow::Controller::queryPDU);
        break;
    // The parsed values are optional: a field missing from the reply keeps what dataModel had.
    // Nothing is shown yet; update_gui() does that later.
    case ReplyKind::Query: {
        const BtProtocol::QueryValues q = BtProtocol::parseQuery(text);
        BtWindow::DataModel &m = dataModel;
        if (q.identify)
            m.identify.set(*q.identify);
        if (q.btName)
            m.btName.set(*q.btName);
        if (q.btLockdown)
            m.btLockdown.set(*q.btLockdown);
        if (q.btStatus)
            m.btStatus.set(*q.btStatus);
        if (q.inputSelect3)
            m.inputSelect3.set(*q.inputSelect3);
        if (q.inputSelect4)
            m.inputSelect4.set(*q.inputSelect4);
        if (q.outVolume1)
            m.outVolume1.set(*q.outVolume1);
        if (q.outVolume2)
            m.outVolume2.set(*q.outVolume2);
        if (q.outMute1)
            m.outMute1.set(*q.outMute1);
        if (q.outMute2)
            m.outMute2.set(*q.outMute2);
        // Only now, with the values stored, may the query go on to its next step.
        nextState(bytes);
        break;
    }
    case ReplyKind::ParamLock: {
        // An empty word leaves the device's lock untouched, instead of being read as 0 and
        // unlocking it. Any number but 0 means locked.
        const QString lock = BtProtocol::cut(BtProtocol::word(text, 3));
        if (!lock.isEmpty() && plugin && plugin->device())
            plugin->device()->setParamLock(BtProtocol::number(lock) != 0);
        break;
    }
    case ReplyKind::AudioLevel:
        // The place of the key in its list is the LED index: "TX3" is at 2 and so lights the third
        // input LED. Keys in neither list are skipped.
        for (const BtProtocol::Level &l : BtProtocol::parseLevels(text)) {
            static const QStringList tx { "TX1", "TX2", "TX3", "TX4" };
            static const QStringList rx { "RX1", "RX2" };
            if (tx.contains(l.key))
                setInputSignalLed(tx.indexOf(l.key), l.level);
            else if (rx.contains(l.key))
                setOutputSignalLed(rx.indexOf(l.key), l.level);
        }
        break;
    // Handled as if the user had pressed refresh, so the panel reads everything again.
    case ReplyKind::Reload:
        on_refresh_pushButton_clicked();
        break;
    // bt has been given the mode above; what is left is to move the query on.
    case ReplyKind::ConnectMode:
    case ReplyKind::BridgeMode:
        nextState(bytes);
        break;
    case ReplyKind::Status:
    case ReplyKind::Album:
    case ReplyKind::Artist:
    case ReplyKind::Song:
        // Answers to polls leave the request queue as it was, so it raises no display update.
        QMetaObject::invokeMethod(this, &Ruvek_BT_MainWindow::update_gui, Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

// Moves stored values from dataModel to the widgets. Where take() returns false the widget keeps
// its state.
void Ruvek_BT_MainWindow::update_gui()
{
    int v = 0;
    // setChecked() does not emit clicked(), the signal the sending slots listen to, so this box
    // and the mute boxes below need no blocker.
    if (dataModel.identify.take(&v))
        ui->identify_checkBox->setChecked(v != 0);
    bt->updateGuiLink();
    if (dataModel.inputSelect3.take(&v))
        checkSource(3, v);
    if (dataModel.inputSelect4.take(&v))
        checkSource(4, v);
    if (dataModel.outVolume1.take(&v))
        showVolume(1, v);
    if (dataModel.outMute1.take(&v))
        outputMuteBoxes.at(0)->setChecked(v != 0);
    if (dataModel.outVolume2.take(&v))
        showVolume(2, v);
    if (dataModel.outMute2.take(&v))
        outputMuteBoxes.at(1)->setChecked(v != 0);
    bt->updateGuiTracks();
}

// Shows a source for input 3 or 4: 0 is A, 1 is B, 2 is A+B, and any other number leaves all three
// buttons unchecked. For input 4 and source 1, first is 3 and the button at index 4 is checked.
void Ruvek_BT_MainWindow::checkSource(int input, int source)
{
    const int first = (input - 3) * 3;
    for (int k = 0; k < 3; ++k) {
        QRadioButton *b = inputSelectButtons.at(first + k);
        const QSignalBlocker block(b);
        // Qt won't uncheck the checked button of an exclusive group directly, so exclusivity is
        // lifted while the state is set and then restored.
        b->setAutoExclusive(false);
        b->setChecked(k == source);
        b->setAutoExclusive(true);
    }
}

// Shows a volume without sending it: with the slider's signals blocked, the hold-off timer isn't
// started. As the value slot doesn't run either, the text has to be set here. It is read back from
// the slider, which limits the value to its range, so the two agree.
void Ruvek_BT_MainWindow::showVolume(int output, int value)
{
    QSlider *slider = outputVolumeSliders.at(output - 1);
    const QSignalBlocker block(slider);
    slider->setEnabled(false);
    slider->setValue(value);
    (output == 1 ? ui->out_1_db_lineEdit : ui->out_2_db_lineEdit)
        ->setText(QStringLiteral("%1 dB").arg(slider->value()));
    slider->setEnabled(true);
}

// Sends what the slider shows at this moment, not a value handed in, so after a drag the last
// position goes out. Outputs count from 1 and the list from 0; the guard keeps the index in range.
void Ruvek_BT_MainWindow::sendOutputVolume(int output)
{
    if (output < 1 || output > 2 || !plugin)
        return;
    plugin->queueAsciiSet(plugin->deviceName(),
        Aes67Analog::outputVolumeCommand(output, outputVolumeSliders.at(output - 1)->value()),
        true);
}

void Ruvek_BT_MainWindow::sendOutputMute(int output)
{
    if (output < 1 || output > 2 || !plugin)
        return;
    plugin->queueAsciiSet(plugin->deviceName(),
        Aes67Analog::outputMuteCommand(output, outputMuteBoxes.at(output - 1)->isChecked()), true);
}

// Sends the checked source of input 3 or 4. The button's place is cast straight to InputSource, so
// the A, B, A+B order of the list has to match that enum. With no button checked nothing is sent.
void Ruvek_BT_MainWindow::sendInputSelect(int input)
{
    if (input < 3 || input > 4 || !plugin)
        return;
    const int first = (input - 3) * 3;
    for (int k = 0; k < 3; ++k) {
        if (inputSelectButtons.at(first + k)->isChecked()) {
            plugin->queueAsciiSet(plugin->deviceName(),
                Aes67Analog::inputSelectCommand(input, Aes67Analog::InputSource(k)), true);
            return;
        }
    }
}

// Level 0 lights red, 1 lights green, and anything higher is dark. The meters button is tested as
// well, so a level reply that arrives after metering was switched off can't light the LED again.
void Ruvek_BT_MainWindow::setSignalLed(VmLED *led, quint8 level)
{
    if (!ui->meters_enable_pushButton->isChecked() || level > 1) {
        led->setState(false);
        return;
    }
    led->setColor(QColor(level == 0 ? "red" : "green"));
    led->setState(true);
}

void Ruvek_BT_MainWindow::setInputSignalLed(int index, quint8 level)
{
    if (index >= 0 && index < inputLeds.size())
        setSignalLed(inputLeds.at(index), level);
}

void Ruvek_BT_MainWindow::setOutputSignalLed(int index, quint8 level)
{
    if (index >= 0 && index < outputLeds.size())
        setSignalLed(outputLeds.at(index), level);
}

// A QTimer repeats unless stopped; without the stop the volume would be sent again every 250 ms.
void Ruvek_BT_MainWindow::handle_vol_timer_1_signal()
{
    vol_timer_1->stop();
    sendOutputVolume(1);
}

void Ruvek_BT_MainWindow::handle_vol_timer_2_signal()
{
    vol_timer_2->stop();
    sendOutputVolume(2);
}

void Ruvek_BT_MainWindow::handle_bt_status_timer_signal()
{
    bt->handleBtStatusTimer();
}

void Ruvek_BT_MainWindow::on_out_1_db_horizontalSlider_valueChanged(int value)
{
    ui->out_1_db_lineEdit->setText(QStringLiteral("%1 dB").arg(value));
    // start() on a running timer begins the wait anew.
    vol_timer_1->start(VolumeHoldOffMs);
}

void Ruvek_BT_MainWindow::on_out_2_db_horizontalSlider_valueChanged(int value)
{
    ui->out_2_db_lineEdit->setText(QStringLiteral("%1 dB").arg(value));
    vol_timer_2->start(VolumeHoldOffMs);
}

void Ruvek_BT_MainWindow::on_out_1_mute_checkBox_clicked(bool)
{
    sendOutputMute(1);
}

void Ruvek_BT_MainWindow::on_out_2_mute_checkBox_clicked(bool)
{
    sendOutputMute(2);
}

// Switching on polls at once. Switching off must darken the LEDs here, because no further level
// would do it.
void Ruvek_BT_MainWindow::on_meters_enable_pushButton_clicked(bool checked)
{
    if (checked) {
        levelPoll->query();
        return;
    }
    for (VmLED *led : inputLeds + outputLeds)
        led->setState(false);
}

void Ruvek_BT_MainWindow::queryAudioLevels()
{
    levelPoll->query();
}

void Ruvek_BT_MainWindow::queryPDU()
{
    bt->queryPDU();
}

void Ruvek_BT_MainWindow::queryConnectedDevName()
{
    bt->queryConnectedDevName();
}

void Ruvek_BT_MainWindow::handleSignalStrengthTimeout()
{
    bt->handleSignalStrengthTimeout();
}

void Ruvek_BT_MainWindow::on_close_pushButton_clicked()
{
    PanelKit::closePanel(this, plugin, ui->identify_checkBox);
}

// Also called for a reload reply. The frame is disabled here and gets its state back through
// handle_query_finished().
void Ruvek_BT_MainWindow::on_refresh_pushButton_clicked()
{
    ui->plugin_frame->setEnabled(false);
    queryDevice();
}

void Ruvek_BT_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    PanelKit::sendIdentify(plugin, checked);
}

void Ruvek_BT_MainWindow::on_lockp_checkBox_clicked(bool)
{
    PanelKit::sendParamLock(plugin, ui->lockp_checkBox, ui->plugin_frame);
}

void Ruvek_BT_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(ui->statusbar, msg, highlight);
}

// The three buttons of an input share one path: clicked() comes after the check marks have
// changed, so sendInputSelect() can read the new source from the buttons.
void Ruvek_BT_MainWindow::on_in_3_sel_a_radioButton_clicked(bool)
{
    sendInputSelect(3);
}
void Ruvek_BT_MainWindow::on_in_3_sel_b_radioButton_clicked(bool)
{
    sendInputSelect(3);
}
void Ruvek_BT_MainWindow::on_in_3_sel_ab_radioButton_clicked(bool)
{
    sendInputSelect(3);
}
void Ruvek_BT_MainWindow::on_in_4_sel_a_radioButton_clicked(bool)
{
    sendInputSelect(4);
}
void Ruvek_BT_MainWindow::on_in_4_sel_b_radioButton_clicked(bool)
{
    sendInputSelect(4);
}
void Ruvek_BT_MainWindow::on_in_4_sel_ab_radioButton_clicked(bool)
{
    sendInputSelect(4);
}
void Ruvek_BT_MainWindow::on_activate_pairing_pushButton_clicked(bool)
{
    bt->activatePairing();
}
void Ruvek_BT_MainWindow::on_bt_close_pushButton_clicked(bool)
{
    bt->closeConnection();
}
void Ruvek_BT_MainWindow::on_clear_pairings_pushButton_clicked(bool)
{
    bt->clearPairings();
}
void Ruvek_BT_MainWindow::on_lockdown_checkBox_clicked()
{
    bt->lockdownClicked();
}
// Unlike clicked(), currentIndexChanged() also fires when code sets the index. Code that only
// displays a mode must therefore block the box's signals, as the refusal and preset branches do.
void Ruvek_BT_MainWindow::on_bt_connect_mode_comboBox_currentIndexChanged(int index)
{
    bt->connectModeChanged(index);
}
void Ruvek_BT_MainWindow::on_bt_audio_bridge_comboBox_currentIndexChanged(int index)
{
    bt->bridgeModeChanged(index);
}
void Ruvek_BT_MainWindow::on_bt_apply_pushButton_clicked(bool)
{
    // The poll is held only while the name is applied; any early return added between these calls
    // would leave it paused.
    bt->setStatusPollPaused(true);
    bt->applyName();
    bt->setStatusPollPaused(false);
}
void Ruvek_BT_MainWindow::on_bt_name_lineEdit_editingFinished()
{
    bt->nameEditingFinished();
}
void Ruvek_BT_MainWindow::on_bt_name_lineEdit_selectionChanged() { }
void Ruvek_BT_MainWindow::on_pairing_priority_pushButton_clicked()
{
    bt->pairingPriority();
}
void Ruvek_BT_MainWindow::on_avrcp_stop_pushButton_clicked()
{
    bt->sendAvrcp("BTSTOP");
}
void Ruvek_BT_MainWindow::on_avrcp_play_pushButton_clicked()
{
    bt->sendAvrcp("BTPLAY");
}
void Ruvek_BT_MainWindow::on_avrcp_pause_pushButton_clicked()
{
    bt->sendAvrcp("BTPAUSE");
}
void Ruvek_BT_MainWindow::on_avrcp_prev_track_pushButton_clicked()
{
    bt->sendAvrcp("BTPREV");
}
void Ruvek_BT_MainWindow::on_avrcp_next_track_pushButton_clicked()
{
    bt->sendAvrcp("BTNEXT");
}
void Ruvek_BT_MainWindow::on_avrcp_vol_down_pushButton_clicked()
{
    bt->sendAvrcp("BTVOLDN");
}
void Ruvek_BT_MainWindow::on_avrcp_toggle_mute_pushButton_clicked()
{
    bt->toggleMute();
}
void Ruvek_BT_MainWindow::on_avrcp_vol_up_pushButton_clicked()
{
    bt->sendAvrcp("BTVOLUP");
}
void Ruvek_BT_MainWindow::on_avrcp_tabWidget_currentChanged(int index)
{
    bt->avrcpTabChanged(index);
}
// Reached when code sets the box as well as when it is edited, but only if the value differs from
// the one before.
void Ruvek_BT_MainWindow::on_bt_sig_spinBox_valueChanged(int dBm)
{
    bt->signalChanged(dBm);
}

// bt only looks on: the base class decides the result, so the name field still gets its events.
bool Ruvek_BT_MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    bt->nameFieldEvent(watched, event);
    return QMainWindow::eventFilter(watched, event);
}

// The names are shortened to suit their fields, so they are set again after a resize. This can
// also be the call that starts the first query, if the device record is there by then.
void Ruvek_BT_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    handle_device_changed();
}

bool Ruvek_BT_MainWindow::checkSnapshotInfo(QByteArray file)
{
    return Aes67Analog::checkSnapshotInfo(file, plugin);
}

// Writes the panel's settings as the widgets show them, not as dataModel holds them, under the
// keys that applyPresetValue() reads back. A key added to one needs its counterpart in the other.
void Ruvek_BT_MainWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Writer w(&out, TavroSnapshot::deviceInfo(plugin));
    w.element("BTL", ui->lockdown_checkBox->isChecked() ? "1" : "0");
    // A box with no current entry gives -1 here, which applyPresetValue() ignores when the
    // snapshot is loaded.
    w.element("BTCMODE", QString::number(ui->bt_connect_mode_comboBox->currentIndex()));
    w.element("BTMODE", QString::number(ui->bt_audio_bridge_comboBox->currentIndex()));
    for (int input = 3; input <= 4; ++input) {
        const int first = (input - 3) * 3;
        // A+B is the fallback, so it is also written when none of the three buttons is checked.
        const QString v = inputSelectButtons.at(first)->isChecked() ? "A"
            : inputSelectButtons.at(first + 1)->isChecked()         ? "B"
                                                                    : "A+B";
        w.element(QStringLiteral("IS%1").arg(input), v);
    }
    for (int out = 1; out <= 2; ++out) {
        w.element(QStringLiteral("OV%1").arg(out),
            QString::number(outputVolumeSliders.at(out - 1)->value()));
        w.element(
            QStringLiteral("OM%1").arg(out), outputMuteBoxes.at(out - 1)->isChecked() ? "1" : "0");
    }
    w.finish();
}

// Puts one snapshot value into its widget and sends nothing; the commands follow from
// sendChannelSettings(), which reads the widgets. An unknown key is ignored.
void Ruvek_BT_MainWindow::applyPresetValue(QString key, QString value)
{
    auto setMode = [&](QComboBox *combo) {
        // A mode outside the three would go back to the device as -1: the box keeps its own.
        const int index = value.toInt();
        if (index < 0 || index >= combo->count())
            return;
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
    };
    // Only the exact text "1" checks a box; anything else unchecks it.
    auto setBox = [&](QCheckBox *box) {
        const QSignalBlocker block(box);
        box->setChecked(value == QLatin1String("1"));
    };
    if (key == QLatin1String("BTL")) {
        setBox(ui->lockdown_checkBox);
    } else if (key == QLatin1String("BTCMODE")) {
        setMode(ui->bt_connect_mode_comboBox);
    } else if (key == QLatin1String("BTMODE")) {
        setMode(ui->bt_audio_bridge_comboBox);
    } else if (key == QLatin1String("IS3") || key == QLatin1String("IS4")) {
        // Any text other than A or B counts as A+B, in keeping with the way recvSnapshotData()
        // writes it.
        checkSource(key == QLatin1String("IS3") ? 3 : 4,
            value == QLatin1String("A")       ? 0
                : value == QLatin1String("B") ? 1
                                              : 2);
    } else if (key == QLatin1String("OV1") || key == QLatin1String("OV2")) {
        bool ok = false;
        const int volume = value.toInt(&ok);
        // A value that is no number would read as 0 dB, the loudest: the slider keeps its own.
        if (ok)
            showVolume(key == QLatin1String("OV1") ? 1 : 2, volume);
    } else if (key == QLatin1String("OM1") || key == QLatin1String("OM2")) {
        setBox(outputMuteBoxes.at(key == QLatin1String("OM1") ? 0 : 1));
    }
}

// The result of the check goes along with the file to loadPreset(), which gets two callbacks: one
// puts a value into its widget, the other sends the channel settings from the widgets. The values
// must be in place before the second one runs, or the old settings would go out.
void Ruvek_BT_MainWindow::sendSnapshotData(QByteArray file)
{
    bt->loadPreset(
        file, checkSnapshotInfo(file),
        [this](const QString &key, const QString &value) { applyPresetValue(key, value); },
        [this] { sendChannelSettings(); });
}

// Sends the panel as it stands, without a file: bt handles the modes and gets the same callback
// for the channel settings.
void Ruvek_BT_MainWindow::sendAllSettings()
{
    bt->sendModes([this] { sendChannelSettings(); });
}

// Queues mute, then volume, for each output, and then the sources of inputs 3 and 4, the two that
// can be switched. Each call reads its widget and does nothing without a plug-in.
void Ruvek_BT_MainWindow::sendChannelSettings()
{
    for (int out = 1; out <= 2; ++out) {
        sendOutputMute(out);
        sendOutputVolume(out);
    }
    sendInputSelect(3);
    sendInputSelect(4);
}
