#include "VelmarUdpWorker.h"

#include "taDevices.h"

#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSemaphore>
#include <QSignalBlocker>
#include <QTimer>
#include <QUdpSocket>

#include <dante/aud_socket.h>

namespace {
const QHostAddress StatusGroup(QStringLiteral("239.255.255.255"));
constexpr int StatusReceiveBuffer = 4 * 1024 * 1024;
// Larger than any IPv4 datagram.
constexpr qint64 LargestDatagram = 65536;
}

int DropReport::due(const QString &key)
{
    // Senders that come and go would otherwise pile up for the worker's whole life.
    if (m_entries.size() >= MaxKeys && !m_entries.contains(key))
        m_entries.clear();
    Entry &e = m_entries[key];
    ++e.held;
    if (e.last.isValid() && e.last.elapsed() < IntervalMs)
        return 0;
    e.last.start();
    const int n = e.held;
    e.held = 0;
    return n;
}

QString DropReport::emptyReadiness(quint16 port)
{
    const int n = due(QStringLiteral("empty:%1").arg(port));
    if (!n)
        return QString();
    return QStringLiteral("Port %1 was ready with no datagram to read (%2 time(s)); read again so "
                          "it is not left unread")
        .arg(port)
        .arg(n);
}

QString DropReport::unknownSender(const QHostAddress &sender, quint16 localPort)
{
    const int n = due(QStringLiteral("sender:%1:%2").arg(sender.toString()).arg(localPort));
    if (!n)
        return QString();
    return QStringLiteral(
        "Reply from %1 on port %2 dropped (%3 time(s)): no device at that address")
        .arg(sender.toString())
        .arg(localPort)
        .arg(n);
}

VelmarUdpWorker::VelmarUdpWorker(int networkIndex, QObject *hub)
    : QThread(nullptr)
    , m_hubObject(hub)
    , m_networkIndex(networkIndex)
{
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    connect(this, &VelmarUdpWorker::runSignal, this, &VelmarUdpWorker::startup);
    connect(this, &VelmarUdpWorker::stopSignal, this, &VelmarUdpWorker::stopping);
    moveToThread(this);
}

VelmarUdpWorker::~VelmarUdpWorker()
{
    dropQueues();
}

void VelmarUdpWorker::setStartGate(QSemaphore *gate)
{
    m_startGate = gate;
}

quint16 VelmarUdpWorker::controlPort() const
{
    return m_controlPort.load();
}

quint16 VelmarUdpWorker::configPort() const
{
    return m_configPort.load();
}

void VelmarUdpWorker::run()
{
    emit runSignal();
    exec();
    emit stopSignal();
}

void VelmarUdpWorker::queueControlDatagram(
    QString deviceName, QByteArray bytes, QHostAddress address, int port)
{
    queue(Channel::Control, deviceName, bytes, address, port);
}

void VelmarUdpWorker::queueConfigDatagram(
    QString deviceName, QByteArray bytes, QHostAddress address, int port)
{
    queue(Channel::Config, deviceName, bytes, address, port);
}

void VelmarUdpWorker::queue(Channel channel, const QString &name, const QByteArray &bytes,
    const QHostAddress &address, int port)
{
    auto *d = new PendingDatagram { name, bytes, address, port };
    QMutexLocker locker(&m_queueLock);
    (channel == Channel::Control ? m_controlQueue : m_configQueue).append(d);
    // Wake the worker only when it sleeps; a running cycle picks the datagram up itself.
    if (m_running.load() && !m_armed) {
        m_armed = true;
        QMetaObject::invokeMethod(this, "process", Qt::QueuedConnection);
    }
}

void VelmarUdpWorker::dropQueues()
{
    QMutexLocker locker(&m_queueLock);
    qDeleteAll(m_controlQueue);
    qDeleteAll(m_configQueue);
    m_controlQueue.clear();
    m_configQueue.clear();
}

QUdpSocket *VelmarUdpWorker::openCommandSocket()
{
    auto *s = new QUdpSocket(this);
    // Without ReuseAddressHint: on Linux it sets SO_REUSEADDR, and the system then hands this
    // socket's port to any later socket that also sets it and asks for a free port. The
    // later one takes every reply sent to the port, and this socket sends on, never answered.
    s->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress);
    return s;
}

void VelmarUdpWorker::closeCommandSocket(QUdpSocket *&socket)
{
    if (!socket)
        return;
    socket->disconnect(this);
    socket->close();
    delete socket;
    socket = nullptr;
}

void VelmarUdpWorker::startup()
{
    // The queues start empty; what was queued before the start leaves with the first cycle.
    connectResults();

    m_controlSocket = openCommandSocket();
    m_controlPort = m_controlSocket->localPort();
    connect(this, &VelmarUdpWorker::DeviceControlResponse, this,
        &VelmarUdpWorker::handleControlDataGram, Qt::UniqueConnection);
    connect(m_controlSocket, &QUdpSocket::readyRead, this,
        &VelmarUdpWorker::readPendingControlDataGram);

    m_configSocket = openCommandSocket();
    m_configPort = m_configSocket->localPort();
    connect(this, &VelmarUdpWorker::DeviceConfigResponse, this,
        &VelmarUdpWorker::handleConfigDataGram, Qt::UniqueConnection);
    connect(
        m_configSocket, &QUdpSocket::readyRead, this, &VelmarUdpWorker::readPendingConfigDataGram);

    openStatusSocket();

    {
        QMutexLocker locker(&m_queueLock);
        m_running = true;
        m_armed = true;
    }
    if (m_startGate)
        m_startGate->release();
    process();
}

