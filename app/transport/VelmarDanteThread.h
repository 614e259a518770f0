#pragma once

#include <dante/aud_error.h>
#include <dante/aud_wakeup.h>
#include <dante/dante_runtime.h>
#include <dante/dcl_domain_handler.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QVector>

#include <atomic>
#include <utility>

class DanteDevices;
class RouterModel;
class VelmarDanteBrowse;
class VelmarDanteCmm;
class VelmarDanteConmon;
class VelmarDanteRouter;

struct DanteDomainRecord
{
    QByteArray uuid;
    quint16 id = 0;
    QString name;
};

struct DanteDomainInfo
{
    DanteDomainRecord current;
    QVector<DanteDomainRecord> domains;
};

// The one thread that owns the Dante control library: every library call and every call into
// the four wrappers is made here. Others post requests (queued calls, atomic request flags).
class VelmarDanteThread : public QThread
{
    Q_OBJECT
public:
    // The object lives on its own thread while it runs, so it takes no Qt parent; the module
    // owns and deletes it after it has finished.
    VelmarDanteThread(int networkIndex, DanteDevices *devices, QObject *owner);
    ~VelmarDanteThread() override;

    void setStartGate(QSemaphore *gate) { m_startGate = gate; }
    // The authority the domain manager's certificates must come from (PEM) and the fingerprint
    // of a first-generation manager; before start(). Without an authority no sign-in succeeds.
    void setDomainTrust(const QByteArray &caPem, const QByteArray &fingerprint);
    bool isStarted() const { return m_started; }
    bool isDomainActive() const { return m_domainActive; }
    bool isDomainDiscovered() const { return m_domainDiscovered; }
    void getDdmAddress(QString &host, quint16 &port);
    DanteDomainInfo getDomainInfo() const;

    VelmarDanteBrowse *getBrowse() const { return m_browse.load(); }
    VelmarDanteConmon *getConmon() const { return m_conmon.load(); }
    VelmarDanteRouter *getRouter() const { return m_router.load(); }

    void requestBrowseStart() { request(StartBrowse); }
    void requestBrowseStop() { request(StopBrowse); }
    void requestConmonStart() { request(StartConmon); }
    void requestConmonStop() { request(StopConmon); }
    void requestRouterStart() { request(StartRouter); }
    void requestRouterStop() { request(StopRouter); }
    void clearRequests();
    // A request flag is set or being served.
    bool requestsPending() const;

    // One pass of the library: select up to the next timer (at most 1 s), then process. A
    // wake-up ends the select early, so work posted meanwhile runs at once.
    aud_error_t pump();
    static aud_error_t pumpRuntime(dante_runtime_t *runtime, aud_wakeup_t *wakeup = nullptr);

