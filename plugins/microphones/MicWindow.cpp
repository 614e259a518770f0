/*
 * Ties the controls of a microphone form to the commands and replies of its device.
 * finishConstruction must run once the form is built, because the other methods use the pointers
 * and lists it fills. Clicks and spin changes become queued set commands. Replies enter at
 * recvVelmarAsciiMsg, where Mic::handleReply works on dataModel, and update_gui moves the values
 * from there into the widgets. A refresh queues the start-up queries and starts the poll timer,
 * which later replies start again. Presets are saved from the widgets, and loading one fills the
 * widgets before the settings are sent from them.
 */
#include "MicWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include "DanteDevice.h"
#include "PanelKit.h"
#include "PluginPreset.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmLED.h"
#include "taDevice.h"

namespace {

// The form's control of that name; every name the window reads is on each model's form.
template <typename T> T *control(QWidget *window, const QString &name)
{
    T *found = window->findChild<T *>(name);
    // qFatal ends the program, so a missing name stops the window while it is being built, and
    // callers can use the result without a null check.
    if (!found)
        qFatal("microphone form lacks %s", qPrintable(name));
    return found;
}

} // namespace

// Only the timer is set up here. The control pointers are still null and the lists empty, so
// nothing that touches them may run before finishConstruction.
MicWindow::MicWindow(TavroPlugin *p, Mic::Variant variant)
    : QMainWindow(p)
    , t(Mic::traits(variant))
    , plugin(p)
    , m_pollTimer(new QTimer(this))
{
    // One poll timer: a second schedule restarts it and never adds a chain.
    m_pollTimer->setSingleShot(true);
    m_pollTimer->setInterval(pollDelayMs);
    connect(m_pollTimer, &QTimer::timeout, this, &MicWindow::poll_leds);
}

MicWindow::~MicWindow() = default;

