/*
 * Has a device fetch its image from the PC over TFTP. A step opens the read service, sends the
 * download command and repeats it until a read request is accepted; a transfer object then sends
 * the image and reports progress and its end through queued signals. The two workers at the end
 * supply the target word, the remembered percent and, for MCU, the block size. A null row means
 * that no step is under way, so late timer, socket and transfer-end events do nothing to a step.
 */
#include "DevAes67UpdateProc.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "TftpReadService.h"
#include "VmTftp.h"
#include "taDevice.h"

namespace {
constexpr int Repeats = 10;
} // namespace

DevAes67FetchProc::DevAes67FetchProc(const QString &target, QObject *parent)
    : DevUpdateProc(parent)
    , target(target)
{
    connect(this, &DevAes67FetchProc::runSignal, this, &DevAes67FetchProc::startup);
}

QByteArray DevAes67FetchProc::downloadCommand(const QString &target, int kind, int family,
    const QString &pc, quint16 port, const QString &file)
{
    if (kind == RondelDev::DanteKind || family == 1) {
        // Compact, keys in their (alphabetical) order.
        const QString uri = QStringLiteral("tftp://%1:%2/%3").arg(pc).arg(port).arg(file);
        // The JSON form names the XMOS target AES67, while the text form below keeps the word
        // XMOS.
        const QString jsonTarget
            = target == QLatin1String("XMOS") ? QStringLiteral("AES67") : target;
        const QJsonObject value { { "target", jsonTarget }, { "uri", uri } };
        return QJsonDocument(QJsonObject { { "set", "/control/fwdl" }, { "value", value } })
            .toJson(QJsonDocument::Compact);
    }
    if (family != 0)
        return {};
    // With target MCU, file a.bin and port 6000 this gives FWDL MCU a.bin, the PC's address, 6000
    // and a carriage return.
    return QStringLiteral("FWDL %1 %2 %3 %4\r").arg(target, file, pc).arg(port).toLatin1();
}

void DevAes67FetchProc::releaseStep()
{
    dropTimer(requestTimer);
    DevUpdateProc::releaseStep();
}

void DevAes67FetchProc::handleStartThread(QString msg, RondelDev *dev)
{
    beginStep(msg, dev);
    // Made when none is there, so a step does not run two request timers side by side.
    if (!requestTimer)
        requestTimer = newTimer(&DevAes67FetchProc::handleStartTimeout);
    if (!row)
        return;
    if (!openReadService()) {
        failStep();
        return;
    }
    // Connected before the command goes out, so the device's read request finds its handler in
    // place.
    connect(server, &TftpReadService::readyRead, this, &DevAes67FetchProc::handleTftpGet);
    requestRetries = 0;
    sendUpdateRequest(fileName, row);
}

void DevAes67FetchProc::sendUpdateRequest(QString file, RondelDev *dev)
{
    fileName = file;
    const bool dante = rec.kind == RondelDev::DanteKind;
    const QByteArray command = downloadCommand(
        target, rec.kind, rec.family, pcAddress().toString(), server->localPort(), file);
    emit sendCommand(dev ? rec.name : QString(),
        dante ? taDevice::DEV_TYPE_DANTE : taDevice::DEV_TYPE_AES67, command);
    requestTimer->start(times().aesRequest);
}

void DevAes67FetchProc::handleStartTimeout()
{
    if (!row)
        return;
    requestTimer->stop();
    // The count is 0 at the first timeout and 10 at the eleventh: ten repeats follow the first
    // command, then the step fails.
    if (requestRetries < Repeats) {
        ++requestRetries;
        sendUpdateRequest(fileName, row);
        return;
    }
    failStep();
}

void DevAes67FetchProc::handleTftpGet()
{
    if (target == QLatin1String("MCU"))
        log(QStringLiteral("Got TFTP Request"));
    QByteArray datagram;
    QHostAddress from;
    quint16 fromPort = 0;
    if (!row || !nextDatagram(&datagram, &from, &fromPort)) {
        if (server)
            server->discardPending();
        return;
    }
    QString name;
    if (judgeRequest(datagram, from, fromPort, &name) == TftpReadService::Serve) {
        const QByteArray image = extract(name);
        // Without an image there is nothing to serve, so the step fails now instead of using up
        // its repeats.
        if (image.isEmpty()) {
            log(QStringLiteral("  Failed to extract filename : %1").arg(name));
            handleTimeout();
            return;
        }
        // Stopped once the request is accepted and the image is there; a request judged otherwise
        // leaves the repeats running.
        requestTimer->stop();
        makeTransfer(blockSize(), name, image, from, fromPort);
        // Queued, so the slots run after the emitting transfer code has returned, and
        // handleFinished can end the step without standing inside a call from the transfer.
        connect(transfer, &VmTftp::progress, this, &DevAes67FetchProc::handleProgress,
            Qt::QueuedConnection);
        connect(transfer, &VmTftp::finishedUpdates, this, &DevAes67FetchProc::handleFinished,
            Qt::QueuedConnection);
        connect(
            transfer, &VmTftp::logData, this, &DevAes67FetchProc::logData, Qt::QueuedConnection);
        log(QStringLiteral("Starting %1 update to device %2").arg(target, rec.name));
        transfer->init();
        transfer->startFirmwareUpdates();
    }
    // Reached whether or not the request was served: datagrams still waiting are dropped in both
    // cases.
    if (server)
        server->discardPending();
}

void DevAes67FetchProc::handleProgress(int percent)
{
    reportProgress(percent, lastPercent(), QString());
}

// The worker reports the finished step's 100 itself: the transfer leaves out its last block's
// percent, and a finished step shows the share of its blocks acknowledged, all of them.
void DevAes67FetchProc::handleFinished(bool error)
{
    if (row)
        endTransferStep(error, lastPercent());
}

void DevAes67FetchProc::handleTimeout()
{
    if (row)
        failStep();
}

DevAes67XmosUpdateProc::DevAes67XmosUpdateProc(QObject *parent)
    : DevAes67FetchProc(QStringLiteral("XMOS"), parent)
{ }

int *DevAes67XmosUpdateProc::lastPercent()
{
    // One value for all objects of this class, kept from step to step and separate from the MCU
    // worker's, so the two do not disturb each other's progress.
    static int last = 0;
    return &last;
}

DevAes67McuUpdateProc::DevAes67McuUpdateProc(QObject *parent)
    : DevAes67FetchProc(QStringLiteral("MCU"), parent)
{ }

int DevAes67McuUpdateProc::blockSize() const
{
    // Dante rows get the transfer class's device block size; other rows keep the base's 512 bytes.
    return rec.kind == RondelDev::DanteKind ? VmTftp::DeviceBlockSize : 512;
}

int *DevAes67McuUpdateProc::lastPercent()
{
    static int last = 0;
    return &last;
}
