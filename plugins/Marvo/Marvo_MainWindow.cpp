/*
 * Runs the control panel of one device with four audio inputs, four logic inputs and four logic
 * outputs. User actions become commands queued on the plug-in; replies come back through
 * recvVelmarAsciiMsg, which fills the model, and update_gui later copies the changed entries into
 * the widgets. Edits of the logic input settings are only marked in inputChanged until Apply
 * checks and sends them. Flags steer the shared paths: updatingGui keeps device values from
 * counting as edits, showInputErrors turns on the message boxes, and loadedFromFile marks a preset
 * load. Network settings go out last, because applying them closes the window.
 */
#include "Marvo_MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTimer>

#include "DanteDevice.h"
#include "DerivedStateMachine.h"
#include "LoadReport.h"
#include "QueryRestart.h"
#include "QueryStep.h"
#include "MarvoPlugin.h"
#include "MarvoProtocol.h"
#include "PanelKit.h"
#include "PlainBox.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "taDevices.h"
#include "ui_Marvo_MainWindow.h"

using namespace Marvo;

namespace {

// Pause between a monitor reply, or a change of tab, and the next logic poll.
constexpr int levelPollMs = 250;
// Shortest time the window stays open after network settings were applied; the commit's end may
// make it longer.
constexpr int networkCloseDelayMs = 1000;
constexpr int presetNetworkDelayMs = 500;

const char *const snapshotVersion = "2.0";
const char *const attentionIcon = ":/images/attention.png";
const char *const changedLabelStyle = "color: QLinearGradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
                                      "#ff9f07, stop: 1 #ff7707);";

// Shared by every window of the process: 0 RLI, 1 RLO, 2 RAC.
int logicPollRotation = 0;

// Unchecks every button of an exclusive group.
void uncheckAll(std::initializer_list<QAbstractButton *> buttons)
{
    for (QAbstractButton *b : buttons) {
        // Blocked so that clearing a button does not run code listening to its signals.
        const QSignalBlocker block(b);
        // Qt does not let the checked button of an auto-exclusive group be unchecked, so the
        // property is lifted for the change and then put back.
        const bool exclusive = b->autoExclusive();
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(exclusive);
    }
}

void checkBlocked(QAbstractButton *b, bool on)
{
    const QSignalBlocker block(b);
    b->setChecked(on);
}

// A stored index outside the selector's entries selects the first one.
int boundedIndex(const QComboBox *c, int index)
{
    return (index >= 0 && index < c->count()) ? index : 0;
}

// For values that come from the device or a preset. An unblocked change would run the
// currentIndexChanged slots, and those of the gain and link selectors send a command.
void setIndexBlocked(QComboBox *c, int index)
{
    const QSignalBlocker block(c);
    c->setCurrentIndex(index);
}

} // namespace

// The parent doubles as the plug-in. If it is of another type the pointer stays null, which is why
// the methods test it before use.
Marvo_MainWindow::Marvo_MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_Marvo_MainWindow)
    , plugin(qobject_cast<TavroPlugin *>(parent))
{
    ui->setupUi(this);
    levelPollTimer = new QTimer(this);
    // Single shot: a poll is armed by the reply to the one before or by a change of tab, so
    // requests cannot pile up behind a slow device.
    levelPollTimer->setSingleShot(true);
    connect(levelPollTimer, &QTimer::timeout, this, &Marvo_MainWindow::handleLevelPollTimeout);
    levelPoll = new PanelKit::LevelPoll(plugin, ui->meters_enable_pushButton, this);
    rebootCloseTimer = new QTimer(this);
    rebootCloseTimer->setSingleShot(true);
    rebootCloseTimer->setInterval(networkCloseDelayMs);
    connect(rebootCloseTimer, &QTimer::timeout, this, &Marvo_MainWindow::on_close_pushButton_clicked);
    initWidgetLists();
    ui->config_tabWidget->setCurrentIndex(0);
    if (plugin) {
        // Queued, so these two slots run from the event loop and not inside the code that emits
        // the signal.
        connect(plugin, SIGNAL(deviceChanged()), this, SLOT(handle_device_changed()),
            Qt::QueuedConnection);
        connect(plugin, SIGNAL(updateGuiData()), this, SLOT(update_gui()), Qt::QueuedConnection);
        connect(plugin, SIGNAL(updatePluginStatus(QString, bool)), this,
            SLOT(updatePluginStatus(QString, bool)));
        // The commands before the commit wait their turn in the queue, possibly through
        // re-sends: closing before the commit's wait has ended would drop them along with
        // the plug-in, or leave the identify-off queued behind the commit.
        if (auto *marvo = qobject_cast<MarvoPlugin *>(plugin)) {
            connect(marvo, &MarvoPlugin::commitEnded, this, [this] {
                // Other commits end here too; only one started by applying network settings may
                // close the window.
                if (!closeOnCommitEnd)
                    return;
                closeOnCommitEnd = false;
                // Waits for what is left of the second: a commit that ends after 300 ms closes the
                // window 700 ms later, one that ends after 1500 ms at once.
                rebootCloseTimer->start(
                    int(qMax<qint64>(0, networkCloseDelayMs - networkAppliedAt.elapsed())));
            });
        }
    }
    // The frame stays disabled until applyParameterLock enables it, once the first query has
    // finished.
    ui->plugin_frame->setEnabled(false);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

Marvo_MainWindow::~Marvo_MainWindow()
{
    delete ui;
}

// Index i in each list stands for input or output i + 1, so the order inside the braces is what
// ties a widget to its channel. The lists must be filled before any handler runs, since the
// handlers index them without checking their size.
void Marvo_MainWindow::initWidgetLists()
{
    signalLeds = { ui->in_1_signal_vmled, ui->in_2_signal_vmled, ui->in_3_signal_vmled, ui->in_4_signal_vmled };
    txNameEdits = { ui->in_1_name_lineEdit, ui->in_2_name_lineEdit, ui->in_3_name_lineEdit, ui->in_4_name_lineEdit };
    gainCombos = { ui->in_1_comboBox, ui->in_2_comboBox, ui->in_3_comboBox, ui->in_4_comboBox };
    phantomChecks = { ui->in_1_phantom_checkBox, ui->in_2_phantom_checkBox, ui->in_3_phantom_checkBox, ui->in_4_phantom_checkBox };
    statusEdits = { ui->in_1_lineEdit, ui->in_2_lineEdit, ui->in_3_lineEdit, ui->in_4_lineEdit };
    logicInLeds = { ui->logic_in_1_vmled, ui->logic_in_2_vmled, ui->logic_in_3_vmled, ui->logic_in_4_vmled };
    logicLevelEdits = { ui->logic_in_level_1_lineEdit, ui->logic_in_level_2_lineEdit, ui->logic_in_level_3_lineEdit, ui->logic_in_level_4_lineEdit };
    logicOutLeds = { ui->logic_out_1_vmled, ui->logic_out_2_vmled, ui->logic_out_3_vmled, ui->logic_out_4_vmled };
    outOnChecks = { ui->out_1_on_checkBox, ui->out_2_on_checkBox, ui->out_3_on_checkBox, ui->out_4_on_checkBox };
    outLinkCombos = { ui->out_1_link_comboBox, ui->out_2_link_comboBox, ui->out_3_link_comboBox, ui->out_4_link_comboBox };
    binaryModeChecks = { ui->input_1_binary_msg_mode_checkBox, ui->input_2_binary_msg_mode_checkBox, ui->input_3_binary_msg_mode_checkBox, ui->input_4_binary_msg_mode_checkBox };
    analogMsgEdits = { ui->in_1_analog_msg_lineEdit, ui->in_2_analog_msg_lineEdit, ui->in_3_analog_msg_lineEdit, ui->in_4_analog_msg_lineEdit };
    digitalHighEdits = { ui->in_1_digital_high_msg_lineEdit, ui->in_2_digital_high_msg_lineEdit, ui->in_3_digital_high_msg_lineEdit, ui->in_4_digital_high_msg_lineEdit };
    digitalLowEdits = { ui->in_1_digital_low_msg_lineEdit, ui->in_2_digital_low_msg_lineEdit, ui->in_3_digital_low_msg_lineEdit, ui->in_4_digital_low_msg_lineEdit };
    terminationEdits = { ui->in_1_termination_lineEdit, ui->in_2_termination_lineEdit, ui->in_3_termination_lineEdit, ui->in_4_termination_lineEdit };
    crChecks = { ui->in_1_cr_checkBox, ui->in_2_cr_checkBox, ui->in_3_cr_checkBox, ui->in_4_cr_checkBox };
    lfChecks = { ui->in_1_lf_checkBox, ui->in_2_lf_checkBox, ui->in_3_lf_checkBox, ui->in_4_lf_checkBox };
    ipEdits = { ui->in_1_IP_lineEdit, ui->in_2_IP_lineEdit, ui->in_3_IP_lineEdit, ui->in_4_IP_lineEdit };
    portEdits = { ui->in_1_port_lineEdit, ui->in_2_port_lineEdit, ui->in_3_port_lineEdit, ui->in_4_port_lineEdit };
    modeCombos = { ui->in_1_mode_comboBox, ui->in_2_mode_comboBox, ui->in_3_mode_comboBox, ui->in_4_mode_comboBox };
    triggerCombos = { ui->in_1_digital_comboBox, ui->in_2_digital_comboBox, ui->in_3_digital_comboBox, ui->in_4_digital_comboBox };
    stepsEdits = { ui->in_1_steps_lineEdit, ui->in_2_steps_lineEdit, ui->in_3_steps_lineEdit, ui->in_4_steps_lineEdit };
    timeEdits = { ui->in_1_time_lineEdit, ui->in_2_time_lineEdit, ui->in_3_time_lineEdit, ui->in_4_time_lineEdit };
    applyButtons = { ui->in_1_apply_settings_pushButton, ui->in_2_apply_settings_pushButton, ui->in_3_apply_settings_pushButton, ui->in_4_apply_settings_pushButton };
    changedLabels = { ui->input_1_changed_label, ui->input_2_changed_label, ui->input_3_changed_label, ui->input_4_changed_label };
    for (int i = 0; i < 4; ++i) {
        logicOutLeds[i]->setState(false);
        outOnChecks[i]->setChecked(false);
        // Set from code, this emits no editingFinished and so does not count as an edit.
        stepsEdits[i]->setText(QStringLiteral("250"));
        changedLabels[i]->hide();
        changedLabels[i]->setStyleSheet(QString::fromLatin1(changedLabelStyle));
    }
    // One byte per logic input, 1 for unapplied edits. It must hold four bytes before
    // handleLogicChanges reads it.
    inputChanged = QByteArray(4, '\0');
    ui->meters_enable_pushButton->setChecked(false);
}

// ---- versions and device record ----

bool Marvo_MainWindow::mcuAboveGate() const
{
    // Strictly newer than the gate: a device exactly at 3.7 does not pass, and neither does a
    // missing one. The answer decides both whether the control port widgets stay visible and
    // whether SET_CTRLPORT is sent.
    taDevice *dev = plugin ? plugin->device() : nullptr;
    return dev && dev->mcuVersion() > TavroSnapshot::deviceVersion(plugin, QStringLiteral("3.7"));
}

bool Marvo_MainWindow::danteLocked() const
{
    return PanelKit::isDanteLocked(plugin ? plugin->device() : nullptr);
}

// ---- status, LEDs, lock ----

void Marvo_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(ui->statusbar, msg, highlight);
}

