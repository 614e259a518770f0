/*
 * Runs the control window's dealings with its device: a start-up query fills the stored sections,
 * timers then poll the status and renew the metering request, and a UDP socket takes in the level
 * datagrams. Requests leave through the plugin's queue; replies come back to recvVelmarAsciiMsg,
 * go through m_dispatcher to the handlers registered per path, and then refresh the displays or
 * move the query machine on. m_queryFinished divides the two phases: until handle_query_finished
 * sets it, replies fill the sections but the displays stay as they are. Recalling or storing a
 * preset and the refresh button start the query again.
 */
#include "OxlenFensil_MainWindow.h"
#include "ui_OxlenFensil_MainWindow.h"

#include "BtPriorityPairingDialog.h"
#include "DerivedStateMachine.h"
#include "QueryRestart.h"
#include "JsonRequests.h"
#include "PanelKit.h"
#include "TavroPlugin.h"
#include "taDevice.h"

#include <QDialog>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QQmlEngine>
#include <QStateMachine>
#include <QUdpSocket>

using namespace Fensil;

namespace {

constexpr int levelIntervalMs = 5000;
constexpr int statusPollMs = 2000;
constexpr int finishRetryMs = 500;
constexpr int closeDelayMs = 500;
// One bit per mixer row: with seven rows this is (1 << 7) - 1 = 127, the value m_mixerRowsAnswered
// must reach before a query can end.
constexpr int allMixerRows = (1 << mixerRows) - 1;
const QString readyText = QStringLiteral("Device connected...");

} // namespace

// Q_INIT_RESOURCE declares an external function, so it has to be used outside any namespace;
// inside the one above, the name would not resolve at link time.
static void initFensilResources()
{
    Q_INIT_RESOURCE(OxlenFensil_QML);
}

OxlenFensil_MainWindow::OxlenFensil_MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::OxlenFensil_MainWindow)
{
    initFensilResources();
    // The static local makes the registration run once per process, however many windows are
    // built. The type is uncreatable from QML, which can use only the instance it is given.
    static const int backEndType = qmlRegisterUncreatableType<OxlenFensil_MainWindow>("OxlenFensilBackEnd", 1, 0,
        "OxlenFensilBackEnd", QStringLiteral("The window is given to the diagram as \"oxlenfensil_backend\"."));
    Q_UNUSED(backEndType);
    m_plugin = qobject_cast<TavroPlugin *>(parent);
    ui->setupUi(this);

    for (QWidget *hidden : std::initializer_list<QWidget *> { ui->dev_addr_widget, ui->bt_enable_pin_checkBox,
             ui->bt_pin_lineEdit, ui->bt_apply_pin_pushButton, ui->voice_cue_en_label, ui->voice_cue_en_comboBox,
             ui->vc_pair_init_lineEdit, ui->vc_pair_end_lineEdit, ui->vc_pair_success_lineEdit,
             ui->vc_connect_failed_lineEdit, ui->meters_enable_pushButton, ui->danteLock_image,
             ui->danteLock_image_label, ui->lockp_checkBox })
        hidden->hide();
    ui->meters_enable_pushButton->setChecked(false);
    initDspPage();
    ui->tabWidget->setCurrentIndex(0);
    m_mixerTimer.stop();
    connect(&m_mixerTimer, &QTimer::timeout, this, &OxlenFensil_MainWindow::handle_mixer_changed);

    m_btPriorityDialog = new BtPairingJson::BtPriorityPairingDialog(
        m_plugin ? m_plugin->deviceName() : QString(), this);
    if (m_plugin)
        connect(m_btPriorityDialog, &BtPairingJson::BtPriorityPairingDialog::sendVelmarAsciiSetRequest, m_plugin,
            &TavroPlugin::queueAsciiSet);

    m_levelTimer.setInterval(levelIntervalMs);
    connect(&m_levelTimer, &QTimer::timeout, this, &OxlenFensil_MainWindow::request_level_msgs);
    if (m_plugin) {
        // Queued, so the handler runs from the event loop and not inside the plugin's emit.
        connect(m_plugin, &TavroPlugin::deviceChanged, this, &OxlenFensil_MainWindow::handle_device_changed,
            Qt::QueuedConnection);
        connect(m_plugin, &TavroPlugin::updatePluginStatus, this, &OxlenFensil_MainWindow::updatePluginStatus);
        // A preset load's set that times out ends the load, as its refusal would.
        connect(m_plugin, &TavroPlugin::sendVelmarAsciiMsgTimeout, this, [this] {
            if (presetSetInHand())
                endPresetLoad();
        });
    }
    connect(this, &OxlenFensil_MainWindow::dataChanged, this, &OxlenFensil_MainWindow::onDataChanged);
    m_statusPollTimer.setInterval(statusPollMs);
    connect(&m_statusPollTimer, &QTimer::timeout, this, &OxlenFensil_MainWindow::onStatusPoll);
    // Single shot: handle_query_finished starts it again itself for as long as rows are
    // outstanding.
    m_finishRetry.setSingleShot(true);
    m_finishRetry.setInterval(finishRetryMs);
    connect(&m_finishRetry, &QTimer::timeout, this, &OxlenFensil_MainWindow::handle_query_finished);

    // A get reply after the query refreshes only what it can have changed: "/status" paths the
    // status display, others both displays. During the query it just lets the machine take its
    // next step.
    m_dispatcher.afterGet = [this](const JsonReply &reply) {
        if (m_queryFinished) {
            if (reply.param.contains(QLatin1String("/status")))
                updateStatusDisplay();
            else
                emit dataChanged();
        }
        if (m_queryMachine)
            emit m_queryMachine->nextState();
    };
    m_dispatcher.afterGetBin = [this](const JsonReply &) {
        if (m_queryFinished)
            emit dataChanged();
        if (m_queryMachine)
            emit m_queryMachine->nextState();
    };
    // Runs for sets that are not part of a preset load too; presetSetAnswered ignores a path that
    // is not at the head of its queue.
    m_dispatcher.afterSet = [this](const JsonReply &reply) { presetSetAnswered(reply.param); };
    // The last mixer row of a preset file has been written.
    m_dispatcher.setSetAction(QStringLiteral("/preset/dsp/mixer/6"), [this] { ui->plugin_frame->setEnabled(true); });

    ui->dev_model->setText(QStringLiteral("Fensil"));
    updatePluginStatus(readyText, false);
}

