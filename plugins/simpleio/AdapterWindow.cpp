/*
 * Runs an adapter panel between device replies, data slots and form controls. The first change
 * with a device starts a query; its replies are parsed into m_data, and update_gui() later moves
 * the fresh values into the controls without triggering commands. User clicks go the other way:
 * sendParam() reads the control through state() and queues the command. Presets pass through the
 * same controls, which are set first and then sent, or read when a file is saved.
 * initWidgetLists() has to run before these paths, because it finds the widgets and creates the
 * level poll.
 */
#include "AdapterWindow.h"

#include "DanteDevice.h"
#include "DanteDeviceRoute.h"
#include "PanelKit.h"
#include "PluginPreset.h"
#include "PluginQueryStateMachine.h"
#include "QueryRestart.h"
#include "QueryStep.h"
#include "ReplyText.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmLED.h"
#include "taDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

namespace SimpleIo {

namespace {

// Radio buttons of one group all unchecked: exclusivity is lifted for the change.
void uncheckAll(const QVector<QRadioButton *> &buttons)
{
    for (QRadioButton *b : buttons) {
        const QSignalBlocker block(b);
        // Qt ignores setChecked(false) on the checked button of an exclusive group.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
}

void checkOne(QRadioButton *b)
{
    if (!b)
        return;
    const QSignalBlocker block(b);
    b->setChecked(true);
}

} // namespace

// The spec is kept by reference, so it must outlive the window. The plug-in is the parent itself;
// with any other parent it stays null and no commands are queued. m_data gets one slot per query
// key, in the same order, which update_gui() relies on to match values with parameters.
AdapterWindow::AdapterWindow(const ModelSpec &spec, QWidget *parent)
    : QMainWindow(parent)
    , m_spec(spec)
    , plugin(qobject_cast<TavroPlugin *>(parent))
    , m_data(spec.queryKeys.size())
{ }

AdapterWindow::~AdapterWindow() = default;

template <typename T> T *AdapterWindow::child(const QString &name) const
{
    return findChild<T *>(name);
}

void AdapterWindow::initWidgetLists()
{
    pluginFrame = child<QWidget>(QStringLiteral("plugin_frame"));
    identifyBox = child<QCheckBox>(QStringLiteral("identify_checkBox"));
    lockBox = child<QCheckBox>(QStringLiteral("lockp_checkBox"));
    metersButton = child<QAbstractButton>(QStringLiteral("meters_enable_pushButton"));
    // The form's 80 and 87 pixels hold the four device information rows at the usual font; at a
    // taller one (100 dpi) the rows would be pressed onto each other, so the banner may take the
    // height its rows need.
    for (const QString &name : { QStringLiteral("Banner"), QStringLiteral("banner_groupBox") }) {
        if (QWidget *w = child<QWidget>(name))
            w->setMaximumHeight(qMax(w->maximumHeight(), w->minimumSizeHint().height()));
    }
    inputLeds.clear();
    inputNameEdits.clear();
    inputStatusEdits.clear();
    // Channels count from 1 in the object names and from 0 in the lists. A widget the form lacks
    // is kept as null, so the later entries don't shift to a wrong channel.
    for (int i = 1; i <= m_spec.inputs; ++i) {
        inputLeds << child<VmLED>(QStringLiteral("in_%1_signal_vmled").arg(i));
        inputNameEdits << child<QLineEdit>(QStringLiteral("in_%1_name_lineEdit").arg(i));
        inputStatusEdits << child<QLineEdit>(QStringLiteral("in_%1_lineEdit").arg(i));
    }
    outputLeds.clear();
    outputNameEdits.clear();
    outputRouteEdits.clear();
    for (int j = 1; j <= m_spec.outputs; ++j) {
        outputLeds << child<VmLED>(QStringLiteral("out_%1_signal_vmled").arg(j));
        outputNameEdits << child<QLineEdit>(QStringLiteral("out_%1_name_lineEdit").arg(j));
        outputRouteEdits << child<QLineEdit>(QStringLiteral("out_%1_lineEdit").arg(j));
    }
    for (VmLED *led : inputLeds + outputLeds) {
        if (!led)
            continue;
        led->setDiameter(3.0);
        led->setState(false);
    }

    controls.clear();
    for (const Param &p : m_spec.queryKeys) {
        Control c;
        const QString key = p.key;
        const int n = p.channel;
        switch (p.kind) {
        case Kind::Identify:
            // Identify gets no entry in controls; show() and state() handle it through
            // identifyBox.
            continue;
        case Kind::Gain:
            // A model offers gain either as radio buttons or as a combo box; the box is looked up
            // only when there are no buttons.
            c.radios = radioGroup(p);
            if (!c.radios.isEmpty())
                break;
            c.combo = child<QComboBox>(QStringLiteral("in_%1_comboBox").arg(n));
            if (c.combo)
                connect(c.combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    [this, key] { sendParam(key); });
            break;
        case Kind::Source:
        case Kind::OutputGain:
            c.radios = radioGroup(p);
            break;
        case Kind::Phantom:
            c.box = child<QCheckBox>(widgetName(m_spec.phantomBox, n));
            break;
        case Kind::Mute:
            c.box = child<QCheckBox>(QStringLiteral("out_%1_mute_checkBox").arg(n));
            break;
        case Kind::Pad:
            c.box = child<QCheckBox>(QStringLiteral("in_%1_pad_checkBox").arg(n));
            // A pad may be one check box or a pair of radio buttons. Both send on clicked, which
            // setChecked() does not emit, so showing a reply causes no command.
            c.on = child<QRadioButton>(QStringLiteral("ch%1_pro_radioButton").arg(n));
            c.off = child<QRadioButton>(QStringLiteral("ch%1_consumer_radioButton").arg(n));
            for (QRadioButton *r : { c.on, c.off }) {
                if (r)
                    connect(r, &QAbstractButton::clicked, this, [this, key] { sendParam(key); });
            }
            break;
        case Kind::Volume:
            c.slider = child<QSlider>(QStringLiteral("out_%1_db_horizontalSlider").arg(n));
            c.levelText = child<QLineEdit>(QStringLiteral("out_%1_db_lineEdit").arg(n));
            c.timer = new QTimer(this);
            c.timer->setInterval(volumeHoldMs);
            connect(c.timer, &QTimer::timeout, this, [this, key] {
                // The timer repeats by default; without the stop the volume would be sent again
                // every 250 ms.
                controls.value(key).timer->stop();
                sendParam(key);
            });
            if (c.slider) {
                QLineEdit *text = c.levelText;
                QTimer *timer = c.timer;
                connect(c.slider, &QSlider::valueChanged, this, [text, timer](int value) {
                    if (text)
                        text->setText(QStringLiteral("%1 dB").arg(value));
                    // Each move restarts the wait, so a drag sends only its resting value: moves
                    // at 0, 100 and 200 ms lead to one command at about 450 ms.
                    timer->start(volumeHoldMs);
                });
            }
            break;
        }
        if (c.box)
            connect(c.box, &QAbstractButton::clicked, this, [this, key] { sendParam(key); });
        controls.insert(key, c);
    }

    // The banner buttons reach their on_ slots by name when the form is set up.
    if (metersButton)
        metersButton->setChecked(false);

    levelPoll = new PanelKit::LevelPoll(plugin, metersButton, this);
    if (plugin) {
        // Queued, so the refresh runs from the event loop and not inside the code that emits the
        // signal. The status text below is connected without this delay.
        connect(plugin, &TavroPlugin::deviceChanged, this, &AdapterWindow::handle_device_changed,
            Qt::QueuedConnection);
        connect(plugin, &TavroPlugin::updateGuiData, this, &AdapterWindow::update_gui,
            Qt::QueuedConnection);
        connect(plugin, &TavroPlugin::updatePluginStatus, this, &AdapterWindow::updatePluginStatus);
    }
    if (pluginFrame)
        pluginFrame->setEnabled(false);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

// The buttons of a choice in table order; each click sends the group's state, so a click on
// the checked button sends it again.
QVector<QRadioButton *> AdapterWindow::radioGroup(const Param &p)
{
    QVector<QRadioButton *> out;
    const QString key = p.key;
    // The position in this list is the state value that show() and state() work with, so the table
    // order must be kept. A kind without button names gives an empty list, and the callers then
    // turn to the other controls.
    for (const QString &name : radioButtons(m_spec, p.kind)) {
        QRadioButton *r = child<QRadioButton>(widgetName(name, p.channel));
        out << r;
        if (r)
            connect(r, &QAbstractButton::clicked, this, [this, key] { sendParam(key); });
    }
    return out;
}

// The channel texts are set again for the new width. As this runs the whole device refresh, a
// resize can also be what starts the first query.
void AdapterWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    handle_device_changed();
}

void AdapterWindow::handle_device_changed()
{
    taDevice *dev = plugin ? plugin->device() : nullptr;
    // Without a device nothing is used up: firstDeviceChange stays true, and the query starts on a
    // later call that finds one.
    if (!dev)
        return;
    if (!plugin->meetsMinFeatureVersion()) {
        // Nothing in this class shows the LEDs and the meter button again once they are hidden.
        for (VmLED *led : inputLeds + outputLeds) {
            if (led)
                led->hide();
        }
        if (metersButton)
            metersButton->hide();
    }
    if (auto *l = child<QLabel>(QStringLiteral("dev_model")))
        l->setText(dev->model());
    if (auto *l = child<QLabel>(QStringLiteral("dev_name")))
        l->setText(plugin->deviceName());
    if (auto *l = child<QLabel>(QStringLiteral("dev_ip")))
        l->setText(dev->address().toString());
    if (auto *l = child<QLabel>(QStringLiteral("dev_mac")))
        l->setText(dev->macAddress());
    PanelKit::updateLockIndicators(
        { child<QAbstractButton>(QStringLiteral("danteLock_image")),
            child<QWidget>(QStringLiteral("danteLock_image_label")), lockBox },
        dev);

    DanteDevice *dante = PanelKit::danteRecord(dev);
    PanelKit::showTxChannels(dante, inputNameEdits, inputStatusEdits, inputNameEdits.size());
    // The start-up query runs once per window, on the first call with a device. Later calls only
    // bring the frame in line with the parameter lock, and only after the query has finished;
    // during a query the frame keeps its state, so a device change can't open half-loaded
    // controls.
    if (firstDeviceChange) {
        firstDeviceChange = false;
        if (pluginFrame)
            pluginFrame->setEnabled(false);
        startQueryStateMachine();
        if (metersButton && metersButton->isChecked())
            QTimer::singleShot(
                PanelKit::LevelPoll::intervalMs, this, &AdapterWindow::queryAudioLevels);
    } else if (queryFinished) {
        PanelKit::syncParamLock(dev, lockBox, pluginFrame);
    }
    const QVector<QString> rxNames = dante ? dante->rxChannelNames() : QVector<QString>();
    const QVector<DanteDeviceRoute *> routes
        = dante ? dante->rxChannelRoutes() : QVector<DanteDeviceRoute *>();
    for (int j = 0; j < outputNameEdits.size(); ++j) {
        // Outputs beyond the reported names keep the text they have, while a missing route is
        // passed on as null and its field is still rewritten. Without a Dante record both lists
        // are empty, so this applies to every output.
        if (j < rxNames.size())
            PanelKit::setElidedLineEditText(outputNameEdits.at(j), rxNames.at(j));
        PanelKit::setElidedLineEditText(outputRouteEdits.at(j),
            PanelKit::subscriptionText(j < routes.size() ? routes.at(j) : nullptr));
    }
}

void AdapterWindow::startQueryStateMachine()
{
    // Cleared before the restart so that handle_device_changed() leaves the frame alone until
    // handle_query_finished() runs.
    queryFinished = false;
    restartQueryMachine(queryMachine, new PluginQueryStateMachine(this), this, &AdapterWindow::handleSmGetRequest, this,
        &AdapterWindow::handle_query_finished, plugin ? plugin->asciiTimer() : nullptr,
        plugin ? plugin->device() : nullptr);
}

void AdapterWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    if (plugin)
        plugin->queueAsciiGet(dev_name, bytes);
}

void AdapterWindow::handle_query_finished()
{
    // From here on the lock state decides about the frame, now and at each later device change.
    queryFinished = true;
    PanelKit::syncParamLock(plugin ? plugin->device() : nullptr, lockBox, pluginFrame);
}

void AdapterWindow::on_close_pushButton_clicked()
{
    PanelKit::closePanel(this, plugin, identifyBox);
}

void AdapterWindow::on_identify_checkBox_clicked(bool checked)
{
    PanelKit::sendIdentify(plugin, checked);
}

void AdapterWindow::on_refresh_pushButton_clicked()
{
    // The controls stay disabled while their values are read again; handle_query_finished() hands
    // the frame back to the lock state. A reload reply from the device takes this path too.
    if (pluginFrame)
        pluginFrame->setEnabled(false);
    startQueryStateMachine();
}

void AdapterWindow::on_lockp_checkBox_clicked(bool)
{
    PanelKit::sendParamLock(plugin, lockBox, pluginFrame);
}

void AdapterWindow::on_meters_enable_pushButton_clicked(bool checked)
{
    if (checked) {
        queryAudioLevels();
        return;
    }
    // Switching metering off darkens the LEDs at once instead of leaving the last levels standing.
    for (VmLED *led : inputLeds + outputLeds) {
        if (led)
            led->setState(false);
    }
}

void AdapterWindow::queryAudioLevels()
{
    levelPoll->query();
}

void AdapterWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(statusBar(), msg, highlight);
}

