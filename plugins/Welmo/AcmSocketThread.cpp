#include "AcmSocketThread.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum class Slice { Done, Again, Failed };

// A blocking wait of up to ms, made of waits of at most one slice each (step), that ends
// early when the owner has asked the thread to stop. Queued slots still wait until it ends.
template <typename Step> bool slicedWait(const QThread *thread, int ms, Step step)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        const qint64 left = ms - elapsed.elapsed();
        if (left <= 0 || thread->isInterruptionRequested())
            return false;
        switch (step(int(qMin<qint64>(left, AcmSocketThread::waitSliceMs)))) {
        case Slice::Done:
            return true;
        case Slice::Failed:
            return false;
        case Slice::Again:
            break;
        }
    }
}

} // namespace

AcmSocketThread::AcmSocketThread(QObject * /*parent: the thread owns itself*/)
    : QThread(nullptr)
{
    connect(this, &AcmSocketThread::runSignal, this, &AcmSocketThread::startup,
        Qt::DirectConnection);
    moveToThread(this);
}

AcmSocketThread::~AcmSocketThread()
{
    dropQueue(requestQueue);
    dropQueue(syncQueue);
    delete socket;
    delete inProgressTimer;
}

int AcmSocketThread::state() const
{
    QMutexLocker lock(&stateLock);
    return m_state;
}

void AcmSocketThread::setState(quint8 state)
{
    QMutexLocker lock(&stateLock);
    m_state = state;
}

int AcmSocketThread::awaitedReplies() const
{
    QMutexLocker lock(&countLock);
    return awaited;
}

void AcmSocketThread::shutDown()
{
    Q_ASSERT(QThread::currentThread() != this);
    // The thread's waits may each take 5 s; the owner (the window, on the GUI thread) must not
    // sit them out, so they end at the next slice.
    requestInterruption();
    if (isRunning())
        QMetaObject::invokeMethod(this, &AcmSocketThread::closeDown, Qt::BlockingQueuedConnection);
    quit();
    wait();
}

void AcmSocketThread::run()
{
    emit runSignal();
    exec();
}

void AcmSocketThread::startup()
{
    connectRequest = false;
    disconnectRequest = false;
    setState(0);
    {
        QMutexLocker lock(&countLock);
        awaited = 0;
    }
    socket = new QTcpSocket;
    inProgressTimer = new QTimer;
    inProgressTimer->setSingleShot(true);
    inProgressTimer->setInterval(inProgressMs);
    inProgress = false;
    connect(inProgressTimer, &QTimer::timeout, this, &AcmSocketThread::setInProgress_timeout);
    loop();
}

void AcmSocketThread::Connect(QString newHost)
{
    QMutexLocker lock(&hostLock);
    host = newHost;
    if (isRunning() && state() == 0)
        connectRequest = true;
}

void AcmSocketThread::DisConnect()
{
    QMutexLocker lock(&disconnectLock);
    if (isRunning() && state() == 2)
        disconnectRequest = true;
}

void AcmSocketThread::AppendReq(Req_Data *data, uchar _queue)
{
    QMutexLocker lock(&queueLock);
    if (closed) {
        delete data;
        return;
    }
    switch (_queue) {
    case 0:
        requestQueue.append(data);
        dropQueue(syncQueue);
        break;
    case 1:
        syncQueue.append(data);
        break;
    default:
        delete data;
        break;
    }
}

void AcmSocketThread::FlushQueues()
{
    QMutexLocker lock(&queueLock);
    dropQueue(requestQueue);
    dropQueue(syncQueue);
    QMutexLocker count(&countLock);
    awaited = 0;
}

void AcmSocketThread::dropQueue(QList<Req_Data *> &queue)
{
    qDeleteAll(queue);
    queue.clear();
}