OxlenFensil_MainWindow::~OxlenFensil_MainWindow()
{
    // The forms read the stored sections: none outlives the window.
    for (QDialog **form : { &m_btInForm, &m_netRxForm, &m_usbInForm, &m_mixerForm, &m_btOutForm, &m_netTxForm,
             &m_usbOutForm }) {
        // closeForm takes the pointer by reference and may change it, so the copy is what gets
        // deleted; deleting null does nothing. Left to Qt's parent-child cleanup, the forms would
        // go only after m_sections had been destroyed.
        QDialog *open = *form;
        closeForm(*form);
        delete open;
    }
    if (m_btPriorityDialog) {
        disconnect(m_btPriorityDialog, nullptr, m_plugin, nullptr);
        delete m_btPriorityDialog;
        m_btPriorityDialog = nullptr;
    }
    // Frees only the struct of pointers; the widgets themselves are children of the window and go
    // with it.
    delete ui;
}

QByteArray OxlenFensil_MainWindow::jsonToBytes(const QJsonObject &object)
{
    // The leading :: is essential: without it the name finds this member again and the call
    // recurses without end.
    return ::jsonToBytes(object);
}

QJsonObject OxlenFensil_MainWindow::jsonObjectFromBytes(const QByteArray &text)
{
    return bytesToJson(text);
}

void OxlenFensil_MainWindow::queueSet(const QString &path, const QJsonValue &value, bool changed)
{
    if (m_plugin)
        m_plugin->queueAsciiSet(m_plugin->deviceName(), JsonRequests::setBuilt(path, value), changed);
}

// Lifecycle

void OxlenFensil_MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The first resize may come before any deviceChanged signal, and then it is what starts the
    // query.
    handle_device_changed();
}

void OxlenFensil_MainWindow::handle_device_changed()
{
    taDevice *device = m_plugin ? m_plugin->device() : nullptr;
    // Only the first call starts a query; later ones, resizes included, just refresh the name, IP
    // and MAC fields.
    if (m_firstDeviceChange) {
        m_firstDeviceChange = false;
        enterQuerying();
        if (device)
            m_btPriorityDialog->setDevName(device->name());
    }
    if (device) {
        ui->dev_name->setText(device->name());
        ui->dev_ip->setText(device->address().toString());
        ui->dev_mac->setText(device->macAddress());
    }
}

