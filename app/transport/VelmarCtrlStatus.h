/*
 * Declares the worker that ties the shared UDP machinery to the control device list. The overrides
 * supply the list, the device type, the log and the status socket, while the status slots carry a
 * datagram from the socket to StatusResponse.
 */
#pragma once

#include "VelmarUdpWorker.h"

class VCTRLModule;

// The socket worker of the control devices, with their status multicast on 49496.
class VelmarCtrlStatus : public VelmarUdpWorker
{
    Q_OBJECT
public:
    static constexpr quint16 StatusPort = 49496;
    // Given to a listed device again with each non-empty status it sends.
    static constexpr int AliveMs = 5000;

    VelmarCtrlStatus(int networkIndex, QObject *hub);

signals:
    void DeviceStatusResponse(QString dev_name, QByteArray bytes);
    void StatusResponse(QString dev_name, QByteArray bytes);

public slots:
    void readPendingStatusDataGram();
    void handleControlDataGram(QString dev_name, QByteArray bytes) override;
    void handleStatusDataGram(QString dev_name, QByteArray bytes);
    void handleStatusSocketError(QAbstractSocket::SocketError err);

protected:
    taDevices *deviceList() const override;
    taDevice::e_dev_type deviceType() const override { return taDevice::DEV_TYPE_CTRL; }
    void noteSent(taDevice *device, Channel channel, const QByteArray &payload) override;
    void connectResults() override;
    void disconnectResults() override;
    void openStatusSocket() override;
    void closeStatusSocket() override;
    void log(const QString &text) override;

private:
    void takeStatus(const QHostAddress &sender, const QByteArray &bytes);

    // Set once from the constructor's hub argument; the overrides use it without a null test.
    VCTRLModule *m_hub;
    // Null until openStatusSocket() has run.
    QUdpSocket *m_statusSocket = nullptr;
};
