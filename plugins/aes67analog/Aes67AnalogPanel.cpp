/*
 * Runs the panel shared by AES67 analog plug-ins, with the inputs, outputs and keys taken from a
 * Model and the widgets from a Form. Text replies are parsed into the model and move the query on;
 * update_gui then shows the values marked valid. Binary status packets go straight to the LEDs and
 * meters, and on to the AES67 page. User actions read the widget and queue a set command, with
 * fader moves held back by a timer per output. Presets are written from the widgets, and loaded by
 * setting the widgets first and sending them all afterwards.
 */
#include "Aes67AnalogPanel.h"

#include "AES67Device.h"
#include "AES67PluginQueryStateMachine.h"
#include "AES67_Page.h"
#include "Aes67AnalogWindow.h"
#include "Aes67StatusReaders.h"
#include "BtProtocol.h"
#include "PanelKit.h"
#include "PluginPreset.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDspGain.h"
#include "VmLED.h"
#include "VmMeter.h"
#include "taDevices.h"
#include "QueryRestart.h"
#include "QueryStep.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace Aes67Analog {

namespace {

// Quiet time after the last fader change before the volume and mute are sent.
constexpr int VolumeHoldOffMs = 250;

// Checks button k of a group of exclusive buttons, or none for k outside it, sending nothing.
void checkOnly(const QVector<QRadioButton *> &buttons, int k)
{
    for (int i = 0; i < buttons.size(); ++i) {
        QRadioButton *b = buttons.at(i);
        const QSignalBlocker block(b);
        // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
        // lifted while the state is set. Without that, a k outside the group could not clear it.
        b->setAutoExclusive(false);
        b->setChecked(i == k);
        b->setAutoExclusive(true);
    }
}

} // namespace

// Two members come from the one argument: m_model keeps the description, and model holds the
// values parsed against it. The widgets are not known yet; finishConstruction must run before any
// other method is used.
AnalogPanel::AnalogPanel(TavroPlugin *plugin, const Model &model)
    : QMainWindow(plugin)
    , plugin(plugin)
    , m_model(model)
    , model(model)
{ }

AnalogPanel::~AnalogPanel()
{
    // Deleted while the panel's members still exist. The page takes itself out of its parent, so
    // Qt does not delete it a second time.
    delete page;
}

