/*
 * Gives the image workers a thread with its own event loop and the common parts of a step. A step
 * begins with beginStep, which copies the row's view into rec for the worker to read, and ends
 * through endStep or failStep, which release the timer, transfer and read service before they
 * report. Changes to the row go back as queued calls. stop sets a flag, wakes a blocked pause and
 * quits the loop, after which run calls loopEnded on the worker's own thread.
 */
#include "DevUpdateProc.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include "DanteDevice.h"
#include "RdkFile.h"
#include "RondelHost.h"
#include "TftpReadService.h"
#include "VmTftp.h"

#include <QUdpSocket>

namespace {
quint16 readPort = 69;
quint16 commandPort = 49494;
quint16 controlPort = 69;
} // namespace

DevUpdateProc::Times &DevUpdateProc::times()
{
    static Times t;
    return t;
}

void DevUpdateProc::setPorts(quint16 readService, quint16 deviceCommand, quint16 controlTftp)
{
    readPort = readService;
    commandPort = deviceCommand;
    controlPort = controlTftp;
}

quint16 DevUpdateProc::readServicePort()
{
    return readPort;
}

quint16 DevUpdateProc::deviceCommandPort()
{
    return commandPort;
}

quint16 DevUpdateProc::controlTftpPort()
{
    return controlPort;
}

DevUpdateProc::DevUpdateProc(QObject *parent)
    : QThread(parent)
{
    // The object moves into the thread it manages, so its queued slots run in that thread's loop
    // and the timers and transfers they create belong to it.
    moveToThread(this);
}

DevUpdateProc::~DevUpdateProc()
{
    stop();
    wait();
}

void DevUpdateProc::stop()
{
    {
        // The flag changes under the lock that pause holds while testing it, so the wake cannot
        // fall between that test and the wait and be lost.
        QMutexLocker lock(&stopLock);
        stopping.store(true);
        stopWake.wakeAll();
    }
    quit();
}

bool DevUpdateProc::pause(int ms)
{
    // Clamped because QDeadlineTimer takes -1 as never expiring. After a spurious wake the loop
    // waits again on the same deadline, so the total stays at ms.
    QDeadlineTimer until(qMax(ms, 0));
    QMutexLocker lock(&stopLock);
    while (!stopping.load())
        if (!stopWake.wait(&stopLock, until))
            break;
    return !stopping.load();
}

void DevUpdateProc::setMainWindow(QObject *w)
{
    window = dynamic_cast<RondelHost *>(w);
}

void DevUpdateProc::run()
{
    emit runSignal();
    exec();
    loopEnded();
}

void DevUpdateProc::beginStep(const QString &file, RondelDev *dev)
{
    fileName = file;
    row = dev;
    rec = dev ? dev->view() : RondelDev::View();
    status = rec.status;
}

void DevUpdateProc::setRowStatus(int value)
{
    // The local copy changes at once, so rowFailed is right before the GUI thread has handled the
    // queued call. The lambda captures the pointer because row may be null or another row by then.
    status = value;
    if (RondelDev *r = row)
        QMetaObject::invokeMethod(
            r, [r, value] { r->setStatus(value); }, Qt::QueuedConnection);
}

void DevUpdateProc::setRowAliveReported(bool reported)
{
    if (RondelDev *r = row)
        QMetaObject::invokeMethod(
            r, [r, reported] { r->setAliveReported(reported); }, Qt::QueuedConnection);
}

void DevUpdateProc::failStep()
{
    setRowStatus(RondelDev::Failed);
    endStep();
}

void DevUpdateProc::endStep()
{
    // releaseStep clears row, so the pointer is kept for the signal. Reporting last means the
    // worker holds nothing of the old step when the next one is asked for.
    RondelDev *done = row;
    releaseStep();
    emit nextState(done);
}

void DevUpdateProc::dropTimer(QTimer *&timer)
{
    if (!timer)
        return;
    timer->stop();
    timer->disconnect();
    delete timer;
    timer = nullptr;
}

void DevUpdateProc::dropTransfer()
{
    if (!transfer)
        return;
    disconnect(transfer, nullptr, this, nullptr);
    disconnect(this, nullptr, transfer, nullptr);
    delete transfer;
    transfer = nullptr;
}

