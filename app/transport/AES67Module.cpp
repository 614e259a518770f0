/*
 * Runs the AES67 side from the GUI thread: it starts one SAP listener and two socket workers,
 * hands announced streams to the stream list and sends datagrams through the worker that matches a
 * device's product family. Devices of family 1 also get a discovery machine: it asks for JSON
 * values, the answer handlers store them in the record and emit nextState() to move it on.
 * Stopping takes two stages. clean() ends the threads, and readyForRefresh() empties the lists
 * once the three thread pointers are null, then starts a new run if one is pending.
 */
#include "AES67Module.h"

#include "OxlenAes67DevData.h"
#include "OxlenAes67DevDisco.h"
#include "VelmarAes67CtrlStatus.h"
#include "VelmarAes67Sap.h"
#include "VelmarHubSupport.h"
#include "VelmarOxlenAes67CtrlStatus.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSignalBlocker>

namespace {

// Each path serves twice: it is the text of a get request and the text looked for in the "param"
// of the answer, so request and answer cannot drift apart.
constexpr char TxChannelsPath[] = "/system/aes67/tx_channels";
constexpr char RxUrisPath[] = "/system/aes67/rx_uris";
constexpr char StreamsPath[] = "/system/aes67/streams";
constexpr int DiscoveredState = 8;

// Bytes that are not JSON, or whose top level is not an object, give an empty object. The checks
// that follow then fail by themselves and the reply is merely passed on.
QJsonObject jsonObjectOf(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Without a wanted text only the type is tested, so an empty string passes. A missing key gives an
// undefined value, which is not a string, and the result is false.
bool isString(const QJsonObject &o, const char *key, const char *wanted = nullptr)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() && (!wanted || v.toString() == QLatin1String(wanted));
}

} // namespace

AES67Module::AES67Module(int networkIndex, QWidget *parent)
    : QWidget(parent)
    , m_networkIndex(networkIndex)
{
    m_devices.clear();
    m_streams.clear();
    // Single shot, and start() on a running timer begins its interval anew, so several calls of
    // readyForRefresh() leave one timeout waiting, not several.
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(RetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &AES67Module::readyForRefresh);
    connect(&m_devices, &AES67Devices::AES67DevicesDataChanged, this,
        &AES67Module::handleDeviceDataChanged);
    connect(&m_devices, &AES67Devices::AES67DeviceCheckConfig, this,
        &AES67Module::handleDeviceCheckConfig);
    connect(&m_devices, &AES67Devices::AES67DevicesDevAdded, this, &AES67Module::addDevice);
    connect(&m_devices, &AES67Devices::AES67DevicesDevRemoved, this, &AES67Module::removeDevice);
    DiscoveryPacing::routeAnswers(this, &AES67Module::nextState, &OxlenAes67DevDisco::reqHandled);
}

AES67Module::~AES67Module()
{
    // With the flag down, the readyForRefresh() at the end of clean() takes its retry branch: the
    // lists stay as they are and no new run begins. That branch starts the retry timer, which is
    // why the timer is stopped after clean().
    m_initialised = false;
    // The SAP thread stays connected to the list until it has ended: a record it hands over
    // meanwhile is queued and taken in below, not dropped.
    m_devices.disconnect(this);
    clean();
    m_retryTimer.stop();
    // The stream records the SAP thread queued before it ended: no event loop delivers them now,
    // and Qt would drop the calls with the list, the records with them. Taken in quietly, the
    // list frees them.
    {
        const QSignalBlocker quiet(&m_streams);
        QCoreApplication::sendPostedEvents(&m_streams, QEvent::MetaCall);
    }
    // The finished notices will not reach a hub that is going; the threads have ended.
    delete m_sap;
    // Deleting a null pointer does nothing, so a hub that ran without a network, and thus without
    // threads, passes here as well.
    delete m_aesWorker;
    delete m_oxlenWorker;
    // The list is a member and outlives this body. The cleared pointer keeps its records from
    // leading to a deleted machine until they go too.
    for (AES67Device *d : m_devices.aes67Devices()) {
        delete d->discoveryMachine();
        d->setDiscoveryMachine(nullptr);
    }
}