void Marvo_MainWindow::setElidedText(QLineEdit *edit, const QString &text)
{
    PanelKit::setElidedLineEditText(edit, text);
}

// While metering is switched off the LED goes dark whatever the state, so a level reply that
// arrives late cannot light it again. State 0 is red, 1 is green, and any other value is off.
void Marvo_MainWindow::setSignalLed(int index, quint8 state)
{
    if (index < 0 || index >= signalLeds.size())
        return;
    VmLED *led = signalLeds[index];
    if (!ui->meters_enable_pushButton->isChecked()) {
        led->setState(false);
        return;
    }
    if (state == 0) {
        led->setColor(QColor(QStringLiteral("red")));
        led->setState(true);
    } else if (state == 1) {
        led->setColor(QColor(QStringLiteral("green")));
        led->setState(true);
    } else {
        led->setState(false);
    }
}

void Marvo_MainWindow::syncDanteLock()
{
    PanelKit::updateLockIndicators(
        { ui->danteLock_image, ui->danteLock_image_label, ui->lockp_checkBox },
        plugin ? plugin->device() : nullptr);
}

// The parameter lock disables the content only while the device is also Dante locked; then the
// lock box itself is disabled too, and its check mark decides. Without the Dante lock the content
// is enabled whatever the box shows. The frame is enabled first, as widgets inside a disabled
// parent stay disabled.
void Marvo_MainWindow::applyParameterLock()
{
    ui->plugin_frame->setEnabled(true);
    bool locked = false;
    if (danteLocked()) {
        ui->lockp_checkBox->setEnabled(false);
        locked = ui->lockp_checkBox->isChecked();
    } else {
        ui->lockp_checkBox->setEnabled(true);
    }
    for (QWidget *w : { ui->audio_config_content, ui->logic_monitor_content,
             ui->in_1_config_content, ui->in_2_config_content, ui->in_3_config_content,
             ui->in_4_config_content, ui->logic_network_config_content })
        w->setEnabled(!locked);
}

// ---- device changes, refresh, query ----

void Marvo_MainWindow::handle_device_changed()
{
    if (!plugin)
        return;
    taDevice *dev = plugin->device();
    // Tested only with a device present, because mcuAboveGate is also false without one and the
    // widgets, once hidden, are not shown again here.
    if (dev && !mcuAboveGate()) {
        ui->control_port_disable_radioButton->hide();
        ui->control_port_enable_radioButton->hide();
        ui->control_port_vlan_radioButton->hide();
        ui->mcu_mac_address_label->hide();
        ui->mcu_mac_address_lineEdit->hide();
    }
    if (!plugin->meetsMinFeatureVersion()) {
        for (VmLED *led : signalLeds)
            led->hide();
        ui->meters_enable_pushButton->hide();
    }
    ui->dev_model->setText(dev ? dev->model() : QString());
    ui->dev_name->setText(plugin->deviceName());
    ui->dev_ip->setText(dev ? dev->address().toString() : QString());
    ui->dev_mac->setText(dev ? dev->macAddress() : QString());
    syncDanteLock();
    DanteDevice *dante = PanelKit::danteRecord(dev);
    PanelKit::showTxChannels(dante, txNameEdits, statusEdits, 4);
    // The first refresh waits for a bound device, so an early resize cannot use it up.
    if (initialRefreshPending && dev) {
        initialRefreshPending = false;
        on_refresh_pushButton_clicked();
        if (ui->meters_enable_pushButton->isChecked())
            levelPoll->timer()->start();
    } else if (queryFinished) {
        applyParameterLock();
    }
}

// Runs the whole device update and not only a layout step, so a resize may be what starts the
// first refresh if a device is bound by then.
void Marvo_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    handle_device_changed();
}

// A full refresh drops the marks of unapplied edits, as the fields are about to be read again. The
// pending flag must be set before refreshDevice, which acts on it at once if the event page is
// open and otherwise leaves it for the next visit.
void Marvo_MainWindow::on_refresh_pushButton_clicked()
{
    eventConfigPending = true;
    inputChanged = QByteArray(4, '\0');
    handleLogicChanges();
    refreshDevice();
}

void Marvo_MainWindow::refreshDevice()
{
    if (!plugin || !plugin->device())
        return;
    // Disabled for as long as the query runs, so the user cannot change a control that a reply is
    // about to overwrite.
    ui->plugin_frame->setEnabled(false);
    startQueryStateMachine();
    const int page = ui->config_tabWidget->currentIndex();
    // The requests depend on the open page. Page 1 sends a single 0xC4 on each visit. Page 2 sends
    // 0xC1 with an index from 0 to 3, but only once per full refresh: reading on every visit would
    // overwrite edits that have not been applied yet.
    if (page == 1) {
        plugin->queueAsciiGet(plugin->deviceName(), QByteArray(1, char(0xC4)));
    } else if (page == 2 && eventConfigPending) {
        eventConfigPending = false;
        for (char i = 0; i < 4; ++i) {
            QByteArray read(2, '\0');
            read[0] = char(0xC1);
            read[1] = i;
            plugin->queueAsciiGet(plugin->deviceName(), read);
        }
    }
}

// Every start disables the network Apply button; an edit of a network setting enables it again.
// queryFinished is cleared before the machine is restarted, so a device change during the query
// does not unlock the frame.
void Marvo_MainWindow::startQueryStateMachine()
{
    ui->msg_network_apply_pushButton->setEnabled(false);
    queryFinished = false;
    restartQueryMachine(queryMachine, new DerivedStateMachine(this), this, &Marvo_MainWindow::handleSmGetRequest, this,
        &Marvo_MainWindow::handle_query_finished, nullptr, plugin ? plugin->device() : nullptr);
}

void Marvo_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    if (plugin)
        plugin->queueAsciiGet(dev_name, bytes);
}

// The end of the query is what makes the window usable: the flag goes up first, then the lock rule
// enables the frame. The status line also loses a leftover note about modified network settings.
void Marvo_MainWindow::handle_query_finished()
{
    queryFinished = true;
    applyParameterLock();
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

// ---- direct controls ----

void Marvo_MainWindow::sendInputGain(int n)
{
    // Reads the selector itself instead of taking a value, so the preset load can call it after a
    // blocked change. Input 1 at index 3 sends "IG 1 15.0"; an empty selection sends nothing.
    if (n < 1 || n > 4 || !plugin)
        return;
    const int index = gainCombos[n - 1]->currentIndex();
    if (index < 0 || index >= gainTexts().size())
        return;
    plugin->queueAsciiSet(plugin->deviceName(),
        QStringLiteral("IG %1 %2\r").arg(n).arg(gainTexts().at(index)).toLatin1(), true);
}

// Sends 1 or 0, while the device's query reply and the preset file write the same setting as ON
// and OFF.
void Marvo_MainWindow::sendPhantom(int n)
{
    if (n < 1 || n > 4 || !plugin)
        return;
    plugin->queueAsciiSet(plugin->deviceName(),
        QStringLiteral("PP %1 %2\r").arg(n).arg(phantomChecks[n - 1]->isChecked() ? 1 : 0).toLatin1(),
        true);
}

void Marvo_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    PanelKit::sendIdentify(plugin, checked);
}

// The window's own lock rule follows, in place of the shared frame switch.
void Marvo_MainWindow::on_lockp_checkBox_clicked(bool)
{
    PanelKit::sendParamLock(plugin, ui->lockp_checkBox, nullptr);
    applyParameterLock();
}

