/*
 * Pushes an image from the PC to a device through two workers of the same shape. Each announces
 * the update, waits a set time, starts the push, and after the transfer waits for the device to
 * report alive again. handleTimeout is the failing exit for both: it gives the host its traffic
 * back and fails the step. They differ after a failed transfer: the MCU worker ends the step at
 * once, while the other still waits for the device to return.
 */
#include "DevMcuUpdateProc.h"

#include <QTimer>

#include "DanteDevice.h"
#include "VmTftp.h"

namespace {

// One remembered percent for each worker class, shared by its objects, so the two kinds do not
// disturb each other's progress.
int lastMcuPercent = 0;
int lastBinPercent = 0;
const QByteArray Announce = QByteArrayLiteral("FWUPDATE\r");

} // namespace

DevMcuUpdateProc::DevMcuUpdateProc(QObject *parent)
    : DevUpdateProc(parent)
{
    connect(this, &DevMcuUpdateProc::runSignal, this, &DevMcuUpdateProc::startup);
}

void DevMcuUpdateProc::releaseStep()
{
    emit clearPendingRequests();
    DevUpdateProc::releaseStep();
}

void DevMcuUpdateProc::handleResponse(QString, QByteArray) { }

void DevMcuUpdateProc::handleStartThread(QString msg, RondelDev *dev)
{
    beginStep(msg, dev);
    if (!row)
        return;
    dropTimer(stepTimer);
    stepTimer = newTimer(&DevMcuUpdateProc::handleTimeout);
    log(QStringLiteral("Sending ASCII message: FWUPDATE"));
    emit queueAsciiSet(rec.recordName, Announce, false);
    // No reply to the announcement is examined; the push starts after this delay. The single shot
    // is not cancelled with the step, so sendfile checks the row itself.
    QTimer::singleShot(times().announce, this, &DevMcuUpdateProc::sendfile);
}

void DevMcuUpdateProc::sendfile()
{
    if (row
        && !startPush(
            &DevMcuUpdateProc::handleProgress, &DevMcuUpdateProc::handleFinished, times().mcuAck))
        handleTimeout();
}

void DevMcuUpdateProc::handleProgress(int percent)
{
    if (!row)
        return;
    // Progress shows that the device is answering, so the running wait is called off. devAlive
    // also comes through here with 100.
    stepTimer->stop();
    reportProgress(percent, &lastMcuPercent, QStringLiteral("MCU firmware update progress: %1"));
}

void DevMcuUpdateProc::handleFinished(bool error)
{
    if (!row)
        return;
    const QString name = rec.name;
    if (error) {
        setRowStatus(RondelDev::Failed);
        // Resumes the host's traffic, fails and ends the step.
        handleTimeout();
        return;
    }
    log(QStringLiteral("MCU_Proc: connect devAlive for %1").arg(name));
    // Connected before the wait for the return begins, so the device's report finds its handler.
    connectAlive(&DevMcuUpdateProc::devAlive);
    log(QStringLiteral("MCU Update - Waiting for reboot"));
    stepTimer->start(times().deviceReturn);
    emit stopVelmarCommands(name, false);
}

void DevMcuUpdateProc::devAlive(QString dev_name)
{
    log(QStringLiteral("MCU Update: reported alive after Reboot..."));
    if (!row || dev_name != rec.name)
        return;
    stepTimer->stop();
    log(QStringLiteral("MCU_Proc: disconnect devAlive for %1").arg(rec.name));
    disconnectAlive();
    // Only a stopping thread leaves the step open here; if discovery merely ran out of time, the
    // step still ends normally.
    if (!waitForDiscovery() && isStopping())
        return;
    if (!rowFailed())
        handleProgress(100);
    endStep();
}

void DevMcuUpdateProc::handleTimeout()
{
    if (!row)
        return;
    emit stopVelmarCommands(rec.name, false);
    failStep();
}

BinUpdateProc::BinUpdateProc(QObject *parent)
    : DevUpdateProc(parent)
{
    connect(this, &BinUpdateProc::runSignal, this, &BinUpdateProc::startup);
}

void BinUpdateProc::releaseStep()
{
    emit clearPendingRequests();
    DevUpdateProc::releaseStep();
}

void BinUpdateProc::handleResponse(QString, QByteArray) { }

void BinUpdateProc::handleStartThread(QString msg, RondelDev *dev)
{
    beginStep(msg, dev);
    if (!row)
        return;
    dropTimer(stepTimer);
    stepTimer = newTimer(&BinUpdateProc::handleTimeout);
    emit queueAsciiSet(rec.recordName, Announce, false);
    QTimer::singleShot(times().announce, this, &BinUpdateProc::sendfile);
}

void BinUpdateProc::sendfile()
{
    // The step may have ended during the announcement delay; then nothing is pushed. A push that
    // cannot start fails the step through handleTimeout.
    if (row
        && !startPush(
            &BinUpdateProc::handleProgress, &BinUpdateProc::handleFinished, times().binAck))
        handleTimeout();
}

void BinUpdateProc::handleProgress(int percent)
{
    if (!row)
        return;
    stepTimer->stop();
    reportProgress(percent, &lastBinPercent, QString());
}

void BinUpdateProc::handleFinished(bool error)
{
    if (!row)
        return;
    // An error marks the row but keeps the step open until the device reports alive or the return
    // time runs out.
    if (error)
        setRowStatus(RondelDev::Failed);
    connectAlive(&BinUpdateProc::devAlive);
    emit stopVelmarCommands(rec.name, false);
    stepTimer->start(times().deviceReturn);
}

void BinUpdateProc::devAlive(QString dev_name)
{
    if (!row || dev_name != rec.name)
        return;
    stepTimer->stop();
    disconnectAlive();
    if (!waitForDiscovery() && isStopping())
        return;
    // A row marked Failed by handleFinished gets no 100 percent, though its step ends in the same
    // way.
    if (!rowFailed())
        handleProgress(100);
    endStep();
}

void BinUpdateProc::handleTimeout()
{
    if (!row)
        return;
    // Every end after the image went out gives the host its traffic back.
    emit stopVelmarCommands(rec.name, false);
    failStep();
}
