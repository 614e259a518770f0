/*
 * Runs the Dante library on a thread of its own, with an event loop in which process calls itself
 * again every few milliseconds. startup creates the library, starts domain discovery and then the
 * four clients, whose signals are passed on as the thread's own. Each process round serves start
 * and stop requests left as flags, triggers the periodic polls and pumps the library's sockets.
 * Domain calls such as connectDomain pump too while they wait. What other threads read about
 * domains is a snapshot under m_mutex. releaseLibrary undoes everything, clients before the
 * library.
 */
#include "VelmarDanteThread.h"

#include "RouterModel.h"
#include "VelmarDanteBrowse.h"
#include "VelmarDanteCmm.h"
#include "VelmarDanteConmon.h"
#include "VelmarDanteRouter.h"

#include <QMetaType>
#include <QSemaphore>
#include <QTimer>

namespace {
constexpr int kProcessMs = 5;
constexpr qint64 kPollMs = 2000;
constexpr qint64 kDiscoveryMs = 20000;
constexpr qint64 kConnectMs = 6000;
constexpr qint64 kDisconnectMs = 20000;
constexpr ulong kConnectPassMs = 250;
// Upper bound on the passes of one pump, so that constant traffic cannot keep the event loop from
// running.
constexpr int kMaxPumpPasses = 512;

DanteDomainRecord domainRecord(const dcl_domain_record &r)
{
    DanteDomainRecord out;
    // The id is raw bytes of fixed length and may contain zeros, so its size is given explicitly.
    out.uuid = QByteArray(reinterpret_cast<const char *>(r.id.data), int(sizeof r.id.data));
    out.id = r.short_id;
    // The length is bounded by the field, as a name that fills it completely has no terminator.
    out.name = QString::fromUtf8(r.name, int(qstrnlen(r.name, sizeof r.name)));
    return out;
}

// Overwrites the bytes before the memory is given back; clear alone would leave them in the freed
// block. fill detaches from shared data, so only a buffer held by this array alone is really
// overwritten.
void wipe(QByteArray &bytes)
{
    bytes.fill('\0');
    bytes.clear();
}
} // namespace

VelmarDanteThread::VelmarDanteThread(int networkIndex, DanteDevices *devices, QObject *owner)
    : m_ownerThread(owner ? owner->thread() : QThread::currentThread())
    , m_devices(devices)
    , m_networkIndex(networkIndex)
{
    // Queued signals between threads can carry these types only once they are registered.
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<QVector<quint8>>("QVector<quint8>");
    qRegisterMetaType<RouterModel *>("RouterModel*");
    clearRequests();
    if (aud_wakeup_new(&m_wakeup) != AUD_SUCCESS)
        m_wakeup = nullptr; // the pump then waits its time-outs out, as without one
    connect(this, &VelmarDanteThread::runSignal, this, &VelmarDanteThread::startup);
    // From here on the object's slots belong to the new thread, not to the one that created it.
    // This works only because no parent is passed to QThread: an object with a parent cannot
    // change threads.
    moveToThread(this);
}

// run has normally released the library already; this covers a thread that was never started. The
// wake-up goes last, as the pump uses it.
VelmarDanteThread::~VelmarDanteThread()
{
    releaseLibrary();
    aud_wakeup_delete(m_wakeup);
}

// process holds m_serving while it works through the flags, so a request whose flag is already
// taken but whose start or stop is still running counts as pending.
bool VelmarDanteThread::requestsPending() const
{
    if (m_serving)
        return true;
    for (const auto &flag : m_flags)
        if (flag)
            return true;
    return false;
}

void VelmarDanteThread::clearRequests()
{
    for (auto &flag : m_flags)
        flag = false;
}

// runSignal is emitted on the thread the object now lives in, so startup runs to its end before
// exec begins. The library is released here, while the thread that created the clients is still
// running.
void VelmarDanteThread::run()
{
    emit runSignal();
    exec();
    releaseLibrary();
    // Back to the owner, which deletes this object once it has finished.
    moveToThread(m_ownerThread);
}