void Marvo_MainWindow::on_meters_enable_pushButton_clicked(bool checked)
{
    if (checked) {
        queryAudioLevels();
    } else {
        // Switching off clears the LEDs at once; setSignalLed then keeps them dark.
        for (VmLED *led : signalLeds)
            led->setState(false);
    }
}

void Marvo_MainWindow::queryAudioLevels()
{
    levelPoll->query();
}

// Sends one of three requests per timeout. The answer makes parseReply ask for the next poll,
// which restarts the timer and keeps the chain going. On any page but 1, or without a connection,
// nothing is sent and the chain ends; a change of tab starts it again.
void Marvo_MainWindow::handleLevelPollTimeout()
{
    if (!plugin || plugin->getNoConnectFlag() || ui->config_tabWidget->currentIndex() != 1)
        return;
    static const char *const polls[] = { "RLI 0\r", "RLO 0\r", "RAC 0\r" };
    const int which = logicPollRotation;
    // Advanced only when a request is really sent. As the counter is shared, several open windows
    // take turns in one rotation and each sees only some of the three.
    logicPollRotation = (logicPollRotation + 1) % 3;
    plugin->queueAsciiGet(plugin->deviceName(), QByteArray(polls[which]));
}

void Marvo_MainWindow::on_config_tabWidget_currentChanged(int)
{
    const int page = ui->config_tabWidget->currentIndex();
    if (page == 1) {
        refreshDevice();
    } else if (page == 2) {
        refreshDevice();
        const int k = ui->event_config_tabWidget->currentIndex();
        if (k >= 0 && k < modeCombos.size())
            modeCombos[k]->setFocus(Qt::OtherFocusReason);
    } else if (page == 3) {
        const bool on = ui->mcu_static_ip_checkBox->isChecked();
        ui->mcu_ip_lineEdit->setEnabled(on);
        ui->mcu_netmask_lineEdit->setEnabled(on);
        ui->mcu_gateway_lineEdit->setEnabled(on);
    }
    // Started for every page, since handleLevelPollTimeout checks the page itself when the timer
    // fires.
    levelPollTimer->start(levelPollMs);
}

// Also the target of rebootCloseTimer, so the automatic close takes the same path as the button.
void Marvo_MainWindow::on_close_pushButton_clicked()
{
    PanelKit::closePanel(this, plugin, ui->identify_checkBox);
}

// ---- logic I/O event messages ----

void Marvo_MainWindow::markInputChanged(int n)
{
    // update_gui runs the same checks as a user edit; without this guard every value read from the
    // device would be marked as unapplied.
    if (updatingGui || n < 1 || n > 4)
        return;
    inputChanged[n - 1] = 1;
    handleLogicChanges();
}

// Rebuilds all markers from inputChanged: the icon and label of each input, the icon of the event
// page, and the plug-in's flag for unapplied changes. It must be called after every write to
// inputChanged, or the markers go stale.
void Marvo_MainWindow::handleLogicChanges()
{
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const bool changed = inputChanged.at(i) == 1;
        any = any || changed;
        ui->event_config_tabWidget->setTabIcon(
            i, changed ? QIcon(QString::fromLatin1(attentionIcon)) : QIcon());
        changedLabels[i]->setVisible(changed);
    }
    ui->config_tabWidget->setTabIcon(2, any ? QIcon(QString::fromLatin1(attentionIcon)) : QIcon());
    if (plugin)
        plugin->setUnappliedChanges(any);
}

// Silent unless showInputErrors is set, so leaving a half-filled field shows no box; only Apply
// and the preset load turn it on. invalidInput is only ever raised here, and the callers clear it
// before a round of checks.
void Marvo_MainWindow::reportInvalid(const QString &text)
{
    if (!showInputErrors)
        return;
    PlainBox::show(QStringLiteral("Invalid Data"), text);
    invalidInput = true;
}

// Marks the input even when the text is refused, since the field then still differs from what was
// applied.
void Marvo_MainWindow::checkAnalogMsg(int n)
{
    QLineEdit *edit = analogMsgEdits[n - 1];
    edit->setToolTip(edit->text());
    edit->setCursorPosition(0);
    if (edit->text().isEmpty())
        reportInvalid(QStringLiteral("The analog message cannot be empty."));
    markInputChanged(n);
}

namespace {

// The digital message checks differ only in their texts.
bool checkDigital(QLineEdit *edit, bool binary, const QString &which,
    const std::function<void(const QString &)> &report)
{
    edit->setToolTip(edit->text());
    edit->setCursorPosition(0);
    // An empty message is reported but still returns true, so clearing the field counts as an
    // edit. Only bad hexadecimal text returns false and leaves the input unmarked.
    if (edit->text().isEmpty()) {
        report(QStringLiteral("The digital %1 message cannot be empty.").arg(which));
        return true;
    }
    if (binary && !isHexMessage(edit->text())) {
        report(QStringLiteral("The digital %1 message is not valid HEX values space delimited.")
                   .arg(which));
        return false;
    }
    return true;
}

} // namespace

void Marvo_MainWindow::checkDigitalHighMsg(int n)
{
    const auto report = [this](const QString &t) { reportInvalid(t); };
    if (checkDigital(digitalHighEdits[n - 1], binaryModeChecks[n - 1]->isChecked(),
            QStringLiteral("high"), report))
        markInputChanged(n);
}

void Marvo_MainWindow::checkDigitalLowMsg(int n)
{
    const auto report = [this](const QString &t) { reportInvalid(t); };
    if (checkDigital(digitalLowEdits[n - 1], binaryModeChecks[n - 1]->isChecked(),
            QStringLiteral("low"), report))
        markInputChanged(n);
}

void Marvo_MainWindow::checkEventIp(int n)
{
    const QString text = ipEdits[n - 1]->text();
    if (!isIpv4Address(text) || text == QLatin1String("0.0.0.0"))
        reportInvalid(QStringLiteral("IP address entered is invalid."));
    markInputChanged(n);
}

void Marvo_MainWindow::checkEventPort(int n)
{
    if (!isEventPort(portEdits[n - 1]->text()))
        reportInvalid(QStringLiteral("Port number entered for event messages is invalid."));
    markInputChanged(n);
}

void Marvo_MainWindow::checkAnalogSteps(int n)
{
    // Text that is not a number converts to 0 and so fails the range test as well.
    const int v = stepsEdits[n - 1]->text().toInt();
    if (v < 10 || v > 2048)
        reportInvalid(QStringLiteral("Analog step entered is invalid [Valid range: 10-2048]"));
    markInputChanged(n);
}

void Marvo_MainWindow::checkAnalogTime(int n)
{
    // As with the steps, unreadable text becomes 0 and is refused. The upper limit of 10000 fits
    // the 16-bit field of the frame.
    const int v = timeEdits[n - 1]->text().toInt();
    if (v < 100 || v > 10000)
        reportInvalid(
            QStringLiteral("Analog timer value entered is invalid [Valid range: 100-10000]"));
    markInputChanged(n);
}

void Marvo_MainWindow::handleBinaryMode(int n)
{
    const int i = n - 1;
    // Text and hexadecimal messages cannot be read as each other, so a change of mode empties the
    // fields. update_gui therefore has to call this before it fills them.
    for (QLineEdit *e : { analogMsgEdits[i], digitalHighEdits[i], digitalLowEdits[i],
             terminationEdits[i] })
        e->setText(QString());
    // A byte in hexadecimal takes two digits and a blank, so 64 bytes need 3 x 64 = 192
    // characters.
    const int maxLength = binaryModeChecks[i]->isChecked() ? 192 : 64;
    for (QLineEdit *e : { analogMsgEdits[i], digitalHighEdits[i], digitalLowEdits[i] })
        e->setMaxLength(maxLength);
    handleModeChange(n);
    handleTriggerChange(n);
    markInputChanged(n);
}

void Marvo_MainWindow::handleTermination(int n)
{
    QLineEdit *edit = terminationEdits[n - 1];
    QString text = edit->text();
    // Line ends are kept in the two check boxes, and eventFrame appends them from there. Left in
    // the text they would be sent twice.
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    edit->setText(text);
    edit->setToolTip(text);
    edit->setCursorPosition(0);
    markInputChanged(n);
}

// Opens the message fields that the trigger needs: rising uses the high message, falling the low
// one, both use both. With no trigger, or no selection, everything is disabled. It is meant for
// the digital mode only, where handleModeChange calls it.
void Marvo_MainWindow::applyTriggerRule(int n)
{
    const int i = n - 1;
    const int trigger = triggerCombos[i]->currentIndex();
    if (trigger <= 0) {
        for (QWidget *w : { static_cast<QWidget *>(binaryModeChecks[i]),
                 static_cast<QWidget *>(digitalHighEdits[i]),
                 static_cast<QWidget *>(digitalLowEdits[i]),
                 static_cast<QWidget *>(terminationEdits[i]), static_cast<QWidget *>(crChecks[i]),
                 static_cast<QWidget *>(lfChecks[i]) })
            w->setEnabled(false);
        return;
    }
    binaryModeChecks[i]->setEnabled(true);
    digitalHighEdits[i]->setEnabled(trigger == 1 || trigger == 3);
    digitalLowEdits[i]->setEnabled(trigger == 2 || trigger == 3);
    // In binary mode the termination controls are left as they are, since eventFrame adds no line
    // ends to binary messages.
    if (!binaryModeChecks[i]->isChecked()) {
        terminationEdits[i]->setEnabled(true);
        crChecks[i]->setEnabled(true);
        lfChecks[i]->setEnabled(true);
    }
}