// Blocks the caller until the new thread releases the gate, so threads are started one after the
// other and one semaphore serves them all.
template <typename T> void AES67Module::startThread(T *thread)
{
    thread->setStartGate(&m_startGate);
    thread->start(QThread::InheritPriority);
    m_startGate.acquire();
}

void AES67Module::init()
{
    // Without a network there are no threads to start, but the flag must still go up:
    // readyForRefresh() would otherwise retry every second and not empty the lists.
    if (m_networkIndex <= 0) {
        m_initialised = true;
        return;
    }
    QMutexLocker locker(&m_hubLock);
    // A second init while the threads run would lose them.
    if (m_sap || m_aesWorker || m_oxlenWorker)
        return;
    m_sap = new VelmarAes67Sap(m_networkIndex);
    // Queued, because finished() is emitted in the ending thread while the slot changes members of
    // the hub. The notice therefore waits for the event loop, even after clean() has waited for
    // the thread itself.
    connect(m_sap, &QThread::finished, this, &AES67Module::handleVelmaAes67SapFinished,
        Qt::QueuedConnection);
    connect(m_sap, &VelmarAes67Sap::addStream, &m_streams, &AES67Streams::addStream,
        Qt::QueuedConnection);
    connect(m_sap, &VelmarAes67Sap::refreshStreams, &m_streams, &AES67Streams::refreshStreams,
        Qt::QueuedConnection);
    connect(m_sap, &VelmarAes67Sap::withdrawStream, &m_streams, &AES67Streams::withdrawStream,
        Qt::QueuedConnection);
    // Started after its connections are made, so nothing the thread reports at its start is
    // missed. The two workers below follow the same order.
    startThread(m_sap);

    m_aesWorker = new VelmarAes67CtrlStatus(m_networkIndex, this);
    connect(m_aesWorker, &QThread::finished, this, &AES67Module::handleVelmaAes67CtrlStatusFinished,
        Qt::QueuedConnection);
    connect(m_aesWorker, &VelmarAes67CtrlStatus::AesClkMaster, this, &AES67Module::AesClkMaster,
        Qt::QueuedConnection);
    startThread(m_aesWorker);

    m_oxlenWorker = new VelmarOxlenAes67CtrlStatus(m_networkIndex, this);
    connect(m_oxlenWorker, &QThread::finished, this,
        &AES67Module::handleVelmaOxlenAes67CtrlStatusFinished, Qt::QueuedConnection);
    startThread(m_oxlenWorker);
    m_initialised = true;
}

// Ends the threads one at a time and waits for each, so the time taken is the sum of the three.
// The thread objects and pointers are still there on return; the queued finished notices deal with
// them later.
void AES67Module::clean()
{
    {
        QMutexLocker locker(&m_hubLock);
        QThread *threads[] = { m_sap, m_aesWorker, m_oxlenWorker };
        for (QThread *t : threads) {
            if (t) {
                t->quit();
                t->wait();
            }
        }
    }
    // With threads just stopped, the pointers are still set and this call merely arms the retry
    // timer. With no threads it empties the lists at once.
    readyForRefresh();
}

void AES67Module::refresh()
{
    // Marked first, so a hub with nothing to stop restarts at once.
    m_refreshPending = true;
    clean();
}

void AES67Module::changeNetwork(int idx)
{
    // Stored before the stop, because the init() that readyForRefresh() calls later reads it; the
    // running threads were given the old index when they were created.
    m_networkIndex = idx;
    m_refreshPending = true;
    clean();
}

void AES67Module::handleVelmaAes67SapFinished()
{
    // sender() tells which thread the notice came from. The three finished slots share this
    // helper, each with its own member, and readyForRefresh() goes on when all three members are
    // null.
    finishWorker(this, sender(), m_sap, &AES67Module::handleVelmaAes67SapFinished);
}

void AES67Module::handleVelmaAes67CtrlStatusFinished()
{
    finishWorker(this, sender(), m_aesWorker, &AES67Module::handleVelmaAes67CtrlStatusFinished);
}

void AES67Module::handleVelmaOxlenAes67CtrlStatusFinished()
{
    finishWorker(
        this, sender(), m_oxlenWorker, &AES67Module::handleVelmaOxlenAes67CtrlStatusFinished);
}

