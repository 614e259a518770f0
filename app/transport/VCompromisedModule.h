/*
 * Declares a hub with a device list but no socket worker: records live in m_devices, and the slots
 * clear it, count it or remove one entry. A refresh takes two steps, a request and a later
 * readyForRefresh().
 */
#pragma once

#include "VCompromisedDevices.h"

#include <QMutex>
#include <QWidget>

// The devices seen on the chosen network outside its subnets; nothing is sent to them.
class VCompromisedModule : public QWidget
{
    Q_OBJECT
public:
    explicit VCompromisedModule(int networkIndex, QWidget *parent = nullptr);
    ~VCompromisedModule() override;

    bool isInitialized() const { return m_initialised; }
    int networkIndex() const { return m_networkIndex; }

signals:
    void VCompromisedModuleRefreshed();
    void VCompromisedThreadsDevCnt(int count);
    void VCompromisedThreadsDevErrCnt(int count);
    void logData(QString text);
    void exitFailure();

public slots:
    void init();
    void clean();
    void refresh();
    void changeNetwork(int idx);
    VCompromisedDevices *getVCompromisedDevices() { return &m_devices; }
    void readyForRefresh();
    void handleDeviceDataChanged(VCompromisedDevice *dev);
    void actionDeleteDevice();

private:
    bool m_initialised = false;
    // Set by refresh() and changeNetwork(), and cleared by the next readyForRefresh(), which then
    // emits VCompromisedModuleRefreshed().
    bool m_refreshPending = false;
    int m_networkIndex;
    QMutex m_hubLock;
    VCompromisedDevices m_devices;
};
