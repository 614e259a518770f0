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
} // namespace

VelmarDanteThread::VelmarDanteThread(int networkIndex, DanteDevices *devices, QObject *owner)
    : m_ownerThread(owner ? owner->thread() : QThread::currentThread())
    , m_devices(devices)
    , m_networkIndex(networkIndex)
{
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<QVector<quint8>>("QVector<quint8>");
    qRegisterMetaType<RouterModel *>("RouterModel*");
    clearRequests();
    connect(this, &VelmarDanteThread::runSignal, this, &VelmarDanteThread::startup);
    moveToThread(this);
}

VelmarDanteThread::~VelmarDanteThread()
{
    releaseLibrary();
}

void VelmarDanteThread::clearRequests()
{
    for (auto &flag : m_flags)
        flag = false;
}

void VelmarDanteThread::run()
{
    emit runSignal();
    exec();
    releaseLibrary();
    // Back to the owner, which deletes this object once it has finished.
    moveToThread(m_ownerThread);
}

void VelmarDanteThread::openGate()
{
    if (m_startGate) {
        m_startGate->release();
        m_startGate = nullptr;
    }
}

aud_error_t VelmarDanteThread::pumpRuntime(dante_runtime_t *runtime)
{
    if (!runtime)
        return AUD_ERR_INVALIDSTATE;
    dante_sockets_t sockets;
    dante_sockets_clear(&sockets);
    aud_time_t timeout = { 1, 0 };
    aud_error_t result = dante_runtime_prepare_select(runtime, &sockets, &timeout);
    if (result != AUD_SUCCESS)
        return result;
    if (timeout.seconds >= 1 || timeout.seconds < 0)
        timeout = { 1, 0 };
    if (sockets.count > 0) {
        result = dante_sockets_select(&sockets, &timeout);
        if (result != AUD_SUCCESS)
            return result;
    } else {
        QThread::msleep(ulong(timeout.seconds) * 1000 + (ulong(timeout.microseconds) + 999) / 1000);
        // Timers and deferred calls are due even without a socket: process them too.
    }
    return dante_runtime_process(runtime, &sockets);
}

aud_error_t VelmarDanteThread::pump()
{
    return pumpRuntime(m_runtime);
}

void VelmarDanteThread::startup()
{
    m_started = false;
    m_discoveryReported = false;
    auto finish = [this] {
        openGate();
        process();
    };
    if (m_networkIndex <= 0) {
        releaseLibrary();
        finish();
        return;
    }
    if (dcl_new(&m_dcl) != AUD_SUCCESS || !m_dcl) {
        m_dcl = nullptr;
        emit libraryFailure(QStringLiteral("Failure to instantiate Dante control library"),
            QStringLiteral("The Dante control library could not be instantiated.\n"));
        finish();
        return;
    }
    m_runtime = dcl_get_runtime(m_dcl);
    // The library runs ad hoc: it has no domain handler, so discovery ends at once.
    m_discoveryTimer.start();
    aud_error_t result = startCmm();
    if (result == AUD_SUCCESS)
        result = startBrowse();
    if (result == AUD_SUCCESS)
        result = startConmon();
    if (result == AUD_SUCCESS)
        result = startRouter();
    if (result == AUD_SUCCESS) {
        m_started = true;
        m_pollTimer.start();
    } else {
        emit logData(QStringLiteral("Dante Thread: start-up failed (error %1)").arg(int(result)));
        releaseLibrary();
    }
    finish();
}

aud_error_t VelmarDanteThread::process()
{
    if (!m_discoveryReported) {
        // Public state of the domain handler; 0 without one.
        const int state = 0;
        if (state != 1 || m_discoveryTimer.elapsed() > kDiscoveryMs) {
            m_domainDiscovered = (state == 2);
            m_discoveryReported = true;
            emit DanteDomainDiscovered();
        }
    }
    if (takeFlag(StartCmm))
        startCmm();
    if (takeFlag(StopCmm))
        stopCmm();
    if (takeFlag(StartConmon))
        startConmon();
    if (takeFlag(StopConmon))
        stopConmon();
    if (takeFlag(StartRouter))
        startRouter();
    if (takeFlag(StopRouter))
        stopRouter();
    if (takeFlag(StartBrowse))
        startBrowse();
    if (takeFlag(StopBrowse))
        stopBrowse();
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
    disconnect(browse, nullptr, this, nullptr);
    delete browse;
    return AUD_SUCCESS;
}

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
    connect(conmon, &VelmarDanteConmon::commandResponse, this, &VelmarDanteThread::commandResponse);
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
    connect(
        this, &VelmarDanteThread::routerPollChanges, router, &VelmarDanteRouter::m_poll_changes);
    connect(this, &VelmarDanteThread::markStale, router, &VelmarDanteRouter::markStale);
    const aud_error_t result = router->open();
    if (result != AUD_SUCCESS) {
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

void VelmarDanteThread::releaseLibrary()
{
    stopCmm();
    stopBrowse();
    stopConmon();
    stopRouter();
    if (m_dcl)
        dcl_delete(m_dcl);
    m_dcl = nullptr;
    m_runtime = nullptr;
    m_started = false;
}

void VelmarDanteThread::getDdmAddress(QString &, quint16 &)
{
    // No domain manager is known without a domain handler.
}

DanteDomainInfo VelmarDanteThread::getDomainInfo() const
{
    QMutexLocker lock(&m_mutex);
    return m_domainInfo;
}

bool VelmarDanteThread::connectDomain(QString, QString)
{
    return false;
}

bool VelmarDanteThread::disconnectDomain()
{
    m_domainActive = false;
    return true;
}

bool VelmarDanteThread::setDomain(int index)
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= m_domainInfo.domains.size())
        return false;
    return false;
}