// Sets which fields can be edited in each mode: steps for entry 2, time for entry 3, the trigger
// for entry 1, address and port for all but none. The digital fields are disabled first, and
// applyTriggerRule then opens those the trigger needs.
void Marvo_MainWindow::handleModeChange(int n)
{
    const int i = n - 1;
    const int mode = modeCombos[i]->currentIndex();
    const bool digital = mode == 1;
    const bool analog = mode == 2 || mode == 3;
    timeEdits[i]->setEnabled(mode == 3);
    stepsEdits[i]->setEnabled(mode == 2);
    triggerCombos[i]->setEnabled(digital);
    binaryModeChecks[i]->setEnabled(false);
    // The analog modes send text only, so a binary mark left over from the digital mode is
    // removed.
    if (analog)
        binaryModeChecks[i]->setChecked(false);
    analogMsgEdits[i]->setEnabled(analog);
    digitalHighEdits[i]->setEnabled(false);
    digitalLowEdits[i]->setEnabled(false);
    terminationEdits[i]->setEnabled(analog);
    crChecks[i]->setEnabled(analog);
    lfChecks[i]->setEnabled(analog);
    ipEdits[i]->setEnabled(mode >= 1);
    portEdits[i]->setEnabled(mode >= 1);
    if (digital)
        applyTriggerRule(n);
    markInputChanged(n);
}

void Marvo_MainWindow::handleTriggerChange(int n)
{
    applyTriggerRule(n);
    markInputChanged(n);
}

void Marvo_MainWindow::applyInputSettings(int n)
{
    if (n < 1 || n > 4)
        return;
    const int i = n - 1;
    invalidInput = false;
    showInputErrors = true;
    // The device has no mode for none. It is sent as digital without a trigger, which puts 0 in
    // both the mode and the trigger byte, and there is nothing to check. update_gui turns the same
    // pair back into none.
    if (modeCombos[i]->currentIndex() == 0) {
        modeCombos[i]->setCurrentIndex(1);
        triggerCombos[i]->setCurrentIndex(0);
    } else {
        checkInputSettings(n);
    }
    // A refused input sends nothing and keeps its mark, so the user can correct the field and
    // apply again.
    if (!invalidInput)
        sendEventConfig(n);
    showInputErrors = false;
    if (!invalidInput) {
        // Cleared after the send, because the selector changes and the checks above mark the input
        // again on their way.
        inputChanged[i] = 0;
        handleLogicChanges();
    }
}

// The checks of an input's Apply Settings; a failed one shows its box and sets invalidInput.
void Marvo_MainWindow::checkInputSettings(int n)
{
    const int i = n - 1;
    // Each check reports for itself, so several wrong fields show several boxes. Only the fields
    // the mode and trigger use are checked; digital without a trigger needs just address and port.
    switch (modeCombos[i]->currentIndex()) {
    case 1:
        checkEventIp(n);
        checkEventPort(n);
        switch (triggerCombos[i]->currentIndex()) {
        case 3:
            checkDigitalHighMsg(n);
            checkDigitalLowMsg(n);
            break;
        case 1:
            checkDigitalHighMsg(n);
            break;
        case 2:
            checkDigitalLowMsg(n);
            break;
        default:
            break;
        }
        break;
    case 2:
        checkEventIp(n);
        checkEventPort(n);
        checkAnalogMsg(n);
        checkAnalogSteps(n);
        break;
    case 3:
        checkEventIp(n);
        checkEventPort(n);
        checkAnalogMsg(n);
        checkAnalogTime(n);
        break;
    default:
        break;
    }
}

// Collects the fields as text and leaves the conversion to eventFrame, so checkInputSettings has
// to run first. n counts from 1, the index in the frame from 0.
void Marvo_MainWindow::sendEventConfig(int n)
{
    if (!plugin || n < 1 || n > 4)
        return;
    const int i = n - 1;
    EventSettings s;
    s.ip = ipEdits[i]->text();
    s.port = portEdits[i]->text();
    s.binary = binaryModeChecks[i]->isChecked();
    s.analog = analogMsgEdits[i]->text();
    s.high = digitalHighEdits[i]->text();
    s.low = digitalLowEdits[i]->text();
    s.termination = terminationEdits[i]->text();
    s.cr = crChecks[i]->isChecked();
    s.lf = lfChecks[i]->isChecked();
    s.modeEntry = modeCombos[i]->currentIndex();
    s.trigger = triggerCombos[i]->currentIndex();
    s.steps = stepsEdits[i]->text();
    s.time = timeEdits[i]->text();
    const QByteArray frame = eventFrame(i, s);
    // Normal edits wait their turn in the command queue. Offline, or while a preset is being
    // loaded, the frame goes out without waiting; sendSnapshotData raises loadedFromFile before it
    // gets here.
    if (!plugin->getNoConnectFlag() && !loadedFromFile)
        plugin->queueAsciiSet(plugin->deviceName(), frame, true);
    else
        plugin->sendAsciiNoWait(plugin->deviceName(), frame);
}

void Marvo_MainWindow::sendLogicOutput(int n)
{
    if (!plugin || n < 1 || n > 4)
        return;
    // Output 2 switched on sends "WLO 2 1".
    plugin->queueAsciiSet(plugin->deviceName(),
        QStringLiteral("WLO %1 %2\r").arg(n).arg(outOnChecks[n - 1]->isChecked() ? 1 : 0).toLatin1(),
        true);
}

// A linked output follows its input, so its own check box is cleared and disabled; an unlinked one
// becomes editable and takes the state its LED shows.
void Marvo_MainWindow::sendLogicLinks(int n)
{
    if (n < 1 || n > 4)
        return;
    const int i = n - 1;
    if (outLinkCombos[i]->currentIndex() == 0) {
        outOnChecks[i]->setEnabled(true);
        outOnChecks[i]->setChecked(logicOutLeds[i]->state());
    } else {
        outOnChecks[i]->setEnabled(false);
        outOnChecks[i]->setChecked(false);
    }
    // The frame has no output number and carries all four links, so changing one output sends the
    // others again as they stand in the selectors.
    int entries[4];
    for (int k = 0; k < 4; ++k)
        entries[k] = outLinkCombos[k]->currentIndex();
    // During a preset load the frames are collected, because the file may still be refused.
    // sendSnapshotData decides whether they are sent or dropped.
    if (holdLinkFrames)
        heldLinkFrames.append(linkFrame(entries));
    else if (plugin)
        plugin->queueAsciiSet(plugin->deviceName(), linkFrame(entries), true);
}

// ---- model to widgets ----

