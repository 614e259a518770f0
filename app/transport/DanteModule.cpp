/*
 * Joins the Dante thread to the GUI: it starts and stops that thread and a UDP socket, sends
 * commands, leads each device through discovery and keeps its record, routes and error count
 * current. Reports of the thread arrive as calls on this hub, and requests go back as calls posted
 * to the thread with their arguments copied. A DevDisco asks through a req slot; the handler of
 * the answer stores the value and emits nextState() if the machine still waits at that step.
 * m_mutex guards the datagram queue and the record searches, and the hub emits its own signals
 * after releasing it.
 */
#include "DanteModule.h"

#include "DanteDeviceRoute.h"
#include "DanteReplyGrammar.h"
#include "DanteRoutingAccess.h"
#include "DevDisco.h"
#include "RouterModel.h"
#include "TavroPluginFactory.h"
#include "VelmarDanteBrowse.h"
#include "VelmarDanteConmon.h"
#include "VelmarDanteRouter.h"

#include <dante/conmon_client.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMutexLocker>
#include <QUdpSocket>
#include <QtEndian>

#include <cstring>
#include <memory>

namespace {
// The first drain pass comes 50 ms after the thread has started; while datagrams keep coming the
// passes then follow every 10 ms.
constexpr int kFirstPollMs = 50;
constexpr int kPollMs = 10;
constexpr uint32_t kRequestValue = 1000000;
// Limits how long danteUpdateVer() may hold the Dante thread while its own client connects.
constexpr qint64 kUpgradeReadyMs = 5000;
// Longest wait for the wrappers to reopen after a refresh (each start waits for its replies).
constexpr qint64 kReopenWaitMs = 15000;
// The low capability bits tested in reqParamLock() and reqFirmwareVersion() count only when this
// bit is set as well. The unsigned 1 keeps the shift to bit 31 defined.
constexpr quint32 kBit31 = 1u << 31;

// Gives other code a way to read routes and router names with the locks taken: a route's getters
// lock by themselves, the router's name is copied here under the router's lock and returned by
// value.
void installRoutingReaders()
{
    DanteRoutingReaders readers;
    readers.routeTxDevice = [](const DanteDeviceRoute *route) { return route->txDevice(); };
    readers.routeTxChannel = [](const DanteDeviceRoute *route) { return route->txChannel(); };
    readers.routerDeviceName = [](const RouterModel *router) {
        QMutexLocker lock(router->lock());
        return router->deviceName;
    };
    DanteRoutingAccess::setReaders(readers);
}
} // namespace

DanteModule::DanteModule(int networkIndex, QWidget *parent)
    : QWidget(parent)
    , m_networkIndex(networkIndex)
{
    // A queued call stores its arguments by registered type name; without these entries Qt would
    // refuse to queue signals that carry them.
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<RouterModel *>("RouterModel*");
    qRegisterMetaType<DanteDevice *>("DanteDevice*");
    installRoutingReaders();
    m_devices.clear();
    m_pollTimer.setParent(this);
    m_pollTimer.setObjectName(QStringLiteral("danteDrain"));
    m_threadCalls.setObjectName(QStringLiteral("danteReports"));
    // Single shot, because pollDanteData() arms the timer again itself and leaves it unarmed when
    // the queue is empty.
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &DanteModule::pollDanteData);
    // Each answer reaches its own record's machine only, through this one connection instead of
    // one per machine, so an answer costs the same with two devices or two thousand.
    DiscoveryPacing::routeAnswers(this, &DanteModule::nextState, &DevDisco::reqHandled);
}

DanteModule::~DanteModule()
{
    // Lowered first, or clean() would begin a new run from within the destructor when no thread is
    // there.
    m_reInitPending = false;
    clean();
    // clean() has waited for the thread, but its object is normally deleted by the queued finished
    // notice, which no longer reaches a hub that is being destroyed.
    delete m_thread;
    m_thread = nullptr;
    clearQueue();
    m_devices.clear();
    // Deleted directly, unlike in resetRecordsAndClear(): no later turn of an event loop is
    // counted on here.
    for (RouterModel *model : RouterModel::takeRetired())
        delete model;
}

// ---- life cycle --------------------------------------------------------------------------

void DanteModule::connectThread()
{
    // The handles are collected so that disconnectThread() undoes just these. The finished()
    // connection made in init() is not among them and stays, because the restart after clean()
    // hangs on it.
    VelmarDanteThread *t = m_thread;
    const auto q = Qt::QueuedConnection;
    m_threadConnections
        << m_threadCalls.attach(
               t, &VelmarDanteThread::conmonTimeout, this, &DanteModule::conmonTimeOut)
        << m_threadCalls.attach(
               t, &VelmarDanteThread::productId, this, &DanteModule::handleProductId)
        << m_threadCalls.attach(
               t, &VelmarDanteThread::danteLockInfo, this, &DanteModule::handleDanteLocked)
        << m_threadCalls.attach(
               t, &VelmarDanteThread::handleMacAddress, this, &DanteModule::handleMacAddress)
        << m_threadCalls.attach(
               t, &VelmarDanteThread::paramLock, this, &DanteModule::handleParamLock)
        << m_threadCalls.attach(
               t, &VelmarDanteThread::danteInfo, this, &DanteModule::handleDanteInfo)
        << m_threadCalls.attach(
               t, &VelmarDanteThread::mcuVersion, this, &DanteModule::handleMCUVersion)
        << connect(t, &VelmarDanteThread::logData, this, &DanteModule::logData, q)
        << m_threadCalls.attach(t, &VelmarDanteThread::rxChannelNamesChanged, this,
               &DanteModule::rxChannelNamesUpdated)
        << m_threadCalls.attach(t, &VelmarDanteThread::txChannelNamesChanged, this,
               &DanteModule::txChannelNamesUpdated)
        << m_threadCalls.attach(t, &VelmarDanteThread::rxChannelRoutesChanged, this,
               &DanteModule::rxChannelRoutesUpdated)
        << m_threadCalls.attach(t, &VelmarDanteThread::txChannelSampleRatesChanged, this,
               &DanteModule::txChannelSampleRatesUpdated)
        << m_threadCalls.attach(t, &VelmarDanteThread::rxChannelSampleRatesChanged, this,
               &DanteModule::rxChannelSampleRatesUpdated)
        << m_threadCalls.attach(
               t, &VelmarDanteThread::devRxLatencyChanged, this, &DanteModule::devRxLatencyUpdated)
        << m_threadCalls.attach(
               t, &VelmarDanteThread::devTxFlowsChanged, this, &DanteModule::txChannelFlowsUpdate)
        << m_threadCalls.attach(
               t, &VelmarDanteThread::deviceRemoved, this, &DanteModule::removeDevice)
        << m_threadCalls.attach(
               t, &VelmarDanteThread::deviceIsAlive, this, &DanteModule::deviceIsAlive)
        << m_threadCalls.attach(t, &VelmarDanteThread::deviceAdded, this, &DanteModule::addDevice)
        << m_threadCalls.attach(t, &VelmarDanteThread::deviceReAdd, this, &DanteModule::reAddDevice)
        << connect(t, &VelmarDanteThread::DanteDomainActive, this, &DanteModule::DanteDomainActive)
        << connect(t, &VelmarDanteThread::DanteDomainDiscovered, this,
               &DanteModule::DanteDomainDiscovered)
        << connect(
               t, &VelmarDanteThread::libraryFailure, this,
               [this](QString title, QString text) {
                   // Queued, so the box and its nested event loop run in the hub's thread and not
                   // in the thread that reports the failure.
                   QMessageBox::warning(this, title, text, QMessageBox::Ok, QMessageBox::Ok);
               },
               q);
}

