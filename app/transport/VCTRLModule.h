/*
 * Declares the hub widget that holds the control device list and a pointer to its VelmarCtrlStatus
 * worker. The worker casts its hub back to this class, finds the sender of a status datagram
 * through getVCTRLDevices(), and relays replies into the response signals declared here over
 * queued connections, so listeners connect to the hub and not to the worker.
 */
#pragma once

#include "RecordTally.h"
#include "VCTRLDevices.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QTimer>
#include <QWidget>

class PluginManager;
class VelmarCtrlStatus;

// The control devices: their list, filled from mDNS, and the worker that carries their
// commands, replies and status multicasts.
class VCTRLModule : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RetryMs = 1000;

    explicit VCTRLModule(int networkIndex, QWidget *parent = nullptr);
    ~VCTRLModule() override;

    void sendControlCommand(QString deviceName, QByteArray bytes, QHostAddress address, int port);
    void setPluginManager(PluginManager *manager) { m_pluginManager = manager; }
    bool isInitialized() const { return m_initialised; }
    int networkIndex() const { return m_networkIndex; }
    VelmarCtrlStatus *worker() const { return m_worker; }

signals:
    void VCTRLModuleRefreshed();
    void commandControlResponse(QString dev_name, QByteArray bytes);
    void commandConfigResponse(QString dev_name, QByteArray bytes);
    void StatusResponse(QString dev_name, QByteArray bytes);
    void DeviceControlTimeout(QString dev_name);
    void DeviceConfigTimeout(QString dev_name);
    void VCTRLThreadsDevCnt(int count);
    void VCTRLThreadsDevErrCnt(int count);
    void logData(QString text);
    void exitFailure();

public slots:
    void init();
    void clean();
    void refresh();
    void changeNetwork(int idx);
    // Returns a pointer into this hub, valid only while the hub lives. The worker takes the list's
    // own lock around its lookups, not m_hubLock.
    VCTRLDevices *getVCTRLDevices() { return &m_devices; }
    void handleVCTRLStatusFinished();
    void readyForRefresh();
    void handleDeviceDataChanged(VCTRLDevice *dev);
    void actionDeleteDevice();

private:
    bool m_initialised = false;
    bool m_refreshPending = false;
    int m_networkIndex;
    QMutex m_hubLock;
    PluginManager *m_pluginManager = nullptr;
    // Starts null, so worker() can return null and its callers have to check.
    VelmarCtrlStatus *m_worker = nullptr;
    VCTRLDevices m_devices;
    // Receives its test for an absent record at construction.
    RecordTally<VCTRLDevice> m_absent { &isAbsent<VCTRLDevice> };
    QSemaphore m_startGate;
    QTimer m_retryTimer;
};
