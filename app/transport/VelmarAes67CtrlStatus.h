#pragma once

#include "VelmarUdpWorker.h"

#include <QStringList>
#include <QVector>

class AES67Module;
class AES67Stream;

// The socket worker of the AES67 devices of family 0, with the status multicast on 49495.
class VelmarAes67CtrlStatus : public VelmarUdpWorker
{
    Q_OBJECT
public:
    static constexpr quint16 StatusPort = 49495;
    static constexpr int AliveMs = 5000;

    VelmarAes67CtrlStatus(int networkIndex, QObject *hub);

    // The clock master of a 0x80 status datagram as "xx:xx:...", null when it is too short.
    static QString clockMasterText(const QByteArray &status);
    // The shortest 0x80 status datagram of its format that holds the clock master.
    static int statusMinimumSize(const QByteArray &status);
    // The stream's channel names from block 1's names and block 4's first channel map.
    static QStringList streamChannelNames(
        const QStringList &names, const QVector<QVector<qint8>> &maps);

signals:
    void addStream(AES67Stream *stream);
    void refreshStreams();
    void DeviceStatusResponse(QString dev_name, QByteArray bytes);
    void StatusResponse(QString dev_name, QByteArray bytes);
    void AesClkMaster(QString master);

public slots:
    void readPendingStatusDataGram();
    void handleControlDataGram(QString dev_name, QByteArray bytes) override;
    void handleConfigDataGram(QString dev_name, QByteArray bytes) override;
    void handleStatusDataGram(QString dev_name, QByteArray bytes);
    void handleStatusSocketError(QAbstractSocket::SocketError err);

protected:
    taDevices *deviceList() const override;
    taDevice::e_dev_type deviceType() const override { return taDevice::DEV_TYPE_AES67; }
    void noteSent(taDevice *device, Channel channel, const QByteArray &payload) override;
    void connectResults() override;
    void disconnectResults() override;
    void openStatusSocket() override;
    void closeStatusSocket() override;
    void log(const QString &text) override;

private:
    void takeStatus(const QHostAddress &sender, const QByteArray &bytes);

    AES67Module *m_hub;
    QUdpSocket *m_statusSocket = nullptr;
};