void DanteModule::disconnectThread()
{
    // Reports still waiting belong to the thread that goes (and to its router models).
    m_threadCalls.clear();
    for (const QMetaObject::Connection &c : qAsConst(m_threadConnections))
        disconnect(c);
    m_threadConnections.clear();
}

// Connections, domain settings and socket are ready before the thread starts, so its first reports
// and the first replies find their receivers. The gate then holds the caller until the thread
// opens it, and isStarted() is asked after that.
void DanteModule::init()
{
    if (m_networkIndex > 0) {
        m_thread = new VelmarDanteThread(m_networkIndex, &m_devices, this);
        m_thread->setStartGate(&m_startGate);
        m_thread->setDomainTrust(m_domainCa, m_domainFingerprint);
        connect(m_thread, &QThread::finished, this, &DanteModule::handleDanteThreadFinished);
        connectThread();
        m_socket = new QUdpSocket(this);
        // Without ReuseAddressHint: on Linux it sets SO_REUSEADDR, and the system then hands
        // this socket's port to any later socket that also sets it and asks for a free port.
        // The later one takes every reply sent to the port, and the devices seem silent.
        m_socket->bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress);
        // clean() undoes these two connections; left in place, the first would handle each reply
        // twice after the next init().
        connect(this, &DanteModule::DeviceResponse, this, &DanteModule::handleDataGram);
        connect(m_socket, &QUdpSocket::readyRead, this, &DanteModule::readPendingDataGram);
        m_thread->start(QThread::InheritPriority);
        m_startGate.acquire();
        // One drain cycle for the module's whole life, however often it is started.
        if (m_thread->isStarted() && !m_pollTimer.isActive())
            m_pollTimer.start(kFirstPollMs);
    } else {
        // With no network there is no thread to report on the domain, so the signal comes from
        // here for those who wait for it.
        emit DanteDomainDiscovered();
    }
    m_initialised = true;
}

// The records hold bare pointers copied from a router's route list. They are dropped before the
// routers close, so no reader of a record follows one afterwards.
void DanteModule::forgetRoutes()
{
    for (DanteDevice *dev : m_devices.danteDevices())
        dev->setRxChannelRoutes({});
}

// Takes every record out of use before the list is emptied: its machine is cut off in both
// directions, its state, presence and product are reset, and the views are told. The retired
// router models come last, because records may point to their routes until then.
void DanteModule::resetRecordsAndClear(bool dropRoutes)
{
    const QVector<DanteDevice *> devices = m_devices.danteDevices();
    for (DanteDevice *dev : devices) {
        if (DevDisco *disco = dev->discoveryMachine()) {
            disconnect(disco, nullptr, this, nullptr);
            disconnect(this, nullptr, disco, nullptr);
            disco->deleteLater();
        }
        dev->setDiscoveryMachine(nullptr);
        dev->setDiscoveryState(0);
        if (dropRoutes)
            dev->setRxChannelRoutes({});
        dev->setPresent(false);
        dev->setProductId(0);
    }
    // Backwards, so a view that drops row i keeps the right numbers for the rows still to come: 2,
    // 1, 0 for three devices.
    for (int i = devices.size() - 1; i >= 0; --i)
        emit danteThreadsDeviceDel(i);
    m_devices.clear();
    m_errors.clear();
    // The records are gone: models of closed routers can go after the reports queued for them.
    for (RouterModel *model : RouterModel::takeRetired())
        model->deleteLater();
}

// Stops the thread, then the socket, then drops queue and records. The reports are cut off before
// the thread ends, so none of them can fill a record again while it is taken down. m_thread stays
// set on return; handleDanteThreadFinished() deletes it and, if asked, restarts.
void DanteModule::clean()
{
    bool stopped = false;
    // Only the queue is emptied under the mutex: the records' notices of the steps around it
    // run their receivers at once, and one that waits in a nested event loop (the adapter box)
    // would hold the mutex against every slot of the module that runs in that loop.
    if (m_thread) {
        disconnectThread();
        forgetRoutes();
        m_thread->quit();
        // The pump may sit in its select for up to a second: the loop sees the quit only after.
        m_thread->wake();
        m_thread->wait();
        stopped = true;
    }
    if (m_socket) {
        disconnect(this, &DanteModule::DeviceResponse, this, &DanteModule::handleDataGram);
        disconnect(m_socket, &QUdpSocket::readyRead, this, &DanteModule::readPendingDataGram);
        m_socket->close();
        delete m_socket;
        m_socket = nullptr;
    }
    clearQueue();
    resetRecordsAndClear(true);
    m_initialised = false;
    // Without a thread no finished notice will come to begin the pending run, so it is begun here.
    if (!stopped && !m_thread && m_reInitPending)
        restart();
}

void DanteModule::handleDanteThreadFinished()
{
    // The one place the thread object is deleted.
    if (m_thread && (!sender() || sender() == m_thread)) {
        // A notice from a thread that is no longer the current one must not delete its successor,
        // hence the test of the sender; a direct call has no sender and is taken to mean the
        // current thread.
        disconnect(m_thread, &QThread::finished, this, &DanteModule::handleDanteThreadFinished);
        delete m_thread;
        m_thread = nullptr;
    }
    if (!m_thread && m_reInitPending)
        restart();
}

void DanteModule::restart()
{
    // Lowered before init(), so one request gives one new run. The notices go out while the list
    // is still empty, before the new thread can report devices.
    m_reInitPending = false;
    emit danteThreadsRefreshed();
    m_devices.emitDevicesChanged();
    init();
}

