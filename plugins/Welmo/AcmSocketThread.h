#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include "AcmMessages.h"

class QTcpSocket;
class QTimer;

// Carries the attenuator's messages over one TCP connection, on a thread of its own. Set
// requests (queue 0) go out at once and open a window in which replies are swallowed; the
// sync queue (queue 1) goes out in one go when no reply is awaited, and a set request drops
// whatever of it is still unwritten.
class AcmSocketThread : public QThread
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 57005;
    static constexpr int loopIntervalMs = 100;
    static constexpr int inProgressMs = 10000;
    static constexpr int waitMs = 5000;
    // The blocking waits run in slices this long, so that a stop request ends one promptly.
    static constexpr int waitSliceMs = 20;

    explicit AcmSocketThread(QObject *parent = nullptr);
    ~AcmSocketThread() override;

    // Before start: the device port, and how long an awaited reply may take before the
    // count is given up so the cycle goes on.
    void setPort(quint16 port) { m_port = port; }
    void setReplyStallMs(int ms) { m_stallMs = ms; }

    // From any thread.
    int state() const;
    int awaitedReplies() const;

    // From the owner's thread, before deleting the object: ends a blocking wait within one
    // slice, closes the connection on the thread (closeDown), ends its loop and waits for it.
    void shutDown();

signals:
    void runSignal();
    void Connected(bool connected);
    void HandleResponse(QByteArray message);
    void SyncQueueEmpty(bool isEmpty);
    void socketError();

public slots:
    void startup();
    void Connect(QString host);
    void DisConnect();
    void AppendReq(Req_Data *data, uchar _queue);
    void FlushQueues();
    void loop();
    void handleTcpResponse();
    void setInProgress_timeout();
    // Closes an open connection the orderly way and frees the socket, the timer and both
    // queues; the owner calls it on the thread before stopping the event loop.
    void closeDown();

protected:
    void run() override;

private:
    int writeRequest(QTcpSocket *socket, Req_Data *record);
    // Writes every record of the queue in order and frees it; false when a write failed.
    bool writeQueue(QList<Req_Data *> &queue);
    static void dropQueue(QList<Req_Data *> &queue);
    void disconnectSequence(bool *error);
    // Blocking waits of up to ms; false when they fail, time out or are cut short by a stop
    // request (isInterruptionRequested). connectSocket connects the socket to the device.
    bool connectSocket(const QString &target, int ms);
    bool waitReadyRead(int ms);
    void waitDisconnected(int ms);
    void giveUpStalledReplies();
    void setState(quint8 state);

    QTcpSocket *socket = nullptr;
    QList<Req_Data *> requestQueue;
    QList<Req_Data *> syncQueue;
    QString host;
    QMutex hostLock;
    QMutex disconnectLock;
    QMutex queueLock;
    mutable QMutex countLock;
    // Guards the state, for readers on other threads; taken last, held for the read or write.
    mutable QMutex stateLock;
    bool connectRequest = false;
    bool disconnectRequest = false;
    quint8 m_state = 0; // written only by the thread, through setState
    int awaited = 0;
    QTimer *inProgressTimer = nullptr;
    bool inProgress = false;

    AcmFramer framer;
    QElapsedTimer lastProgress; // last write or reply while replies are awaited
    quint16 m_port = defaultPort;
    int m_stallMs = waitMs;
    bool closed = false;
};