void VelmarUdpWorker::stopping()
{
    disconnectResults();
    {
        QMutexLocker locker(&m_queueLock);
        m_running = false;
        m_armed = false;
    }
    dropQueues();
    closeCommandSocket(m_controlSocket);
    closeCommandSocket(m_configSocket);
    m_controlPort = 0;
    m_configPort = 0;
    closeStatusSocket();
    m_startGate = nullptr;
}

int VelmarUdpWorker::process()
{
    if (!m_running.load())
        return 0;
    sendHead(Channel::Control);
    sendHead(Channel::Config);
    QMutexLocker locker(&m_queueLock);
    if (m_controlQueue.isEmpty() && m_configQueue.isEmpty()) {
        m_armed = false;
        return 0;
    }
    QTimer::singleShot(SendCycleMs, Qt::PreciseTimer, this, &VelmarUdpWorker::process);
    return 0;
}

void VelmarUdpWorker::sendHead(Channel channel)
{
    PendingDatagram *d = nullptr;
    {
        QMutexLocker locker(&m_queueLock);
        QList<PendingDatagram *> &q = channel == Channel::Control ? m_controlQueue : m_configQueue;
        if (q.isEmpty())
            return;
        d = q.takeFirst();
    }
    taDevices *list = deviceList();
    {
        QMutexLocker listLocker(list->listLock());
        // A datagram for a device that left the list is dropped so it cannot hold up the rest.
        taDevice *device = list->findByName(d->deviceName, deviceType());
        if (device) {
            noteSent(device, channel, d->bytes);
            QUdpSocket *s = channel == Channel::Control ? m_controlSocket : m_configSocket;
            s->writeDatagram(d->bytes, d->address, quint16(d->port));
        }
    }
    delete d;
}

bool VelmarUdpWorker::readAll(QUdpSocket *socket, const Take &take)
{
    if (!socket)
        return false;
    bool any = false;
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram dg = socket->receiveDatagram(-1);
        if (dg.senderAddress().isNull())
            break;
        any = true;
        take(dg.data(), dg.senderAddress());
    }
    if (any)
        return true;
    // Qt reports a socket again only after it has been read: one read, which finds nothing
    // or a datagram that has just come. The error Qt raises for "nothing" is not the socket's.
    QNetworkDatagram dg;
    {
        const QSignalBlocker quiet(socket);
        dg = socket->receiveDatagram(LargestDatagram);
    }
    if (dg.senderAddress().isNull())
        return false;
    take(dg.data(), dg.senderAddress());
    return true;
}

void VelmarUdpWorker::readSocket(QUdpSocket *socket, const Take &take)
{
    if (!socket || readAll(socket, take))
        return;
    const QString line = m_drops.emptyReadiness(socket->localPort());
    if (!line.isNull())
        log(line);
}

void VelmarUdpWorker::reportUnknownSender(const QHostAddress &sender, quint16 localPort)
{
    const QString line = m_drops.unknownSender(sender, localPort);
    if (!line.isNull())
        log(line);
}

void VelmarUdpWorker::readPending(Channel channel)
{
    QUdpSocket *s = channel == Channel::Control ? m_controlSocket : m_configSocket;
    if (!s)
        return;
    const quint16 port = s->localPort();
    readSocket(s, [this, channel, port](const QByteArray &bytes, const QHostAddress &sender) {
        takeReply(channel, port, bytes, sender);
    });
}

void VelmarUdpWorker::takeReply(
    Channel channel, quint16 localPort, const QByteArray &bytes, const QHostAddress &sender)
{
    if (bytes.isEmpty())
        return;
    taDevices *list = deviceList();
    QMutexLocker listLocker(list->listLock());
    taDevice *device = list->findByAddress(sender, deviceType());
    if (!device) {
        // Said in the log, not dropped unseen: a reply that reaches a socket which knows no
        // device at its sender's address is otherwise lost without a trace.
        reportUnknownSender(sender, localPort);
        return;
    }
    if (channel == Channel::Control)
        emit DeviceControlResponse(device->name(), bytes);
    else
        emit DeviceConfigResponse(device->name(), bytes);
}

void VelmarUdpWorker::readPendingControlDataGram()
{
    readPending(Channel::Control);
}

void VelmarUdpWorker::readPendingConfigDataGram()
{
    readPending(Channel::Config);
}

void VelmarUdpWorker::handleControlDataGram(QString dev_name, QByteArray bytes)
{
    emit commandControlResponse(dev_name, bytes);
}

void VelmarUdpWorker::handleConfigDataGram(QString dev_name, QByteArray bytes)
{
    emit commandConfigResponse(dev_name, bytes);
}

QUdpSocket *VelmarUdpWorker::openMulticastSocket(
    quint16 port, const QString &bindError, const QString &joinError)
{
    auto *s = new QUdpSocket(this);
    if (!s->bind(QHostAddress::AnyIPv4, port,
            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)
        && !bindError.isNull())
        log(bindError.arg(port).arg(s->errorString()));
    // Hundreds of devices send their status in the same second; a default buffer loses the
    // tail of such a burst, and a device whose status is lost for seconds looks absent.
    if (s->socketDescriptor() >= 0)
        aud_socket_set_receive_buffer(aud_socket_t(s->socketDescriptor()), StatusReceiveBuffer);
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(m_networkIndex);
    if (!s->joinMulticastGroup(StatusGroup, iface) && !joinError.isNull())
        log(joinError.arg(s->errorString()));
    return s;
}

void VelmarUdpWorker::closeMulticastSocket(QUdpSocket *&socket)
{
    if (!socket)
        return;
    socket->leaveMulticastGroup(StatusGroup, QNetworkInterface::interfaceFromIndex(m_networkIndex));
    socket->disconnect(this);
    socket->close();
    delete socket;
    socket = nullptr;
}
