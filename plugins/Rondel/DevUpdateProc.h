#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

#include "RondelDev.h"
#include "VmTftp.h"
#include "taDevice.h"

#include <QTimer>
class RondelHost;
class TftpReadService;

// What the image workers share: their thread, the step's row and timers, the transfer, the
// PC's read service, the wait for a rebooted device and the way to the GUI thread. Every
// request to the plug-in, the window or the row leaves as a queued signal or call, so the GUI
// thread sees them in the order the worker made them and never waits for the worker.
class DevUpdateProc : public QThread
{
    Q_OBJECT

public:
    // Every pause and guard in ms; tests shorten them.
    struct Times
    {
        int announce = 4000;
        int mcuAck = 60000;
        int binAck = 30000;
        int deviceReturn = 60000;
        int discovery = 60000;
        int poll = 10;
        int dntRequest = 20000;
        int dntRepeatPause = 1000;
        int dntServePause = 1000;
        int dntStatus = 180000;
        int dntRebootDelay = 1000;
        int dntRebootPause = 5000;
        int dntAfterReboot = 2000;
        int dntReturn = 75000;
        int dntEndPause = 1000;
        int aesRequest = 2000;
        int ctrlStart = 100;
        int ctrlAck = 30000;
        // The transfer's own acknowledgement wait, 5000 in the transfer itself.
        int transferAck = 5000;
    };
    static Times &times();
    // The PC's read service (69), the devices' command port (49494) and the control devices'
    // TFTP port (69); tests move them.
    static void setPorts(quint16 readService, quint16 deviceCommand, quint16 controlTftp);
    static quint16 readServicePort();
    static quint16 deviceCommandPort();
    static quint16 controlTftpPort();

    explicit DevUpdateProc(QObject *parent = nullptr);
    ~DevUpdateProc() override;

    void setMainWindow(QObject *w);
    RondelHost *mainWindow() const { return window; }

    // Any thread: ends the worker's pauses and waits at once and quits its loop; the step is
    // left as it stands and its row is not touched again, so the owner may free the rows once
    // the thread has ended.
    void stop();
    bool isStopping() const { return stopping.load(); }

signals:
    void runSignal();
    void nextState(RondelDev *dev);
    void stepProgress(QString name, int percent);
    // Joined by the window to its plug-in, queued.
    void logData(QString line);
    void clearPendingRequests();
    void queueAsciiSet(QString device, QByteArray bytes, bool changed);
    void sendCommand(QString device, int type, QByteArray bytes);
    void danteUpdateVer(taDevice *dev, QString file, uint len, QString addr, qulonglong port);
    void danteReboot(QString devName);
    void removeDevice(QString name);
    void stopVelmarCommands(QString dev_name, bool stop);

public:
    // Takes the row of a new step and the values the GUI thread last copied of it.
    void beginStep(const QString &file, RondelDev *dev);

protected:
    void run() override;
    // After the thread's loop has ended.
    virtual void loopEnded() { }

    // The row's status, kept here and set on the GUI thread, queued.
    void setRowStatus(int value);
    bool rowFailed() const { return status == RondelDev::Failed; }
    void setRowAliveReported(bool reported);
    // Status 3, the release, nextState.
    void failStep();
    // The release, nextState; the status stays.
    void endStep();
    // Stops and drops the step's timers, transfer and read service; forgets the row.
    virtual void releaseStep();

    template <typename Slot> QTimer *newTimer(Slot slot);
    static void dropTimer(QTimer *&timer);
    void dropTransfer();

    // The read service of the step on the PC's address on the chosen network (every IPv4
    // address when it has none). A failed bind is logged and gives false.
    bool openReadService();
    QHostAddress pcAddress() const;
    QByteArray extract(const QString &member) const;
    // The next datagram on the read service; false when none is pending.
    bool nextDatagram(QByteArray *datagram, QHostAddress *from, quint16 *fromPort);
    // A TftpReadService::Verdict for the datagram: only the row device's read request for the
    // step's member, while no transfer runs, is served; other senders and names are refused.
    int judgeRequest(
        const QByteArray &datagram, const QHostAddress &from, quint16 fromPort, QString *requested);
    VmTftp *makeTransfer(int blockSize, const QString &name, const QByteArray &image,
        const QHostAddress &peer, quint16 port);

    // The push after "FWUPDATE": the device leaves the host's view, the host goes quiet and the
    // image goes to the device's command port in the devices' dialect, guarded by the step
    // timer until the write request is acknowledged. False when the package lacks the image.
    template <typename P>
    bool startPush(void (P::*onProgress)(int), void (P::*onFinished)(bool), int ackMs);

    // Progress as every worker reports it; last is the class's remembered value, format its
    // log line ("%1" the percent) or empty for none.
    void reportProgress(int percent, int *last, const QString &format);
    // The end of a transfer that is the whole step: status 3 on an error, else the step's
    // progress at 100 (every block acknowledged); then the release and nextState.
    void endTransferStep(bool error, int *last);

    // Blocks the worker's thread for ms; false, at once, when the worker is stopped.
    bool pause(int ms);
    // The wait for the rebooted device's discovery: false (status 3) when it does not finish;
    // false with the row untouched when the worker is stopped.
    bool waitForDiscovery();
    template <typename Slot> void connectAlive(Slot slot);
    void disconnectAlive();

    void log(const QString &line) { emit logData(line); }

    RondelHost *window = nullptr;
    RondelDev *row = nullptr;
    RondelDev::View rec;
    int status = RondelDev::Waiting;
    QString fileName;
    QTimer *stepTimer = nullptr;
    VmTftp *transfer = nullptr;
    TftpReadService *server = nullptr;
    QMetaObject::Connection aliveLink;

private:
    std::atomic<bool> stopping { false };
    QMutex stopLock;
    QWaitCondition stopWake;
};

template <typename Slot> QTimer *DevUpdateProc::newTimer(Slot slot)
{
    auto *t = new QTimer(this);
    t->setSingleShot(true);
    connect(t, &QTimer::timeout,
        static_cast<typename QtPrivate::FunctionPointer<Slot>::Object *>(this), slot);
    return t;
}

template <typename P>
bool DevUpdateProc::startPush(void (P::*onProgress)(int), void (P::*onFinished)(bool), int ackMs)
{
    log(QStringLiteral("Plugin removing device : %1").arg(rec.recordName));
    emit removeDevice(rec.recordName);
    emit stopVelmarCommands(rec.name, true);
    const QByteArray image = extract(fileName);
    if (image.isEmpty()) {
        log(QStringLiteral("  Failed to extract filename : %1").arg(fileName));
        return false;
    }
    VmTftp *t
        = makeTransfer(VmTftp::DeviceBlockSize, fileName, image, rec.address, deviceCommandPort());
    P *self = static_cast<P *>(this);
    connect(t, &VmTftp::progress, self, onProgress, Qt::QueuedConnection);
    connect(t, &VmTftp::finishedUpdates, self, onFinished, Qt::QueuedConnection);
    t->init();
    t->sendFileName();
    stepTimer->start(ackMs);
    return true;
}

template <typename Slot> void DevUpdateProc::connectAlive(Slot slot)
{
    disconnectAlive();
    if (row && row->danteDevice())
        aliveLink = connect(row->danteDevice(), &taDevice::isAlive,
            static_cast<typename QtPrivate::FunctionPointer<Slot>::Object *>(this), slot);
}