void AnalogPanel::finishConstruction(const Form &form)
{
    // Has to come first, as everything below reaches the widgets through w.
    w = form;
    page = new AES67_Page(w.pluginFrame, plugin, this);
    connect(page, &AES67_Page::requestClose, this, &AnalogPanel::on_close_pushButton_clicked);
    connect(page, &AES67_Page::requestRefresh, this, &AnalogPanel::on_refresh_pushButton_clicked);
    connect(page, &AES67_Page::muteRxChan, this, &AnalogPanel::handle_out_mute);
    connect(page, &AES67_Page::metersEnabled, this, &AnalogPanel::handleMetersEnabled);
    connect(w.refresh, &QPushButton::clicked, page, &AES67_Page::handlePluginRefreshButtonClicked);

    for (VmDspGain *g : w.outGains) {
        g->spinBox->setDecimals(0);
        g->spinBox->setReadOnly(true);
        g->slider->setSingleStep(1);
    }
    for (VmLED *led : w.outLeds) {
        led->setDiameter(3.0);
        led->setColor(QColor(0, 255, 0));
        led->setState(false);
    }
    w.txLed->setDiameter(3.0);
    if (w.txLedGreen)
        w.txLed->setColor(QColor(0, 255, 0));
    w.txLed->setState(false);
    if (QLayout *l = w.tab2->layout())
        l->addWidget(page);

    firstDeviceChange = true;
    for (QLineEdit *e : w.inNameEdits)
        e->hide();

    // One timer per output, with output n at index n - 1. They only run once startVolumeTimer
    // starts them.
    for (int n = 1; n <= m_model.outputs; ++n) {
        auto *t = new QTimer(this);
        t->stop();
        volTimers.append(t);
    }
    if (plugin) {
        // Both connections are queued, so the labels and controls are redrawn from the event loop
        // and not in the middle of the code that raised the signal.
        connect(plugin, &TavroPlugin::deviceChanged, this, &AnalogPanel::handle_device_changed,
            Qt::QueuedConnection);
        connect(plugin, &TavroPlugin::updateGuiData, this, &AnalogPanel::update_gui,
            Qt::QueuedConnection);
        connect(plugin, &TavroPlugin::updatePluginStatus, this, &AnalogPanel::updatePluginStatus);
    }
    for (int n = 1; n <= volTimers.size(); ++n) {
        // The slots are found by name, so a panel with more outputs adds its own
        // handle_vol_timer_3_signal and so on. metaObject() is virtual and knows a subclass's
        // slots only once the subclass's constructor is running, so this must not be called from
        // AnalogPanel's own. A timer without a matching slot stays unconnected.
        const QByteArray slot
            = QByteArray("handle_vol_timer_") + QByteArray::number(n) + "_signal()";
        const int index = metaObject()->indexOfSlot(slot.constData());
        if (index >= 0)
            connect(volTimers.at(n - 1), QMetaMethod::fromSignal(&QTimer::timeout), this,
                metaObject()->method(index));
    }

    w.danteLockImage->hide();
    w.danteLockLabel->hide();
    w.paramLock->hide();
    w.tabWidget->setCurrentIndex(0);
    w.pluginFrame->setEnabled(false);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

// Without a device the labels are emptied and nothing else happens. The first device seen starts
// the query; later calls only refresh the labels and the names of the received streams.
void AnalogPanel::handle_device_changed()
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    w.devModel->setText(dev ? dev->model() : QString());
    w.devName->setText(plugin ? plugin->deviceName() : QString());
    w.devIp->setText(dev ? dev->address().toString() : QString());
    w.devMac->setText(dev ? dev->macAddress() : QString());
    if (!dev)
        return;
    if (firstDeviceChange) {
        firstDeviceChange = false;
        w.pluginFrame->setEnabled(false);
        startQuery();
    }
    AES67Device *aes = Aes67Config::asAes67Device(dev);
    if (!aes)
        return;
    const QVector<AESDevStreamConfig> rx = aes->configSection3().streams();
    const int count = plugin->factory() ? plugin->factory()->aes67RxChannelCount() : 0;
    for (int i = 0; i < count && i < w.outNameEdits.size(); ++i) {
        // The first part of the source is the index of a receive stream. An index past the end of
        // the stream list, as for a channel with no stream, leaves the name blank.
        const quint8 s = Aes67Config::rxChannelSource(*aes, quint8(i)).first;
        PanelKit::setElidedLineEditText(
            w.outNameEdits.at(i), s < rx.size() ? rx.at(s).name : QString());
    }
}

// Used for the first read and for every refresh; queryMachine is handed over so that the machine
// of the previous read gives way to the new one.
void AnalogPanel::startQuery()
{
    restartQueryMachine(queryMachine, newQueryMachine(), this, &AnalogPanel::handleSmGetRequest,
        this, &AnalogPanel::handle_query_finished, plugin ? plugin->asciiTimer() : nullptr,
        plugin ? plugin->device() : nullptr);
}

AES67PluginQueryStateMachine *AnalogPanel::newQueryMachine()
{
    return new AES67PluginQueryStateMachine(this);
}

void AnalogPanel::nextState(const QByteArray &reply)
{
    QueryStep::advance(queryMachine, plugin, reply);
}

void AnalogPanel::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    if (plugin)
        plugin->queueAsciiGet(dev_name, bytes);
}

void AnalogPanel::handle_query_finished()
{
    page->markConfigOutOfDate();
}

void AnalogPanel::showAes67Config(QString dev_name)
{
    page->updateFromDevice(dev_name);
}

void AnalogPanel::recvAES67Config(QString, QByteArray) { }