// Lets the one waiting for the start continue. The pointer is cleared after the release, so a
// second call does nothing.
void VelmarDanteThread::openGate()
{
    if (m_startGate) {
        m_startGate->release();
        m_startGate = nullptr;
    }
}

namespace {
// One pass: waits (when WAIT) for a socket, the wake-up or the next deadline, then hands each
// ready socket one datagram and runs what is due. READY tells whether a library socket was.
aud_error_t pumpPass(dante_runtime_t *runtime, aud_wakeup_t *wakeup, bool wait, bool *ready)
{
    *ready = false;
    dante_sockets_t sockets;
    dante_sockets_clear(&sockets);
    aud_time_t timeout = { 1, 0 };
    aud_error_t result = dante_runtime_prepare_select(runtime, &sockets, &timeout);
    if (result != AUD_SUCCESS)
        return result;
    // The wait is held to one second: 3.5 seconds becomes 1, a negative value becomes 1 as well,
    // and 20 milliseconds stay as they are.
    if (timeout.seconds >= 1 || timeout.seconds < 0)
        timeout = { 1, 0 };
    if (!wait)
        timeout = { 0, 0 };
    const aud_socket_t wakeFd = aud_wakeup_get_fd(wakeup);
    // The wake-up joins the read set, so that another thread can end the wait early. The count
    // must go up with it and come down again below.
    if (wakeFd != AUD_SOCKET_INVALID && aud_socket_set_add(&sockets.read_fds, wakeFd) == AUD_SUCCESS)
        ++sockets.count;
    if (sockets.count > 0) {
        result = dante_sockets_select(&sockets, &timeout);
        if (result != AUD_SUCCESS)
            return result;
        // The library sees only its own sockets.
        if (aud_socket_set_contains(&sockets.read_fds, wakeFd)) {
            aud_socket_set_remove(&sockets.read_fds, wakeFd);
            --sockets.count;
            aud_wakeup_drain(wakeup);
        }
        *ready = sockets.read_fds.count > 0;
    } else if (wait) {
        // Rounded up to whole milliseconds, so as not to wake before the deadline: 0 seconds and
        // 1500 microseconds give (1500 + 999) / 1000 = 2.
        QThread::msleep(ulong(timeout.seconds) * 1000 + (ulong(timeout.microseconds) + 999) / 1000);
        // Timers and deferred calls are due even without a socket: process them too.
    }
    return dante_runtime_process(runtime, &sockets);
}
} // namespace

// The library reads one datagram per ready socket and pass; while a socket stays readable the
// passes go on without waiting, so a burst (hundreds of replies at once) is taken now instead of
// overflowing the socket at one datagram per process tick.
aud_error_t VelmarDanteThread::pumpRuntime(dante_runtime_t *runtime, aud_wakeup_t *wakeup)
{
    if (!runtime)
        return AUD_ERR_INVALIDSTATE;
    aud_error_t result = AUD_SUCCESS;
    bool ready = true;
    // Only the first pass may wait; the later ones just look. The loop ends as soon as a pass
    // finds no library socket ready, at the first error, or at the limit.
    for (int pass = 0; pass < kMaxPumpPasses && ready && result == AUD_SUCCESS; ++pass)
        result = pumpPass(runtime, wakeup, pass == 0, &ready);
    return result;
}

aud_error_t VelmarDanteThread::pump()
{
    const aud_error_t result = pumpRuntime(m_runtime, m_wakeup);
    // Answers taken in this pump have made room in the conmon request table.
    if (VelmarDanteConmon *conmon = m_conmon)
        conmon->sendWaiting();
    return result;
}