// Starts everything anew and returns when the new run is up. The loop has to process events
// because the restart hangs on a queued finished notice; other slots of the hub can therefore run
// inside this call. Without a thread the restart happens within clean() and the loop is not
// entered.
void DanteModule::reInit()
{
    if (m_thread && m_thread->isRunning() && m_thread->isDomainActive()) {
        disconnectDomain();
        emit DanteDomainActive();
    }
    m_reInitPending = true;
    clean();
    while (!m_initialised) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

void DanteModule::changeNetwork(int idx)
{
    // Stored first, since the init() at the end of the restart reads it.
    m_networkIndex = idx;
    reInit();
}

// Closes and reopens browser, conmon and router while the thread itself keeps running, which is
// what sets it apart from reInit(). Waiting requests are cleared first, so an earlier start cannot
// reopen a wrapper that is being closed.
void DanteModule::refresh()
{
    emit logData(QStringLiteral("Dante Module: refresh issued"));
    if (!m_thread)
        return;
    m_thread->clearRequests();
    m_thread->requestBrowseStop();
    m_thread->requestConmonStop();
    m_thread->requestRouterStop();
    forgetRoutes();
    // While this is set applyRouting() ignores routing reports. The loop below processes events,
    // and a report delivered there would put route pointers back into records that have just
    // dropped them.
    m_routingClosing = true;
    // Also ends when the thread stops, since no wrapper would be closed by it after that.
    while (m_thread->isRunning()
        && (m_thread->getBrowse() || m_thread->getConmon() || m_thread->getRouter())) {
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    clearQueue();
    resetRecordsAndClear(true);
    m_routingClosing = false;
    if (m_thread->isRunning() && m_thread->isDomainActive()) {
        // Copied for the call on the other thread. The call is waited for, so the domain is set
        // again before the wrappers are asked to reopen.
        const int index = m_domainIndex;
        VelmarDanteThread *t = m_thread;
        t->postAndWait(t, [t, index] { t->setDomain(index); });
    }
    // Browsing is asked to stop first and to start last: a device it finds makes addDevice() turn
    // to the router, and discovery to conmon.
    m_thread->requestConmonStart();
    m_thread->requestRouterStart();
    m_thread->requestBrowseStart();
    // Callers look at the reopened wrappers right after a refresh; the thread serves its
    // requests between two pumps (each request wakes the pump).
    QElapsedTimer reopen;
    reopen.start();
    while (
        m_thread->isRunning() && m_thread->requestsPending() && reopen.elapsed() < kReopenWaitMs) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

void DanteModule::wakeDanteThread()
{
    if (m_thread)
        m_thread->wake();
}

// Null without a thread or while conmon is closed, as during a refresh, so callers test the result
// each time.
VelmarDanteConmon *DanteModule::getConmon() const
{
    return m_thread ? m_thread->getConmon() : nullptr;
}

bool DanteModule::isDomainActive() const
{
    return m_thread && m_thread->isDomainActive();
}

bool DanteModule::isDomainDiscovered() const
{
    return m_thread && m_thread->isDomainDiscovered();
}

void DanteModule::getDdmAddress(QString &host, quint16 &port)
{
    // Cleared first, so without a thread the caller gets an empty host and port 0 and not its old
    // values.
    host.clear();
    port = 0;
    if (m_thread)
        m_thread->getDdmAddress(host, port);
}

DanteDomainInfo DanteModule::getDomainInfo() const
{
    return m_thread ? m_thread->getDomainInfo() : DanteDomainInfo();
}

bool DanteModule::connectDomain(QString user, QString password)
{
    if (!m_thread || !m_thread->isRunning())
        return false;
    bool result = false;
    VelmarDanteThread *t = m_thread;
    // Runs on the Dante thread. Capturing by reference works because this call does not return
    // before the lambda has run.
    t->postAndWait(t, [&] { result = t->connectDomain(user, password); });
    password.fill(QChar(0));
    return result;
}

bool DanteModule::disconnectDomain()
{
    // With no running thread there is no domain to leave, which counts as success.
    if (!m_thread || !m_thread->isRunning())
        return true;
    bool result = true;
    VelmarDanteThread *t = m_thread;
    t->postAndWait(t, [&] { result = t->disconnectDomain(); });
    return result;
}

// ---- command transport ------------------------------------------------------------------

quint16 DanteModule::commandPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

int DanteModule::queuedDatagrams()
{
    QMutexLocker lock(&m_mutex);
    return m_queue.size();
}

void DanteModule::clearQueue()
{
    // The queue owns its entries, so they are deleted before the pointers are dropped.
    QMutexLocker lock(&m_mutex);
    qDeleteAll(m_queue);
    m_queue.clear();
}

void DanteModule::sendDeviceCommand(DanteDevice *dev, const QByteArray &command)
{
    if (!dev)
        return;
    // A UDP device whose address is not yet known gets nothing: the command is dropped and does
    // not fall back to conmon. Any other transport value goes through conmon.
    if (dev->commandTransport() == DanteReplyGrammar::TransportUdp) {
        if (!dev->address().isNull())
            sendUdpCommand(dev->name(), command, dev->address(), kCommandPort);
        return;
    }
    sendConmonCommand(dev->name(), command);
}

// Only queues the datagram; pollDanteData() writes it later. The lock ends before wakeDrain(),
// which takes the mutex itself.
void DanteModule::sendUdpCommand(QString devName, QByteArray bytes, QHostAddress address, int port)
{
    {
        QMutexLocker lock(&m_mutex);
        m_queue.append(new PendingDatagram { devName, bytes, address, port });
    }
    wakeDrain();
    emit logData(QStringLiteral("UDP Command: [%1] - %2").arg(devName, QString::fromUtf8(bytes)));
}

void DanteModule::pollDanteData()
{
    sendPendingDatagrams();
    m_lastDrain.start();
    // A pass over an empty queue sends nothing: the cycle rests until something is queued and
    // then goes on at the moment its next pass was due, so the GUI thread does not wake up
    // every 10 ms for nothing.
    bool idle = false;
    {
        // Emptiness and the resting mark are settled under one lock. A datagram queued from
        // another thread is thus either seen here or finds the mark set and wakes the cycle; it
        // cannot fall between the two.
        QMutexLocker lock(&m_mutex);
        idle = m_queue.isEmpty();
        m_drainResting = idle;
    }
    if (!idle)
        m_pollTimer.start(kPollMs);
}

void DanteModule::wakeDrain()
{
    // A QTimer can be started only from its own thread, so a call from another one is sent there
    // and does its work on arrival.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &DanteModule::wakeDrain, Qt::QueuedConnection);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        // When the cycle is not resting its next pass is already due and will take the new entry.
        // Of several callers the first lowers the mark, and the others leave here.
        if (!m_drainResting)
            return;
        m_drainResting = false;
    }
    // Keeps the 10 ms spacing across a rest: 4 ms after the last pass the timer gets 6 ms, 25 ms
    // after it the result is negative and becomes 0. Before any pass the difference is 0 too.
    const qint64 since = m_lastDrain.isValid() ? m_lastDrain.elapsed() : kPollMs;
    m_pollTimer.start(int(qMax<qint64>(0, kPollMs - since)));
}

void DanteModule::sendPendingDatagrams()
{
    QMutexLocker lock(&m_mutex);
    // Entries are taken from the front, so commands leave in the order they were queued. The mutex
    // is held for the whole pass.
    const int n = m_queue.size();
    for (int i = 0; i < n && !m_queue.isEmpty(); ++i) {
        PendingDatagram *entry = m_queue.takeFirst();
        // An entry for a device no longer listed is dropped, so it cannot hold back the rest.
        if (DanteDevice *dev = m_devices.findByName(entry->deviceName)) {
            // Counts the commands since the device last answered; any reply from its address sets
            // the count back to 0.
            dev->setPendingUdpCommands(quint8(dev->pendingUdpCommands() + 1));
            if (m_socket)
                m_socket->writeDatagram(entry->bytes, entry->address, quint16(entry->port));
        }
        delete entry;
    }
}

void DanteModule::readPendingDataGram()
{
    if (!m_socket)
        return;
    // Read once before the datagrams, for the log lines on replies that no record takes.
    const quint16 port = m_socket->localPort();
    const bool read = VelmarUdpWorker::readAll(
        m_socket, [this, port](const QByteArray &payload, const QHostAddress &sender) {
            if (payload.isEmpty() || sender.isNull())
                return;
            // Brought to plain IPv4, the form in which handleMacAddress() stores addresses, so the
            // search by address can match.
            QHostAddress v4(sender.toIPv4Address());
            bool known = false;
            {
                QMutexLocker lock(&m_mutex);
                if (DanteDevice *dev = m_devices.findByAddress(v4)) {
                    dev->setPendingUdpCommands(0);
                    known = true;
                }
            }
            // Emitted after the lock: handleDataGram() runs within this emit and takes the same
            // mutex. It goes out for unknown senders as well.
            emit DeviceResponse(v4, payload);
            // Said in the log: a reply no record takes is otherwise lost without a trace.
            if (!known)
                logDrop(m_drops.unknownSender(v4, port));
        });
    if (!read)
        logDrop(m_drops.emptyReadiness(port));
}

void DanteModule::logDrop(const QString &line)
{
    // A null line means that there is nothing to log for this drop.
    if (!line.isNull())
        emit logData(line);
}

// Sorts a reply by its text. The name and MCU version are copied under the lock, and the handlers
// then search by name, so no record pointer is carried from one step to the next. With an unknown
// sender the name stays null and no record is touched.
void DanteModule::handleDataGram(QHostAddress &addr, QByteArray bytes)
{
    using namespace DanteReplyGrammar;
    const QString text = QString::fromUtf8(bytes);
    QString name;
    quint32 mcu = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (DanteDevice *dev = m_devices.findByAddress(addr)) {
            name = dev->name();
            mcu = dev->mcuVersion();
        }
    }
    if (isPositive(text)) {
        const Answer answer = parse(text, Path::Udp);
        if (answer.matched && answer.key == QLatin1String("VERSION") && !name.isNull()) {
            {
                QMutexLocker lock(&m_mutex);
                if (DanteDevice *dev = m_devices.findByName(name))
                    dev->setPendingUdpCommands(0);
            }
            quint32 version = 0;
            if (mcuVersion(answer.value, &version))
                handleMCUVersion(name, version);
        } else if (answer.matched && answer.key == QLatin1String("GETLOCKP") && !name.isNull()) {
            handleParamLock(name, paramLocked(answer.value));
        }
    } else {
        emit logData(text);
        // A refusal from a device without an MCU version counts as version 0. Discovery then
        // leaves its firmware step instead of waiting there for an answer that will not come.
        if (!name.isNull() && mcu == 0)
            handleMCUVersion(name, 0);
    }
    if (!name.isNull())
        emit commandResponse(name, bytes);
}

void DanteModule::sendConmonCommand(QString devName, QByteArray bytes)
{
    VelmarDanteConmon *conmon = getConmon();
    if (!conmon)
        return;
    if (DanteDevice *dev = listed(devName)) {
        // Read here, because the lambda runs later on the Dante thread: it gets copies and not the
        // record.
        const QString vendor = dev->vendorId();
        m_thread->post(conmon,
            [conmon, devName, bytes, vendor] { conmon->sendAsciiCommand(devName, bytes, vendor); });
    }
    emit logData(
        QStringLiteral("Conmon Command: [%1] - %2").arg(devName, QString::fromUtf8(bytes)));
}

void DanteModule::postControlBody(
    const conmon_message_body_t *body, uint16_t length, const QString &name)
{
    VelmarDanteConmon *conmon = getConmon();
    if (!conmon || !body)
        return;
    // Limited before the copy, since the body has a fixed size and a greater length would read and
    // write past its end.
    if (length > CONMON_MESSAGE_MAX_BODY_SIZE)
        length = CONMON_MESSAGE_MAX_BODY_SIZE;
    // Callers build the body on their stack and it is gone when the posted call runs. The shared
    // copy lives until that call is done.
    auto copy = std::make_shared<conmon_message_body_t>();
    std::memcpy(copy->data, body->data, length);
    m_thread->post(
        conmon, [conmon, copy, length, name] { conmon->sendControlBody(copy.get(), length, name); });
}

void DanteModule::sendConmonPacket(QString devName, conmon_message_body_t *body, uint16_t length)
{
    if (!getConmon() || !body)
        return;
    // The packet is sent for a listed name only, while the log line below is written in either
    // case.
    if (listed(devName))
        postControlBody(body, length, devName);
    emit logData(QStringLiteral("Conmon Packet Command: [%1] - %2")
                     .arg(devName)
                     .arg(conmon_body_get_opcode(body, length)));
}

void DanteModule::conmonTimeOut(QString dev_name)
{
    if (dev_name.isEmpty())
        return;
    if (DanteDevice *dev = listed(dev_name))
        emit DeviceTimeout(dev->name());
}

// The name is ignored: stopping and starting concern the browser as a whole. A stop blocks the
// caller for half a second to give the thread time to close it, and then drops the waiting
// datagrams.
void DanteModule::stopVelmarCommands(QString, bool stop)
{
    if (stop) {
        if (m_thread && m_thread->getBrowse()) {
            m_thread->requestBrowseStop();
            QThread::msleep(500);
        }
        clearQueue();
    } else if (m_thread && !m_thread->getBrowse()) {
        m_thread->requestBrowseStart();
    }
}

// ---- maintenance requests ---------------------------------------------------------------

bool DanteModule::isListedPresent(DanteDevice *dev)
{
    if (!dev)
        return false;
    QMutexLocker lock(&m_mutex);
    // Membership is tested before anything is read through the pointer. The requests are queued
    // and the record may have left the list meanwhile; the order of the conditions prevents a read
    // through a stale pointer.
    return m_devices.holds(dev) && dev->devType() == taDevice::DEV_TYPE_DANTE && dev->isPresent();
}

void DanteModule::reqDanteIdent(DanteDevice *dev)
{
    if (!getConmon() || !isListedPresent(dev))
        return;
    // A local body is enough, because postControlBody() copies it before returning. The discovery
    // requests below rely on the same.
    conmon_message_body_t body;
    conmon_body_init_request(&body, CONMON_DANTE_OPCODE_IDENTIFY, kRequestValue);
    postControlBody(&body, conmon_body_request_size(), dev->name());
}

// Takes a name and, unlike the other requests, does not ask whether that device is listed or
// present.
void DanteModule::danteReboot(QString devName)
{
    if (!getConmon())
        return;
    conmon_message_body_t body;
    conmon_body_init_reboot(&body, kRequestValue);
    conmon_body_reboot_set_mode(&body, 0);
    postControlBody(&body, conmon_body_reboot_size(), devName);
}

void DanteModule::renameRxChannel(DanteDevice *dev, int idx, QString newName)
{
    VelmarDanteRouter *router = m_thread ? m_thread->getRouter() : nullptr;
    if (!router || !dev)
        return;
    // The name goes along and not the record, since the posted call runs on the Dante thread,
    // where the record may have changed or gone.
    const QString name = dev->name();
    m_thread->post(
        router, [router, name, idx, newName] { router->renameRxChan(name, idx, newName); });
}

void DanteModule::renameTxChannel(DanteDevice *dev, int idx, QString newName)
{
    VelmarDanteRouter *router = m_thread ? m_thread->getRouter() : nullptr;
    if (!router || !dev)
        return;
    const QString name = dev->name();
    m_thread->post(
        router, [router, name, idx, newName] { router->renameTxChan(name, idx, newName); });
}

aud_error_t DanteModule::danteProcess(dante_runtime_t *runtime)
{
    return VelmarDanteThread::pumpRuntime(runtime);
}

// Sends the update notice through a library instance and a client of its own, both made and
// deleted within one call on the Dante thread. Name and presence are read beforehand in the
// caller's thread. While this runs the thread does nothing else, hence the time limit on the wait.
void DanteModule::danteUpdateVer(
    taDevice *dev, QString file, uint len, QString addr, qulonglong port)
{
    if (!m_thread || !dev || dev->devType() != taDevice::DEV_TYPE_DANTE)
        return;
    auto *record = static_cast<DanteDevice *>(dev);
    const QString name = record->name();
    const bool present = isListedPresent(record);
    VelmarDanteThread *t = m_thread;
    // Called from the Dante thread; the text is queued so that the signal leaves from the hub's
    // own thread.
    auto log = [this](const QString &text) {
        QMetaObject::invokeMethod(
            this, [this, text] { emit logData(text); }, Qt::QueuedConnection);
    };
    t->post(
        t,
        [this, t, name, present, file, len, addr, port, log] {
            dcl_t *dcl = nullptr;
            if (dcl_new(&dcl) != AUD_SUCCESS || !dcl)
                return;
            dante_runtime_t *runtime = dcl_get_runtime(dcl);
            conmon_client_t *client = nullptr;
            conmon_client_config_t *config = conmon_client_config_new("Tavro-CP CONMON_UPDATE");
            // Stands if no configuration could be made. The steps below each ask for success
            // first, so one failure skips them all and leads to the clean-up at the end.
            aud_error_t result = AUD_ERR_NOMEMORY;
            if (config)
                result = conmon_client_new(dcl, config, &client);
            aud_free(config);
            // The outcome of the requests is not looked at, but the calls are given a callback all
            // the same.
            auto ignore = [](conmon_client_t *, conmon_client_request_id_t, aud_error_t) {};
            if (result == AUD_SUCCESS)
                result = conmon_client_connect(client, ignore, nullptr);
            // Bounded: the shared library is not pumped while this waits.
            QElapsedTimer waited;
            waited.start();
            while (result == AUD_SUCCESS && !conmon_client_is_remote_ready(client)) {
                if (waited.elapsed() > kUpgradeReadyMs) {
                    result = AUD_ERR_TIMEDOUT;
                    break;
                }
                // Both the runtime and this client's sockets have to be served here, or the
                // connection would not become ready.
                result = danteProcess(runtime);
                conmon_client_process_sockets(client);
            }
            if (result == AUD_SUCCESS && t->getConmon()) {
                auto body = std::make_unique<conmon_message_body_t>();
                std::memset(body.get(), 0, sizeof *body);
                conmon_body_allocator_t allocator;
                conmon_body_init_upgrade(body.get(), &allocator, 0);
                // Kept in a variable because the source below holds a bare pointer into it; a
                // temporary would be gone before the body is filled.
                const QByteArray fileName = file.toLatin1();
                const QHostAddress server(addr);
                conmon_upgrade_source_t source;
                source.protocol = 2;
                source.port = uint16_t(port & 0xFFFF);
                // The address goes into the body with its most significant byte first. Text that
                // is not an IPv4 address gives 0.
                source.address = server.protocol() == QAbstractSocket::IPv4Protocol
                    ? qToBigEndian(server.toIPv4Address())
                    : 0;
                source.file_length = len;
                source.file_name = fileName.constData();
                conmon_body_upgrade_set_source(body.get(), &allocator, &source);
                const dante_id64_t zero = {};
                conmon_body_upgrade_set_ids(body.get(), &zero, &zero);
                log(QStringLiteral("Send Dante Update to device %1 : filename=%2 length=%3 "
                                   "TFTP(server addr)=%4:%5")
                        .arg(name, file)
                        .arg(len)
                        .arg(addr)
                        .arg(port));
                // For an absent device the log line is written but no message is sent.
                if (present) {
                    const QByteArray n = name.toLatin1();
                    conmon_client_send_control_message(client, ignore, nullptr, n.constData(),
                        CONMON_MESSAGE_TYPE_VENDOR_SPECIFIC, &CONMON_VENDOR_ID_DANTE, body.get(),
                        allocator.next, nullptr);
                }
            }
            // Reached after failures too. The client was made from this instance, so it goes
            // first.
            if (client)
                conmon_client_delete(client);
            dcl_delete(dcl);
        });
}

// ---- discovery requests and answers -----------------------------------------------------

void DanteModule::reqDanteInfo(DanteDevice *dev)
{
    if (!getConmon() || !isListedPresent(dev))
        return;
    conmon_message_body_t body;
    conmon_body_init_request(&body, CONMON_DANTE_OPCODE_DANTE_INFO_QUERY, kRequestValue);
    postControlBody(&body, conmon_body_request_size(), dev->name());
}

void DanteModule::reqProductId(DanteDevice *dev)
{
    if (!getConmon() || !isListedPresent(dev))
        return;
    conmon_message_body_t body;
    conmon_body_init_request(&body, CONMON_DANTE_OPCODE_PRODUCT_INFO_QUERY, kRequestValue);
    postControlBody(&body, conmon_body_request_size(), dev->name());
}

void DanteModule::reqDanteLock(DanteDevice *dev)
{
    if (!dev)
        return;
    // A device without capability bit 27 is not asked. The step is reported as done at once, or
    // discovery would stand still here.
    if (!(dev->danteCapabilities() & (1u << 27))) {
        emit nextState(dev);
        return;
    }
    if (!getConmon() || !isListedPresent(dev))
        return;
    conmon_message_body_t body;
    conmon_body_init_request(&body, CONMON_DANTE_OPCODE_LOCK_QUERY, kRequestValue);
    postControlBody(&body, conmon_body_request_size(), dev->name());
}

void DanteModule::reqMacAddres(DanteDevice *dev)
{
    if (!getConmon() || !isListedPresent(dev))
        return;
    conmon_message_body_t body;
    conmon_body_init_interface_query(&body, 0);
    postControlBody(&body, conmon_body_get_interface_status_size(&body), dev->name());
}

void DanteModule::reqParamLock(DanteDevice *dev)
{
    if (!getConmon() || !isListedPresent(dev))
        return;
    const quint32 caps = dev->capabilities();
    // Needs bit 31 and bit 3 together: 0x80000008 is asked, while 0x80000000 and 0x00000008 go
    // straight to the next step.
    if (!((caps & kBit31) && (caps & (1u << 3)))) {
        emit nextState(dev);
        return;
    }
    sendDeviceCommand(dev, QByteArrayLiteral("GETLOCKP\r"));
}

void DanteModule::reqFirmwareVersion(DanteDevice *dev)
{
    if (!dev)
        return;
    const quint32 caps = dev->capabilities();
    // Skips the question when bit 31 is set along with bit 1 or bit 4: 0x80000002 and 0x80000010
    // are skipped, 0x80000008 is asked. 0x00000012 is asked too, since bit 31 is missing.
    if ((caps & kBit31) && (caps & ((1u << 1) | (1u << 4)))) {
        emit nextState(dev);
        return;
    }
    if (!getConmon() || !isListedPresent(dev))
        return;
    sendDeviceCommand(dev, QByteArrayLiteral("VERSION\r"));
}

// Moves discovery on only when the machine waits for this very answer. A late, repeated or unasked
// answer still updates the record but cannot push the machine past a step whose own answer is
// outstanding.
void DanteModule::answered(DanteDevice *dev, int step)
{
    DevDisco *disco = dev->discoveryMachine();
    if (disco && disco->state() == step)
        emit nextState(dev);
}

void DanteModule::handleDanteInfo(
    QString dev_name, QString model_name, int upgradeType, uint32_t danteCap)
{
    DanteDevice *dev = listed(dev_name);
    if (!dev)
        return;
    // At most the first eight characters are kept; the choice of transport in handleProductId()
    // reads this shortened name.
    dev->setDanteModel(model_name.left(8));
    dev->setUpgradeType(upgradeType);
    dev->setDanteCapabilities(danteCap);
    m_devices.emitDevicesChanged();
    answered(dev, DevDisco::StateDanteInfo);
}

void DanteModule::handleProductId(QByteArray id, QString manf_name, QString dev_name,
    uint32_t modelVer, QString modelName, uint32_t softwareVer, uint32_t firmwareVer, uint32_t cap)
{
    DanteDevice *dev = listed(dev_name);
    if (!dev)
        return;
    // An empty id stores nothing, yet the step still counts as answered below, so such a device
    // does not hold up its discovery.
    if (!id.isEmpty()) {
        // The product is the second half of an eight-byte id, high byte first: 00 00 01 02 in
        // bytes 4 to 7 gives 258. A shorter id gives 0 and is not read past its end.
        const quint32 product = id.size() >= 8
            ? qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(id.constData()) + 4)
            : 0;
        dev->setProductId(product);
        dev->setManufacturer(manf_name);
        dev->setFirmwareVersion(modelVer);
        dev->setModel(modelName);
        dev->setDanteSoftwareVersion(softwareVer);
        dev->setDanteFirmwareVersion(firmwareVer);
        dev->setCapabilities(cap);
        // The vendor is settled first, because the choice of transport and the plug-in test below
        // read it back from the record.
        dev->setVendorId(DanteReplyGrammar::vendorAfterProduct(dev->vendorId(), manf_name));
        dev->setCommandTransport(DanteReplyGrammar::transportAfterProduct(dev->vendorId(),
            dev->danteModel(), cap, modelVer, firmwareVer, dev->commandTransport()));
        if (DanteReplyGrammar::isMakerOrPartner(dev->vendorId()))
            updatePlugin(dev, modelName);
    }
    emit dev->DataChanged();
    m_devices.emitDevicesChanged();
    answered(dev, DevDisco::StateProductId);
}