void DevUpdateProc::releaseStep()
{
    dropTimer(stepTimer);
    dropTransfer();
    if (server) {
        disconnect(server, nullptr, this, nullptr);
        delete server;
        server = nullptr;
    }
    disconnectAlive();
    row = nullptr;
}

void DevUpdateProc::disconnectAlive()
{
    if (aliveLink)
        disconnect(aliveLink);
    aliveLink = {};
}

QHostAddress DevUpdateProc::pcAddress() const
{
    return VmTftp::pcAddress(window ? window->netInterfaceIndex() : -1);
}

bool DevUpdateProc::openReadService()
{
    delete server;
    server = new TftpReadService(this);
    const QHostAddress at = pcAddress();
    QString why;
    if (server->open(at, readServicePort(), &why))
        return true;
    log(QStringLiteral("TFTP Server Socket bind failed on %1:%2: %3")
            .arg(at.isNull() ? QStringLiteral("0.0.0.0") : at.toString())
            .arg(readServicePort())
            .arg(why));
    return false;
}

QByteArray DevUpdateProc::extract(const QString &member) const
{
    RdkFile *package = window ? window->package() : nullptr;
    return package ? package->extract(member) : QByteArray();
}

VmTftp *DevUpdateProc::makeTransfer(int blockSize, const QString &name, const QByteArray &image,
    const QHostAddress &peer, quint16 port)
{
    dropTransfer();
    transfer = new VmTftp(blockSize, name, image, peer, port, this);
    transfer->setTimeouts(times().transferAck, 1);
    return transfer;
}

bool DevUpdateProc::nextDatagram(QByteArray *datagram, QHostAddress *from, quint16 *fromPort)
{
    if (!server || !server->socket() || !server->socket()->hasPendingDatagrams())
        return false;
    *datagram = server->take(from, fromPort);
    return true;
}

int DevUpdateProc::judgeRequest(
    const QByteArray &datagram, const QHostAddress &from, quint16 fromPort, QString *requested)
{
    // The parsed name is handed back whatever the verdict. A transfer that merely exists counts as
    // running, so dropTransfer has to come before another request can be served.
    const TftpReadService::ReadRequest request = TftpReadService::parseReadRequest(datagram);
    const TftpReadService::Verdict verdict
        = TftpReadService::judge(request, from, rec.address, fileName, transfer != nullptr);
    *requested = request.name;
    if (verdict == TftpReadService::Stranger || verdict == TftpReadService::OtherMember) {
        log(QStringLiteral("TFTP request refused: %1 from %2").arg(request.name, from.toString()));
        if (server)
            server->refuse(from, fromPort);
    }
    return verdict;
}

void DevUpdateProc::reportProgress(int percent, int *last, const QString &format)
{
    if (!row)
        return;
    emit stepProgress(rec.name, percent);
    if (percent > 0)
        emit clearPendingRequests();
    // Zero percent is shown but leaves last alone. Repeats are logged once: 10, 10, 11, 20 gives
    // lines for 10 and 20.
    if (percent > 0 && percent != *last) {
        *last = percent;
        if (!format.isEmpty() && percent % 10 == 0)
            log(format.arg(percent));
    }
}

void DevUpdateProc::endTransferStep(bool error, int *last)
{
    // The transfer reports no percent for its last block, so a finished row would otherwise
    // stand at its last block but one (97 % of 40 blocks), as if the step had not ended.
    if (error)
        setRowStatus(RondelDev::Failed);
    else
        reportProgress(100, last, QString());
    endStep();
}

// Needs a row that is set, and blocks the worker's loop while it polls. The refresh count taken
// first keeps out a state copied before the wait: only a later copy may satisfy it. Time is
// checked after the state, so a result found at the last poll still counts. A timeout only sets
// the status; ending the step is left to the caller.
bool DevUpdateProc::waitForDiscovery()
{
    QElapsedTimer waited;
    waited.start();
    RondelDev *r = row;
    const unsigned before = r->refreshCount();
    for (;;) {
        // The record belongs to the GUI thread: it copies the state, the worker only reads it.
        QMetaObject::invokeMethod(r, "refreshView", Qt::QueuedConnection);
        if (!pause(times().poll))
            return false;
        if (r->refreshCount() != before && r->discoveryState() == 11)
            return true;
        if (waited.elapsed() > times().discovery) {
            setRowStatus(RondelDev::Failed);
            return false;
        }
    }
}