int AcmSocketThread::writeRequest(QTcpSocket *s, Req_Data *record)
{
    if (!record || !record->data || record->length == 0)
        return 0;
    QMutexLocker lock(&countLock);
    if (!s || s->state() != QAbstractSocket::ConnectedState)
        return -1;
    s->write(reinterpret_cast<const char *>(record->data), record->length);
    s->flush();
    record->sent = 1;
    ++awaited;
    lastProgress.start();
    return 0;
}

bool AcmSocketThread::writeQueue(QList<Req_Data *> &queue)
{
    bool ok = true;
    for (Req_Data *r : qAsConst(queue)) {
        if (writeRequest(socket, r) < 0)
            ok = false;
        delete r;
    }
    queue.clear();
    return ok;
}

void AcmSocketThread::loop()
{
    if (closed)
        return;
    bool error = false;

    if (m_state == 0) {
        hostLock.lock();
        const QString target = host;
        if (connectRequest && !isInterruptionRequested()) {
            connectRequest = false;
            hostLock.unlock();
            framer = AcmFramer();
            if (connectSocket(target, waitMs)) {
                setState(1);
                connect(socket, &QTcpSocket::readyRead, this, &AcmSocketThread::handleTcpResponse,
                    Qt::UniqueConnection);
            } else {
                socket->abort();
                // An attempt cut short by the close is no fault of the device.
                error = !isInterruptionRequested();
            }
        } else {
            hostLock.unlock();
        }
    } else if (m_state == 1) {
        QMutexLocker lock(&queueLock);
        if (syncQueue.isEmpty()) {
            setState(2);
            emit Connected(true);
        } else if (!writeQueue(syncQueue)) {
            error = true;
        }
    } else if (m_state == 2) {
        QMutexLocker lock(&queueLock);
        if (!requestQueue.isEmpty()) {
            if (!writeQueue(requestQueue))
                error = true;
            inProgressTimer->start(inProgressMs);
            inProgress = true;
        } else if (awaitedReplies() == 0 && !syncQueue.isEmpty()) {
            if (!writeQueue(syncQueue))
                error = true;
        }
    }

    if (m_state == 2)
        giveUpStalledReplies();

    {
        QMutexLocker lock(&disconnectLock);
        if (disconnectRequest)
            disconnectSequence(&error);
    }

    if (error)
        emit socketError();
    QTimer::singleShot(loopIntervalMs, this, &AcmSocketThread::loop);
}

// A lost reply would hold the count above 0 for good, and with it every later burst.
void AcmSocketThread::giveUpStalledReplies()
{
    bool resume = false;
    {
        QMutexLocker lock(&countLock);
        if (awaited > 0 && lastProgress.isValid() && lastProgress.elapsed() >= m_stallMs) {
            awaited = 0;
            resume = true;
        }
    }
    if (!resume)
        return;
    QMutexLocker lock(&queueLock);
    if (syncQueue.isEmpty())
        emit SyncQueueEmpty(true);
}

void AcmSocketThread::disconnectSequence(bool *error)
{
    {
        QMutexLocker lock(&queueLock);
        if (!writeQueue(requestQueue))
            *error = true;
    }
    // Replies are read without the queue lock: the reader takes it itself.
    while (awaitedReplies() > 0) {
        if (!waitReadyRead(waitMs)) {
            *error = *error || !isInterruptionRequested();
            break;
        }
        handleTcpResponse();
    }
    if (isInterruptionRequested()) {
        // Closing: the awaited replies are read only as far as they have come, not waited for,
        // so that the window's close does not freeze for a device that does not answer. All
        // that has come is read, since closing with bytes unread resets the connection and
        // drops the requests just written that are still on their way.
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->waitForReadyRead(0);
        handleTcpResponse();
    }
    {
        QMutexLocker lock(&queueLock);
        dropQueue(syncQueue);
    }
    disconnect(socket, &QTcpSocket::readyRead, this, &AcmSocketThread::handleTcpResponse);
    socket->disconnectFromHost();
    waitDisconnected(waitMs);
    socket->abort();
    disconnectRequest = false;
    setState(0);
    {
        QMutexLocker lock(&countLock);
        awaited = 0;
    }
    framer = AcmFramer();
    emit Connected(false);
}

