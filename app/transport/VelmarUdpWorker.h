#pragma once

#include "PendingDatagram.h"
#include "taDevice.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>

class QSemaphore;
class QUdpSocket;
class taDevices;

// What the three socket workers share: the two send queues paced at one datagram of each kind
// per 1 ms, the control and configuration sockets, and the start hand-over.
class VelmarUdpWorker : public QThread
{
    Q_OBJECT
public:
    static constexpr int SendCycleMs = 1;

    VelmarUdpWorker(int networkIndex, QObject *hub);
    ~VelmarUdpWorker() override;

    // Released exactly once when start-up has ended.
    void setStartGate(QSemaphore *gate);
    bool running() const { return m_running.load(); }

    void queueControlDatagram(QString deviceName, QByteArray bytes, QHostAddress address, int port);
    void queueConfigDatagram(QString deviceName, QByteArray bytes, QHostAddress address, int port);

    // The port the system chose for each socket; 0 while not bound.
    quint16 controlPort() const;
    quint16 configPort() const;
    // Set before start; tests move the status listener off the devices' fixed port.
    void setStatusPort(quint16 port) { m_statusPort = port; }

signals:
    void runSignal();
    void stopSignal();
    void DeviceControlResponse(QString dev_name, QByteArray bytes);
    void DeviceConfigResponse(QString dev_name, QByteArray bytes);
    void commandControlResponse(QString dev_name, QByteArray bytes);
    void commandConfigResponse(QString dev_name, QByteArray bytes);

public slots:
    virtual void startup();
    virtual void stopping();
    int process();
    void readPendingControlDataGram();
    void readPendingConfigDataGram();
    virtual void handleControlDataGram(QString dev_name, QByteArray bytes);
    virtual void handleConfigDataGram(QString dev_name, QByteArray bytes);

protected:
    enum class Channel
    {
        Control,
        Config
    };

    void run() override;

    virtual taDevices *deviceList() const = 0;
    virtual taDevice::e_dev_type deviceType() const = 0;
    // Record changes for one datagram about to leave (counts, marks), on the record's thread.
    virtual void noteSent(taDevice *device, Channel channel, const QByteArray &payload) = 0;
    virtual void connectResults() = 0;
    virtual void disconnectResults() = 0;
    virtual void openStatusSocket() { }
    virtual void closeStatusSocket() { }
    virtual void log(const QString &text) = 0;

    // Binds to the IPv4 any-address on the port and joins 239.255.255.255 on the chosen
    // interface; the texts are null when that failure is not reported.
    QUdpSocket *openMulticastSocket(
        quint16 port, const QString &bindError, const QString &joinError);
    void closeMulticastSocket(QUdpSocket *&socket);
    static bool readOne(QUdpSocket *socket, QByteArray *bytes, QHostAddress *sender);

    QObject *m_hubObject;
    int m_networkIndex;
    quint16 m_statusPort = 0;

private:
    void queue(Channel channel, const QString &name, const QByteArray &bytes,
        const QHostAddress &address, int port);
    void sendHead(Channel channel);
    void readPending(Channel channel);
    QUdpSocket *openCommandSocket();
    void closeCommandSocket(QUdpSocket *&socket);
    void dropQueues();

    std::atomic<bool> m_running { false };
    QSemaphore *m_startGate = nullptr;
    QUdpSocket *m_controlSocket = nullptr;
    QUdpSocket *m_configSocket = nullptr;
    QList<PendingDatagram *> m_controlQueue;
    QList<PendingDatagram *> m_configQueue;
    // Guards both queues and the armed mark.
    mutable QMutex m_queueLock;
    // A send cycle is scheduled; cleared when both queues ran dry so an idle worker sleeps.
    bool m_armed = false;
    std::atomic<quint16> m_controlPort { 0 };
    std::atomic<quint16> m_configPort { 0 };
};
