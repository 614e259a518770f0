/*
 * Declares the hub where the AES67 threads, the two lists and the plug-ins meet, with threads as
 * pointers that come and go and lists as members that stay. refresh() and changeNetwork() may
 * return before the new run exists, since finished threads are cleared away through the event
 * loop. AES67ModuleRefreshed() marks the moment when the lists are empty and init() is about to
 * follow.
 */
#pragma once

#include "AES67Devices.h"
#include "AES67Streams.h"
#include "DelayedCalls.h"
#include "RecordTally.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QTimer>
#include <QWidget>

class PluginManager;
class VelmarAes67CtrlStatus;
class VelmarAes67Sap;
class VelmarOxlenAes67CtrlStatus;

// The AES67 side: the device and stream lists, the SAP listener and the two socket workers,
// the JSON discovery of the Oxlen devices and the routing of plug-in commands.
class AES67Module : public QWidget
{
    Q_OBJECT
public:
    // The JSON get requests of the discovery go to this port.
    static constexpr int CommandPort = 49494;
    // The one-byte request of handleDeviceCheckConfig() goes to this port.
    static constexpr int ConfigPort = 49495;
    static constexpr int RetryMs = 1000;
    static constexpr int ConfigRequestClearMs = 100;

    explicit AES67Module(int networkIndex, QWidget *parent = nullptr);
    ~AES67Module() override;

    void sendControlCommand(QString deviceName, QByteArray bytes, QHostAddress address, int port);
    void sendConfigCommand(QString deviceName, QByteArray bytes, QHostAddress address, int port);
    void setPluginManager(PluginManager *manager) { m_pluginManager = manager; }
    // Also true with a network index of 0 or below, where init() starts no thread, so it does not
    // promise that the workers below exist.
    bool isInitialized() const { return m_initialised; }
    int networkIndex() const { return m_networkIndex; }

    // These three are null before init() and without a network, and a refresh replaces the
    // objects: ask again instead of keeping the pointer.
    VelmarAes67Sap *sapListener() const { return m_sap; }
    VelmarAes67CtrlStatus *aes67Worker() const { return m_aesWorker; }
    VelmarOxlenAes67CtrlStatus *oxlenWorker() const { return m_oxlenWorker; }

signals:
    void AES67ModuleRefreshed();
    void commandControlResponse(QString dev_name, QByteArray bytes);
    void commandConfigResponse(QString dev_name, QByteArray bytes);
    void StatusResponse(QString dev_name, QByteArray bytes);
    void DeviceControlTimeout(QString dev_name);
    void DeviceConfigTimeout(QString dev_name);
    void AesThreadsDevCnt(int count);
    void AesThreadsDevErrCnt(int count);
    void logData(QString text);
    void exitFailure();
    void AesClkMaster(QString master);
    // Emitted after an answer has been stored in the record, to move that record's discovery to
    // its next request.
    void nextState(AES67Device *dev);

public slots:
    void init();
    void clean();
    void refresh();
    void changeNetwork(int idx);
    // Both lists are emptied by a refresh, not replaced, so these pointers hold for the hub's
    // whole life.
    AES67Devices *getAES67Devices() { return &m_devices; }
    AES67Streams *getAES67Streams() { return &m_streams; }
    void handleVelmaAes67SapFinished();
    void handleVelmaAes67CtrlStatusFinished();
    void handleVelmaOxlenAes67CtrlStatusFinished();
    void AES67StreamsChanged();
    void handle_oxlen_aes67_control_resp(QString dev_name, QByteArray bytes);
    void handle_oxlen_aes67_config_resp(QString dev_name, QByteArray bytes);
    void readyForRefresh();
    void handleDeviceDataChanged(AES67Device *dev);
    void handleDeviceCheckConfig(AES67Device *dev);
    void addDevice(int index);
    void removeDevice(int index);
    void actionDeleteDevice();
    void on_dev_discovered_done(QString dev_name);
    void req_oxlen_aes67_tx_info(AES67Device *dev);
    void handle_oxlen_aes67_tx_info(QString dev_name, QByteArray bytes);
    void req_oxlen_aes67_rx_info(AES67Device *dev);
    void handle_oxlen_aes67_rx_info(QString dev_name, QByteArray bytes);
    void req_oxlen_aes67_tx_streams(AES67Device *dev);

private:
    // The config datagram to the worker of the record's family.
    void queueConfig(
        AES67Device *dev, const QByteArray &bytes, const QHostAddress &address, int port);
    template <typename T> void startThread(T *thread);
    void sendJsonGet(AES67Device *dev, const char *path);
    void takeStreams(AES67Device *dev, const QJsonArray &value);

    bool m_initialised = false;
    // Set before clean() and lowered by readyForRefresh() just before the new init().
    bool m_refreshPending = false;
    int m_networkIndex;
    // Held while threads are started or stopped, and while actionDeleteDevice() looks up an index.
    QMutex m_hubLock;
    PluginManager *m_pluginManager = nullptr;
    VelmarAes67CtrlStatus *m_aesWorker = nullptr;
    VelmarAes67Sap *m_sap = nullptr;
    // Declared before m_configClears and so destroyed after it: the delayed calls that hold record
    // pointers go before the records.
    AES67Devices m_devices;
    RecordTally<AES67Device> m_absent { &isAbsent<AES67Device> };
    // The pending marks of the configuration reads, each cleared ConfigRequestClearMs after it.
    DelayedCalls m_configClears { ConfigRequestClearMs, this };
    AES67Streams m_streams;
    VelmarOxlenAes67CtrlStatus *m_oxlenWorker = nullptr;
    QSemaphore m_startGate;
    // One retry chain at a time, so a second clean cannot empty the lists of a new run.
    QTimer m_retryTimer;
};