void OxlenFensil_MainWindow::enterQuerying()
{
    // Polling stops so that its requests do not mix with the query's. The frame stays disabled and
    // the DSP area hidden until handle_query_finished restores both.
    m_statusPollTimer.stop();
    ui->plugin_frame->setEnabled(false);
    ui->DSP->hide();
    startQueryStateMachine();
}

void OxlenFensil_MainWindow::startQueryStateMachine()
{
    m_queryFinished = false;
    // A retry left over from the run before must not try to finish this one.
    m_finishRetry.stop();
    m_mixerRowsAsked = 0;
    m_mixerRowsAnswered = 0;
    restartQueryMachine(m_queryMachine, new DerivedStateMachine(this), this, &OxlenFensil_MainWindow::handleSmGetRequest,
        this, &OxlenFensil_MainWindow::handle_query_finished, m_plugin ? m_plugin->asciiTimer() : nullptr,
        m_plugin ? m_plugin->device() : nullptr);
}

void OxlenFensil_MainWindow::handleSmGetRequest(QString dev_name, QByteArray bytes)
{
    if (m_plugin)
        m_plugin->queueAsciiGet(dev_name, bytes);
}

void OxlenFensil_MainWindow::registerQueryHandler(const QString &path)
{
    if (path.startsWith(QLatin1String("/status/bluetooth/"))) {
        // Several Bluetooth status paths share one section, so each reply is merged in; storing it
        // whole would drop what the others brought.
        m_dispatcher.setGetHandler(path, [this](const QJsonObject &reply) { mergeBtStatus(section(StatusBluetooth), reply); });
        return;
    }
    if (path.startsWith(QLatin1String("/preset/dsp/mixer/"))) {
        // Element 4 is the row: "/preset/dsp/mixer/3" gives 3 and sets bit 1 << 3 = 8. The range
        // check keeps a bad path from setting a stray bit.
        const int row = pathElement(path, 4);
        if (row >= 0 && row < mixerRows)
            m_mixerRowsAsked |= 1 << row;
        m_dispatcher.setGetHandler(path, [this](const QJsonObject &reply) {
            if (storeMixerRow(section(PresetMixer), reply)) {
                // The row is read from the reply itself, and counts only if the reply was stored
                // and this run asked for that row.
                const int r = pathElement(reply.value(QLatin1String("param")).toString(), 4);
                m_mixerRowsAnswered |= (1 << r) & m_mixerRowsAsked;
            }
        });
        return;
    }
    // The remaining paths own a whole section each, which the reply replaces. A path that matches
    // no section gets no handler.
    for (int s = 0; s < SectionCount; ++s) {
        if (sectionPath(Section(s)) == path) {
            m_dispatcher.setGetHandler(path, [this, s](const QJsonObject &reply) { storeWhole(section(Section(s)), reply); });
            return;
        }
    }
}

// A refused reply reaches no handler; it still answers the close path's identify-off, the
// last set of a preset load or one of the query's mixer rows.
void OxlenFensil_MainWindow::noteRefusedReply(const QByteArray &bytes)
{
    QString cmd;
    const QString param = refusedParam(bytes, &cmd);
    if (cmd == QLatin1String("set") && !param.isEmpty())
        presetSetAnswered(param);
    if (cmd == QLatin1String("set") && param == QLatin1String("/control/identify")) {
        // The close is called off, so a later accepted identify set does not shut the window.
        m_closePending = false;
    } else if (cmd == QLatin1String("get") && param.startsWith(QLatin1String("/preset/dsp/mixer/"))) {
        const int row = pathElement(param, 4);
        // A refused row counts as answered; otherwise the finish check would retry forever over a
        // row that will not come.
        if (row >= 0 && row < mixerRows)
            m_mixerRowsAnswered |= (1 << row) & m_mixerRowsAsked;
    }
}

