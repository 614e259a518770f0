#pragma once

#include "DanteDevices.h"
#include "PendingDatagram.h"
#include "RecordTally.h"
#include "VelmarDanteThread.h"
#include "VelmarUdpWorker.h"

#include <dante/conmon_message.h>

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QTimer>

#include "SlicedCalls.h"
#include <QWidget>

#include <functional>

class DanteDevice;
class PluginManager;
class QUdpSocket;
class RouterModel;
class TavroPluginFactory;
class VelmarDanteConmon;
class taDevice;

// The hub of the Dante side: the Dante thread, the Dante device records, the UDP command
// socket and its queue. Lives on the GUI thread; never shown.
class DanteModule : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCommandPort = 49494;

    explicit DanteModule(int networkIndex, QWidget *parent = nullptr);
    ~DanteModule() override;

    void init();
    void clean();
    bool isInitialized() const { return m_initialised; }
    void setPluginManager(PluginManager *manager) { m_pluginManager = manager; }
    // The plug-in manager lives in the shell: it hands over its device-factory lookup
    // (findFactory with version 0xFFFFFFFF, device plug-ins) for a model name.
    using FactoryFinder = std::function<TavroPluginFactory *(const QString &model)>;
    void setFactoryFinder(FactoryFinder finder) { m_factoryFinder = std::move(finder); }
    void setDomainIndex(int index) { m_domainIndex = index; }
    // The domain manager's certificate authority (PEM) and first-generation fingerprint, given
    // to every Dante thread this module starts.
    void setDomainTrust(const QByteArray &caPem, const QByteArray &fingerprint)
    {
        m_domainCa = caPem;
        m_domainFingerprint = fingerprint;
    }
    VelmarDanteConmon *getConmon() const;
    DanteDevices *getDanteDevices() { return &m_devices; }
    bool isDomainActive() const;
    bool isDomainDiscovered() const;
    void getDdmAddress(QString &host, quint16 &port);
    DanteDomainInfo getDomainInfo() const;
    bool connectDomain(QString user, QString password);
    bool disconnectDomain();
    VelmarDanteThread *danteThread() const { return m_thread; }
    int queuedDatagrams();
    // The port the system chose for the UDP command socket, where the replies come; 0 while
    // stopped.
    quint16 commandPort() const;

    // Sends a command by the device's transport: UDP to port 49494 or a conmon message.
    void sendDeviceCommand(DanteDevice *dev, const QByteArray &command);

signals:
    void updateStatus(QString text);
    void DeviceTimeout(QString dev_name);
    void DeviceResponse(QHostAddress &addr, QByteArray bytes);
    void commandResponse(QString dev_name, QByteArray bytes);
    void nextState(DanteDevice *dev);
    void danteThreadsDeviceAdd(int index);
    void danteThreadsDeviceRemove(int index);
    void danteThreadsDeviceDel(int index);
    void danteThreadsDeviceChannelsChanged(int index);
    void danteThreadsDeviceRxLatencyChanged(int index);
    void danteThreadsDeviceTxFlowsChanged(int index);
    void danteThreadsDevCnt(int count);
    void danteThreadsDevErrCnt(int count);
    void danteThreadsRefreshed();
    void danteThreadsDevDataChanged(DanteDevice *dev);
    void dataChanged(taDevice *dev);
    void logData(QString text);
    void exitFailure();
    void DanteDomainDiscovered();
    void DanteDomainActive();
    void mac_is_alive(QString name, uint ip, QString mac);