void AES67Module::readyForRefresh()
{
    // After a clean() with running threads the first call stops here and starts the 1000 ms timer.
    // Meanwhile the event loop delivers the finished notices, and the call from the timer gets
    // through. If a thread pointer is still set then, another second passes.
    if (!m_initialised || m_sap || m_aesWorker || m_oxlenWorker) {
        m_retryTimer.start();
        return;
    }
    m_retryTimer.stop();
    // From the last index to the first: with three devices 2, 1, 0. A receiver that drops its row
    // for index i leaves the rows below it at their places. removeDevice() comes first, so the
    // machine is gone before the deletion is announced.
    for (int i = m_devices.devices().size() - 1; i >= 0; --i) {
        removeDevice(i);
        emit m_devices.AES67DevicesDevDeleted(i);
    }
    for (int i = m_streams.devices().size() - 1; i >= 0; --i)
        emit m_streams.AES67StreamsDevDeleted(i);
    {
        // Held for the clearing alone; the notices above went out without it, so their receivers
        // can take the list lock themselves.
        QMutexLocker listLocker(m_devices.listLock());
        m_devices.clear();
    }
    m_streams.clear();
    if (m_refreshPending) {
        // Lowered before init(), so a later clean() without a refresh does not start a new run.
        // The signals go out while both lists are empty, before the new threads can fill them.
        m_refreshPending = false;
        emit AES67ModuleRefreshed();
        m_devices.emitDevicesChanged();
        m_streams.emitDevicesChanged();
        init();
    }
}

void AES67Module::sendControlCommand(
    QString deviceName, QByteArray bytes, QHostAddress address, int port)
{
    // An unknown name, a family other than 0 or 1, or a worker that does not run drops the
    // datagram without a report to the caller.
    AES67Device *dev = m_devices.findByName(deviceName);
    if (!dev)
        return;
    if (dev->productFamily() == 1 && m_oxlenWorker)
        m_oxlenWorker->queueControlDatagram(deviceName, bytes, address, port);
    else if (dev->productFamily() == 0 && m_aesWorker)
        m_aesWorker->queueControlDatagram(deviceName, bytes, address, port);
}

void AES67Module::sendConfigCommand(
    QString deviceName, QByteArray bytes, QHostAddress address, int port)
{
    queueConfig(m_devices.findByName(deviceName), bytes, address, port);
}

void AES67Module::queueConfig(
    AES67Device *dev, const QByteArray &bytes, const QHostAddress &address, int port)
{
    // sendConfigCommand() passes the result of its search unchecked, so an unlisted name arrives
    // here as null.
    if (!dev)
        return;
    if (dev->productFamily() == 1 && m_oxlenWorker)
        m_oxlenWorker->queueConfigDatagram(dev->name(), bytes, address, port);
    else if (dev->productFamily() == 0 && m_aesWorker)
        m_aesWorker->queueConfigDatagram(dev->name(), bytes, address, port);
}

void AES67Module::handleDeviceCheckConfig(AES67Device *dev)
{
    // The pending mark keeps repeated checks from queueing the same request again. It falls after
    // ConfigRequestClearMs whether or not an answer came, so a lost datagram is asked for again at
    // the next check.
    if (!dev || dev->productFamily() != 0 || !dev->configOutOfDate() || dev->configRequestPending())
        return;
    dev->setConfigRequestPending(true);
    m_configClears.post(dev, [dev] { dev->clearConfigRequest(); });
    // The record is at hand: no search of the list by its name (a refresh checks them all).
    queueConfig(dev, QByteArray(1, 0x02), dev->address(), ConfigPort);
}

// Each presence change of a record is told by the list's data-changed notice for that record
// (as the tree's row needs it), so the tally looks at that record only.
void AES67Module::handleDeviceDataChanged(AES67Device *dev)
{
    m_absent.note(dev);
    const QVector<taDevice *> all = m_devices.devices();
    const int absent = m_absent.count(all);
    // The first number counts absent records too: five listed devices of which two are absent give
    // 5 and 2.
    emit AesThreadsDevCnt(all.size());
    emit AesThreadsDevErrCnt(absent);
}