// Shows one level, with index counted from 0; an index outside the list or a missing LED is
// ignored.
void AdapterWindow::setLed(bool output, int index, quint8 state)
{
    const QVector<VmLED *> &leds = output ? outputLeds : inputLeds;
    VmLED *led = index >= 0 && index < leds.size() ? leds.at(index) : nullptr;
    if (!led)
        return;
    // The button is tested for each level, so a reply that arrives after metering was switched off
    // can't light an LED again. State 0 gives red, 1 gives green and 2 or more gives a dark LED.
    if (!metersButton || !metersButton->isChecked() || state > 1) {
        led->setState(false);
        return;
    }
    led->setColor(QColor(state == 0 ? "red" : "green"));
    led->setState(true);
}

void AdapterWindow::recvVelmarAsciiMsg(QString, QByteArray bytes)
{
    const QString text = ReplyText::decode(bytes);
    switch (classify(text)) {
    case ReplyKind::Query:
        // Values are only stored here and wait for update_gui(). If a second reply for the same
        // key comes first, it overwrites the slot and only the newer value is shown.
        for (const Stored &s : parseQuery(m_spec, text))
            m_data[s.slot] = { true, s.value };
        // Set aside by the request engine, the reply is no step's answer (QueryStep).
        QueryStep::advance(queryMachine, plugin, bytes);
        break;
    case ReplyKind::Lock: {
        bool locked = false;
        // Only the device record changes here; the frame follows at the next sync in
        // handle_device_changed() or handle_query_finished(). A reply that can't be parsed leaves
        // the lock as it was.
        if (parseLock(text, &locked) && plugin && plugin->device())
            plugin->device()->setParamLock(locked);
        break;
    }
    case ReplyKind::Levels:
        for (const Level &l : parseLevels(m_spec, text))
            setLed(l.output, l.index, l.state);
        break;
    case ReplyKind::Reload:
        on_refresh_pushButton_clicked();
        break;
    case ReplyKind::Other:
        break;
    }
}

