#pragma once

#include "PendingDatagram.h"
#include "taDevice.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class QSemaphore;
class QUdpSocket;
class taDevices;

// Says at most once an interval, per kind and sender, that datagrams were dropped, so a
// stream of them cannot flood the log.
class DropReport
{
public:
    static constexpr int IntervalMs = 10000;
    static constexpr int MaxKeys = 256;

    // How many drops of this key the next line reports (1 and up), or 0 while it waits.
    int due(const QString &key);
    // The line for a socket on that port found ready with no datagram to read, or a null
    // string while it waits.
    QString emptyReadiness(quint16 port);
    // The line for a reply dropped for want of a record at its sender's address, or a null
    // string while it waits.
    QString unknownSender(const QHostAddress &sender, quint16 localPort);

private:
    struct Entry
    {
        QElapsedTimer last;
        int held = 0;
    };
    QHash<QString, Entry> m_entries;
};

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

    using Take = std::function<void(const QByteArray &bytes, const QHostAddress &sender)>;
    // Hands every datagram the socket holds to take. Returns false when the socket was ready
    // with none to read (the system dropped the datagram it had announced, one that failed
    // its checksum): it has then been read once anyway, without which Qt would report the
    // socket never again.
    static bool readAll(QUdpSocket *socket, const Take &take);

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

    // Reads a socket's datagrams as readAll does, and logs a readiness that held none.
    void readSocket(QUdpSocket *socket, const Take &take);
    // Logs, rate-limited, a reply dropped for want of a record at its sender's address.
    void reportUnknownSender(const QHostAddress &sender, quint16 localPort);

    // Counts a datagram sent to the record, on the record's own thread (dropped with the
    // record if it goes first); then runs extra there too.
    template <typename Record, typename Extra>
    static void countSent(Record *record, Channel channel, Extra extra)
    {
        const bool control = channel == Channel::Control;
        QMetaObject::invokeMethod(
            record,
            [record, control, extra] {
                if (control)
                    record->setPendingControlRequests(quint8(record->pendingControlRequests() + 1));
                else
                    record->setPendingConfigRequests(quint8(record->pendingConfigRequests() + 1));
                extra();
            },
            Qt::QueuedConnection);
    }

    QObject *m_hubObject;
    int m_networkIndex;
    quint16 m_statusPort = 0;

private:
    void queue(Channel channel, const QString &name, const QByteArray &bytes,
        const QHostAddress &address, int port);
    void sendHead(Channel channel);
    void readPending(Channel channel);
    void takeReply(Channel channel, quint16 localPort, const QByteArray &bytes,
        const QHostAddress &sender);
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
    // Read and written on the worker thread only.
    DropReport m_drops;
};