// Each way out goes through finish, which releases whoever waits at the gate and starts the chain
// of process calls. That happens even without a library, so flags are still served and discovery
// is still reported.
void VelmarDanteThread::startup()
{
    m_started = false;
    m_discoveryReported = false;
    auto finish = [this] {
        openGate();
        process();
    };
    // No interface chosen: the library is not created, and a later start request gets
    // AUD_ERR_INVALIDSTATE because m_dcl is null.
    if (m_networkIndex <= 0) {
        releaseLibrary();
        finish();
        return;
    }
    dcl_config_t config {};
    if (dcl_new_with_domain_side(&config, dcl_domain_side(), &m_dcl) != AUD_SUCCESS || !m_dcl) {
        m_dcl = nullptr;
        emit libraryFailure(QStringLiteral("Failure to instantiate Dante control library"),
            QStringLiteral("The Dante control library could not be instantiated.\n"));
        finish();
        return;
    }
    m_runtime = dcl_get_runtime(m_dcl);
    m_handler = dcl_get_domain_handler(m_dcl);
    if (m_handler) {
        dcl_domain_handler_set_context(m_handler, this);
        dcl_domain_handler_set_changed_callback(m_handler, &VelmarDanteThread::onDomainChange);
        // The trust has to be in place before discovery starts. An unusable authority is only
        // logged and does not stop the start-up; an empty fingerprint is passed as null.
        if (!m_caPem.isEmpty()
            && dcl_domain_handler_set_trust(m_handler, m_caPem.constData(),
                   m_fingerprint.isEmpty() ? nullptr : m_fingerprint.constData())
                != AUD_SUCCESS)
            emit logData(QStringLiteral("Dante Thread: the domain manager authority is unusable"));
        // Search on the chosen interface, not on whichever the handler would pick.
        const uint32_t index = uint32_t(m_networkIndex);
        if (dcl_domain_handler_start_discovery(m_handler, &index) != AUD_SUCCESS) {
            releaseLibrary();
            finish();
            return;
        }
    }
    // The discovery limit of 20 seconds in process counts from here.
    m_discoveryTimer.start();
    // The first client that fails keeps the later ones from starting, and releaseLibrary then
    // removes those already running.
    aud_error_t result = startCmm();
    if (result == AUD_SUCCESS)
        result = startBrowse();
    if (result == AUD_SUCCESS)
        result = startConmon();
    if (result == AUD_SUCCESS)
        result = startRouter();
    if (result == AUD_SUCCESS) {
        // Set only with all four clients running; until then process does not pump.
        m_started = true;
        m_pollTimer.start();
    } else {
        emit logData(QStringLiteral("Dante Thread: start-up failed (error %1)").arg(int(result)));
        releaseLibrary();
    }
    finish();
}

// Does one round and schedules the next only at its end, so rounds never overlap and queued slots
// and timers get their turn in between.
aud_error_t VelmarDanteThread::process()
{
    if (!m_discoveryReported) {
        const int state = domainState();
        // Reported once: when the state leaves DISCOVERING or the time is up. Without a handler
        // the state is NONE, so the report comes in the first round.
        if (state != DCL_DOMAIN_STATE_DISCOVERING || m_discoveryTimer.elapsed() > kDiscoveryMs) {
            m_domainDiscovered = (state == DCL_DOMAIN_STATE_DDM_FOUND);
            refreshDomains();
            m_discoveryReported = true;
            emit DanteDomainDiscovered();
        }
    }
    m_serving = true;
    auto started = [this](const char *what, aud_error_t result) {
        // AUD_ERR_ALREADY is no failure: the client asked for is already running.
        if (result != AUD_SUCCESS && result != AUD_ERR_ALREADY)
            emit logData(QStringLiteral("Dante Thread: %1 start failed (error %2)")
                             .arg(QLatin1String(what))
                             .arg(int(result)));
    };
    // For each client the start is served before the stop, so if both were requested since the
    // last round it ends up stopped.
    if (takeFlag(StartCmm))
        started("cmm", startCmm());
    if (takeFlag(StopCmm))
        stopCmm();
    if (takeFlag(StartConmon))
        started("conmon", startConmon());
    if (takeFlag(StopConmon))
        stopConmon();
    if (takeFlag(StartRouter))
        started("router", startRouter());
    if (takeFlag(StopRouter))
        stopRouter();
    if (takeFlag(StartBrowse))
        started("browse", startBrowse());
    if (takeFlag(StopBrowse))
        stopBrowse();
    m_serving = false;
    // The timer becomes valid only after a complete start-up, so no poll runs before that.
    if (m_pollTimer.isValid() && m_pollTimer.elapsed() > kPollMs) {
        if (getRouter())
            emit routerPollChanges();
        if (VelmarDanteBrowse *browse = getBrowse())
            browse->reconfirm_browsing_devices();
        m_pollTimer.restart();
    }
    aud_error_t result = AUD_SUCCESS;
    if (m_started)
        result = pump();
    QTimer::singleShot(kProcessMs, this, &VelmarDanteThread::process);
    return result;
}