void DanteModule::handleDanteLocked(QString dev_name, bool locked)
{
    DanteDevice *dev = listed(dev_name);
    if (!dev)
        return;
    dev->setDanteLocked(locked);
    m_devices.emitDevicesChanged();
    answered(dev, DevDisco::StateDanteLock);
    emit dev->DataChanged();
}

void DanteModule::handleMacAddress(QString dev_name, uint32_t ip_addr, QString mac)
{
    DanteDevice *dev = listed(dev_name);
    if (dev && !mac.isEmpty()) {
        // The address arrives in network byte order and is turned into the host's. From here on
        // UDP commands can be sent to the device, and its replies are matched to the record by
        // this address.
        dev->setAddress(QHostAddress(qFromBigEndian<quint32>(ip_addr)));
        dev->setMacAddress(mac);
        m_devices.emitDevicesChanged();
        answered(dev, DevDisco::StateMacAddress);
    }
    // Sent for unlisted devices too, and also when the MAC text is empty and the record was left
    // as it was.
    if (!dev_name.isNull())
        emit mac_is_alive(dev_name, ip_addr, mac);
}

// Reached by two ways: a report of the Dante thread, or a GETLOCKP reply read from the socket.
void DanteModule::handleParamLock(QString dev_name, bool locked)
{
    DanteDevice *dev = listed(dev_name);
    if (!dev)
        return;
    dev->setParamLock(locked);
    m_devices.emitDevicesChanged();
    answered(dev, DevDisco::StateParamLock);
}