public slots:
    // Ends the Dante thread's current wait, for callers that post to its objects themselves.
    void wakeDanteThread();
    void reInit();
    void refresh();
    void changeNetwork(int idx);
    void updateDeviceNetworkInfo(RouterModel *router);
    void renameRxChannel(DanteDevice *dev, int idx, QString newName);
    void renameTxChannel(DanteDevice *dev, int idx, QString newName);
    void danteReboot(QString devName);
    aud_error_t danteProcess(dante_runtime_t *runtime);
    void danteUpdateVer(taDevice *dev, QString file, uint len, QString addr, qulonglong port);
    void stopVelmarCommands(QString dev_name, bool stop);
    void reqDanteIdent(DanteDevice *dev);
    void sendUdpCommand(QString devName, QByteArray bytes, QHostAddress address, int port);
    void sendConmonCommand(QString devName, QByteArray bytes);
    void sendConmonPacket(QString devName, conmon_message_body_t *body, uint16_t length);
    void addDevice(QString default_name, QString dev_name, QByteArray model, QString vendor);
    void reAddDevice(QString default_name, QString dev_name);
    void removeDevice(QString dev_name);
    void actionDeleteDevice();
    void txChannelNamesUpdated(RouterModel *router);
    void rxChannelNamesUpdated(RouterModel *router);
    void rxChannelRoutesUpdated(RouterModel *router);
    void txChannelSampleRatesUpdated(RouterModel *router);
    void rxChannelSampleRatesUpdated(RouterModel *router);
    void devRxLatencyUpdated(RouterModel *router);
    void txChannelFlowsUpdate(RouterModel *router);
    void pollDanteData();
    void reqFirmwareVersion(DanteDevice *dev);
    void reqProductId(DanteDevice *dev);
    void reqMacAddres(DanteDevice *dev);
    void reqParamLock(DanteDevice *dev);
    void reqDanteInfo(DanteDevice *dev);
    void reqDanteLock(DanteDevice *dev);
    void conmonTimeOut(QString dev_name);
    void readPendingDataGram();
    void handleDataGram(QHostAddress &addr, QByteArray bytes);
    void handleProductId(QByteArray id, QString manf_name, QString dev_name, uint32_t modelVer,
        QString modelName, uint32_t softwareVer, uint32_t firmwareVer, uint32_t cap);
    void updatePlugin(DanteDevice *dev, QString modelname);
    void handleDanteLocked(QString dev_name, bool locked);
    void handleMacAddress(QString dev_name, uint32_t ip_addr, QString mac);
    void handleParamLock(QString dev_name, bool locked);
    void handleMCUVersion(QString dev_name, uint32_t mcuVer);
    void handleDanteInfo(QString dev_name, QString model_name, int upgradeType, uint32_t danteCap);
    void handleDeviceDataChanged();
    void handleDanteThreadFinished();
    void deviceIsAlive(QString dev_name);
    void on_dev_discovered_done(QString dev_name);

private:
    // The counts and plug-in look-ups after a change of one listed record.
    void deviceDataChanged(taDevice *sent);
    // Whether a record counts as an error (absent or still in discovery), kept for each listed
    // record as it changes (m_errors).
    static bool countsAsError(const DanteDevice *dev);
    void recountDevice(const DanteDevice *dev);
    int errorCount();
    // Restarts a resting drain cycle (from any thread) when its next pass was due.
    void wakeDrain();
    void connectThread();
    void disconnectThread();
    void restart();
    void sendPendingDatagrams();
    // Emits a line of the drop report; a null one (the report waits) says nothing.
    void logDrop(const QString &line);
    void clearQueue();
    void dropDiscovery(DanteDevice *dev);
    void createDiscovery(DanteDevice *dev, const char *tag);
    void takeLateIdentity(
        DanteDevice *dev, const QString &defaultName, const QByteArray &model, const QString &vendor);
    void resetRecordsAndClear(bool dropRoutes);
    void forgetRoutes();
    // Listed and present, looked up under the mutex.
    bool isListedPresent(DanteDevice *dev);
    void postControlBody(const conmon_message_body_t *body, uint16_t length, const QString &name);
    void postRouting(const QString &name, bool start);
    void answered(DanteDevice *dev, int step);
    template <typename Read, typename Apply>
    void applyRouting(RouterModel *router, Read read, Apply apply);
    // The listed record of that name, looked up under the mutex. The slots change records and
    // emit only after the look-up has let the mutex go: every record and list notice runs its
    // receivers at once, and a receiver that waits in a nested event loop (a modal box) must
    // not keep the slots that run in that loop from the mutex.
    DanteDevice *listed(const QString &name, int *index = nullptr);

    bool m_initialised = false;
    bool m_reInitPending = false;
    int m_networkIndex;
    int m_domainIndex = 0;
    QByteArray m_domainCa;
    QByteArray m_domainFingerprint;
    QMutex m_mutex;
    VelmarDanteThread *m_thread = nullptr;
    DanteDevices m_devices;
    QUdpSocket *m_socket = nullptr;
    // Replies the socket could not hand on, said in the log at most once an interval.
    DropReport m_drops;
    PluginManager *m_pluginManager = nullptr;
    FactoryFinder m_factoryFinder;
    QList<PendingDatagram *> m_queue;
    QSemaphore m_startGate;
    QTimer m_pollTimer;
    // The drain cycle's last pass, and whether the cycle rests on an empty queue (under the mutex).
    QElapsedTimer m_lastDrain;
    bool m_drainResting = false;
    QList<QMetaObject::Connection> m_threadConnections;
    // The thread's reports, in arrival order, a few milliseconds of them per turn.
    SlicedCalls m_threadCalls;
    // Set while the routing wrapper closes: its last reports must not refill the records.
    bool m_routingClosing = false;
    RecordTally<DanteDevice> m_errors { &DanteModule::countsAsError };
};