// The pointer is published before open, unlike in the other three starts. A failure therefore goes
// through stopCmm, which clears it again before deleting the client.
aud_error_t VelmarDanteThread::startCmm()
{
    if (m_cmm)
        return AUD_ERR_ALREADY;
    if (!m_dcl)
        return AUD_ERR_INVALIDSTATE;
    auto *cmm = new VelmarDanteCmm(m_networkIndex, this);
    cmm->setLibrary(m_dcl);
    m_cmm = cmm;
    const aud_error_t result = cmm->open();
    if (result != AUD_SUCCESS)
        stopCmm();
    return result;
}

aud_error_t VelmarDanteThread::stopCmm()
{
    // The pointer is swapped for null before the delete, so that nobody can fetch it from m_cmm
    // while the client is being destroyed. The other stops work the same way.
    VelmarDanteCmm *cmm = m_cmm.exchange(nullptr);
    if (!cmm)
        return AUD_ERR_NOTRUNNING;
    delete cmm;
    return AUD_SUCCESS;
}

aud_error_t VelmarDanteThread::startBrowse()
{
    if (m_browse)
        return AUD_ERR_ALREADY;
    if (!m_dcl)
        return AUD_ERR_INVALIDSTATE;
    auto *browse = new VelmarDanteBrowse(m_networkIndex, this);
    browse->setLibrary(m_dcl);
    // Connected before open, so that devices reported during the opening are not lost.
    connect(browse, &VelmarDanteBrowse::deviceAdded, this, &VelmarDanteThread::deviceAdded);
    connect(browse, &VelmarDanteBrowse::deviceRemoved, this, &VelmarDanteThread::deviceRemoved);
    connect(browse, &VelmarDanteBrowse::deviceReAdd, this, &VelmarDanteThread::deviceReAdd);
    const aud_error_t result = browse->open();
    if (result != AUD_SUCCESS) {
        delete browse;
        return result;
    }
    m_browse = browse;
    return result;
}

aud_error_t VelmarDanteThread::stopBrowse()
{
    VelmarDanteBrowse *browse = m_browse.exchange(nullptr);
    if (!browse)
        return AUD_ERR_NOTRUNNING;
    // Cut off first, so that signals sent during destruction are no longer passed on.
    disconnect(browse, nullptr, this, nullptr);
    delete browse;
    return AUD_SUCCESS;
}