void AnalogPanel::recvVelmarAsciiMsg(QString, QByteArray bytes)
{
    const QString text = decodeReply(bytes);
    switch (classify(text)) {
    case Reply::Query:
        // The values are stored before the query moves on, so they are already in the model if
        // this reply was the last step.
        parseQuery(m_model, text, model);
        nextState(bytes);
        break;
    case Reply::DeviceName: {
        QString name;
        if (parseDeviceName(text, &name))
            page->setDeviceName(name);
        // Advances even when the name could not be parsed, so an odd reply leaves the old name but
        // does not stall the query.
        nextState(bytes);
        break;
    }
    case Reply::NetworkConfig: {
        const BtProtocol::NetworkConfig n = BtProtocol::parseNetworkConfig(text);
        page->setNetworkConfig(n.mode, n.address, n.netmask, n.gateway);
        nextState(bytes);
        break;
    }
    // This reply starts a whole new query, so it does not advance the current one.
    case Reply::Reload:
        on_refresh_pushButton_clicked();
        break;
    case Reply::Ignored:
        break;
    }
}

// The first byte tells the packets apart: 0x80 updates the stream LEDs, 0x81 the level meters. The
// loops stop at the shorter of the data and the widget list, so a panel with fewer meters than
// levels is fine.
void AnalogPanel::recvAES67Status(QString dev_name, QByteArray d)
{
    AES67Device *dev = Aes67Config::asAes67Device(plugin ? plugin->device() : nullptr);
    if (dev && !d.isEmpty() && quint8(d.at(0)) == 0x80) {
        showStreamStatus(w.txLed, Aes67Config::txStreamStatus(*dev, 0));
        for (int n = 1; n <= m_model.outputs && n <= w.outLeds.size(); ++n)
            showStreamStatus(w.outLeds.at(n - 1), dev->streamStatus(n - 1));
    } else if (!d.isEmpty() && quint8(d.at(0)) == 0x81) {
        const Levels levels = readLevels(m_model, d);
        for (int i = 0; i < levels.outputs.size() && i < w.outGains.size(); ++i) {
            VmDspGain *g = w.outGains.at(i);
            const double level = levels.outputs.at(i);
            g->postDbValue1(level);
            // The second bar shows the level after the fader: a level of -20 with the gain at -6
            // reads -26. A muted output drops to the bottom of the scale.
            g->postDbValue2(g->Button1() ? g->MinGain() : g->Gain() + level);
        }
        for (int j = 0; j < levels.inputs.size() && j < w.inMeters.size(); ++j) {
            VMMeter *m = w.inMeters.at(j);
            // A two-bar meter listed for two inputs shows the second on its second bar.
            if (j > 0 && w.inMeters.at(j - 1) == m)
                m->setDbValuePort2(levels.inputs.at(j));
            else
                m->setDbValuePort1(levels.inputs.at(j));
        }
    }
    // The page gets every packet, including empty ones and kinds not handled here.
    page->handleAes67Status(dev_name, d);
}

// Puts one value into its control without sending it back to the device: controls whose change
// signals would count as user input are blocked, while setChecked raises no clicked signal. A
// channel without a matching control is skipped.
void AnalogPanel::show(const Key &key, int v)
{
    const int n = key.channel;
    switch (key.param) {
    case Param::Identify:
        w.identify->setChecked(v != 0);
        break;
    case Param::Gain:
        if (QComboBox *c = at(w.inGainCombos, n)) {
            const QSignalBlocker block(c);
            c->setCurrentIndex(v);
        }
        break;
    case Param::Phantom:
        if (QCheckBox *b = at(w.inPhantomBoxes, n))
            b->setChecked(v != 0);
        break;
    case Param::Pad:
        // An input has either one pad box or a pair of radio buttons. In a pair the first means
        // pad on and the second pad off, so a nonzero v checks button 0; input 4 uses the buttons
        // at index 2 and 3.
        if (QCheckBox *b = at(w.inPadBoxes, n))
            b->setChecked(v != 0);
        else if (padButton(n))
            checkOnly(w.inPadButtons.mid((n - 3) * 2, 2), v != 0 ? 0 : 1);
        break;
    case Param::Select:
        // The value is the position in the group of three; one outside 0 to 2 leaves no source
        // checked.
        checkOnly(selectButtons(n), v);
        break;
    case Param::Volume:
        if (VmDspGain *g = at(w.outGains, n)) {
            const QSignalBlocker block(g);
            g->setEnabled(false);
            g->setGain(v);
            g->setEnabled(true);
        }
        break;
    case Param::Mute:
        if (VmDspGain *g = at(w.outGains, n)) {
            const QSignalBlocker block(g);
            g->setButton1(v != 0);
            // The AES67 page shows the same mute and is kept in step here.
            page->setRxChannelMute(n, v != 0);
        }
        break;
    }
}

