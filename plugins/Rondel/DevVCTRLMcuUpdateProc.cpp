/*
 * Sends one image to a control device in 512-byte blocks and ends the step on the transfer's
 * result or on a timeout. handleStartThread creates the guard timer and schedules sendfile, which
 * starts the transfer and then the guard; handleFinished or handleTimeout releases everything and
 * reports.
 */
#include "DevVCTRLMcuUpdateProc.h"

#include <QTimer>

#include "VmTftp.h"

namespace {
int lastPercent = 0;
constexpr int BlockSize = 512;
} // namespace

DevVCTRLMcuUpdateProc::DevVCTRLMcuUpdateProc(QObject *parent)
    : DevUpdateProc(parent)
{
    connect(this, &DevVCTRLMcuUpdateProc::runSignal, this, &DevVCTRLMcuUpdateProc::startup);
}

void DevVCTRLMcuUpdateProc::releaseStep()
{
    emit clearPendingRequests();
    DevUpdateProc::releaseStep();
}

void DevVCTRLMcuUpdateProc::handleResponse(QString, QByteArray) { }

void DevVCTRLMcuUpdateProc::handleStartThread(QString msg, RondelDev *dev)
{
    beginStep(msg, dev);
    if (!row)
        return;
    dropTimer(stepTimer);
    stepTimer = newTimer(&DevVCTRLMcuUpdateProc::handleTimeout);
    QTimer::singleShot(times().ctrlStart, this, &DevVCTRLMcuUpdateProc::sendfile);
}

void DevVCTRLMcuUpdateProc::sendfile()
{
    if (!row)
        return;
    const QByteArray image = extract(fileName);
    if (image.isEmpty()) {
        log(QStringLiteral("  Failed to extract filename : %1").arg(fileName));
        failStep();
        return;
    }
    makeTransfer(BlockSize, fileName, image, rec.address, controlTftpPort());
    connect(transfer, &VmTftp::progress, this, &DevVCTRLMcuUpdateProc::handleProgress,
        Qt::QueuedConnection);
    connect(transfer, &VmTftp::finishedUpdates, this, &DevVCTRLMcuUpdateProc::handleFinished,
        Qt::QueuedConnection);
    transfer->init();
    transfer->sendFileName();
    stepTimer->start(times().ctrlAck);
}

void DevVCTRLMcuUpdateProc::handleProgress(int percent)
{
    // A progress call queued before the release may still arrive after it, when stepTimer is null,
    // so the row is tested first.
    if (!row)
        return;
    // The guard covers only the wait for the first progress; from there the transfer reports its
    // own end.
    stepTimer->stop();
    reportProgress(percent, &lastPercent, QString());
}

void DevVCTRLMcuUpdateProc::handleFinished(bool error)
{
    if (row)
        endTransferStep(error, &lastPercent);
}

void DevVCTRLMcuUpdateProc::handleTimeout()
{
    if (row)
        failStep();
}