// Passes the client's signals on as the thread's own and publishes the pointer only after start
// has succeeded; until then pump and getters do not see it.
aud_error_t VelmarDanteThread::startConmon()
{
    if (m_conmon)
        return AUD_ERR_ALREADY;
    if (!m_dcl)
        return AUD_ERR_INVALIDSTATE;
    auto *conmon = new VelmarDanteConmon(m_devices, this);
    conmon->setLibrary(m_dcl);
    connect(conmon, &VelmarDanteConmon::productId, this, &VelmarDanteThread::productId);
    connect(conmon, &VelmarDanteConmon::danteInfo, this, &VelmarDanteThread::danteInfo);
    connect(conmon, &VelmarDanteConmon::danteLockInfo, this, &VelmarDanteThread::danteLockInfo);
    connect(
        conmon, &VelmarDanteConmon::handleMacAddress, this, &VelmarDanteThread::handleMacAddress);
    connect(conmon, &VelmarDanteConmon::paramLock, this, &VelmarDanteThread::paramLock);
    connect(conmon, &VelmarDanteConmon::mcuVersion, this, &VelmarDanteThread::mcuVersion);
    connect(conmon, qOverload<QString, QByteArray>(&VelmarDanteConmon::commandResponse), this,
        qOverload<QString, QByteArray>(&VelmarDanteThread::commandResponse));
    connect(conmon, qOverload<QString, QString>(&VelmarDanteConmon::commandResponse), this,
        qOverload<QString, QString>(&VelmarDanteThread::commandResponse));
    connect(conmon, &VelmarDanteConmon::conmonTimeout, this, &VelmarDanteThread::conmonTimeout);
    connect(conmon, &VelmarDanteConmon::markStale, this, &VelmarDanteThread::markStale);
    connect(conmon, &VelmarDanteConmon::logData, this, &VelmarDanteThread::logData);
    connect(conmon, &VelmarDanteConmon::meterData, this, &VelmarDanteThread::meterData);
    const aud_error_t result = conmon->start();
    if (result != AUD_SUCCESS) {
        disconnect(conmon, nullptr, this, nullptr);
        delete conmon;
        return result;
    }
    m_conmon = conmon;
    if (VelmarDanteRouter *router = getRouter())
        connect(this, &VelmarDanteThread::markStale, router, &VelmarDanteRouter::markStale);
    return result;
}

aud_error_t VelmarDanteThread::stopConmon()
{
    VelmarDanteConmon *conmon = m_conmon.exchange(nullptr);
    if (!conmon)
        return AUD_ERR_NOTRUNNING;
    disconnect(conmon, nullptr, this, nullptr);
    delete conmon;
    return AUD_SUCCESS;
}

aud_error_t VelmarDanteThread::startRouter()
{
    if (m_router)
        return AUD_ERR_ALREADY;
    if (!m_dcl)
        return AUD_ERR_INVALIDSTATE;
    auto *router = new VelmarDanteRouter(this);
    router->setLibrary(m_dcl);
    connect(
        router, &VelmarDanteRouter::deviceNetworkInfo, this, &VelmarDanteThread::deviceNetworkInfo);
    connect(router, &VelmarDanteRouter::txChannelNamesChanged, this,
        &VelmarDanteThread::txChannelNamesChanged);
    connect(router, &VelmarDanteRouter::rxChannelNamesChanged, this,
        &VelmarDanteThread::rxChannelNamesChanged);
    connect(router, &VelmarDanteRouter::rxChannelRoutesChanged, this,
        &VelmarDanteThread::rxChannelRoutesChanged);
    connect(router, &VelmarDanteRouter::txChannelSampleRatesChanged, this,
        &VelmarDanteThread::txChannelSampleRatesChanged);
    connect(router, &VelmarDanteRouter::rxChannelSampleRatesChanged, this,
        &VelmarDanteThread::rxChannelSampleRatesChanged);
    connect(router, &VelmarDanteRouter::devRxLatencyChanged, this,
        &VelmarDanteThread::devRxLatencyChanged);
    connect(
        router, &VelmarDanteRouter::devTxFlowsChanged, this, &VelmarDanteThread::devTxFlowsChanged);
    connect(router, &VelmarDanteRouter::deviceIsAlive, this, &VelmarDanteThread::deviceIsAlive);
    connect(router, &VelmarDanteRouter::deviceRemoved, this, &VelmarDanteThread::deviceRemoved);
    // The router polls when process emits routerPollChanges, about every two seconds.
    connect(
        this, &VelmarDanteThread::routerPollChanges, router, &VelmarDanteRouter::m_poll_changes);
    connect(this, &VelmarDanteThread::markStale, router, &VelmarDanteRouter::markStale);
    const aud_error_t result = router->open();
    if (result != AUD_SUCCESS) {
        // Both directions are cut, because the router also listens to signals of this thread.
        disconnect(router, nullptr, this, nullptr);
        disconnect(this, nullptr, router, nullptr);
        delete router;
        return result;
    }
    m_router = router;
    return result;
}