void AdapterWindow::update_gui()
{
    for (int i = 0; i < m_data.size(); ++i) {
        if (!m_data.at(i).valid)
            continue;
        // Each received value is shown once. If the slot stayed valid, the next update would put
        // the old value back over a change the user has made since.
        m_data[i].valid = false;
        show(m_spec.queryKeys.at(i), m_data.at(i).value, true);
    }
}

void AdapterWindow::setVolume(const Param &p, int value, bool blockSignals)
{
    const Control c = controls.value(p.key);
    if (!c.slider)
        return;
    // A null blocker blocks nothing, so a preset value that moves the slider starts the hold timer
    // and is sent 250 ms later. A reply is blocked and starts no timer.
    const QSignalBlocker block(blockSignals ? c.slider : nullptr);
    c.slider->setEnabled(false);
    c.slider->setValue(value);
    // With signals blocked the slider's own handler doesn't write the text, so it is set here.
    // Reading the slider back shows the value after it was limited to the slider's range.
    if (c.levelText)
        c.levelText->setText(QStringLiteral("%1 dB").arg(c.slider->value()));
    c.slider->setEnabled(true);
}

// A value into its control: from a reply with every signal blocked, from a preset with the
// slider (and on some models the gain box) live.
void AdapterWindow::show(const Param &p, int value, bool blockSignals)
{
    if (p.kind == Kind::Identify) {
        if (identifyBox)
            identifyBox->setChecked(value != 0);
        return;
    }
    const Control c = controls.value(p.key);
    if (!c.radios.isEmpty()) {
        uncheckAll(c.radios);
        // A value outside the list gives null, which checkOne() ignores: with three buttons and
        // value 5 none is checked, and state() then returns -1.
        checkOne(c.radios.value(value));
        return;
    }
    switch (p.kind) {
    case Kind::Gain:
        if (c.combo) {
            // The box is live only for a preset on a model with presetGainLive; a changed index
            // then sends the gain at once.
            const QSignalBlocker block(blockSignals || !m_spec.presetGainLive ? c.combo : nullptr);
            c.combo->setCurrentIndex(value);
        }
        break;
    case Kind::Source:
    case Kind::OutputGain:
        break;
    case Kind::Volume:
        setVolume(p, value, blockSignals);
        break;
    default:
        if (c.box) {
            const QSignalBlocker block(c.box);
            c.box->setChecked(value != 0);
        }
        // For the kinds that end up here a missing check box or radio button is skipped, so one
        // branch serves both forms of the pad.
        checkOne(value ? c.on : c.off);
    }
}