void DanteModule::handleMCUVersion(QString dev_name, uint32_t mcuVer)
{
    DanteDevice *dev = listed(dev_name);
    if (!dev)
        return;
    // May be 0 after a refusal. deviceDataChanged() then does not look for a plug-in, though the
    // discovery step is over.
    dev->setMcuVersion(mcuVer);
    m_devices.emitDevicesChanged();
    answered(dev, DevDisco::StateFirmware);
}

// ---- device list upkeep -----------------------------------------------------------------

void DanteModule::postRouting(const QString &name, bool start)
{
    VelmarDanteRouter *router = m_thread ? m_thread->getRouter() : nullptr;
    if (!router)
        return;
    m_thread->post(
        router,
        [router, name, start] {
            if (start)
                router->startDeviceRouting(name);
            else
                router->stopDeviceRouting(name);
        });
}

void DanteModule::createDiscovery(DanteDevice *dev, const char *tag)
{
    emit logData(QStringLiteral("[%1] Creating DevDisco object for device %2")
                     .arg(QLatin1String(tag), dev->name()));
    auto *disco = new DevDisco(dev);
    dev->setDiscoveryMachine(disco);
    // The new machine is not done yet, so from now on the device counts as an error until its
    // discovery ends.
    recountDevice(dev);
    const auto q = Qt::QueuedConnection;
    connect(disco, &DevDisco::req_dante_info, this, &DanteModule::reqDanteInfo, q);
    connect(disco, &DevDisco::req_dante_lock, this, &DanteModule::reqDanteLock, q);
    connect(disco, &DevDisco::req_product_id, this, &DanteModule::reqProductId, q);
    connect(disco, &DevDisco::req_firmware, this, &DanteModule::reqFirmwareVersion, q);
    connect(disco, &DevDisco::req_mac_address, this, &DanteModule::reqMacAddres, q);
    connect(disco, &DevDisco::req_param_lock, this, &DanteModule::reqParamLock, q);
    connect(disco, &DevDisco::dev_discovered_done, this, &DanteModule::on_dev_discovered_done, q);
    connect(disco, &DevDisco::logData, this, &DanteModule::logData, q);
    // Started last, with all requests connected, so its first question is not lost.
    disco->start();
}