void Marvo_MainWindow::update_gui()
{
    // Raised for the whole pass, so the handlers called below adjust the widgets without marking
    // the inputs as edited. Only entries with their changed flag set are touched, and the flag is
    // cleared as each one is taken.
    updatingGui = true;
    DataModel &m = model;
    if (m.identify.changed) {
        m.identify.changed = false;
        ui->identify_checkBox->setChecked(m.identify.value != 0);
    }
    for (int i = 0; i < 4; ++i) {
        if (m.inputGain[i].changed) {
            m.inputGain[i].changed = false;
            // Blocked, or showing the gain would send it straight back to the device.
            setIndexBlocked(gainCombos[i], m.inputGain[i].value);
        }
        if (m.phantomPower[i].changed) {
            m.phantomPower[i].changed = false;
            // Needs no blocking: the slot listens to clicked, which setChecked does not emit.
            phantomChecks[i]->setChecked(m.phantomPower[i].value != 0);
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (m.logicInLevel[i].changed) {
            m.logicInLevel[i].changed = false;
            setElidedText(logicLevelEdits[i], levelText(m.logicInLevel[i].value));
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (m.logicInState[i].changed) {
            m.logicInState[i].changed = false;
            logicInLeds[i]->setState(m.logicInState[i].value);
        }
    }
    // Output states are shown before the links, because the link step below copies the LED's state
    // into the check box.
    for (int i = 0; i < 4; ++i) {
        if (m.logicOutState[i].changed) {
            m.logicOutState[i].changed = false;
            logicOutLeds[i]->setState(m.logicOutState[i].value);
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (!m.logicOutLink[i].changed)
            continue;
        m.logicOutLink[i].changed = false;
        // No link arrives as 255 and becomes entry 0; input 3 arrives as 2 and becomes entry 3.
        const int index = (m.logicOutLink[i].value + 1) % 256;
        setIndexBlocked(outLinkCombos[i], index);
        const QSignalBlocker block(outOnChecks[i]);
        outOnChecks[i]->setEnabled(index == 0);
        // Same rule as in sendLogicLinks, without sending a frame.
        outOnChecks[i]->setChecked(index == 0 && logicOutLeds[i]->state());
    }
    for (int i = 0; i < 4; ++i) {
        const int n = i + 1;
        if (m.eventIp[i].changed) {
            m.eventIp[i].changed = false;
            setElidedText(ipEdits[i], m.eventIp[i].value);
        }
        if (m.eventPort[i].changed) {
            m.eventPort[i].changed = false;
            setElidedText(portEdits[i], QString::number(m.eventPort[i].value));
        }
        // The binary mode must come before the message texts, since handleBinaryMode empties those
        // fields and sets their length limit. An event reply marks all of them together, so they
        // are filled again right after.
        if (m.eventBinaryMode[i].changed) {
            m.eventBinaryMode[i].changed = false;
            binaryModeChecks[i]->setChecked(m.eventBinaryMode[i].value);
            handleBinaryMode(n);
        }
        if (m.eventAnalogMsg[i].changed) {
            m.eventAnalogMsg[i].changed = false;
            analogMsgEdits[i]->setText(m.eventAnalogMsg[i].value);
            checkAnalogMsg(n);
        }
        if (m.eventDigitalHighMsg[i].changed) {
            m.eventDigitalHighMsg[i].changed = false;
            digitalHighEdits[i]->setText(m.eventDigitalHighMsg[i].value);
            checkDigitalHighMsg(n);
        }
        if (m.eventDigitalLowMsg[i].changed) {
            m.eventDigitalLowMsg[i].changed = false;
            digitalLowEdits[i]->setText(m.eventDigitalLowMsg[i].value);
            checkDigitalLowMsg(n);
        }
        if (m.eventTermination[i].changed) {
            m.eventTermination[i].changed = false;
            const QString t = m.eventTermination[i].value;
            // The line ends are read from the raw text before handleTermination strips them from
            // the field.
            crChecks[i]->setChecked(t.contains(QLatin1Char('\r')));
            lfChecks[i]->setChecked(t.contains(QLatin1Char('\n')));
            terminationEdits[i]->setText(t);
            handleTermination(n);
        }
        if (m.logicMode[i].changed) {
            m.logicMode[i].changed = false;
            // Device modes 0, 1 and 2 are entries 1, 2 and 3; entry 0 is settled at the end of the
            // loop.
            modeCombos[i]->setCurrentIndex(m.logicMode[i].value + 1);
            // Called explicitly, because the selector emits nothing when its index stays the same
            // and the fields still need the right enabled state.
            handleModeChange(n);
        }
        if (m.digitalTrigger[i].changed) {
            m.digitalTrigger[i].changed = false;
            triggerCombos[i]->setCurrentIndex(m.digitalTrigger[i].value);
            handleModeChange(n);
        }
        // The flag byte has no widget, so its mark is simply dropped.
        m.eventFlag[i].changed = false;
        if (m.analogValue[i].changed) {
            m.analogValue[i].changed = false;
            const QString v = QString::number(m.analogValue[i].value);
            // One value serves two fields: it means steps in device mode 1 and time in mode 2. The
            // field not in use is emptied, and in mode 0 both stay as they were.
            if (m.logicMode[i].value == 1) {
                setElidedText(stepsEdits[i], v);
                setElidedText(timeEdits[i], QString());
            } else if (m.logicMode[i].value == 2) {
                setElidedText(stepsEdits[i], QString());
                setElidedText(timeEdits[i], v);
            }
        }
        // Digital without a trigger is how none travels on the wire, so it is shown as none. This
        // can only be decided after both the mode and the trigger have been set.
        if (modeCombos[i]->currentIndex() == 1 && triggerCombos[i]->currentIndex() == 0)
            modeCombos[i]->setCurrentIndex(0);
    }
    if (m.mcuStaticIp.changed) {
        m.mcuStaticIp.changed = false;
        checkBlocked(ui->mcu_static_ip_checkBox, m.mcuStaticIp.value != 0);
        const bool on = ui->mcu_static_ip_checkBox->isChecked();
        ui->mcu_ip_lineEdit->setEnabled(on);
        ui->mcu_netmask_lineEdit->setEnabled(on);
        ui->mcu_gateway_lineEdit->setEnabled(on);
    }
    const std::pair<ModelValue<QString> *, QLineEdit *> addresses[] = {
        { &m.mcuIp, ui->mcu_ip_lineEdit },
        { &m.mcuNetmask, ui->mcu_netmask_lineEdit },
        { &m.mcuGateway, ui->mcu_gateway_lineEdit },
    };
    for (const auto &a : addresses) {
        if (!a.first->changed)
            continue;
        a.first->changed = false;
        // These fields listen to textChanged, which fires for changes from code too; unblocked,
        // showing the device's address would enable Apply and announce a modification.
        const QSignalBlocker block(a.second);
        setElidedText(a.second, a.first->value);
    }
    if (m.eventMsgMethod.changed) {
        m.eventMsgMethod.changed = false;
        uncheckAll({ ui->event_msg_udp_radioButton, ui->event_msg_tcp_radioButton });
        checkBlocked(m.eventMsgMethod.value == 0 ? ui->event_msg_udp_radioButton
                                                 : ui->event_msg_tcp_radioButton,
            true);
    }
    if (m.controlPortMode.changed) {
        m.controlPortMode.changed = false;
        const int mode = m.controlPortMode.value;
        QAbstractButton *buttons[] = { ui->control_port_disable_radioButton,
            ui->control_port_enable_radioButton, ui->control_port_vlan_radioButton };
        // A mode outside 0 to 2 leaves the buttons as they are and protects the array access.
        if (mode >= 0 && mode <= 2) {
            checkBlocked(buttons[mode], true);
            ui->control_port_ip_widget->setEnabled(mode != 0);
            ui->control_port_proto_groupBox->setEnabled(mode != 0);
        }
    }
    // Must be reached on every path. A return above would leave the flag set, and later edits
    // would no longer be marked.
    updatingGui = false;
}

// ---- replies ----

void Marvo_MainWindow::recvVelmarAsciiMsg(QString, QByteArray reply)
{
    // Only fills the model; the widgets follow when update_gui runs on the plug-in's updateGuiData
    // signal. The MAC address, the lock, the LEDs and the query steps are not model entries and
    // are handled here directly.
    const ReplyEffects fx = parseReply(reply, model);
    if (fx.hasMac)
        ui->mcu_mac_address_lineEdit->setText(fx.mac);
    if (fx.paramLock >= 0 && plugin && plugin->device())
        plugin->device()->setParamLock(fx.paramLock == 1);
    for (const auto &led : fx.leds)
        setSignalLed(led.first, led.second);
    // A reply the request engine sets aside is no step's answer (QueryStep).
    if (fx.advanceQuery)
        QueryStep::advance(queryMachine, plugin, reply);
    if (fx.refresh)
        on_refresh_pushButton_clicked();
    // Restarting a running timer only moves its end, so several replies in a row still lead to a
    // single poll.
    if (fx.schedulePoll)
        levelPollTimer->start(levelPollMs);
}

// ---- MCU network settings ----

void Marvo_MainWindow::showNetworkModified()
{
    updatePluginStatus(QStringLiteral("Control port modified.  Click apply once changes are "
                                      "complete or refresh to abort..."),
        true);
}

// Without a control port its address and protocol settings have no use, so they are disabled.
// Nothing is sent until Apply is pressed.
void Marvo_MainWindow::on_control_port_disable_radioButton_clicked()
{
    if (ui->control_port_disable_radioButton->isChecked()) {
        ui->msg_network_apply_pushButton->setEnabled(true);
        ui->control_port_ip_widget->setEnabled(false);
        ui->control_port_proto_groupBox->setEnabled(false);
    }
    showNetworkModified();
}

// The port is in use in this mode and in the VLAN mode, so both enable the address and protocol
// settings again.
void Marvo_MainWindow::on_control_port_enable_radioButton_clicked()
{
    if (ui->control_port_enable_radioButton->isChecked()) {
        ui->msg_network_apply_pushButton->setEnabled(true);
        ui->control_port_ip_widget->setEnabled(true);
        ui->control_port_proto_groupBox->setEnabled(true);
    }
    showNetworkModified();
}

void Marvo_MainWindow::on_control_port_vlan_radioButton_clicked()
{
    if (ui->control_port_vlan_radioButton->isChecked()) {
        ui->msg_network_apply_pushButton->setEnabled(true);
        ui->control_port_ip_widget->setEnabled(true);
        ui->control_port_proto_groupBox->setEnabled(true);
    }
    showNetworkModified();
}

// The choice is only read when Apply is pressed, so the slot does no more than offer Apply and
// warn of the pending change.
void Marvo_MainWindow::on_event_msg_udp_radioButton_clicked()
{
    ui->msg_network_apply_pushButton->setEnabled(true);
    showNetworkModified();
}

void Marvo_MainWindow::on_event_msg_tcp_radioButton_clicked()
{
    ui->msg_network_apply_pushButton->setEnabled(true);
    showNetworkModified();
}

// Runs on every keystroke and for changes from code as well; the address is not checked before
// Apply. update_gui blocks this signal when it shows the device's value.
void Marvo_MainWindow::on_mcu_ip_lineEdit_textChanged(QString)
{
    ui->msg_network_apply_pushButton->setEnabled(true);
    showNetworkModified();
}

void Marvo_MainWindow::on_mcu_netmask_lineEdit_textChanged(QString)
{
    ui->msg_network_apply_pushButton->setEnabled(true);
    showNetworkModified();
}

void Marvo_MainWindow::on_mcu_gateway_lineEdit_textChanged(QString)
{
    ui->msg_network_apply_pushButton->setEnabled(true);
    showNetworkModified();
}

void Marvo_MainWindow::on_mcu_static_ip_checkBox_clicked(bool checked)
{
    ui->msg_network_apply_pushButton->setEnabled(true);
    showNetworkModified();
    // The address fields are used only with a static address, and Apply neither checks nor sends
    // them otherwise.
    ui->mcu_ip_lineEdit->setEnabled(checked);
    ui->mcu_netmask_lineEdit->setEnabled(checked);
    ui->mcu_gateway_lineEdit->setEnabled(checked);
}

// Last step of a preset load, run from a timer. loadedFromFile is cleared only after the handler,
// which reads it to choose its message and to report a refused address. Clearing it here also
// covers the handler's early returns.
void Marvo_MainWindow::applyNetworkSettings()
{
    on_msg_network_apply_pushButton_clicked(false);
    loadedFromFile = false;
}

void Marvo_MainWindow::on_msg_network_apply_pushButton_clicked(bool)
{
    if (!plugin)
        return;
    const bool noConnect = plugin->getNoConnectFlag();
    if (!noConnect) {
        // A preset load only announces the restart and offers no choice, as its other settings
        // have already been sent. A press of the button can still be cancelled.
        if (loadedFromFile) {
            PlainBox::show(QStringLiteral("Loading network settings from file"),
                QStringLiteral("This action will reboot the device closing the plugin."));
        } else {
            const int answer = PlainBox::show(QStringLiteral("Possible Configuration Loss [Warning]"),
                QStringLiteral("This action will configure the device MCU network and "
                               "reboot.\r\nAs a result any other configuration changes that "
                               "have been\r\nmade and not persisted to one of the presets will "
                               "be lost."),
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
            if (answer == QMessageBox::Cancel) {
                // The model still holds the last values read from the device, so marking them as
                // changed makes update_gui write them over the user's edits.
                model.mcuStaticIp.changed = true;
                model.mcuIp.changed = true;
                model.mcuNetmask.changed = true;
                model.mcuGateway.changed = true;
                model.eventMsgMethod.changed = true;
                model.controlPortMode.changed = true;
                update_gui();
                updatePluginStatus(QStringLiteral("Device connected..."), false);
                return;
            }
        }
    }

    // Checked before the flags are cleared: a refused address leaves the close prompt's
    // knowledge of unsaved settings intact.
    const bool staticIp = ui->mcu_static_ip_checkBox->isChecked();
    // With a dynamic address the three fields are neither checked nor sent, so leftover text in
    // them does no harm.
    if (staticIp) {
        const QString ip = ui->mcu_ip_lineEdit->text();
        const QString nm = ui->mcu_netmask_lineEdit->text();
        const QString gw = ui->mcu_gateway_lineEdit->text();
        QString problem;
        // Only the first problem is shown. Unlike address and netmask, the gateway may be 0.0.0.0.
        if (!isIpv4Address(ip) || ip == QLatin1String("0.0.0.0"))
            problem = QStringLiteral("MCU IP address entered is invalid.");
        else if (!isIpv4Address(nm) || nm == QLatin1String("0.0.0.0"))
            problem = QStringLiteral("MCU Netmask entered is invalid.");
        else if (!isIpv4Address(gw))
            problem = QStringLiteral("MCU Gateway entered is invalid.");
        if (!problem.isEmpty()) {
            PlainBox::show(QStringLiteral("Invalid Data"), problem);
            // A preset load has to end with a report in every case; a button press in a connected
            // window has none to give.
            if (loadedFromFile || noConnect)
                TavroSnapshot::LoadReport(plugin).finished(false);
            return;
        }
    }
    plugin->setSettingsChanged(false);
    plugin->setUnappliedChanges(false);

    const QString dev = plugin->deviceName();
    // The order counts: all settings first, then storePreset, then WGBL, after which the window
    // closes as soon as the commit has ended.
    plugin->queueAsciiSet(dev, QStringLiteral("MCU_STATIC_IP %1\r").arg(staticIp ? 1 : 0).toLatin1(),
        false);
    if (staticIp) {
        plugin->queueAsciiSet(
            dev, QStringLiteral("MCU_IP %1\r").arg(ui->mcu_ip_lineEdit->text()).toLatin1(), false);
        plugin->queueAsciiSet(dev,
            QStringLiteral("MCU_NM %1\r").arg(ui->mcu_netmask_lineEdit->text()).toLatin1(), false);
        plugin->queueAsciiSet(dev,
            QStringLiteral("MCU_GW %1\r").arg(ui->mcu_gateway_lineEdit->text()).toLatin1(), false);
    }
    plugin->queueAsciiSet(dev,
        ui->event_msg_tcp_radioButton->isChecked() ? QByteArrayLiteral("EVENT_MSG_METHOD 1\r")
                                                   : QByteArrayLiteral("EVENT_MSG_METHOD 0\r"),
        false);
    if (mcuAboveGate()) {
        // Stays null when no button is checked, and then the device's mode is left alone.
        const char *port = nullptr;
        if (ui->control_port_disable_radioButton->isChecked())
            port = "SET_CTRLPORT 0\r";
        else if (ui->control_port_enable_radioButton->isChecked())
            port = "SET_CTRLPORT 1\r";
        else if (ui->control_port_vlan_radioButton->isChecked())
            port = "SET_CTRLPORT 2\r";
        if (port)
            plugin->queueAsciiSet(dev, QByteArray(port), false);
    }
    plugin->storePreset(0);
    plugin->queueAsciiSet(dev, QByteArrayLiteral("WGBL\r"), false);

    if (noConnect) {
        TavroSnapshot::LoadReport(plugin).finished(true);
    } else {
        // Only arms the close. The commitEnded handler from the constructor does it once the queue
        // has got that far, measured from the time taken here.
        closeOnCommitEnd = true;
        networkAppliedAt.start();
    }
}

// ---- presets ----

bool Marvo_MainWindow::checkSnapshotInfo(QByteArray file)
{
    return TavroSnapshot::checkDeviceInfo(plugin, file, QString::fromLatin1(snapshotVersion));
}

// Writes what the widgets show, including edits not yet applied, and not the model.
// sendSnapshotData uses it as well, to remember the window before a load. The element names must
// match those in applyPresetValue. The MCU address settings and the output states are not part of
// a preset.
void Marvo_MainWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Writer w(&out, TavroSnapshot::deviceInfo(plugin, QString::fromLatin1(snapshotVersion)));
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    for (int i = 0; i < 4; ++i) {
        const int n = i + 1;
        const int gain = gainCombos[i]->currentIndex();
        // With nothing selected the element is left out, and loading the file then keeps the gain
        // as it is.
        if (gain >= 0 && gain < gainTexts().size())
            w.element(QStringLiteral("IG%1").arg(n), gainTexts().at(gain));
        w.element(QStringLiteral("PP%1").arg(n),
            phantomChecks[i]->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF"));
    }
    for (int i = 0; i < 4; ++i)
        w.element(QStringLiteral("LOGIC_LINK_CH%1").arg(i + 1),
            QString::number(outLinkCombos[i]->currentIndex()));
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        w.element(QStringLiteral("BINARY_MODE_CH") + n, flag(binaryModeChecks[i]->isChecked()));
        w.element(QStringLiteral("ANALOG_MSG_CH") + n, analogMsgEdits[i]->text());
        w.element(QStringLiteral("DIGITAL_HIGH_MSG_CH") + n, digitalHighEdits[i]->text());
        w.element(QStringLiteral("DIGITAL_LOW_MSG_CH") + n, digitalLowEdits[i]->text());
        w.element(QStringLiteral("TERM_MSG_CH") + n, terminationEdits[i]->text());
        w.element(QStringLiteral("TERM_CR_CH") + n, flag(crChecks[i]->isChecked()));
        w.element(QStringLiteral("TERM_LF_CH") + n, flag(lfChecks[i]->isChecked()));
        w.element(QStringLiteral("IP_ADDR_CH") + n, ipEdits[i]->text());
        w.element(QStringLiteral("IP_PORT_CH") + n, portEdits[i]->text());
        w.element(QStringLiteral("LOGIC_MODE_CH") + n, QString::number(modeCombos[i]->currentIndex()));
        w.element(QStringLiteral("DIGITAL_TRIGGERS_CH") + n,
            QString::number(triggerCombos[i]->currentIndex()));
        w.element(QStringLiteral("ANALOG_STEPS_CH") + n, stepsEdits[i]->text());
        w.element(QStringLiteral("ANALOG_TIME_CH") + n, timeEdits[i]->text());
    }
    if (ui->control_port_disable_radioButton->isChecked())
        w.element(QStringLiteral("CNTRL_PORT_MODE"), QStringLiteral("0"));
    else if (ui->control_port_enable_radioButton->isChecked())
        w.element(QStringLiteral("CNTRL_PORT_MODE"), QStringLiteral("1"));
    else if (ui->control_port_vlan_radioButton->isChecked())
        w.element(QStringLiteral("CNTRL_PORT_MODE"), QStringLiteral("2"));
    // Like the control port mode above, nothing is written when neither button is checked.
    if (ui->event_msg_tcp_radioButton->isChecked())
        w.element(QStringLiteral("EVENT_MSG_MODE"), QStringLiteral("1"));
    else if (ui->event_msg_udp_radioButton->isChecked())
        w.element(QStringLiteral("EVENT_MSG_MODE"), QStringLiteral("0"));
    w.finish();
}

namespace {

// "NAME_CHn" with n 1-4: the input number, else 0.
int channelOf(const QString &name, const QString &prefix)
{
    // The length test allows exactly one character after the prefix: "IG3" gives 3, while "IG12"
    // and "IG" give 0. A last character that is no digit reads as -1 and is refused as well.
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 1)
        return 0;
    const int n = name.at(prefix.size()).digitValue();
    return (n >= 1 && n <= 4) ? n : 0;
}

} // namespace

// Puts one preset element into its widget and sends nothing: signals are blocked, and link frames
// are held back. The assignments inside the conditions are intended, as channelOf returns 0 for no
// match and the chain moves on. Unknown names fall through without effect.
void Marvo_MainWindow::applyPresetValue(QString name, QString text)
{
    int n = 0;
    if ((n = channelOf(name, QStringLiteral("IG")))) {
        setIndexBlocked(gainCombos[n - 1], gainIndex(text));
    } else if ((n = channelOf(name, QStringLiteral("PP")))) {
        checkBlocked(phantomChecks[n - 1], text == QLatin1String("ON"));
    } else if ((n = channelOf(name, QStringLiteral("LOGIC_LINK_CH")))) {
        setIndexBlocked(outLinkCombos[n - 1], boundedIndex(outLinkCombos[n - 1], text.toInt()));
        // Updates the output's check box as the link slot would; the frame lands in
        // heldLinkFrames.
        sendLogicLinks(n);
    } else if ((n = channelOf(name, QStringLiteral("BINARY_MODE_CH")))) {
        checkBlocked(binaryModeChecks[n - 1], text.toInt() != 0);
    } else if ((n = channelOf(name, QStringLiteral("ANALOG_MSG_CH")))) {
        const QSignalBlocker block(analogMsgEdits[n - 1]);
        analogMsgEdits[n - 1]->setText(text);
    } else if ((n = channelOf(name, QStringLiteral("DIGITAL_HIGH_MSG_CH")))) {
        const QSignalBlocker block(digitalHighEdits[n - 1]);
        digitalHighEdits[n - 1]->setText(text);
    } else if ((n = channelOf(name, QStringLiteral("DIGITAL_LOW_MSG_CH")))) {
        const QSignalBlocker block(digitalLowEdits[n - 1]);
        digitalLowEdits[n - 1]->setText(text);
    } else if ((n = channelOf(name, QStringLiteral("TERM_MSG_CH")))) {
        const QSignalBlocker block(terminationEdits[n - 1]);
        terminationEdits[n - 1]->setText(text);
    } else if ((n = channelOf(name, QStringLiteral("TERM_CR_CH")))) {
        checkBlocked(crChecks[n - 1], text == QLatin1String("1"));
    } else if ((n = channelOf(name, QStringLiteral("TERM_LF_CH")))) {
        checkBlocked(lfChecks[n - 1], text == QLatin1String("1"));
    } else if ((n = channelOf(name, QStringLiteral("IP_ADDR_CH")))) {
        const QSignalBlocker block(ipEdits[n - 1]);
        ipEdits[n - 1]->setText(text);
    } else if ((n = channelOf(name, QStringLiteral("IP_PORT_CH")))) {
        const QSignalBlocker block(portEdits[n - 1]);
        portEdits[n - 1]->setText(text);
    } else if ((n = channelOf(name, QStringLiteral("LOGIC_MODE_CH")))) {
        setIndexBlocked(modeCombos[n - 1], boundedIndex(modeCombos[n - 1], text.toInt()));
        // Called by hand because the blocked selector does not run its slot. It sets the enabled
        // fields and marks the input as changed.
        handleModeChange(n);
    } else if ((n = channelOf(name, QStringLiteral("DIGITAL_TRIGGERS_CH")))) {
        setIndexBlocked(triggerCombos[n - 1], boundedIndex(triggerCombos[n - 1], text.toInt()));
        // The mode handler is used here and not the trigger one, because it applies the trigger
        // rule only if the mode is digital.
        handleModeChange(n);
    } else if ((n = channelOf(name, QStringLiteral("ANALOG_STEPS_CH")))) {
        const QSignalBlocker block(stepsEdits[n - 1]);
        stepsEdits[n - 1]->setText(text);
    } else if ((n = channelOf(name, QStringLiteral("ANALOG_TIME_CH")))) {
        const QSignalBlocker block(timeEdits[n - 1]);
        timeEdits[n - 1]->setText(text);
    } else if (name == QLatin1String("CNTRL_PORT_MODE")) {
        QAbstractButton *buttons[] = { ui->control_port_disable_radioButton,
            ui->control_port_enable_radioButton, ui->control_port_vlan_radioButton };
        // Only the low byte counts, so -1 becomes 255 and unchecks all the buttons, while text
        // that is no number becomes 0.
        const int mode = text.toInt() & 0xFF;
        if (mode <= 2)
            checkBlocked(buttons[mode], true);
        else
            uncheckAll({ buttons[0], buttons[1], buttons[2] });
    } else if (name == QLatin1String("EVENT_MSG_MODE")) {
        const int mode = text.toInt() & 0xFF;
        if (mode <= 1)
            checkBlocked(mode == 0 ? ui->event_msg_udp_radioButton : ui->event_msg_tcp_radioButton,
                true);
        else
            uncheckAll({ ui->event_msg_udp_radioButton, ui->event_msg_tcp_radioButton });
    }
}

// Used for the preset and also to put the old contents back. Link frames are held for the whole
// run because each LOGIC_LINK element builds one from the selectors as they stand at that moment.
void Marvo_MainWindow::applyPresetElements(const QByteArray &file, bool *found)
{
    holdLinkFrames = true;
    for (const TavroSnapshot::Element &e : TavroSnapshot::readData(file, found))
        applyPresetValue(e.first, e.second);
    holdLinkFrames = false;
}

void Marvo_MainWindow::sendSnapshotData(QByteArray file)
{
    const TavroSnapshot::LoadReport report(plugin);
    if (!checkSnapshotInfo(file)) {
        TavroSnapshot::showRefusal(file);
        report.finished(false);
        return;
    }
    // The whole file is checked before anything goes to the device: a file with a refused
    // input sends nothing and the window goes back to what it showed.
    QByteArray before;
    // Taken before the first element is applied, together with the marks of unapplied edits, so
    // that a refused file can be undone completely.
    recvSnapshotData(before);
    const QByteArray changedBefore = inputChanged;
    heldLinkFrames.clear();
    bool found = false;
    showInputErrors = true;
    applyPresetElements(file, &found);
    showInputErrors = false;
    if (!found)
        return;
    bool valid = true;
    // Stops at the first refused input, so the user is not shown boxes for all four. The flags are
    // set around each call, as the checks report through them.
    for (int n = 1; n <= 4 && valid; ++n) {
        invalidInput = false;
        showInputErrors = true;
        checkInputSettings(n);
        showInputErrors = false;
        valid = !invalidInput;
    }
    if (!valid) {
        bool restored = false;
        // Restoring runs through the same code and so collects link frames again; these are
        // dropped because the device has not been sent anything. The marks are restored last,
        // since applying elements and checking both set them.
        applyPresetElements(before, &restored);
        heldLinkFrames.clear();
        inputChanged = changedBefore;
        handleLogicChanges();
        report.finished(false);
        return;
    }
    const QVector<QByteArray> links = heldLinkFrames;
    heldLinkFrames.clear();
    for (const QByteArray &frame : links)
        if (plugin)
            plugin->queueAsciiSet(plugin->deviceName(), frame, true);
    // Raised before the event settings are sent, as sendEventConfig reads it. applyNetworkSettings
    // lowers it again after the delay below.
    loadedFromFile = true;
    // Sent explicitly, because the widgets were filled with their signals blocked and no slot has
    // run.
    for (int n = 1; n <= 4; ++n) {
        sendInputGain(n);
        sendPhantom(n);
    }
    // Checks each input a second time, which passes since nothing has changed in between, then
    // sends it and clears its mark.
    for (int n = 1; n <= 4; ++n)
        applyInputSettings(n);
    // Network settings come last and after a pause, because applying them ends with the device
    // restarting and the window closing.
    QTimer::singleShot(presetNetworkDelayMs, this, &Marvo_MainWindow::applyNetworkSettings);
}

// The slots from here on are connected by Qt through their names, on_object_signal, when setupUi
// runs. Renaming a widget or a slot breaks the link without a compile error. This signal also
// fires for changes from code, so device and preset values are set through setIndexBlocked.
void Marvo_MainWindow::on_in_1_comboBox_currentIndexChanged(int)
{
    sendInputGain(1);
}

void Marvo_MainWindow::on_in_2_comboBox_currentIndexChanged(int)
{
    sendInputGain(2);
}

void Marvo_MainWindow::on_in_3_comboBox_currentIndexChanged(int)
{
    sendInputGain(3);
}

void Marvo_MainWindow::on_in_4_comboBox_currentIndexChanged(int)
{
    sendInputGain(4);
}

// clicked comes from the user only, so showing a value read from the device does not send it back.
void Marvo_MainWindow::on_in_1_phantom_checkBox_clicked(bool)
{
    sendPhantom(1);
}

void Marvo_MainWindow::on_in_2_phantom_checkBox_clicked(bool)
{
    sendPhantom(2);
}

void Marvo_MainWindow::on_in_3_phantom_checkBox_clicked(bool)
{
    sendPhantom(3);
}

void Marvo_MainWindow::on_in_4_phantom_checkBox_clicked(bool)
{
    sendPhantom(4);
}

// A click empties the input's message fields; a preset sets the same box with checkBlocked and so
// keeps its texts.
void Marvo_MainWindow::on_input_1_binary_msg_mode_checkBox_clicked(bool)
{
    handleBinaryMode(1);
}

void Marvo_MainWindow::on_input_2_binary_msg_mode_checkBox_clicked(bool)
{
    handleBinaryMode(2);
}

void Marvo_MainWindow::on_input_3_binary_msg_mode_checkBox_clicked(bool)
{
    handleBinaryMode(3);
}

void Marvo_MainWindow::on_input_4_binary_msg_mode_checkBox_clicked(bool)
{
    handleBinaryMode(4);
}

// Runs when Return is pressed or the field loses focus, not for text set from code. An empty
// message shows no box here, as showInputErrors is only raised by Apply and the preset load.
void Marvo_MainWindow::on_in_1_analog_msg_lineEdit_editingFinished()
{
    checkAnalogMsg(1);
}

void Marvo_MainWindow::on_in_2_analog_msg_lineEdit_editingFinished()
{
    checkAnalogMsg(2);
}

void Marvo_MainWindow::on_in_3_analog_msg_lineEdit_editingFinished()
{
    checkAnalogMsg(3);
}

void Marvo_MainWindow::on_in_4_analog_msg_lineEdit_editingFinished()
{
    checkAnalogMsg(4);
}

// In binary mode, text that is not hexadecimal leaves the input unmarked, and the user hears of it
// only on Apply.
void Marvo_MainWindow::on_in_1_digital_high_msg_lineEdit_editingFinished()
{
    checkDigitalHighMsg(1);
}

void Marvo_MainWindow::on_in_2_digital_high_msg_lineEdit_editingFinished()
{
    checkDigitalHighMsg(2);
}

void Marvo_MainWindow::on_in_3_digital_high_msg_lineEdit_editingFinished()
{
    checkDigitalHighMsg(3);
}

void Marvo_MainWindow::on_in_4_digital_high_msg_lineEdit_editingFinished()
{
    checkDigitalHighMsg(4);
}

// Same rule as for the high message; the trigger decides which of the two Apply will check.
void Marvo_MainWindow::on_in_1_digital_low_msg_lineEdit_editingFinished()
{
    checkDigitalLowMsg(1);
}

void Marvo_MainWindow::on_in_2_digital_low_msg_lineEdit_editingFinished()
{
    checkDigitalLowMsg(2);
}

void Marvo_MainWindow::on_in_3_digital_low_msg_lineEdit_editingFinished()
{
    checkDigitalLowMsg(3);
}

void Marvo_MainWindow::on_in_4_digital_low_msg_lineEdit_editingFinished()
{
    checkDigitalLowMsg(4);
}

// Rewrites the field without line ends, which matters for pasted text.
void Marvo_MainWindow::on_in_1_termination_lineEdit_editingFinished()
{
    handleTermination(1);
}

void Marvo_MainWindow::on_in_2_termination_lineEdit_editingFinished()
{
    handleTermination(2);
}

void Marvo_MainWindow::on_in_3_termination_lineEdit_editingFinished()
{
    handleTermination(3);
}

void Marvo_MainWindow::on_in_4_termination_lineEdit_editingFinished()
{
    handleTermination(4);
}

// Only marks the input. The box is read when the settings are sent, where the carriage return goes
// in front of the line feed.
void Marvo_MainWindow::on_in_1_cr_checkBox_clicked(bool)
{
    markInputChanged(1);
}

void Marvo_MainWindow::on_in_2_cr_checkBox_clicked(bool)
{
    markInputChanged(2);
}

void Marvo_MainWindow::on_in_3_cr_checkBox_clicked(bool)
{
    markInputChanged(3);
}

void Marvo_MainWindow::on_in_4_cr_checkBox_clicked(bool)
{
    markInputChanged(4);
}

// Marks the input like the carriage return box; both are ignored for binary messages.
void Marvo_MainWindow::on_in_1_lf_checkBox_clicked(bool)
{
    markInputChanged(1);
}

void Marvo_MainWindow::on_in_2_lf_checkBox_clicked(bool)
{
    markInputChanged(2);
}

void Marvo_MainWindow::on_in_3_lf_checkBox_clicked(bool)
{
    markInputChanged(3);
}

void Marvo_MainWindow::on_in_4_lf_checkBox_clicked(bool)
{
    markInputChanged(4);
}

// A wrong address is still marked as an edit here, and Apply refuses it later.
void Marvo_MainWindow::on_in_1_IP_lineEdit_editingFinished()
{
    checkEventIp(1);
}

void Marvo_MainWindow::on_in_2_IP_lineEdit_editingFinished()
{
    checkEventIp(2);
}

void Marvo_MainWindow::on_in_3_IP_lineEdit_editingFinished()
{
    checkEventIp(3);
}

void Marvo_MainWindow::on_in_4_IP_lineEdit_editingFinished()
{
    checkEventIp(4);
}

// The port is kept as text until eventFrame converts it, so a wrong one stays visible in the field
// to be corrected.
void Marvo_MainWindow::on_in_1_port_lineEdit_editingFinished()
{
    checkEventPort(1);
}

void Marvo_MainWindow::on_in_2_port_lineEdit_editingFinished()
{
    checkEventPort(2);
}

void Marvo_MainWindow::on_in_3_port_lineEdit_editingFinished()
{
    checkEventPort(3);
}

void Marvo_MainWindow::on_in_4_port_lineEdit_editingFinished()
{
    checkEventPort(4);
}

// Also runs when update_gui or applyInputSettings moves the selector. The fields then follow in
// the same way, and updatingGui keeps device values from being marked.
void Marvo_MainWindow::on_in_1_mode_comboBox_currentIndexChanged(int)
{
    handleModeChange(1);
}

void Marvo_MainWindow::on_in_2_mode_comboBox_currentIndexChanged(int)
{
    handleModeChange(2);
}

void Marvo_MainWindow::on_in_3_mode_comboBox_currentIndexChanged(int)
{
    handleModeChange(3);
}

void Marvo_MainWindow::on_in_4_mode_comboBox_currentIndexChanged(int)
{
    handleModeChange(4);
}

// Reached from code as well: applying an input without a mode sets its trigger to none and comes
// through here.
void Marvo_MainWindow::on_in_1_digital_comboBox_currentIndexChanged(int)
{
    handleTriggerChange(1);
}

void Marvo_MainWindow::on_in_2_digital_comboBox_currentIndexChanged(int)
{
    handleTriggerChange(2);
}

void Marvo_MainWindow::on_in_3_digital_comboBox_currentIndexChanged(int)
{
    handleTriggerChange(3);
}

void Marvo_MainWindow::on_in_4_digital_comboBox_currentIndexChanged(int)
{
    handleTriggerChange(4);
}

// The value is used in mode entry 2 only, but an edit marks the input in any mode.
void Marvo_MainWindow::on_in_1_steps_lineEdit_editingFinished()
{
    checkAnalogSteps(1);
}

void Marvo_MainWindow::on_in_2_steps_lineEdit_editingFinished()
{
    checkAnalogSteps(2);
}

void Marvo_MainWindow::on_in_3_steps_lineEdit_editingFinished()
{
    checkAnalogSteps(3);
}

void Marvo_MainWindow::on_in_4_steps_lineEdit_editingFinished()
{
    checkAnalogSteps(4);
}

// Counterpart of the steps field for the timed mode, entry 3.
void Marvo_MainWindow::on_in_1_time_lineEdit_editingFinished()
{
    checkAnalogTime(1);
}

void Marvo_MainWindow::on_in_2_time_lineEdit_editingFinished()
{
    checkAnalogTime(2);
}

void Marvo_MainWindow::on_in_3_time_lineEdit_editingFinished()
{
    checkAnalogTime(3);
}

void Marvo_MainWindow::on_in_4_time_lineEdit_editingFinished()
{
    checkAnalogTime(4);
}

// Each button applies its own input, so edits of the other three stay marked and unsent.
void Marvo_MainWindow::on_in_1_apply_settings_pushButton_clicked(bool)
{
    applyInputSettings(1);
}

void Marvo_MainWindow::on_in_2_apply_settings_pushButton_clicked(bool)
{
    applyInputSettings(2);
}

void Marvo_MainWindow::on_in_3_apply_settings_pushButton_clicked(bool)
{
    applyInputSettings(3);
}

void Marvo_MainWindow::on_in_4_apply_settings_pushButton_clicked(bool)
{
    applyInputSettings(4);
}

// Goes to the device at once without an Apply. The box can only be clicked while the output has no
// link, as sendLogicLinks disables it otherwise.
void Marvo_MainWindow::on_out_1_on_checkBox_clicked(bool)
{
    sendLogicOutput(1);
}

void Marvo_MainWindow::on_out_2_on_checkBox_clicked(bool)
{
    sendLogicOutput(2);
}

void Marvo_MainWindow::on_out_3_on_checkBox_clicked(bool)
{
    sendLogicOutput(3);
}

void Marvo_MainWindow::on_out_4_on_checkBox_clicked(bool)
{
    sendLogicOutput(4);
}

// A user's choice is sent at once. update_gui and the preset load set the selector with signals
// blocked, so a link read from the device is not sent back.
void Marvo_MainWindow::on_out_1_link_comboBox_currentIndexChanged(int)
{
    sendLogicLinks(1);
}

void Marvo_MainWindow::on_out_2_link_comboBox_currentIndexChanged(int)
{
    sendLogicLinks(2);
}

void Marvo_MainWindow::on_out_3_link_comboBox_currentIndexChanged(int)
{
    sendLogicLinks(3);
}

void Marvo_MainWindow::on_out_4_link_comboBox_currentIndexChanged(int)
{
    sendLogicLinks(4);
}