// Reads the control as the number that command() and presetText() take: the checked button's
// position, the combo index, the slider value, or 0 and 1 for a switch. Radio buttons come first,
// as in show(), so both use the same control.
int AdapterWindow::state(const Param &p) const
{
    const Control c = controls.value(p.key);
    if (!c.radios.isEmpty()) {
        for (int i = 0; i < c.radios.size(); ++i) {
            if (c.radios.at(i) && c.radios.at(i)->isChecked())
                return i;
        }
        return -1; // nothing checked: no command
    }
    switch (p.kind) {
    case Kind::Identify:
        return identifyBox && identifyBox->isChecked();
    case Kind::Gain:
        return c.combo ? c.combo->currentIndex() : -1;
    case Kind::Source:
    case Kind::OutputGain:
        return -1;
    case Kind::Volume:
        return c.slider ? c.slider->value() : 0;
    default:
        if (c.box)
            return c.box->isChecked();
        return c.on && c.on->isChecked();
    }
}

void AdapterWindow::sendParam(const QString &key)
{
    for (const Param &p : m_spec.queryKeys) {
        // Identify is passed over because its own slot sends it through PanelKit. An unknown key
        // matches nothing and sends nothing.
        if (p.key != key || p.kind == Kind::Identify)
            continue;
        const QByteArray bytes = command(m_spec, p, state(p));
        // An empty command means the control has no state to send, so nothing is queued.
        if (!bytes.isEmpty() && plugin)
            plugin->queueAsciiSet(plugin->deviceName(), bytes, true);
        return;
    }
}

