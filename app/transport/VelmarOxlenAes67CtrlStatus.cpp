/*
 * Ties the shared UDP worker to the AES67 hub: it supplies the hub's device list and log, routes
 * replies to the hub's handlers from startup until stopping, and counts requests on the device
 * they go to.
 */
#include "VelmarOxlenAes67CtrlStatus.h"

#include "AES67Devices.h"
#include "AES67Module.h"

VelmarOxlenAes67CtrlStatus::VelmarOxlenAes67CtrlStatus(int networkIndex, QObject *hub)
    : VelmarUdpWorker(networkIndex, hub)
    , m_hub(static_cast<AES67Module *>(hub))
{ }

taDevices *VelmarOxlenAes67CtrlStatus::deviceList() const
{
    return m_hub->getAES67Devices();
}

void VelmarOxlenAes67CtrlStatus::log(const QString &text)
{
    emit m_hub->logData(text);
}

void VelmarOxlenAes67CtrlStatus::connectResults()
{
    connect(this, &VelmarOxlenAes67CtrlStatus::commandControlResponse, m_hub,
        &AES67Module::handle_oxlen_aes67_control_resp, Qt::QueuedConnection);
    connect(this, &VelmarOxlenAes67CtrlStatus::commandConfigResponse, m_hub,
        &AES67Module::handle_oxlen_aes67_config_resp, Qt::QueuedConnection);
}

// A reply already queued to the hub is still delivered after this.
void VelmarOxlenAes67CtrlStatus::disconnectResults()
{
    disconnect(this, &VelmarOxlenAes67CtrlStatus::commandControlResponse, m_hub,
        &AES67Module::handle_oxlen_aes67_control_resp);
    disconnect(this, &VelmarOxlenAes67CtrlStatus::commandConfigResponse, m_hub,
        &AES67Module::handle_oxlen_aes67_config_resp);
}

void VelmarOxlenAes67CtrlStatus::noteSent(taDevice *device, Channel channel, const QByteArray &)
{
    // sendHead looks devices up by deviceType(), DEV_TYPE_AES67 here, which is what the unchecked
    // cast relies on.
    auto *dev = static_cast<AES67Device *>(device);
    const bool control = channel == Channel::Control;
    // This runs on the worker thread, so the count is raised later in the device's own thread; Qt
    // drops the call if the device is deleted first.
    QMetaObject::invokeMethod(
        dev,
        [dev, control] {
            if (control)
                dev->setPendingControlRequests(quint8(dev->pendingControlRequests() + 1));
            else
                dev->setPendingConfigRequests(quint8(dev->pendingConfigRequests() + 1));
        },
        Qt::QueuedConnection);
}