// findControls comes first, since the connections and the hiding below use what it finds. The
// plug-in's signals are connected last, when the slots have all their controls.
void MicWindow::finishConstruction()
{
    findControls();
    connectControls();
    // One flag per channel and colour. While it is true, the next LED value also sets the
    // checkbox; after that only the LED follows the device. The blue list gets its full size even
    // on a model without blue, so it can be filled like the others.
    greenResync = redResync = blueResync = QVector<bool>(t.channels, true);
    // Stays hidden until a reply sets showAsyncIp.
    asip_widget->hide();
    // The hidden LEDs still matter: the size of this list gives handle_device_changed the number
    // of inputs.
    for (VmLED *led : inputLeds)
        led->hide();
    if (t.variant == Mic::Variant::Jesko)
        identify_checkBox->hide();

    // Queued, so the slot runs from the event loop after the emitter has returned. updateGuiData
    // below is direct, so its values are in the widgets before the emit returns.
    connect(plugin, &TavroPlugin::deviceChanged, this, &MicWindow::handle_device_changed, Qt::QueuedConnection);
    connect(plugin, &TavroPlugin::updateGuiData, this, &MicWindow::update_gui, Qt::DirectConnection);
    connect(plugin, &TavroPlugin::updatePluginStatus, this, &MicWindow::updatePluginStatus);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

// Channel and input numbers count from 1 in the object names and from 0 in the lists, so number n
// sits at index n - 1. The lists are appended to, so a second call would double them.
void MicWindow::findControls()
{
    QWidget *w = this;
    plugin_frame = control<QWidget>(w, QStringLiteral("plugin_frame"));
    dev_model = control<QLabel>(w, QStringLiteral("dev_model"));
    dev_name = control<QLabel>(w, QStringLiteral("dev_name"));
    dev_ip = control<QLabel>(w, QStringLiteral("dev_ip"));
    dev_mac = control<QLabel>(w, QStringLiteral("dev_mac"));
    danteLock_image = control<QPushButton>(w, QStringLiteral("danteLock_image"));
    danteLock_image_label = control<QLabel>(w, QStringLiteral("danteLock_image_label"));
    lockp_checkBox = control<QCheckBox>(w, QStringLiteral("lockp_checkBox"));
    identify_checkBox = control<QCheckBox>(w, QStringLiteral("identify_checkBox"));
    asip_widget = control<QWidget>(w, QStringLiteral("asip_widget"));
    asip_ip_lineEdit = control<QLineEdit>(w, QStringLiteral("asip_ip_lineEdit"));
    asip_port_lineEdit = control<QLineEdit>(w, QStringLiteral("asip_port_lineEdit"));
    asip_apply_pushButton = control<QPushButton>(w, QStringLiteral("asip_apply_pushButton"));
    // On a model without this trait both pointers stay null and phantomBoxes stays empty. Later
    // code tests for that instead of asking the trait again.
    if (t.hasArmC) {
        arm_c_checkbox = control<QCheckBox>(w, QStringLiteral("arm_c_checkbox"));
        switch_id_lineEdit = control<QLineEdit>(w, QStringLiteral("switch_id_lineEdit"));
    }
    for (int n = 1; n <= t.inputs; ++n) {
        inputLeds << control<VmLED>(w, QStringLiteral("in_%1_signal_vmled").arg(n));
        channelNameEdits << control<QLineEdit>(w, QStringLiteral("in_%1_name_lineEdit").arg(n));
        rxCountEdits << control<QLineEdit>(w, QStringLiteral("in_%1_lineEdit").arg(n));
        if (t.hasArmC)
            phantomBoxes << control<QCheckBox>(w, QStringLiteral("in_%1_phantom_checkBox").arg(n));
    }
    // Builds a name such as ch_32_3_green_vmled from 3, "green" and "vmled".
    auto colour = [](int n, const char *c, const char *kind) {
        return QStringLiteral("ch_32_%1_%2_%3").arg(n).arg(QLatin1String(c), QLatin1String(kind));
    };
    for (int n = 1; n <= t.channels; ++n) {
        greenLeds << control<VmLED>(w, colour(n, "green", "vmled"));
        redLeds << control<VmLED>(w, colour(n, "red", "vmled"));
        greenBoxes << control<QCheckBox>(w, colour(n, "green", "checkBox"));
        redBoxes << control<QCheckBox>(w, colour(n, "red", "checkBox"));
        greenSpins << control<QSpinBox>(w, colour(n, "green", "spinBox"));
        redSpins << control<QSpinBox>(w, colour(n, "red", "spinBox"));
        if (t.hasBlue) {
            blueLeds << control<VmLED>(w, colour(n, "blue", "vmled"));
            blueBoxes << control<QCheckBox>(w, colour(n, "blue", "checkBox"));
            blueSpins << control<QSpinBox>(w, colour(n, "blue", "spinBox"));
        }
        // A single switch has no number in its name, several are numbered from 1. They all go into
        // one flat list, channel by channel: with 2 per channel, ch_32_2_switch_1_vmled lands at
        // index 2. update_gui computes the same index, so the loop order must not change.
        if (t.switchesPerChannel == 1) {
            switchLeds << control<VmLED>(w, QStringLiteral("ch_32_%1_switch_vmled").arg(n));
        } else {
            for (int s = 1; s <= t.switchesPerChannel; ++s)
                switchLeds << control<VmLED>(w, QStringLiteral("ch_32_%1_switch_%2_vmled").arg(n).arg(s));
        }
    }
}

// The per-input and per-channel controls; the form connects the window's own slots by name.
void MicWindow::connectControls()
{
    // The boxes are connected through clicked, which setChecked does not emit. That lets
    // update_gui and applyPresetValue set a box without sending a command.
    for (int n = 1; n <= phantomBoxes.size(); ++n)
        connect(phantomBoxes[n - 1], &QCheckBox::clicked, this, [this, n] { sendPhantomPower(n); });
    if (arm_c_checkbox)
        connect(arm_c_checkbox, &QCheckBox::clicked, this, [this] { sendArmC(); });
    for (int n = 1; n <= t.channels; ++n) {
        connect(redBoxes[n - 1], &QCheckBox::clicked, this, [this, n] { sendState(n, 'R'); });
        connect(greenBoxes[n - 1], &QCheckBox::clicked, this, [this, n] { sendState(n, 'G'); });
        if (t.hasBlue)
            connect(blueBoxes[n - 1], &QCheckBox::clicked, this, [this, n] { sendState(n, 'B'); });
        // Unlike clicked, valueChanged also fires when the program calls setValue, so code that
        // sets a spin box must block its signals or the value goes out as a command.
        const auto changed = QOverload<int>::of(&QSpinBox::valueChanged);
        // Harlo sends the level of one colour per command, the others send three levels together.
        // The second branch reads blueSpins without asking hasBlue, so a variant other than Harlo
        // must have blue controls.
        if (t.variant == Mic::Variant::Harlo) {
            connect(greenSpins[n - 1], changed, this, [this, n] { sendLevel(n, 'G'); });
            connect(redSpins[n - 1], changed, this, [this, n] { sendLevel(n, 'R'); });
        } else {
            for (QSpinBox *spin : { redSpins[n - 1], greenSpins[n - 1], blueSpins[n - 1] })
                connect(spin, changed, this, [this, n] { sendRgbLevels(n); });
        }
    }
}

// A resize also refreshes the banner, and if a device is already bound the first one starts the
// start-up query without waiting for deviceChanged.
void MicWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    handle_device_changed();
}