    // Ends the pump's current wait; safe from any thread. Whoever posts work to this thread
    // calls it after posting (post and postAndWait do).
    void wake() { aud_wakeup_signal(m_wakeup); }
    // Runs fn on this thread's event loop, after target's pending events.
    template <typename F> void post(QObject *target, F &&fn)
    {
        QMetaObject::invokeMethod(target, std::forward<F>(fn), Qt::QueuedConnection);
        wake();
    }
    // The same, waiting for fn to have run (the caller must not be this thread).
    template <typename F> void postAndWait(QObject *target, F &&fn)
    {
        QSemaphore done;
        QMetaObject::invokeMethod(
            target,
            [&] {
                fn();
                done.release();
            },
            Qt::QueuedConnection);
        wake();
        done.acquire();
    }

signals:
    void runSignal();
    void logData(QString msg);
    void DanteDomainDiscovered();
    void DanteDomainActive();
    void libraryFailure(QString title, QString text);
    void deviceAdded(QString default_name, QString dev_name, QByteArray model, QString vendor);
    void deviceRemoved(QString dev_name);
    void deviceReAdd(QString default_name, QString dev_name);
    void productId(QByteArray id, QString manf_name, QString dev_name, uint32_t modelVer,
        QString modelName, uint32_t softwareVer, uint32_t firmwareVer, uint32_t cap);
    void danteInfo(QString dev_name, QString model_name, int upgradeType, uint32_t danteCap);
    void danteLockInfo(QString dev_name, bool locked);
    void handleMacAddress(QString dev_name, uint32_t ip_addr, QString mac);
    void paramLock(QString dev_name, bool locked);
    void mcuVersion(QString dev_name, uint32_t mcuVer);
    void commandResponse(QString dev_name, QByteArray bytes);
    void commandResponse(QString dev_name, QString response);
    void conmonTimeout(QString dev_name);
    void markStale(QString dev_name);
    void meterData(QString name, QVector<quint8> first, QVector<quint8> second);
    void deviceNetworkInfo(RouterModel *router);
    void txChannelNamesChanged(RouterModel *router);
    void rxChannelNamesChanged(RouterModel *router);
    void rxChannelRoutesChanged(RouterModel *router);
    void txChannelSampleRatesChanged(RouterModel *router);
    void rxChannelSampleRatesChanged(RouterModel *router);
    void devRxLatencyChanged(RouterModel *router);
    void devTxFlowsChanged(RouterModel *router);
    void deviceIsAlive(QString dev_name);
    void routerdeviceRemoved(QString dev_name);
    void sendStopRouting(QString dev_name);
    void sendStartRouting(QString dev_name);
    void routerPollChanges();

public slots:
    void startup();
    aud_error_t process();
    bool connectDomain(QString user, QString password);
    bool disconnectDomain();
    bool setDomain(int index);

protected:
    void run() override;

private:
    enum Flag
    {
        StartCmm,
        StopCmm,
        StartBrowse,
        StopBrowse,
        StartConmon,
        StopConmon,
        StartRouter,
        StopRouter,
        FlagCount
    };
    bool takeFlag(Flag flag) { return m_flags[flag].exchange(false); }
    void request(Flag flag)
    {
        m_flags[flag] = true;
        wake();
    }
    void openGate();
    aud_error_t startCmm();
    aud_error_t startBrowse();
    aud_error_t startConmon();
    aud_error_t startRouter();
    aud_error_t stopCmm();
    aud_error_t stopBrowse();
    aud_error_t stopConmon();
    aud_error_t stopRouter();
    void releaseLibrary();
    void startDomainSide();
    int domainState() const;
    void refreshDomains();
    void domainChanged(uint32_t flags);
    static void onDomainChange(const dcl_domain_handler_change *change);

    mutable QMutex m_mutex;
    QSemaphore *m_startGate = nullptr;
    QThread *m_ownerThread;
    DanteDevices *m_devices;
    int m_networkIndex;
    std::atomic<bool> m_started { false };
    bool m_discoveryReported = false;
    dcl_t *m_dcl = nullptr;
    dante_runtime_t *m_runtime = nullptr;
    dcl_domain_handler *m_handler = nullptr;
    QByteArray m_caPem;
    QByteArray m_fingerprint;
    QString m_ddmHost;
    quint16 m_ddmPort = 0;
    std::atomic<bool> m_domainDiscovered { false };
    std::atomic<bool> m_domainActive { false };
    DanteDomainInfo m_domainInfo;
    std::atomic<VelmarDanteCmm *> m_cmm { nullptr };
    std::atomic<VelmarDanteBrowse *> m_browse { nullptr };
    std::atomic<VelmarDanteConmon *> m_conmon { nullptr };
    std::atomic<VelmarDanteRouter *> m_router { nullptr };
    std::atomic<bool> m_flags[FlagCount];
    std::atomic<bool> m_serving { false };
    QElapsedTimer m_discoveryTimer;
    QElapsedTimer m_pollTimer;
    aud_wakeup_t *m_wakeup = nullptr;
};
