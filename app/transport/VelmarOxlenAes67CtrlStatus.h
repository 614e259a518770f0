#pragma once

#include "VelmarUdpWorker.h"

class AES67Module;
class AES67Stream;

// The socket worker of the Oxlen AES67 devices (family 1); their JSON replies go to the hub.
class VelmarOxlenAes67CtrlStatus : public VelmarUdpWorker
{
    Q_OBJECT
public:
    VelmarOxlenAes67CtrlStatus(int networkIndex, QObject *hub);

signals:
    void addStream(AES67Stream *stream);
    void refreshStreams();
    void DeviceStatusResponse(QString dev_name, QByteArray bytes);

protected:
    taDevices *deviceList() const override;
    taDevice::e_dev_type deviceType() const override { return taDevice::DEV_TYPE_AES67; }
    void noteSent(taDevice *device, Channel channel, const QByteArray &payload) override;
    void connectResults() override;
    void disconnectResults() override;
    void log(const QString &text) override;

private:
    AES67Module *m_hub;
};