// Without a device it returns before firstDeviceChange is used up, so the first query waits until
// there is a device to ask.
void MicWindow::handle_device_changed()
{
    taDevice *device = plugin->device();
    if (!device)
        return;
    dev_model->setText(device->model());
    dev_name->setText(plugin->deviceName());
    dev_ip->setText(device->address().toString());
    dev_mac->setText(device->macAddress());
    PanelKit::updateLockIndicators({ danteLock_image, danteLock_image_label, lockp_checkBox }, device);
    // Only a Dante record carries TX names and flows.
    if (DanteDevice *dante = PanelKit::danteRecord(device))
        PanelKit::showTxChannels(dante, channelNameEdits, rxCountEdits, inputLeds.size());
    if (firstDeviceChange) {
        firstDeviceChange = false;
        on_refresh_pushButton_clicked();
    }
    PanelKit::syncParamLock(device, lockp_checkBox, plugin_frame);
}

void MicWindow::on_close_pushButton_clicked()
{
    PanelKit::closePanel(this, plugin, identify_checkBox);
}

void MicWindow::on_identify_checkBox_clicked(bool checked)
{
    PanelKit::sendIdentify(plugin, checked);
}

// Runs for the button, for the first device change and for a reply that asks for a refresh.
// Setting the flags first makes the next LED values overwrite the checkboxes as well, so clicks
// the device did not follow are corrected.
void MicWindow::on_refresh_pushButton_clicked()
{
    greenResync.fill(true);
    redResync.fill(true);
    blueResync.fill(true);
    queryDevice();
}

// With no device nothing is queued and the poll timer is not started either.
void MicWindow::queryDevice()
{
    if (!plugin->device())
        return;
    for (const QByteArray &q : Mic::startupQueryList(t.variant))
        plugin->queueAsciiGet(plugin->deviceName(), q);
    schedulePoll();
}

// Each call puts the poll off by the full delay: calls at 0 and 60 ms give one poll at 160 ms.
void MicWindow::schedulePoll()
{
    m_pollTimer->start();
}

// Sends one poll and does not restart the timer. The next one waits for a reply whose effects set
// schedulePoll, or for a refresh. The device is tested again because it may have gone since the
// timer was started.
void MicWindow::poll_leds()
{
    if (plugin->device())
        plugin->sendAsciiNoWait(plugin->deviceName(), Mic::pollCommand(t.variant));
}

// The lock and identify commands go through PanelKit instead. The flag is passed on unchanged:
// true for phantom power, ARM_C and single-colour levels, false for LED states, RGB levels and the
// address.
void MicWindow::send(const QByteArray &command, bool changed)
{
    plugin->queueAsciiSet(plugin->deviceName(), command, changed);
}