void AnalogPanel::update_gui()
{
    for (const Key &key : m_model.queryKeys) {
        ParamValue *m = model.member(key);
        if (!m || !m->valid)
            continue;
        // Cleared as the value is drawn, so a later redraw does not put an old value back over a
        // user's change; the control is left alone until the value is marked valid again.
        m->valid = false;
        show(key, m->value);
    }
}

// Returns the button whose checked state means pad on: the box if there is one, otherwise the
// first of the input's pair. Pairs start at input 3, so input 3 gives index 0 and input 4 index 2.
// Null when the input has neither, or the pair is incomplete.
QAbstractButton *AnalogPanel::padButton(int input) const
{
    if (QCheckBox *b = at(w.inPadBoxes, input))
        return b;
    const int pro = (input - 3) * 2;
    return input >= 3 && pro + 1 < w.inPadButtons.size() ? w.inPadButtons.at(pro) : nullptr;
}

QVector<QRadioButton *> AnalogPanel::selectButtons(int input) const
{
    // Groups of three start at input 3: input 4 takes the buttons at index 3, 4 and 5. Lower
    // inputs and incomplete groups give an empty list, which callers treat as no selector.
    const int first = (input - 3) * 3;
    if (input < 3 || first + 3 > w.inSelectButtons.size())
        return {};
    return w.inSelectButtons.mid(first, 3);
}

void AnalogPanel::sendInputGain(int input)
{
    QComboBox *c = at(w.inGainCombos, input);
    // A missing control gives an empty command, and an empty command is not sent. The phantom and
    // pad senders follow the same rule.
    const QByteArray cmd = c ? inputGainCommand(m_model, input, c->currentIndex()) : QByteArray();
    if (plugin && !cmd.isEmpty())
        plugin->queueAsciiSet(plugin->deviceName(), cmd, true);
}

void AnalogPanel::sendPhantomPower(int input)
{
    QCheckBox *b = at(w.inPhantomBoxes, input);
    const QByteArray cmd = b ? phantomCommand(m_model, input, b->isChecked()) : QByteArray();
    if (plugin && !cmd.isEmpty())
        plugin->queueAsciiSet(plugin->deviceName(), cmd, true);
}

void AnalogPanel::sendInputPad(int input)
{
    QAbstractButton *b = padButton(input);
    const QByteArray cmd = b ? padCommand(m_model, input, b->isChecked()) : QByteArray();
    if (plugin && !cmd.isEmpty())
        plugin->queueAsciiSet(plugin->deviceName(), cmd, true);
}

void AnalogPanel::sendInputSelect(int input)
{
    // The position of the checked button is the InputSource value, so the button order in the form
    // must match that enum.
    const QVector<QRadioButton *> buttons = selectButtons(input);
    // With no source checked there is no command the device takes: nothing is sent.
    for (int k = 0; k < buttons.size() && plugin; ++k) {
        if (buttons.at(k)->isChecked()) {
            plugin->queueAsciiSet(
                plugin->deviceName(), inputSelectCommand(input, InputSource(k)), true);
            return;
        }
    }
}

void AnalogPanel::sendOutputVolume(int output)
{
    // Outputs beyond the model's count are refused even if the form has a fader for them.
    VmDspGain *g = output <= m_model.outputs ? at(w.outGains, output) : nullptr;
    if (g && plugin)
        plugin->queueAsciiSet(plugin->deviceName(), outputVolumeCommand(output, g->Gain()), true);
}

void AnalogPanel::sendOutputMute(int output)
{
    VmDspGain *g = output <= m_model.outputs ? at(w.outGains, output) : nullptr;
    if (!g || !plugin)
        return;
    // The button is the source of the state; the same value goes to the device and to the AES67
    // page.
    const bool muted = g->Button1();
    plugin->queueAsciiSet(plugin->deviceName(), outputMuteCommand(output, muted), true);
    page->setRxChannelMute(output, muted);
}