void DanteModule::dropDiscovery(DanteDevice *dev)
{
    DevDisco *disco = dev->discoveryMachine();
    if (!disco)
        return;
    // Cut off in both directions and taken from the record before it is deleted. The recount comes
    // last, because without a machine only the presence decides.
    disconnect(disco, nullptr, this, nullptr);
    disconnect(this, nullptr, disco, nullptr);
    dev->setDiscoveryMachine(nullptr);
    delete disco;
    recountDevice(dev);
}

void DanteModule::addDevice(
    QString default_name, QString dev_name, QByteArray model, QString vendor)
{
    emit logData(QStringLiteral("Dante Device [%1] Add.").arg(dev_name));
    // A known name keeps its record, and with it what was learned before; a device that comes back
    // is merely marked present. Only an unknown name gets a new record.
    DanteDevice *dev = listed(dev_name);
    if (dev) {
        if (!dev->isPresent()) {
            dev->setPresent(true);
            emit danteThreadsDevDataChanged(dev);
            emit dev->DataChanged();
        }
        // Not left as it is: what the first report lacked comes from this one (see there why).
        takeLateIdentity(dev, default_name, model, vendor);
    } else {
        auto *fresh = new DanteDevice;
        fresh->setDefaultName(default_name);
        fresh->setName(dev_name);
        fresh->setModel(QString::fromUtf8(model));
        fresh->setVendorId(vendor);
        fresh->setDevType(taDevice::DEV_TYPE_DANTE);
        // Appended outside the mutex: the list announces the new member at once (the list
        // guards its own membership).
        if (m_devices.addDevice(fresh)) {
            // A true result means that the list did not take the record, so it is still ours to
            // free.
            delete fresh;
            return;
        }
        dev = fresh;
        recountDevice(dev);
        // The record is bound here: sender() walks every connection made to the hub.
        connect(dev, &taDevice::DataChanged, this, [this, dev] { deviceDataChanged(dev); });
        // Presence changes without a data change too; the count follows it at once.
        connect(dev, &taDevice::PresenceChanged, this, [this, dev] { recountDevice(dev); });
        int index = -1;
        // Searched after the append, so the index sent to the views is the one the list really
        // gave.
        listed(dev_name, &index);
        emit danteThreadsDeviceAdd(index);
        emit danteThreadsDevDataChanged(dev);
        emit dev->DataChanged();
    }
    // Done for new and known records alike, since removeDevice() stops the routing and drops the
    // machine of a device that is lost.
    postRouting(dev->name(), true);
    if (!dev->discoveryMachine())
        createDiscovery(dev, "Add");
}

