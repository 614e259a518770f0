#include "AcmSocketThread.h"

#include <QMutexLocker>
#include <QTcpSocket>
#include <QTimer>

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

int AcmSocketThread::awaitedReplies() const
{
    QMutexLocker lock(&countLock);
    return awaited;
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
    m_state = 0;
    awaited = 0;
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
    if (isRunning() && m_state == 0)
        connectRequest = true;
}

void AcmSocketThread::DisConnect()
{
    QMutexLocker lock(&disconnectLock);
    if (isRunning() && m_state == 2)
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
        if (connectRequest) {
            connectRequest = false;
            hostLock.unlock();
            framer = AcmFramer();
            socket->connectToHost(target, m_port, QIODevice::ReadWrite,
                QAbstractSocket::AnyIPProtocol);
            if (socket->waitForConnected(waitMs)) {
                m_state = 1;
                connect(socket, &QTcpSocket::readyRead, this, &AcmSocketThread::handleTcpResponse,
                    Qt::UniqueConnection);
            } else {
                socket->abort();
                error = true;
            }
        } else {
            hostLock.unlock();
        }
    } else if (m_state == 1) {
        QMutexLocker lock(&queueLock);
        if (syncQueue.isEmpty()) {
            m_state = 2;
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
        if (!socket->waitForReadyRead(waitMs)) {
            *error = true;
            break;
        }
        handleTcpResponse();
    }
    {
        QMutexLocker lock(&queueLock);
        dropQueue(syncQueue);
    }
    disconnect(socket, &QTcpSocket::readyRead, this, &AcmSocketThread::handleTcpResponse);
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->waitForDisconnected(waitMs);
    socket->abort();
    disconnectRequest = false;
    m_state = 0;
    {
        QMutexLocker lock(&countLock);
        awaited = 0;
    }
    framer = AcmFramer();
    emit Connected(false);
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