aud_error_t VelmarDanteThread::stopRouter()
{
    VelmarDanteRouter *router = m_router.exchange(nullptr);
    if (!router)
        return AUD_ERR_NOTRUNNING;
    disconnect(router, nullptr, this, nullptr);
    disconnect(this, nullptr, router, nullptr);
    delete router;
    return AUD_SUCCESS;
}

// The clients were built on m_dcl and must be gone before it is deleted; the domain callback is
// removed first as well, so that the deletion cannot call back into this object. Runtime and
// handler come from the library and end with it. A second call finds null pointers and only resets
// the flags.
void VelmarDanteThread::releaseLibrary()
{
    stopCmm();
    stopBrowse();
    stopConmon();
    stopRouter();
    if (m_handler)
        dcl_domain_handler_set_changed_callback(m_handler, nullptr);
    if (m_dcl)
        dcl_delete(m_dcl);
    m_dcl = nullptr;
    m_runtime = nullptr;
    m_handler = nullptr;
    m_started = false;
    m_domainActive = false;
}

// Only stores the values. startup hands them to the library, so they must be set before the thread
// starts.
void VelmarDanteThread::setDomainTrust(const QByteArray &caPem, const QByteArray &fingerprint)
{
    m_caPem = caPem;
    m_fingerprint = fingerprint;
}

int VelmarDanteThread::domainState() const
{
    return m_handler ? dcl_domain_handler_get_state(m_handler) : DCL_DOMAIN_STATE_NONE;
}

// Leaves both arguments as they are when no manager address is known, so the caller can fill in
// defaults beforehand.
void VelmarDanteThread::getDdmAddress(QString &host, quint16 &port)
{
    QMutexLocker lock(&m_mutex);
    if (m_ddmHost.isEmpty())
        return;
    host = m_ddmHost;
    port = m_ddmPort;
}

DanteDomainInfo VelmarDanteThread::getDomainInfo() const
{
    QMutexLocker lock(&m_mutex);
    return m_domainInfo;
}

// The snapshot the GUI thread reads: current domain, domain list and the manager's address.
void VelmarDanteThread::refreshDomains()
{
    DanteDomainInfo info;
    QString host;
    quint16 port = 0;
    if (m_handler) {
        info.current = domainRecord(dcl_domain_handler_get_current_domain(m_handler));
        const size_t count = dcl_domain_handler_num_domains(m_handler);
        for (size_t i = 0; i < count; ++i)
            info.domains << domainRecord(dcl_domain_handler_domain_at_index(m_handler, i));
        const char *ddmHost = nullptr;
        uint16_t ddmPort = 0;
        if (dcl_domain_handler_get_ddm_address(m_handler, &ddmHost, &ddmPort) == AUD_SUCCESS
            && ddmHost) {
            host = QString::fromLatin1(ddmHost);
            port = ddmPort;
        }
    }
    // The lock is taken only for the copy, after the library has been asked, which keeps readers
    // from waiting on it. Without a handler the snapshot becomes empty.
    QMutexLocker lock(&m_mutex);
    m_domainInfo = info;
    m_ddmHost = host;
    m_ddmPort = port;
}