// A device whose channel advert is resolved before its own adverts is first reported without
// its ids (no vendor, no model). A listed record keeps what it has, but what that first report
// lacked is taken from the later one: with no vendor id the product answer would choose no
// transport and no plug-in, and the MCU version would never be asked, for good. Discovery that
// is at or past the product question begins again.
void DanteModule::takeLateIdentity(
    DanteDevice *dev, const QString &defaultName, const QByteArray &model, const QString &vendor)
{
    if (dev->defaultName().isEmpty() && !defaultName.isEmpty())
        dev->setDefaultName(defaultName);
    if (dev->model().isEmpty() && !model.isEmpty())
        dev->setModel(QString::fromUtf8(model));
    // A vendor id already there is not overwritten, and a report without one brings nothing to
    // add.
    if (!dev->vendorId().isEmpty() || vendor.isEmpty())
        return;
    dev->setVendorId(vendor);
    DevDisco *disco = dev->discoveryMachine();
    // Before the product question nothing needs repeating: the answer still to come will find the
    // vendor id in place.
    if (disco && disco->state() >= DevDisco::StateProductId)
        disco->restart();
}

void DanteModule::reAddDevice(QString, QString dev_name)
{
    emit logData(QStringLiteral("Dante Device [%1] Re-add.").arg(dev_name));
    DanteDevice *dev = listed(dev_name);
    // For listed but absent devices only. An unknown name is left to addDevice(), and for a
    // present device routing is not started a second time.
    if (!dev || dev->isPresent())
        return;
    dev->setPresent(true);
    emit danteThreadsDevDataChanged(dev);
    emit dev->DataChanged();
    postRouting(dev->name(), true);
    if (!dev->discoveryMachine())
        createDiscovery(dev, "ReAdd");
}

// The record stays in the list, marked absent, so that the device can come back to it. Its routing
// is stopped, and its machine goes, since a lost device would not answer the questions.
void DanteModule::removeDevice(QString dev_name)
{
    emit logData(QStringLiteral("Dante Device [%1] Lost.").arg(dev_name));
    m_devices.setDeviceAbsent(dev_name, taDevice::DEV_TYPE_DANTE);
    postRouting(dev_name, false);
    int index = -1;
    DanteDevice *dev = listed(dev_name, &index);
    if (!dev)
        return;
    emit danteThreadsDeviceRemove(index);
    emit dev->DataChanged();
    if (dev->discoveryMachine()) {
        emit logData(
            QStringLiteral("[Remove] Deleting DevDisco object for device %1").arg(dev_name));
        dropDiscovery(dev);
    }
    dev->setDiscoveryState(0);
}

void DanteModule::actionDeleteDevice()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    auto *dev = reinterpret_cast<DanteDevice *>(action->data().toULongLong());
    if (!dev)
        return;
    // The result is kept in a variable so that the lock ends before the signals below are emitted.
    bool ours = false;
    {
        QMutexLocker lock(&m_mutex);
        // The pointer came from a menu: use it only while it is still one of ours.
        ours = m_devices.holds(dev) && dev->devType() == taDevice::DEV_TYPE_DANTE;
    }
    if (!ours)
        return;
    const QString text = QStringLiteral("Removed Dante Device [%1].").arg(dev->name());
    emit logData(text);
    emit updateStatus(text);
    postRouting(dev->name(), false);
    int index = -1;
    // Announces the row to delete, with its index searched anew after the log and status receivers
    // have run. The list is not changed here.
    if (listed(dev->name(), &index))
        emit danteThreadsDeviceDel(index);
}