// Takes n from 1 and reads the state from the box itself, so a preset has to set the box before
// this is called.
void MicWindow::sendPhantomPower(int n)
{
    send(Mic::phantomCommand(n, phantomBoxes.at(n - 1)->isChecked()), true);
}

void MicWindow::sendArmC()
{
    send(Mic::armCCommand(arm_c_checkbox->isChecked()), true);
}

// Any letter but R or G selects the blue boxes, a list that is empty on a model without blue.
// connectControls therefore connects 'B' only where hasBlue is set.
void MicWindow::sendState(int n, char colour)
{
    const QVector<QCheckBox *> &boxes = colour == 'R' ? redBoxes : colour == 'G' ? greenBoxes : blueBoxes;
    send(Mic::stateCommand(t.variant, n, colour, boxes.at(n - 1)->isChecked()), false);
}

// The command carries all three levels, so changing red alone also repeats the current green and
// blue.
void MicWindow::sendRgbLevels(int n)
{
    send(Mic::rgbCommand(n, redSpins.at(n - 1)->value(), greenSpins.at(n - 1)->value(), blueSpins.at(n - 1)->value()),
        false);
}

void MicWindow::sendLevel(int n, char colour)
{
    QSpinBox *spin = colour == 'R' ? redSpins.at(n - 1) : greenSpins.at(n - 1);
    send(Mic::brightnessCommand(n, colour, spin->value()), true);
}

void MicWindow::on_lockp_checkBox_clicked(bool)
{
    PanelKit::sendParamLock(plugin, lockp_checkBox, plugin_frame);
}

// The button marks an edit that has not been applied. update_gui blocks this signal when it fills
// the field, so text from the device does not enable it.
void MicWindow::on_asip_ip_lineEdit_textChanged(QString)
{
    asip_apply_pushButton->setEnabled(true);
}

void MicWindow::on_asip_port_lineEdit_textChanged(QString text)
{
    // The Harlo windows hold the port text within 0 to 65535 as it is typed; the Jesko's field
    // keeps what is typed.
    const QString clamped = t.variant == Mic::Variant::Jesko ? QString() : Mic::clampedPortText(text);
    // A null string, as opposed to an empty one, means there is nothing to correct, and the text
    // and cursor stay as they are.
    if (!clamped.isNull()) {
        // Without the block, setText would emit textChanged and enter this slot again.
        const bool was = asip_port_lineEdit->blockSignals(true);
        asip_port_lineEdit->setText(clamped);
        asip_port_lineEdit->blockSignals(was);
    }
    asip_apply_pushButton->setEnabled(true);
}

void MicWindow::on_asip_apply_pushButton_clicked(bool)
{
    // Both texts are copied before a message box opens. exec runs an event loop of its own, so
    // replies can still change the fields while the box is up.
    const QString ip = asip_ip_lineEdit->text();
    const QString port = asip_port_lineEdit->text();
    if (!Mic::validAsyncIp(ip)) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Invalid IP address"),
            QStringLiteral("The IP address entered is invalid.\nPlease correct the IP address and re-submit.\n"),
            QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    } else if (!Mic::validAsyncPort(port)) {
        // A port the device cannot read is not sent.
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Invalid port"),
            QStringLiteral("The port entered is invalid.\nPlease enter a port from 0 to 65535 and re-submit.\n"),
            QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    } else {
        send(Mic::asyncIpCommand(ip, port), false);
    }
    // Goes off after a rejected entry too; editing either field turns it on again.
    asip_apply_pushButton->setEnabled(false);
}