// Plain function for the library's callback; the object comes from the context set in startup.
void VelmarDanteThread::onDomainChange(const dcl_domain_handler_change *change)
{
    auto *self = static_cast<VelmarDanteThread *>(dcl_domain_handler_get_context(change->handler));
    if (self)
        self->domainChanged(change->flags);
}

void VelmarDanteThread::domainChanged(uint32_t flags)
{
    if (flags & DCL_DOMAIN_CHANGE_STATE) {
        const int state = domainState();
        // The other states are passing ones and are not announced. DDM_FOUND means that a manager
        // is there but no sign-in holds, so m_domainActive goes back to false.
        if (state == DCL_DOMAIN_STATE_CONNECTED || state == DCL_DOMAIN_STATE_DDM_FOUND) {
            m_domainActive = (state == DCL_DOMAIN_STATE_CONNECTED);
            refreshDomains();
            emit DanteDomainActive();
        }
    }
    if (flags & DCL_DOMAIN_CHANGE_LIST) {
        refreshDomains();
        emit DanteDomainActive();
    }
}

// Blocks until the sign-in is decided or about six seconds have passed, pumping the library itself
// because process cannot run meanwhile. The limit is checked after each pump, so the wait can run
// over by one pass.
bool VelmarDanteThread::connectDomain(QString user, QString password)
{
    if (!m_handler)
        return false;
    if (m_caPem.isEmpty())
        emit logData(QStringLiteral("Dante Thread: no domain manager authority is set "
                                    "(setting domain/ca_file); the sign-in will be refused"));
    // UTF-8, so that a name or password outside Latin-1 reaches the manager unchanged.
    QByteArray userBytes = user.toUtf8();
    QByteArray passwordBytes = password.toUtf8();
    user.fill(QChar(0));
    password.fill(QChar(0));
    const aud_error_t result
        = dcl_domain_handler_connect(m_handler, userBytes.constData(), passwordBytes.constData());
    wipe(userBytes);
    wipe(passwordBytes);
    if (result != AUD_SUCCESS)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (domainState() != DCL_DOMAIN_STATE_CONNECTED) {
        pump();
        const int state = domainState();
        // Back to "manager found": the identification or the login was refused.
        if (state == DCL_DOMAIN_STATE_DDM_FOUND || state == DCL_DOMAIN_STATE_NONE
            || state == DCL_DOMAIN_STATE_CONNECTED || timer.elapsed() > kConnectMs)
            break;
        QThread::msleep(kConnectPassMs);
    }
    const bool connected = domainState() == DCL_DOMAIN_STATE_CONNECTED;
    // An attempt still under way is broken off, so that it cannot succeed after false was
    // returned. In DDM_FOUND the handler has already dropped it.
    if (!connected && domainState() != DCL_DOMAIN_STATE_DDM_FOUND)
        dcl_domain_handler_disconnect(m_handler);
    m_domainActive = connected;
    refreshDomains();
    return connected;
}

bool VelmarDanteThread::disconnectDomain()
{
    if (m_handler) {
        dcl_domain_handler_disconnect(m_handler);
        QElapsedTimer timer;
        timer.start();
        // No extra sleep is needed, as the first pass of each pump waits by itself. When the time
        // runs out, the result is still true.
        while (domainState() != DCL_DOMAIN_STATE_DDM_FOUND && timer.elapsed() <= kDisconnectMs)
            pump();
        refreshDomains();
    }
    m_domainActive = false;
    return true;
}

// The index refers to the list in the last snapshot, as shown to the caller, and is turned into
// the domain's short id there. The lock ends with the inner block, because refreshDomains takes it
// again.
bool VelmarDanteThread::setDomain(int index)
{
    quint16 shortId = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (index < 0 || index >= m_domainInfo.domains.size())
            return false;
        shortId = m_domainInfo.domains.at(index).id;
    }
    if (!m_handler || dcl_domain_handler_set_current_domain(m_handler, shortId) != AUD_SUCCESS)
        return false;
    refreshDomains();
    pump();
    return true;
}