void OxlenFensil_MainWindow::handle_query_finished()
{
    // The query ends when this run's mixer rows are in; the machine finishes earlier.
    if (m_mixerRowsAnswered != allMixerRows || !section(PresetMixer).contains(QLatin1String("value"))) {
        // Looks again after 500 ms, and keeps doing so until the rows are in.
        m_finishRetry.start();
        return;
    }
    // Must be set before dataChanged goes out below, because onDataChanged returns at once while
    // it is false.
    m_queryFinished = true;
    ui->plugin_frame->setEnabled(true);
    if (m_plugin) {
        m_plugin->setSettingsChanged(false);
        m_plugin->setUnappliedChanges(false);
    }
    updatePluginStatus(readyText, false);
    ui->tabWidget->setCurrentIndex(3);
    ui->DSP->show();
    ui->tabWidget->setCurrentIndex(0);
    emit dataChanged();
    // Asked for right away, since the timer's first tick comes only after five seconds.
    request_level_msgs();
    m_levelTimer.start();
    m_statusPollTimer.start();
}

void OxlenFensil_MainWindow::updatePluginStatus(QString msg, bool highlight)
{
    PanelKit::updatePluginStatus(ui->statusbar, msg, highlight);
}

// Presets on the device

void OxlenFensil_MainWindow::recallPreset(int n)
{
    const QString path = QStringLiteral("/control/load_preset");
    // The handler is in place before the request is queued. The number travels as text: preset 3
    // is sent as "3".
    m_dispatcher.setSetHandler(path, [this](const QJsonObject &reply) { handlePresetReply(this, reply); });
    if (m_plugin)
        m_plugin->queueAsciiSet(m_plugin->deviceName(), JsonRequests::setText(path, QString::number(n)), false);
}

void OxlenFensil_MainWindow::storePreset(int n)
{
    const QString path = QStringLiteral("/control/save_preset");
    m_dispatcher.setSetHandler(path, [this](const QJsonObject &reply) { handlePresetReply(this, reply); });
    if (m_plugin)
        m_plugin->queueAsciiSet(m_plugin->deviceName(), JsonRequests::setText(path, QString::number(n)), false);
}

void OxlenFensil_MainWindow::handlePresetReply(OxlenFensil_MainWindow *window, const QJsonObject &reply)
{
    // An accepted recall or store reads the whole device again; a refusal leaves the window as it
    // was.
    if (isOk(reply))
        window->enterQuerying();
}

// Close

void OxlenFensil_MainWindow::on_close_pushButton_clicked()
{
    m_closePending = true;
    m_dispatcher.setSetHandler(
        QStringLiteral("/control/identify"), [this](const QJsonObject &reply) { handleCloseIdentifyReply(this, reply); });
    // setChecked does not emit clicked, so the slot is called by hand to send the identify-off
    // whose answer closes the window.
    ui->identify_checkBox->setChecked(false);
    on_identify_checkBox_clicked(false);
}

void OxlenFensil_MainWindow::handleCloseIdentifyReply(OxlenFensil_MainWindow *window, const QJsonObject &reply)
{
    // Identify answers outside the close path leave the window open.
    if (!isOk(reply) || !window->m_closePending)
        return;
    window->m_closePending = false;
    // The plugin is the timer's context and the only thing captured, so the delayed request does
    // not need the window to be alive and is dropped if the plugin goes first.
    if (TavroPlugin *plugin = window->m_plugin)
        QTimer::singleShot(closeDelayMs, plugin, [plugin] { emit plugin->pluginRequestClose(); });
}

void OxlenFensil_MainWindow::request_close()
{
    if (m_plugin)
        emit m_plugin->pluginRequestClose();
}

void OxlenFensil_MainWindow::reboot_close()
{
    if (m_plugin)
        m_plugin->queueAsciiSet(m_plugin->deviceName(), JsonRequests::setRaw(QStringLiteral("/control/reboot"),
                                                            QStringLiteral("true")), false);
    QTimer::singleShot(closeDelayMs, this, &OxlenFensil_MainWindow::on_close_pushButton_clicked);
}

void OxlenFensil_MainWindow::on_identify_checkBox_clicked(bool checked)
{
    queueSet(QStringLiteral("/control/identify"), checked, false);
}

void OxlenFensil_MainWindow::on_refresh_pushButton_clicked()
{
    enterQuerying();
}

void OxlenFensil_MainWindow::on_bt_priority_pairing_pushButton_clicked()
{
    m_btPriorityDialog->setVisible(true);
}

// Replies and polling

