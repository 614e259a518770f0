/*
 * Connects the widgets of a Bluetooth window with the plugin that talks to the device. User
 * actions become queued set commands, while timers poll link status, signal strength and track
 * data with requests sent outside that queue. handleReply() stores most reported values in the
 * shared DataModel, and updateGuiLink() and updateGuiTracks() later take each waiting value once
 * and show it. Widgets are looked up by object name at each use, so a window may lack some of
 * them. Setting the name also holds back the plugin's reply time-out until the device answers or a
 * timer of its own runs out.
 */
#include "BtWindow.h"

#include "BtPriorityPairingDialog.h"
#include "LoadReport.h"
#include "PanelKit.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "VmLED.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace BtWindow {

namespace {

constexpr int StatusPollMs = 500;
constexpr int SignalPollMs = 1000;
// Used twice: as the delay after the track tab is opened and as the pause after each song reply.
constexpr int MetadataPollMs = 1000;
// Pause before the connected device's name is asked for again after a refusal.
constexpr int NameRetryMs = 5000;
// The preset's settle time and the gap between the two mode commands are timers, not sleeps:
// the window stays live (and the reply time-outs keep running) while they pass.
constexpr int PresetSettleMs = 1500;
constexpr int ModeGapMs = 500;

// A track value: the quoted text when the reply has a quote, else word 3.
QString trackValue(const QString &text)
{
    return text.contains(QLatin1Char('"')) ? BtProtocol::quotedText(text)
                                           : BtProtocol::cut(BtProtocol::word(text, 3));
}

} // namespace