void DanteModule::deviceIsAlive(QString dev_name)
{
    if (DanteDevice *dev = listed(dev_name))
        emit dev->isAlive(dev_name);
}

void DanteModule::on_dev_discovered_done(QString) { }

void DanteModule::handleDeviceDataChanged()
{
    deviceDataChanged(qobject_cast<taDevice *>(sender()));
}

// Absent devices count, and so do present ones whose discovery is still under way. A present
// device without a machine does not.
bool DanteModule::countsAsError(const DanteDevice *dev)
{
    const DevDisco *disco = dev->discoveryMachine();
    return !dev->isPresent() || (disco && disco->state() != DevDisco::StateDone);
}

void DanteModule::recountDevice(const DanteDevice *dev)
{
    m_errors.note(dev);
}

int DanteModule::errorCount()
{
    // The whole list goes in, though only records reported by recountDevice() have had their state
    // looked at again.
    return m_errors.count(m_devices.devices());
}

void DanteModule::deviceDataChanged(taDevice *sent)
{
    if (!sent || sent->devType() != taDevice::DEV_TYPE_DANTE)
        return;
    auto *dev = static_cast<DanteDevice *>(sent);
    // Copied before the notices, so the views read the machine's current step from the record.
    if (DevDisco *disco = dev->discoveryMachine())
        dev->setDiscoveryState(disco->state());
    emit danteThreadsDevDataChanged(dev);
    emit danteThreadsDevCnt(m_devices.devices().size());
    // Only the changed record is looked at: the others' counts and bindings changed with their
    // own data (a record whose model no plug-in serves is tried again at its next change,
    // not at every change of any record).
    recountDevice(dev);
    // Tries for a plug-in once discovery is over, the MCU version is known and none has been found
    // yet. After a success the last condition ends the attempts.
    if (!countsAsError(dev) && dev->mcuVersion() != 0 && !dev->pluginFactory())
        updatePlugin(dev, dev->model());
    emit danteThreadsDevErrCnt(errorCount());
}

void DanteModule::updatePlugin(DanteDevice *dev, QString modelname)
{
    if (!dev || !m_factoryFinder)
        return;
    TavroPluginFactory *factory = m_factoryFinder(modelname);
    // A model name alone is not enough, as two makers may use the same one. Without a match the
    // record keeps the factory it has.
    if (factory && factory->manufacturerName() == dev->manufacturer())
        dev->setPluginFactory(factory);
}

// The common path of the routing reports: read picks one field of the router model, apply puts it
// into the record of that name. A null router, or a refresh that is closing the routers, ends it
// at once.
template <typename Read, typename Apply>
void DanteModule::applyRouting(RouterModel *router, Read read, Apply apply)
{
    if (!router || m_routingClosing)
        return;
    // Copied under the router's lock, applied after it: the record's notices run their
    // receivers at once, and the Dante thread waits for that lock to write the model.
    QString name;
    // Its type is what read returns by value, so it holds a copy of its own once the router's lock
    // is released.
    decltype(read()) copied;
    {
        QMutexLocker routerLock(router->lock());
        name = router->deviceName;
        copied = read();
    }
    int index = -1;
    // For a device not in the list the copy is dropped, but the list notice below still goes out.
    if (DanteDevice *dev = listed(name, &index))
        apply(dev, index, copied);
    m_devices.emitDevicesChanged();
}

void DanteModule::rxChannelNamesUpdated(RouterModel *router)
{
    applyRouting(
        router, [router] { return router->rxNames; },
        [this](DanteDevice *dev, int index, const QVector<QString> &names) {
            dev->setRxChannelNames(names);
            // The index was found just before this call and tells the views which device's
            // channels to redraw.
            emit danteThreadsDeviceChannelsChanged(index);
            emit dev->DataChanged();
        });
}

void DanteModule::txChannelNamesUpdated(RouterModel *router)
{
    applyRouting(
        router, [router] { return router->txNames; },
        [this](DanteDevice *dev, int index, const QVector<QString> &names) {
            dev->setTxChannelNames(names);
            emit danteThreadsDeviceChannelsChanged(index);
            emit dev->DataChanged();
        });
}

void DanteModule::rxChannelRoutesUpdated(RouterModel *router)
{
    applyRouting(
        router, [router] { return router->routes; },
        [this](DanteDevice *dev, int index, const QVector<DanteDeviceRoute *> &routes) {
            dev->setRxChannelRoutes(routes);
            // Without channel names there are no channels to show yet, so the routes are only
            // stored. rxChannelNamesUpdated() sends the notices when the names arrive.
            if (!dev->rxChannelNames().isEmpty()) {
                emit danteThreadsDeviceChannelsChanged(index);
                emit dev->DataChanged();
            }
        });
}

void DanteModule::rxChannelSampleRatesUpdated(RouterModel *router)
{
    applyRouting(
        router, [router] { return router->rxRates; },
        [this](DanteDevice *dev, int index, const QVector<quint32> &rates) {
            dev->setRxSampleRates(rates);
            // Waits for the names as the routes do, but sends no DataChanged(), so the rates alone
            // do not cause a recount or a search for a plug-in.
            if (!dev->rxChannelNames().isEmpty())
                emit danteThreadsDeviceChannelsChanged(index);
        });
}

void DanteModule::txChannelSampleRatesUpdated(RouterModel *router)
{
    applyRouting(
        router, [router] { return router->txRates; },
        [this](DanteDevice *dev, int index, const QVector<quint32> &rates) {
            dev->setTxSampleRates(rates);
            if (!dev->txChannelNames().isEmpty())
                emit danteThreadsDeviceChannelsChanged(index);
        });
}

void DanteModule::devRxLatencyUpdated(RouterModel *router)
{
    // One number for the whole device and not one per channel, so it has its own signal and does
    // not wait for names.
    applyRouting(
        router, [router] { return router->rxLatency; },
        [this](DanteDevice *dev, int index, int latency) {
            dev->setRxLatency(latency);
            emit danteThreadsDeviceRxLatencyChanged(index);
        });
}

void DanteModule::txChannelFlowsUpdate(RouterModel *router)
{
    applyRouting(
        router, [router] { return router->txFlowCounts; },
        [this](DanteDevice *dev, int index, const QVector<int> &flows) {
            dev->setTxFlows(flows);
            emit danteThreadsDeviceTxFlowsChanged(index);
            emit dev->DataChanged();
        });
}

void DanteModule::updateDeviceNetworkInfo(RouterModel *router)
{
    applyRouting(
        router, [router] { return router->address; },
        [this](DanteDevice *dev, int, const QHostAddress &address) {
            m_devices.setDeviceAddress(dev, address);
        });
}

// Searches under m_mutex and releases it before returning; the pointer is good only while the
// record stays listed. Code that already holds the mutex searches m_devices directly instead of
// calling this.
DanteDevice *DanteModule::listed(const QString &name, int *index)
{
    QMutexLocker lock(&m_mutex);
    return m_devices.findByName(name, index);
}