void AdapterWindow::sendAllSettings()
{
    // The order comes from the model's own list, not from the query order. What the controls show
    // at this moment is sent, including values a preset did not touch.
    for (const Param &p : m_spec.sendAllOrder)
        sendParam(p.key);
}

void AdapterWindow::applyPresetValue(const QString &key, const QString &value)
{
    const Param *p = findPreset(m_spec, key);
    int s = 0;
    // An unknown key or a value the model doesn't accept leaves the control unchanged.
    if (p && presetState(m_spec, *p, value, &s))
        show(*p, s, false);
}

void AdapterWindow::recvSnapshotData(QByteArray &out)
{
    TavroSnapshot::Writer writer(&out, TavroSnapshot::deviceInfo(plugin));
    for (const Param &p : m_spec.presetKeys) {
        // The values come from the controls, not from m_data, so changes the user made since the
        // last reply are saved too. A parameter without a text is left out of the file.
        const QString text = presetText(m_spec, p, state(p));
        if (!text.isEmpty())
            writer.element(p.key, text);
    }
    writer.finish();
}

bool AdapterWindow::checkSnapshotInfo(QByteArray data)
{
    // A document that breaks off after a good header fails too: applied up to the break and
    // sent, it would leave the device half set. The loader then names the file damaged.
    return TavroSnapshot::checkDeviceInfo(plugin, data);
}

void AdapterWindow::sendSnapshotData(QByteArray data)
{
    TavroSnapshot::PresetCalls calls;
    calls.checkHeader = [this](const QByteArray &file) { return checkSnapshotInfo(file); };
    // Applying sets the controls, and sendAll then reads them back to build the commands, so it
    // has to come after the last value is applied.
    calls.apply
        = [this](const QString &key, const QString &value) { applyPresetValue(key, value); };
    calls.sendAll = [this] { sendAllSettings(); };
    TavroSnapshot::loadPluginPreset(plugin, data, calls);
}

} // namespace SimpleIo