// Searches all descendants of the window. The result is null when no widget has this name and
// type, so callers test it before use.
template <typename T> T *Controller::find(const char *name) const
{
    return m_window ? m_window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

Controller::Controller(QWidget *window, TavroPlugin *plugin, DataModel *model)
    : QObject(window)
    , m_window(window)
    , m_plugin(plugin)
    , m_model(model)
    , m_signalTimer(new QTimer(this))
    , m_nameWait(new QTimer(this))
{
    m_dialog = new BtPairingAscii::BtPriorityPairingDialog(
        plugin ? plugin->deviceName() : QString(), window);
    m_dialog->hide();
    // The dialog has no link to the device; its signals are passed to the plugin's queues here.
    connect(m_dialog, &BtPairingAscii::BtPriorityPairingDialog::sendVelmarAsciiGetRequest, plugin,
        [this](QString dev, QByteArray bytes) {
            if (m_plugin)
                m_plugin->queueAsciiGet(dev, bytes);
        });
    connect(m_dialog, &BtPairingAscii::BtPriorityPairingDialog::sendVelmarAsciiSetRequest, plugin,
        [this](QString dev, QByteArray bytes, bool changed) {
            if (m_plugin)
                m_plugin->queueAsciiSet(dev, bytes, changed);
        });
    m_signalTimer->stop();
    connect(m_signalTimer, &QTimer::timeout, this, &Controller::handleSignalStrengthTimeout);
    m_nameWait->setSingleShot(true);
    connect(m_nameWait, &QTimer::timeout, this, [this] {
        // No answer within one reply time-out: let the engine report the silence it missed.
        const bool missed = m_repliesSinceName == 0;
        endNameWait();
        // A timer that fires while its signals are blocked loses that timeout for good. If the
        // plugin's timer has already run out, its handler is therefore called by hand; if it is
        // still active it will report by itself, now that it is unblocked.
        if (missed && m_plugin && m_plugin->asciiTimer() && !m_plugin->asciiTimer()->isActive())
            m_plugin->handleVelmarAsciiRequestTimeout();
    });
    QTimer::singleShot(StatusPollMs, this, &Controller::handleBtStatusTimer);
}

void Controller::putBackAcceptedName()
{
    if (auto *field = find<QLineEdit>("bt_name_lineEdit"))
        field->setText(m_acceptedName);
}

// The dialog drops replies from a device name other than its own, so it has to follow each rename.
void Controller::deviceNameChanged(const QString &name)
{
    m_dialog->setDevName(name);
}

// Arms itself again whether or not it sent anything, so a pause or an absent device skips requests
// without ending the poll.
void Controller::handleBtStatusTimer()
{
    if (!m_pollPaused && m_plugin && m_plugin->device())
        m_plugin->sendAsciiNoWait(m_plugin->deviceName(), QByteArrayLiteral("BTS\r"));
    QTimer::singleShot(StatusPollMs, this, &Controller::handleBtStatusTimer);
}

// loadPreset() stops this timer, and another call here sets it going again.
void Controller::startSignalPoll()
{
    m_signalTimer->start(SignalPollMs);
}

// Sends the connect mode at once and the bridge mode 500 ms later, then runs the optional
// continuation. The bridge box is read when the gap has passed, so a change made meanwhile is the
// one sent. A missing box sends mode 0.
void Controller::sendModes(std::function<void()> then)
{
    auto *connectMode = find<QComboBox>("bt_connect_mode_comboBox");
    connectModeChanged(connectMode ? connectMode->currentIndex() : 0);
    QTimer::singleShot(ModeGapMs, this, [this, then] {
        auto *bridge = find<QComboBox>("bt_audio_bridge_comboBox");
        bridgeModeChanged(bridge ? bridge->currentIndex() : 0);
        if (then)
            then();
    });
}

// Runs in timed steps: at 0 ms the signal poll stops, at 1500 ms the file is read, its elements
// are applied and the connect mode is sent, and at about 2000 ms the bridge mode, the caller's
// rest, the name and the lockdown flag follow. This function returns before the first step, so the
// lambdas hold copies of what they need. Past the plugin test, each path ends in one call of
// report.finished().
void Controller::loadPreset(
    const QByteArray &file, bool accepted, PresetApply apply, std::function<void()> sendRest)
{
    if (!m_plugin)
        return;
    const TavroSnapshot::LoadReport report(m_plugin);
    if (!accepted) {
        TavroSnapshot::showRefusal(file);
        report.finished(false);
        return;
    }
    m_signalTimer->stop();
    QTimer::singleShot(PresetSettleMs, this, [this, report, file, apply, sendRest] {
        bool found = false;
        const QVector<TavroSnapshot::Element> data = TavroSnapshot::readData(file, &found);
        if (!found) {
            report.finished(false);
            return;
        }
        // Has to come before sendModes(), applyName() and lockdownClicked(), which send what the
        // widgets hold at that moment.
        for (const TavroSnapshot::Element &e : data)
            apply(e.first, e.second);
        sendModes([this, report, sendRest] {
            if (sendRest)
                sendRest();
            applyName();
            lockdownClicked();
            report.finished(true);
        });
    });
}

void Controller::handleSignalStrengthTimeout()
{
    if (m_plugin)
        m_plugin->sendAsciiNoWait(m_plugin->deviceName(), QByteArrayLiteral("BTSIGNAL\r"));
}

void Controller::queryConnectedDevName()
{
    if (m_plugin)
        m_plugin->sendAsciiNoWait(m_plugin->deviceName(), QByteArrayLiteral("BTCDN\r"));
}

// Keeps the track display fresh in a loop: opening tab 1 leads here after a second, and each song
// reply brings the next round a second later. Status 5 is the one with metadata; on another status
// or tab nothing is asked and the loop ends. The status is read through value, which take() leaves
// in place when it clears the flag.
void Controller::queryPDU()
{
    auto *tabs = find<QTabWidget>("avrcp_tabWidget");
    if (!m_plugin || m_model->btStatus.value != 5 || !tabs || tabs->currentIndex() != 1)
        return;
    // The song comes last because its reply starts the next round, once per set of three.
    for (const char *word : { "BTALBUM\r", "BTARTIST\r", "BTSONG\r" })
        m_plugin->sendAsciiNoWait(m_plugin->deviceName(), QByteArray(word));
}

void Controller::avrcpTabChanged(int index)
{
    if (index == 1)
        QTimer::singleShot(MetadataPollMs, this, &Controller::queryPDU);
}

// The flag is handed to the plugin with the command. Lockdown and the two modes pass true;
// playback, mute, pairing actions and the name pass false.
void Controller::sendSet(const QByteArray &command, bool changed)
{
    if (m_plugin)
        m_plugin->queueAsciiSet(m_plugin->deviceName(), command, changed);
}

void Controller::sendAvrcp(const char *word)
{
    sendSet(QByteArray(word) + '\r', false);
}

// Sends the state the button holds now, so it has to run after the click has changed it.
void Controller::toggleMute()
{
    auto *b = find<QAbstractButton>("avrcp_toggle_mute_pushButton");
    sendSet(QByteArray("BTMUTE ") + (b && b->isChecked() ? "1" : "0") + '\r', false);
}

void Controller::activatePairing()
{
    sendSet("BTB\r", false);
}

void Controller::closeConnection()
{
    sendSet("BCC\r", false);
}

void Controller::clearPairings()
{
    PanelKit::confirmClearPairings(m_plugin);
}

void Controller::lockdownClicked()
{
    auto *box = find<QCheckBox>("lockdown_checkBox");
    sendSet(QByteArray("BTL ") + (box && box->isChecked() ? "1" : "0") + '\r', true);
}

void Controller::connectModeChanged(int index)
{
    sendSet(QStringLiteral("BTCMODE %1\r").arg(index).toLatin1(), true);
}

void Controller::bridgeModeChanged(int index)
{
    sendSet(QStringLiteral("BTMODE %1\r").arg(index).toLatin1(), true);
}

void Controller::nameEditingFinished()
{
    auto *field = find<QLineEdit>("bt_name_lineEdit");
    if (!field || !m_plugin)
        return;
    const QString text = field->text();
    // Leaving the field without an edit must not mark the settings as unapplied.
    if (text == m_acceptedName)
        return;
    emit m_plugin->updatePluginStatus(
        QStringLiteral("Bluetooth settings have changed, but have not been applied..."), true);
    m_plugin->setUnappliedChanges(true);
    PanelKit::setElidedLineEditText(field, text);
    // Read back from the field because eliding may have shortened the text, and the next
    // comparison is with what the field shows.
    m_acceptedName = field->text();
}

// Sends the name and clears the unapplied mark. An empty name is not sent, though the mark is
// still cleared.
void Controller::applyName()
{
    auto *field = find<QLineEdit>("bt_name_lineEdit");
    if (!m_plugin || !field)
        return;
    // Taken before the send and put back after it, so that setting the name leaves the
    // settings-changed state and the status line as they were.
    const bool changed = m_plugin->settingsChanged();
    if (!field->text().isEmpty()) {
        // No reply time-out is reported until the device answers the name (or one time-out).
        if (QTimer *t = m_plugin->asciiTimer())
            t->blockSignals(true);
        m_repliesSinceName = 0;
        // The extra 100 ms lets the plugin's own time-out pass first: with a time-out of 1000 ms
        // this timer fires after 1100 ms.
        m_nameWait->start(m_plugin->asciiTimeout() + 100);
        // A filled tool tip holds the full name while the field shows a shortened one, so it takes
        // precedence.
        const QString name = field->toolTip().isEmpty() ? field->text() : field->toolTip();
        sendSet(BtProtocol::friendlyNameCommand(name), false);
    }
    m_plugin->setUnappliedChanges(false);
    m_plugin->setSettingsChanged(changed);
    if (changed)
        emit m_plugin->updatePluginStatus(
            QStringLiteral("Device connected - Settings have changed"), true);
    else
        emit m_plugin->updatePluginStatus(QStringLiteral("Device connected..."), false);
}

void Controller::endNameWait()
{
    m_nameWait->stop();
    if (m_plugin && m_plugin->asciiTimer())
        m_plugin->asciiTimer()->blockSignals(false);
}

// The dialog appears at once with the rows it had; the new list comes in later with the reply.
void Controller::pairingPriority()
{
    if (!m_plugin)
        return;
    m_plugin->queueAsciiGet(m_plugin->deviceName(), QByteArrayLiteral("BTPAIRLIST\r"));
    m_dialog->show();
}

void Controller::signalChanged(int dBm)
{
    PanelKit::setSignalLamps(dBm, find<VmLED>("bt_sig_good_vmled"), find<VmLED>("bt_sig_avg_vmled"),
        find<VmLED>("bt_sig_bad_vmled"));
}

// Most values go into the model and wait for the next display update. The mute state, signal
// strength and connected name go straight to their widgets. Kinds not listed here, such as Query,
// only raise the reply count.
void Controller::handleReply(const BtProtocol::Reply &reply, const QString &text)
{
    using BtProtocol::ReplyKind;
    // Refusals count as well, since the name wait only needs to know whether the device said
    // anything at all.
    ++m_repliesSinceName;
    const QString w3 = BtProtocol::cut(BtProtocol::word(text, 3));
    switch (reply.kind) {
    case ReplyKind::Refused:
        if (reply.command == QLatin1String("BTCDN"))
            QTimer::singleShot(NameRetryMs, this, &Controller::queryConnectedDevName);
        else if (reply.command == QLatin1String("BTN"))
            endNameWait(); // the device's answer to the name, so no time-out is hidden after it
        break;
    case ReplyKind::Lockdown:
        m_model->btLockdown.set(BtProtocol::number(w3));
        break;
    case ReplyKind::NameAck:
        endNameWait();
        break;
    case ReplyKind::ConnectMode:
        m_model->btConnectMode.set(BtProtocol::number(w3));
        // An answer shows that the device knows this mode, so its label and box are brought into
        // view.
        for (QWidget *w :
            { find<QWidget>("btc_mode_label"), find<QWidget>("bt_connect_mode_comboBox") })
            if (w)
                w->show();
        break;
    case ReplyKind::BridgeMode:
        m_model->btMode.set(BtProtocol::number(w3));
        for (QWidget *w :
            { find<QWidget>("bt_mode_label"), find<QWidget>("bt_audio_bridge_comboBox") })
            if (w)
                w->show();
        break;
    case ReplyKind::Album:
        m_model->album.set(trackValue(text));
        break;
    case ReplyKind::Artist:
        m_model->artist.set(trackValue(text));
        break;
    case ReplyKind::Song:
        m_model->song.set(trackValue(text));
        QTimer::singleShot(MetadataPollMs, this, &Controller::queryPDU);
        break;
    case ReplyKind::Mute:
        if (auto *b = find<QAbstractButton>("avrcp_toggle_mute_pushButton")) {
            // Without the block, setChecked() would emit toggled() for a change that came from the
            // device.
            const QSignalBlocker block(b);
            b->setChecked(BtProtocol::number(w3) != 0);
        }
        break;
    case ReplyKind::Signal:
        // The value is word 4; a reply without it shows nothing.
        if (!BtProtocol::word(text, 4).isEmpty()) {
            const int dBm = BtProtocol::number(BtProtocol::cut(BtProtocol::word(text, 4)));
            if (auto *spin = find<QSpinBox>("bt_sig_spinBox")) {
                const QSignalBlocker block(spin);
                spin->setValue(dBm);
            }
            signalChanged(dBm);
        }
        break;
    case ReplyKind::ConnectedName:
        if (auto *field = find<QLineEdit>("bt_connected_dev_name_lineEdit"))
            field->setText(trackValue(text));
        break;
    case ReplyKind::Status:
        // number() reads an empty word as 0, so without this test a reply lacking its value would
        // show the link as Idle.
        if (!BtProtocol::word(text, 3).isEmpty())
            m_model->btStatus.set(BtProtocol::number(w3));
        break;
    default:
        break;
    }
}

// Shows the values that wait, each once, as take() clears the flag. A value that was not reported
// since the last call leaves its widget alone.
void Controller::updateGuiLink()
{
    QString name;
    if (m_model->btName.take(&name)) {
        if (auto *field = find<QLineEdit>("bt_name_lineEdit")) {
            PanelKit::setElidedLineEditText(field, name);
            m_acceptedName = field->text();
        }
    }
    int v = 0;
    if (m_model->btLockdown.take(&v)) {
        if (auto *box = find<QCheckBox>("lockdown_checkBox"))
            box->setChecked(v != 0);
    }
    if (m_model->btStatus.take(&v))
        showBtStatus(v);
}

void Controller::updateGuiTracks()
{
    QString text;
    if (m_model->album.take(&text))
        PanelKit::showElided(find<QLabel>("avrcp_album_label"), text);
    if (m_model->artist.take(&text))
        PanelKit::showElided(find<QLabel>("avrcp_artist_label"), text);
    if (m_model->song.take(&text))
        PanelKit::showElided(find<QLabel>("avrcp_track_label"), text);
    int v = 0;
    if (m_model->btConnectMode.take(&v)) {
        if (auto *combo = find<QComboBox>("bt_connect_mode_comboBox")) {
            // Keeps the reported mode from raising the box's index signals as if the user had
            // picked it; the bridge mode below is treated alike.
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(v);
        }
    }
    if (m_model->btMode.take(&v)) {
        if (auto *combo = find<QComboBox>("bt_audio_bridge_comboBox")) {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(v);
        }
    }
}

// Sets the window up for one link state. In 0 pairing can start and the name can be edited; 1
// disables the configuration group; from 2 on the connection can be closed; from 4 on the tab bar
// shows. A status outside 0 to 5 has no text and changes nothing.
void Controller::showBtStatus(int status)
{
    const QString text = BtProtocol::btStatusText(status);
    if (text.isEmpty())
        return;
    PanelKit::setElidedLineEditText(find<QLineEdit>("bt_status_lineEdit"), text);
    auto *tabs = find<QTabWidget>("avrcp_tabWidget");
    const bool connected = status >= 2;
    if (tabs) {
        tabs->tabBar()->setVisible(status >= 4);
        if (m_firstTabStates.contains(status))
            tabs->setCurrentIndex(0);
    }
    auto enable = [this](const char *name, bool on) {
        if (auto *w = find<QWidget>(name))
            w->setEnabled(on);
    };
    enable("activate_pairing_pushButton", status == 0);
    if (auto *field = find<QLineEdit>("bt_name_lineEdit"))
        field->setReadOnly(status != 0);
    enable("bt_close_pushButton", connected);
    enable("bluetooth_config_groupBox", status != 1);
    enable("bluetooth_config_frame", status == 0);
    auto *connectedName = find<QLineEdit>("bt_connected_dev_name_lineEdit");
    if (!connected && connectedName)
        connectedName->clear();
    if (status == 0) {
        // Goes through the model, so the labels change at the next updateGuiTracks().
        for (Reported<QString> *r : { &m_model->album, &m_model->artist, &m_model->song })
            r->set(QStringLiteral("NA"));
    }
    // The field is cleared whenever the link is down, so each new connection asks for its name
    // again. Once a name is shown, further status replies ask no more.
    if (connected && connectedName && connectedName->text().isEmpty())
        queryConnectedDevName();
}

// When the name field gets the focus, the full name from the tool tip replaces the shortened text,
// so the user edits the whole name. Returning false lets the field still handle the focus event
// itself.
bool Controller::nameFieldEvent(QObject *watched, QEvent *event)
{
    auto *field = find<QLineEdit>("bt_name_lineEdit");
    if (field && watched && watched->objectName() == field->objectName()
        && event->type() == QEvent::FocusIn && !field->toolTip().isEmpty()) {
        const QSignalBlocker block(field);
        field->setText(field->toolTip());
        event->accept();
    }
    return false;
}

} // namespace BtWindow