void AES67Module::addDevice(int index)
{
    const QVector<taDevice *> all = m_devices.devices();
    if (index < 0 || index >= all.size() || !all.at(index)
        || all.at(index)->devType() != taDevice::DEV_TYPE_AES67)
        return;
    // The type test above makes this cast valid. A record that already has a machine is left
    // alone, so a repeated notice does not start a second discovery.
    auto *dev = static_cast<AES67Device *>(all.at(index));
    if (dev->productFamily() != 1 || dev->discoveryMachine())
        return;
    auto *machine = new OxlenAes67DevDisco(dev);
    dev->setDiscoveryMachine(machine);
    connect(machine, &OxlenAes67DevDisco::req_aes67_tx_info, this,
        &AES67Module::req_oxlen_aes67_tx_info, Qt::QueuedConnection);
    connect(machine, &OxlenAes67DevDisco::req_aes67_rx_info, this,
        &AES67Module::req_oxlen_aes67_rx_info, Qt::QueuedConnection);
    connect(machine, &OxlenAes67DevDisco::req_aes67_tx_streams, this,
        &AES67Module::req_oxlen_aes67_tx_streams, Qt::QueuedConnection);
    connect(machine, &OxlenAes67DevDisco::dev_discovered_done, this,
        &AES67Module::on_dev_discovered_done, Qt::QueuedConnection);
    // Direct, unlike the requests above: the machine has taken the refresh by the time the emit
    // returns. The requests are queued and leave from the event loop after the machine's own call
    // has ended.
    connect(dev, &AES67Device::discoRefresh, machine, &OxlenAes67DevDisco::onRefresh,
        Qt::DirectConnection);
    machine->start();
}

// Ends the discovery of a record but leaves the record in the list. Both directions are
// disconnected before the machine is deleted. A record without a machine just has its state put
// back to 0.
void AES67Module::removeDevice(int index)
{
    const QVector<taDevice *> all = m_devices.devices();
    if (index < 0 || index >= all.size() || !all.at(index)
        || all.at(index)->devType() != taDevice::DEV_TYPE_AES67)
        return;
    auto *dev = static_cast<AES67Device *>(all.at(index));
    dev->emitDataChanged();
    if (auto *machine = qobject_cast<OxlenAes67DevDisco *>(dev->discoveryMachine())) {
        machine->disconnect(this);
        disconnect(this, &AES67Module::nextState, machine, nullptr);
        disconnect(dev, &AES67Device::discoRefresh, machine, &OxlenAes67DevDisco::onRefresh);
        delete machine;
        dev->setDiscoveryMachine(nullptr);
    }
    dev->setDiscoveryState(0);
}

void AES67Module::actionDeleteDevice()
{
    AES67Device *dev = recordOfAction(sender(), m_devices.aes67Devices(), m_devices);
    if (!dev)
        return;
    // Copied first and then used for the search, because the receivers of the log line run before
    // the index is looked up. The slot itself announces the deletion and does not touch the list.
    const QString name = dev->name();
    emit logData(QStringLiteral("Removed AES67 Device [") + name + QStringLiteral("]."));
    int index = -1;
    bool found = false;
    {
        QMutexLocker locker(&m_hubLock);
        found = m_devices.findByName(name, &index) != nullptr;
    }
    // Emitted after the lock: the window's row removal runs at once, and a receiver waiting in
    // a nested event loop would keep every slot of the hub that runs in it from the lock.
    if (found)
        emit m_devices.AES67DevicesDevDeleted(index);
}

void AES67Module::AES67StreamsChanged()
{
    for (AES67Stream *s : m_streams.aes67Streams())
        emit m_streams.AES67StreamsDataChanged(s);
}

void AES67Module::on_dev_discovered_done(QString dev_name)
{
    // The notice is queued and carries a name, not a pointer: a record that left the list
    // meanwhile is simply not found.
    if (AES67Device *dev = m_devices.findByName(dev_name))
        dev->setDiscoveryState(DiscoveredState);
}

void AES67Module::sendJsonGet(AES67Device *dev, const char *path)
{
    if (!dev)
        return;
    // For the receive addresses the text is {"get": "/system/aes67/rx_uris"}. It travels through
    // the configuration queue but to CommandPort, 49494, not to ConfigPort.
    const QString text = QStringLiteral("{\"get\": \"%1\"}").arg(QLatin1String(path));
    sendConfigCommand(dev->name(), text.toLatin1(), dev->address(), CommandPort);
}