// Mic::handleReply parses first, and its effects are then carried out in the order below. The
// device can be null, so the lock effects test for it, and without a Dante record the transport is
// passed as 0.
void MicWindow::recvVelmarAsciiMsg(QString, QByteArray bytes)
{
    taDevice *device = plugin->device();
    DanteDevice *dante = PanelKit::danteRecord(device);
    const Mic::ReplyEffects fx = Mic::handleReply(t.variant, bytes, dante ? dante->commandTransport() : 0, dataModel);
    if (fx.showAsyncIp) {
        // Is not reset afterwards. Until it is set, update_gui leaves the address in dataModel.
        asyncIpAvailable = true;
        asip_widget->show();
    }
    // Follows the lock the record held before this reply, since setLock is carried out after it.
    if (fx.syncFrame && device)
        plugin_frame->setEnabled(!device->paramLock());
    if (fx.setLock && device)
        device->setParamLock(fx.lock);
    if (fx.schedulePoll)
        schedulePoll();
    if (fx.refresh)
        on_refresh_pushButton_clicked();
    // Poll answers bypass the request engine, so no updateGuiData follows them.
    if (fx.pollReply)
        update_gui();
}

// A widget is written only when take returns true; otherwise it keeps what it shows. Boxes can be
// set directly because setChecked emits no clicked, while spin boxes and line edits need their
// signals blocked.
void MicWindow::update_gui()
{
    int v;
    QString text;
    if (dataModel.identify.take(&v))
        identify_checkBox->setChecked(v != 0);
    for (int i = 0; i < phantomBoxes.size(); ++i)
        if (dataModel.phantom[i].take(&v))
            phantomBoxes[i]->setChecked(v != 0);
    if (arm_c_checkbox && dataModel.armC.take(&v))
        arm_c_checkbox->setChecked(v != 0);
    if (switch_id_lineEdit && dataModel.switchId.take(&text)) {
        const bool was = switch_id_lineEdit->blockSignals(true);
        switch_id_lineEdit->setText(text);
        switch_id_lineEdit->blockSignals(was);
    }
    // After a refresh, a first value of 1 ticks the box and lights the LED. A following 0 only
    // turns the LED off, and the box keeps the user's choice.
    auto led = [&v](Mic::IntEntry &e, QVector<bool> &resync, int i, QCheckBox *box, VmLED *ind) {
        if (!e.take(&v))
            return;
        if (resync[i]) {
            resync[i] = false;
            box->setChecked(v != 0);
        }
        ind->setState(v != 0);
    };
    for (int i = 0; i < t.channels; ++i) {
        led(dataModel.ledGreen[i], greenResync, i, greenBoxes[i], greenLeds[i]);
        led(dataModel.ledRed[i], redResync, i, redBoxes[i], redLeds[i]);
        if (t.hasBlue)
            led(dataModel.ledBlue[i], blueResync, i, blueBoxes[i], blueLeds[i]);
        for (int s = 0; s < t.switchesPerChannel; ++s)
            if (dataModel.switchState[i][s].take(&v))
                switchLeds[i * t.switchesPerChannel + s]->setState(v != 0);
    }
    // The block keeps a level reported by the device from being sent straight back to it. setValue
    // also limits the value to the spin box's range.
    auto level = [&v](Mic::IntEntry &e, QSpinBox *spin) {
        if (!e.take(&v))
            return;
        const bool was = spin->blockSignals(true);
        spin->setValue(v);
        spin->blockSignals(was);
    };
    for (int i = 0; i < t.channels; ++i) {
        level(dataModel.levelGreen[i], greenSpins[i]);
        level(dataModel.levelRed[i], redSpins[i]);
        if (t.hasBlue)
            level(dataModel.levelBlue[i], blueSpins[i]);
    }
    if (asyncIpAvailable && dataModel.asyncIp.take(&text)) {
        // split returns at least one part, even for empty text, so at(0) is valid. The port may be
        // missing, and value(1) then gives an empty string.
        const QStringList parts = text.split(QLatin1Char(':'));
        const bool wasIp = asip_ip_lineEdit->blockSignals(true);
        asip_ip_lineEdit->setText(parts.at(0));
        asip_ip_lineEdit->blockSignals(wasIp);
        // Without ":" the Harlo windows keep the port field's text; the Jesko empties it.
        if (parts.size() > 1 || t.variant == Mic::Variant::Jesko) {
            const bool wasPort = asip_port_lineEdit->blockSignals(true);
            asip_port_lineEdit->setText(parts.value(1));
            asip_port_lineEdit->blockSignals(wasPort);
        }
        // The fields now show what the device reported, so there is nothing to apply.
        asip_apply_pushButton->setDisabled(true);
    }
}