void AnalogPanel::handle_out_mute(int idx, bool mute)
{
    VmDspGain *g = idx <= m_model.outputs ? at(w.outGains, idx) : nullptr;
    if (!g)
        return;
    {
        // Blocked, since the fader's change signal would start the hold-off timer and send the
        // mute a second time along with the volume.
        const QSignalBlocker block(g);
        g->setButton1(mute);
    }
    sendOutputMute(idx);
}

// Starting a running timer begins its time again, so a drag sends once, 250 ms after its last
// change, and not at every step.
void AnalogPanel::startVolumeTimer(int output)
{
    if (output >= 1 && output <= volTimers.size())
        volTimers.at(output - 1)->start(VolumeHoldOffMs);
}

void AnalogPanel::volumeTimerFired(int output)
{
    if (output < 1 || output > volTimers.size())
        return;
    // The timers repeat, so without the stop the commands would go out every 250 ms.
    volTimers.at(output - 1)->stop();
    sendOutputVolume(output);
    // The fader's one change signal covers both its gain and its mute button and does not say
    // which moved, so both are sent.
    sendOutputMute(output);
}

void AnalogPanel::handle_vol_timer_1_signal()
{
    volumeTimerFired(1);
}

void AnalogPanel::handle_vol_timer_2_signal()
{
    volumeTimerFired(2);
}

void AnalogPanel::on_out_1_vmdspgain_parametersChanged()
{
    startVolumeTimer(1);
}

void AnalogPanel::on_out_2_vmdspgain_parametersChanged()
{
    startVolumeTimer(2);
}

void AnalogPanel::setMetersEnabled(bool on)
{
    for (VMMeter *m : w.inMeters)
        m->setEnabled(on);
    for (VmDspGain *g : w.outGains) {
        // A fader may come without a meter.
        if (VMMeter *m = g->getMeter())
            m->setEnabled(on);
    }
}

// The page's switch was used: the panel's button follows with its signals blocked, so the change
// is not passed back to the page.
void AnalogPanel::handleMetersEnabled(bool on)
{
    {
        const QSignalBlocker block(w.meters);
        w.meters->setChecked(on);
    }
    setMetersEnabled(on);
}

void AnalogPanel::on_meters_enable_pushButton_clicked(bool checked)
{
    page->on_meter_enable_checkBox_clicked(checked);
    setMetersEnabled(checked);
}

void AnalogPanel::on_close_pushButton_clicked()
{
    PanelKit::closePanel(this, plugin, w.identify);
}

void AnalogPanel::on_identify_checkBox_clicked(bool checked)
{
    PanelKit::sendIdentify(plugin, checked);
}

// Serves the button, the page's request and a Reload reply from the device.
void AnalogPanel::on_refresh_pushButton_clicked()
{
    w.pluginFrame->setEnabled(false);
    startQuery();
}

void AnalogPanel::on_tabWidget_currentChanged(int) { }

void AnalogPanel::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(w.statusbar, msg, highlight);
}

bool AnalogPanel::checkSnapshotInfo(QByteArray file)
{
    return Aes67Analog::checkSnapshotInfo(file, plugin);
}

TavroSnapshot::Info AnalogPanel::snapshotInfo() const
{
    TavroSnapshot::Info info = TavroSnapshot::deviceInfo(plugin);
    taDevice *dev = plugin ? plugin->device() : nullptr;
    // With no device the version is taken as 0.
    const quint32 mcu = dev ? dev->mcuVersion() : 0;
    // "V" major "." minor: the low 16 bits are not written.
    info.mcuVersion = TavroSnapshot::threePartMajorMinorText(mcu);
    return info;
}

void AnalogPanel::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Writer writer(&out, snapshotInfo());
    writeSnapshotValues(writer);
    // Must come after the last element, as it completes the file in out.
    writer.finish();
}