void AES67Module::req_oxlen_aes67_tx_info(AES67Device *dev)
{
    sendJsonGet(dev, TxChannelsPath);
}

void AES67Module::req_oxlen_aes67_rx_info(AES67Device *dev)
{
    sendJsonGet(dev, RxUrisPath);
}

void AES67Module::req_oxlen_aes67_tx_streams(AES67Device *dev)
{
    sendJsonGet(dev, StreamsPath);
}

void AES67Module::handle_oxlen_aes67_tx_info(QString, QByteArray) { }

void AES67Module::handle_oxlen_aes67_rx_info(QString, QByteArray) { }

void AES67Module::takeStreams(AES67Device *dev, const QJsonArray &value)
{
    OxlenAes67DevData *data = dev->oxlenDevData();
    if (!data)
        return;
    OxlenAes67TxStreams *streams = data->txStreams();
    // The answer holds the whole set, so streams it no longer names disappear. An entry whose name
    // is missing, empty or not a string is skipped.
    streams->clear();
    for (const QJsonValue &v : value) {
        const QJsonObject o = v.toObject();
        const QString name = o.value(QLatin1String("name")).toString();
        if (!o.value(QLatin1String("name")).isString() || name.isEmpty())
            continue;
        OxlenAes67TxStream *s = streams->streamByName(name);
        const uchar count = uchar(o.value(QLatin1String("num_channels")).toInt());
        s->onNumChannels(count);
        const QJsonArray channels = o.value(QLatin1String("channels")).toArray();
        // Bounded by both numbers: a count of 4 with two listed channels sets positions 0 and 1. A
        // missing count reads as 0 and sets none.
        for (int j = 0; j < count && j < channels.size(); ++j)
            s->onChannel(uchar(channels.at(j).toInt(0)), uchar(j));
        s->onMulticastAddr(QHostAddress(o.value(QLatin1String("mcast_ip")).toString()));
        s->onMulticastEnable(o.value(QLatin1String("mcast_enable")).toBool(false));
    }
}

void AES67Module::handle_oxlen_aes67_config_resp(QString dev_name, QByteArray bytes)
{
    const QJsonObject o = jsonObjectOf(bytes);
    // A failed or foreign reply skips the storing and the step, but is still passed on below.
    // Where a path matches, the value is stored before nextState(), so the machine moves on with
    // the record up to date.
    if (isString(o, "result", "OK") && isString(o, "cmd", "get") && isString(o, "param")) {
        const QString param = o.value(QLatin1String("param")).toString();
        const QJsonArray value = o.value(QLatin1String("value")).toArray();
        if (param.contains(QLatin1String(TxChannelsPath))) {
            if (AES67Device *dev = m_devices.findByName(dev_name)) {
                dev->setTxChannels(value);
                emit nextState(dev);
            }
        }
        if (param.contains(QLatin1String(RxUrisPath))) {
            if (AES67Device *dev = m_devices.findByName(dev_name)) {
                dev->setRxUris(value);
                emit nextState(dev);
            }
        }
        if (param.contains(QLatin1String(StreamsPath))) {
            if (AES67Device *dev = m_devices.findByName(dev_name); dev && dev->oxlenDevData()) {
                takeStreams(dev, value);
                emit nextState(dev);
            }
        }
    }
    emit commandConfigResponse(dev_name, bytes);
}

void AES67Module::handle_oxlen_aes67_control_resp(QString dev_name, QByteArray bytes)
{
    const QJsonObject o = jsonObjectOf(bytes);
    // A confirmed change of the receive addresses is read back from the device; the record takes
    // its addresses from that later answer and not from this confirmation.
    if (isString(o, "result", "OK") && isString(o, "cmd", "set") && isString(o, "param")
        && o.value(QLatin1String("param")).toString().contains(QLatin1String(RxUrisPath))) {
        if (AES67Device *dev = m_devices.findByName(dev_name))
            req_oxlen_aes67_rx_info(dev);
    }
    emit commandControlResponse(dev_name, bytes);
}