void MicWindow::updatePluginStatus(QString msg, bool hightlight)
{
    PanelKit::updatePluginStatus(statusBar(), msg, hightlight);
}

bool MicWindow::checkSnapshotInfo(const QByteArray &bytes)
{
    taDevice *device = plugin->device();
    if (!device || !plugin->factory())
        return false;
    return Mic::checkHeader(t.variant, bytes, device->model(), plugin->factory()->minMcuVersion());
}

// Saves what the controls show, not what dataModel holds, in the order of presetKeys. The keys
// must match the model's controls, because the number in a key is used as an index without a range
// check.
void MicWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Writer w(&out, TavroSnapshot::deviceInfo(plugin, QLatin1String(t.fileVersion)));
    const QStringList keys = Mic::presetKeys(t.variant);
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("PP")))
            w.element(key, phantomBoxes.at(key.mid(2).toInt() - 1)->isChecked() ? "ON" : "OFF");
        else if (key == QLatin1String("ARM_C"))
            w.element(key, arm_c_checkbox->isChecked() ? "ON" : "OFF");
        else {
            // CH32B_<n><c> or CH<n>_<c>
            const int n = t.variant == Mic::Variant::Jesko ? key.at(2).digitValue() : key.at(6).digitValue();
            // The last character is the colour. For CH32B_2R the channel is the digit at position
            // 6, for CH2_R the one at position 2, so either form holds a single digit.
            const QChar c = key.at(key.size() - 1);
            const QVector<QSpinBox *> &spins = c == 'R' ? redSpins : c == 'G' ? greenSpins : blueSpins;
            w.element(key, QString::number(spins.at(n - 1)->value()));
        }
    }
    w.finish();
}

// Only fills the controls and sends nothing; sendAllSettings does the sending. The key test drops
// unknown keys and also guards the indexing below, which relies on well-formed keys. For a box,
// any value but exactly "ON" means off.
void MicWindow::applyPresetValue(QString key, QString value)
{
    const QStringList keys = Mic::presetKeys(t.variant);
    if (!keys.contains(key))
        return;
    if (key.startsWith(QLatin1String("PP"))) {
        phantomBoxes.at(key.mid(2).toInt() - 1)->setChecked(value == QLatin1String("ON"));
        return;
    }
    if (key == QLatin1String("ARM_C")) {
        arm_c_checkbox->setChecked(value == QLatin1String("ON"));
        return;
    }
    const int n = t.variant == Mic::Variant::Jesko ? key.at(2).digitValue() : key.at(6).digitValue();
    const QChar c = key.at(key.size() - 1);
    QSpinBox *spin = (c == 'R' ? redSpins : c == 'G' ? greenSpins : blueSpins).at(n - 1);
    // Otherwise each loaded level would send its own command while the rest of the preset is still
    // being read.
    const bool was = spin->blockSignals(true);
    spin->setValue(Mic::readNumber(value));
    spin->blockSignals(was);
}

// Reads the controls, so it has to come after the preset's values are in place. Each RGB command
// covers all three colours of a channel.
void MicWindow::sendAllSettings()
{
    for (int n = 1; n <= phantomBoxes.size(); ++n)
        sendPhantomPower(n);
    if (t.variant != Mic::Variant::Harlo)
        for (int n = 1; n <= t.channels; ++n)
            sendRgbLevels(n);
}

// Takes a preset file of the kind recvSnapshotData writes. The window supplies only the check, the
// setting of one value and the final send; loadPluginPreset decides when each is called.
void MicWindow::sendSnapshotData(QByteArray bytes)
{
    TavroSnapshot::PresetCalls calls;
    calls.checkHeader = [this](const QByteArray &file) { return checkSnapshotInfo(file); };
    calls.apply = [this](const QString &key, const QString &value) { applyPresetValue(key, value); };
    calls.sendAll = [this] { sendAllSettings(); };
    TavroSnapshot::loadPluginPreset(plugin, bytes, calls);
}