// Qt's own wait for a connection cannot be cut into slices (one that times out ends the
// attempt), and the socket shows no descriptor to poll until it is connected. So the attempt
// runs on a descriptor of our own, polled in slices, which the socket takes over once
// connected.
bool AcmSocketThread::connectSocket(const QString &target, int ms)
{
    const QHostAddress address(target);
    if (address.isNull()) {
        // A host name: only Qt looks it up (the window always gives an address).
        socket->connectToHost(target, m_port, QIODevice::ReadWrite,
            QAbstractSocket::AnyIPProtocol);
        return socket->waitForConnected(ms);
    }
    sockaddr_storage peer{};
    socklen_t size;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&peer);
        in->sin_family = AF_INET;
        in->sin_port = htons(m_port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        size = sizeof *in;
    } else {
        auto *in = reinterpret_cast<sockaddr_in6 *>(&peer);
        in->sin6_family = AF_INET6;
        in->sin6_port = htons(m_port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in->sin6_addr, bytes.c, sizeof bytes.c);
        bool numeric = false;
        const uint scope = address.scopeId().toUInt(&numeric);
        in->sin6_scope_id = numeric
            ? scope
            : uint(QNetworkInterface::interfaceIndexFromName(address.scopeId()));
        size = sizeof *in;
    }
    const int fd = ::socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool started = ::connect(fd, reinterpret_cast<sockaddr *>(&peer), size) == 0
        || errno == EINPROGRESS;
    const bool connected = started && slicedWait(this, ms, [fd](int slice) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, slice);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            return Slice::Again;
        int failure = 0;
        socklen_t length = sizeof failure;
        if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure)
            return Slice::Failed;
        return Slice::Done;
    });
    if (connected
        && socket->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite))
        return true;
    ::close(fd);
    return false;
}

bool AcmSocketThread::waitReadyRead(int ms)
{
    return slicedWait(this, ms, [this](int slice) {
        if (socket->waitForReadyRead(slice))
            return Slice::Done;
        return socket->state() == QAbstractSocket::ConnectedState
                && socket->error() == QAbstractSocket::SocketTimeoutError
            ? Slice::Again
            : Slice::Failed;
    });
}

void AcmSocketThread::waitDisconnected(int ms)
{
    slicedWait(this, ms, [this](int slice) {
        if (socket->state() == QAbstractSocket::UnconnectedState
            || socket->waitForDisconnected(slice))
            return Slice::Done;
        return socket->error() == QAbstractSocket::SocketTimeoutError ? Slice::Again
                                                                      : Slice::Failed;
    });
}

void AcmSocketThread::handleTcpResponse()
{
    if (!socket)
        return;
    framer.append(socket->readAll());
    QByteArray message;
    while (framer.next(&message)) {
        if (!inProgress)
            emit HandleResponse(message);
        bool drained = false;
        {
            QMutexLocker lock(&countLock);
            // A message nobody waits for leaves the count at 0.
            if (awaited > 0) {
                --awaited;
                lastProgress.start();
                drained = awaited == 0;
            }
        }
        if (drained) {
            QMutexLocker lock(&queueLock);
            if (syncQueue.isEmpty())
                emit SyncQueueEmpty(true);
        }
    }
}

void AcmSocketThread::setInProgress_timeout()
{
    inProgressTimer->stop();
    inProgress = false;
}

void AcmSocketThread::closeDown()
{
    if (closed)
        return;
    if (m_state == 2) {
        bool error = false;
        QMutexLocker lock(&disconnectLock);
        disconnectSequence(&error);
    }
    closed = true;
    QMutexLocker lock(&queueLock);
    dropQueue(requestQueue);
    dropQueue(syncQueue);
    delete socket;
    socket = nullptr;
    delete inProgressTimer;
    inProgressTimer = nullptr;
}