void OxlenFensil_MainWindow::recvVelmarAsciiMsg(QString dev_name, QByteArray bytes)
{
    // Replies from other devices must not reach this window's sections.
    if (!m_plugin || dev_name != m_plugin->deviceName())
        return;
    // Count taken before dispatch, to compare afterwards: with 7 sets left, the right answer
    // leaves 6 and the load goes on, while a count still at 7 ends it. It is 0 when the request on
    // the wire is not the load's, so replies to polls do not end a load.
    const int loadLeft = presetSetInHand() ? m_presetPending.size() : 0;
    if (!m_dispatcher.dispatch(bytes))
        noteRefusedReply(bytes);
    // The request engine takes any reply as the answer to the set in hand: one that did not
    // answer it (unreadable, or of another path) ends the load as a refusal would.
    if (loadLeft > 0 && m_presetPending.size() == loadLeft)
        endPresetLoad();
}

void OxlenFensil_MainWindow::onDataChanged()
{
    // During a query the sections are a mix of old and new replies, so nothing is shown from them
    // yet.
    if (!m_queryFinished)
        return;
    updateStatusDisplay();
    updateSettingsDisplay();
}

void OxlenFensil_MainWindow::onStatusPoll()
{
    if (!m_queryMachine)
        return;
    m_queryMachine->enter_status_voice_cue();
    m_queryMachine->enter_status_usb();
    // Bluetooth status is polled only while its tabs are enabled.
    if (ui->bt_tabWidget->isEnabled())
        m_queryMachine->enter_status_bluetooth();
}

void OxlenFensil_MainWindow::request_level_msgs()
{
    if (m_plugin)
        m_plugin->queueAsciiSet(m_plugin->deviceName(),
            JsonRequests::setRaw(QStringLiteral("/control/req_metering"), qint64(100)), false);
}

// Metering listener

void OxlenFensil_MainWindow::dropMeteringListener()
{
    if (!m_meterListener)
        return;
    // The group is left while the socket is still open and m_meterListenerAddress still names the
    // old group; applyMeteringListener stores the new address only after this.
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(m_plugin ? m_plugin->netInterface() : 0);
    m_meterListener->leaveMulticastGroup(QHostAddress(m_meterListenerAddress), iface);
    disconnect(m_meterListener, &QUdpSocket::readyRead, this, &OxlenFensil_MainWindow::readPendingMulticastMetering);
    m_meterListener->close();
    delete m_meterListener;
    m_meterListener = nullptr;
}

void OxlenFensil_MainWindow::applyMeteringListener(const QString &address, const QString &port)
{
    // A change of either value drops the socket and builds another; the same pair again keeps the
    // running one.
    if (m_meterListener && (address != m_meterListenerAddress || port != m_meterListenerPort))
        dropMeteringListener();
    // A group or port the device cannot send to gets no listener.
    if (m_meterListener || !isUsableMeteringTarget(address, port))
        return;
    m_meterListenerAddress = address;
    m_meterListenerPort = port;
    m_meterListener = new QUdpSocket(this);
    // Bound to the IPv4 wildcard, as joining an IPv4 group requires; the share flags let other
    // sockets on this PC use the same port.
    m_meterListener->bind(QHostAddress::AnyIPv4, quint16(port.toUInt()),
        QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    // Joins on the plugin's interface, so that a PC with several networks listens on the device's
    // one; without a valid interface the system chooses.
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(m_plugin ? m_plugin->netInterface() : 0);
    if (iface.isValid())
        m_meterListener->joinMulticastGroup(QHostAddress(address), iface);
    else
        m_meterListener->joinMulticastGroup(QHostAddress(address));
    connect(m_meterListener, &QUdpSocket::readyRead, this, &OxlenFensil_MainWindow::readPendingMulticastMetering);
}

void OxlenFensil_MainWindow::readPendingMulticastMetering()
{
    // Every pending datagram, so none waits for the next one to be read.
    while (m_meterListener && m_meterListener->hasPendingDatagrams()) {
        // Reading comes before the sender check: a datagram that is then skipped has already left
        // the queue, so the loop moves on.
        const QNetworkDatagram datagram = m_meterListener->receiveDatagram();
        const taDevice *device = m_plugin ? m_plugin->device() : nullptr;
        // Any host can send to the group, so only the device's own address counts; the conversion
        // lets an IPv4-mapped IPv6 sender compare equal to it.
        if (!device || !datagram.senderAddress().isEqual(device->address(), QHostAddress::ConvertV4MappedToIPv4))
            continue;
        if (isLevelDatagram(datagram.data()))
            emit meteringLevels(datagram.data());
    }
}