// Reads the widgets and not the model, so the preset holds what the panel shows, including changes
// not yet confirmed by the device.
void AnalogPanel::writeSnapshotValues(TavroSnapshot::Writer &writer) const
{
    for (const Key &key : m_model.presetKeys) {
        const int n = key.channel;
        double state = 0;
        switch (key.param) {
        case Param::Gain:
            state = at(w.inGainCombos, n) ? at(w.inGainCombos, n)->currentIndex() : -1;
            // An empty combo box gives index -1, as does an input without one.
            if (state < 0 || state > 3)
                continue; // no item chosen: no element
            break;
        case Param::Phantom:
            state = at(w.inPhantomBoxes, n) && at(w.inPhantomBoxes, n)->isChecked();
            break;
        case Param::Pad:
            state = padButton(n) && padButton(n)->isChecked();
            break;
        case Param::Select: {
            const QVector<QRadioButton *> b = selectButtons(n);
            // Anything but a checked first or second button counts as source 2, including a group
            // with none checked. value() returns null past the end of a short list, so at() is
            // reached only for buttons that exist.
            state = b.value(0) && b.at(0)->isChecked() ? 0
                : b.value(1) && b.at(1)->isChecked()   ? 1
                                                       : 2;
            break;
        }
        case Param::Volume:
            state = at(w.outGains, n) ? at(w.outGains, n)->Gain() : 0;
            break;
        case Param::Mute:
            state = at(w.outGains, n) && at(w.outGains, n)->Button1();
            break;
        case Param::Identify:
            // Identify is a passing state of the device and is not kept in presets.
            continue;
        }
        writer.element(key.name(), presetText(m_model, key.param, state));
    }
}

// Sets one control from a preset element and sends nothing; sendAllSettings does that from the
// widgets afterwards. An unknown key, or a value that cannot be read, leaves its control as it
// was.
void AnalogPanel::applySnapshotValue(QString key, QString value)
{
    const auto it = std::find_if(m_model.presetKeys.cbegin(), m_model.presetKeys.cend(),
        [&](const Key &k) { return k.name() == key; });
    if (it == m_model.presetKeys.cend())
        return;
    double v = 0;
    // A volume that is no number would read as 0 dB, the loudest: the fader keeps its value.
    if (!presetValue(m_model, it->param, value, &v))
        return;
    const int n = it->channel;
    switch (it->param) {
    case Param::Gain:
    case Param::Phantom:
    case Param::Pad:
    case Param::Select:
        // Boxes and buttons send on clicks only; the combo is blocked.
        show(*it, int(v));
        break;
    case Param::Volume:
        if (VmDspGain *g = at(w.outGains, n)) {
            const QSignalBlocker block(g);
            g->setEnabled(true);
            // The volume goes out in whole dB, a half rounded up, and the value box shows whole
            // dB with a half rounded away from zero: set to -12.5 the fader would read -13 dB
            // while -12 is sent. It takes the whole dB that is sent (within its range first, so
            // the rounding sees no value beyond an int).
            g->setGain(roundHalfUp(qBound(g->MinGain(), v, g->MaxGain())));
        }
        break;
    case Param::Mute:
        if (VmDspGain *g = at(w.outGains, n)) {
            // Blocked like the volume, or the hold-off timer would send the output again after
            // sendAllSettings. The AES67 page gets the mute later, through sendOutputMute.
            const QSignalBlocker block(g);
            g->setButton1(v != 0);
        }
        break;
    case Param::Identify:
        break;
    }
}

// Sends the state of the controls in the order the model lists, which is separate from the order
// of the preset keys. Controls with no valid choice send nothing.
void AnalogPanel::sendAllSettings()
{
    for (const Key &key : m_model.sendOrder) {
        switch (key.param) {
        case Param::Gain:
            sendInputGain(key.channel);
            break;
        case Param::Phantom:
            sendPhantomPower(key.channel);
            break;
        case Param::Pad:
            sendInputPad(key.channel);
            break;
        case Param::Select:
            sendInputSelect(key.channel);
            break;
        case Param::Volume:
            sendOutputVolume(key.channel);
            break;
        case Param::Mute:
            sendOutputMute(key.channel);
            break;
        case Param::Identify:
            break;
        }
    }
}

void AnalogPanel::sendSnapshotData(QByteArray file)
{
    TavroSnapshot::PresetCalls calls;
    calls.checkHeader = [this](const QByteArray &f) { return checkSnapshotInfo(f); };
    // Applying only sets the widgets, so sendAll must follow the last element; run earlier, it
    // would send the old settings.
    calls.apply = [this](const QString &k, const QString &v) { applySnapshotValue(k, v); };
    calls.sendAll = [this] { sendAllSettings(); };
    TavroSnapshot::loadPluginPreset(plugin, file, calls);
}

} // namespace Aes67Analog
