/*
 * Keeps the list of devices seen outside the network's subnets and turns its changes into counts
 * and refresh signals. Each change of a device's data recounts the list. Clearing goes through
 * readyForRefresh(), which also finishes a refresh that an earlier refresh() or changeNetwork()
 * left pending.
 */
#include "VCompromisedModule.h"

#include "VelmarHubSupport.h"

#include <QMutexLocker>

VCompromisedModule::VCompromisedModule(int networkIndex, QWidget *parent)
    : QWidget(parent)
    , m_networkIndex(networkIndex)
{
    m_devices.clear();
    connect(&m_devices, &VCompromisedDevices::VCompromisedDevicesDataChanged, this,
        &VCompromisedModule::handleDeviceDataChanged);
}

VCompromisedModule::~VCompromisedModule()
{
    readyForRefresh();
}

void VCompromisedModule::init()
{
    m_initialised = true;
}

void VCompromisedModule::readyForRefresh()
{
    // Runs from the last index to the first, so the indexes still to be announced stay valid even
    // if a receiver drops its row: three devices give 2, 1, 0.
    for (int i = m_devices.devices().size() - 1; i >= 0; --i) {
        emit m_devices.VCompromisedDevicesDevRemoved(i);
        emit m_devices.VCompromisedDevicesDevDeleted(i);
    }
    m_devices.clear();
    if (m_refreshPending) {
        m_refreshPending = false;
        emit VCompromisedModuleRefreshed();
        m_devices.emitDevicesChanged();
    }
}

void VCompromisedModule::clean()
{
    readyForRefresh();
}

void VCompromisedModule::refresh()
{
    readyForRefresh();
    // Set after the clearing pass, so it is the next readyForRefresh() that reports this refresh.
    m_refreshPending = true;
}

void VCompromisedModule::changeNetwork(int idx)
{
    m_networkIndex = idx;
    readyForRefresh();
    m_refreshPending = true;
}

void VCompromisedModule::handleDeviceDataChanged(VCompromisedDevice *)
{
    const QVector<taDevice *> all = m_devices.devices();
    const int absent = absentCount(all);
    // Five devices with two absent are reported as 3 and 2.
    const int present = all.size() - absent;
    emit VCompromisedThreadsDevCnt(present);
    emit VCompromisedThreadsDevErrCnt(absent);
}

void VCompromisedModule::actionDeleteDevice()
{
    VCompromisedDevice *dev = recordOfAction(sender(), m_devices.compromisedDevices(), m_devices);
    if (!dev)
        return;
    const QString name = dev->name();
    emit logData(QStringLiteral("Removed VCompromised Device [") + name + QStringLiteral("]."));
    int index = -1;
    bool found = false;
    {
        // The lock covers only the lookup that fills index.
        QMutexLocker locker(&m_hubLock);
        found = m_devices.findByName(name, &index) != nullptr;
    }
    // Emitted after the lock, as the AES67 hub does.
    if (found)
        emit m_devices.VCompromisedDevicesDevDeleted(index);
}
