/*
 * Updates a Dante device in stages: it asks the device to fetch the image, serves it over TFTP,
 * follows the device's upgrade status, then sees it through the reboot until it reports alive.
 * requestTimer covers the wait for the device to take up the request, stepTimer the silence
 * between statuses and the wait for the return, and rebootTimer the delay between the DONE status
 * and the reboot. The flags active, transferFinished, rebooting and aliveReported mark the stage
 * and decide which replies count. Where pause returns false, the handler leaves at once and does
 * not touch the step again.
 */
#include "DevDntUpdateProc.h"

#include <QStringList>
#include <QTimer>

#include "DanteDevice.h"
#include "TftpReadService.h"
#include "VmTftp.h"
#include "conmon_dante_upgrade.h"

namespace {
// Shared by all objects of this worker; the transfer and the flashing both report against it.
int lastPercent = 0;
constexpr quint32 SoftResetCapability = 0x2000000;
constexpr int Retries = 2;
constexpr int BlockSize = 512;
} // namespace

DevDntUpdateProc::DevDntUpdateProc(QObject *parent)
    : DevUpdateProc(parent)
{
    connect(this, &DevDntUpdateProc::runSignal, this, &DevDntUpdateProc::startup);
}

void DevDntUpdateProc::startup()
{
    requestRetries = 0;
}

void DevDntUpdateProc::releaseStep()
{
    dropTimer(requestTimer);
    dropTimer(rebootTimer);
    DevUpdateProc::releaseStep();
    active = false;
}

void DevDntUpdateProc::handleStartThread(QString msg, RondelDev *dev)
{
    // Clears what an earlier step left, since all three timers are created below without a check
    // for old ones.
    releaseStep();
    beginStep(msg, dev);
    if (!row)
        return;
    active = true;
    transferFinished = false;
    aliveReported = true;
    requestTimer = newTimer(&DevDntUpdateProc::handleStartTimeout);
    stepTimer = newTimer(&DevDntUpdateProc::handleTimeout);
    rebootTimer = newTimer(&DevDntUpdateProc::timer_waitForReboot);
    if (!openReadService()) {
        failStep();
        return;
    }
    connect(server, &TftpReadService::readyRead, this, &DevDntUpdateProc::handleTftpGet);
    rebooting = false;
    requestRetries = 0;
    sendUpdateRequest(fileName, row);
}

void DevDntUpdateProc::sendUpdateRequest(QString file, RondelDev *dev)
{
    if (!dev || !server)
        return;
    log(QStringLiteral("TFTP Server Socket created on %1:%2")
            .arg(server->localAddress().toString())
            .arg(server->localPort()));
    fileName = file;
    const QHostAddress pc = pcAddress();
    // Extracted here for the length announced to the device; handleTftpGet extracts the image
    // again to serve it.
    const QByteArray image = extract(file);
    emit danteUpdateVer(dev->danteDevice(), file, uint(image.size()), pc.toString(),
        qulonglong(server->localPort()));
    requestTimer->start(times().dntRequest);
}

// Serves both the request timer and a FAIL status from the device. Two repeats follow the first
// request, so the third failure ends the step.
void DevDntUpdateProc::handleStartTimeout()
{
    if (!row)
        return;
    requestTimer->stop();
    if (requestRetries < Retries) {
        if (!pause(times().dntRepeatPause))
            return;
        ++requestRetries;
        sendUpdateRequest(fileName, row);
        return;
    }
    // A FAIL status arrives with stepTimer just restarted, so it is stopped here before the step
    // fails.
    stepTimer->stop();
    failStep();
}

void DevDntUpdateProc::handleTftpGet()
{
    if (!active)
        return;
    if (!pause(times().dntServePause))
        return;
    log(QStringLiteral("Enter handler for TFTP Get:"));
    QByteArray datagram;
    QHostAddress from;
    quint16 fromPort = 0;
    if (!nextDatagram(&datagram, &from, &fromPort))
        return;
    log(QStringLiteral("Tavro TFTP server at %1:%2")
            .arg(server->localAddress().toString())
            .arg(server->localPort()));
    log(QStringLiteral("TFTP from %1").arg(from.toString()));
    QString name;
    if (judgeRequest(datagram, from, fromPort, &name) == TftpReadService::Serve) {
        // A repeated request may follow an earlier transfer; flashing progress must wait until
        // this new one has ended.
        transferFinished = false;
        log(QStringLiteral("TFTP GET for filename: %1").arg(name));
        const QByteArray image = extract(name);
        if (image.isEmpty()) {
            log(QStringLiteral("  Failed to extract filename : %1").arg(name));
            handleTimeout();
            return;
        }
        // The device has come for its image, so the announcement is no longer repeated.
        requestTimer->stop();
        // Fixed at 512 bytes: an image of 1300 bytes goes out as blocks of 512, 512 and 276.
        makeTransfer(BlockSize, name, image, from, fromPort);
        connect(transfer, &VmTftp::progress, this, &DevDntUpdateProc::handleTransferProgress,
            Qt::QueuedConnection);
        connect(transfer, &VmTftp::finishedUpdates, this, &DevDntUpdateProc::handleFinished,
            Qt::QueuedConnection);
        // Lets timer_waitForReboot tell the transfer that the device is done, even when the last
        // acknowledgement did not come.
        connect(this, &DevDntUpdateProc::signalTftpDone, transfer, &VmTftp::handleDone,
            Qt::QueuedConnection);
        log(QStringLiteral("Plugin removing device : %1").arg(rec.recordName));
        emit removeDevice(rec.recordName);
        transfer->init();
        transfer->startFirmwareUpdates();
    }
    if (server)
        server->discardPending();
}

void DevDntUpdateProc::handleTransferProgress(int percent)
{
    reportProgress(percent, &lastPercent, QStringLiteral("DNT TFTP Get: %1%"));
}

void DevDntUpdateProc::handleProgress(int percent)
{
    reportProgress(percent, &lastPercent, QString());
}

bool DevDntUpdateProc::fromRowDevice(const QString &dev_name) const
{
    const auto entry = std::find_if(rec.danteList.cbegin(), rec.danteList.cend(),
        [&dev_name](const QPair<QString, QString> &e) { return e.first == dev_name; });
    // The name must be listed under the row's own MAC address; a matching name with another
    // address is refused.
    if (entry == rec.danteList.cend() || entry->second != rec.mac)
        return false;
    if (rec.recordName == dev_name || rec.defaultName == dev_name)
        return true;
    const QStringList parts = rec.mac.split(QLatin1Char(':'));
    if (parts.size() < 6)
        return false;
    // For a MAC of aa:bb:cc:dd:ee:ff the name must end in -ddeeff, as in Unit-ddeeff. The
    // comparison is case-sensitive.
    return dev_name.section(QLatin1Char('-'), -1) == parts.at(3) + parts.at(4) + parts.at(5);
}

void DevDntUpdateProc::handleResponse(QString dev_name, QByteArray bytes)
{
    if (!active || !row)
        return;
    // Too short for an opcode and a state: an ASCII reply or a fragment, not a status.
    if (bytes.size() < 10)
        return;
    const auto *body = reinterpret_cast<const uint8_t *>(bytes.constData());
    // Statuses that arrive once the reboot has begun are ignored, so a late DONE cannot start it
    // again.
    if (rebooting || !fromRowDevice(dev_name))
        return;
    // The opcode is read high byte first: bytes 0x01 and 0x02 give 0x0102.
    if (((body[2] << 8) | body[3]) != CONMON_DANTE_OPCODE_UPGRADE_STATUS)
        return;
    // A status shows that the device took up the request, so the repeats stop. Each status also
    // restarts stepTimer, which therefore measures the silence since the last one.
    requestTimer->stop();
    stepTimer->start(times().dntStatus);
    conmon_dante_upgrade_status_t st;
    conmon_dante_upgrade_status_decode(body, unsigned(bytes.size()), &st);
    // A total of zero counts as 0 percent and avoids the division; 3 of 8 gives 37, as the
    // fraction is cut off.
    const int percent
        = st.progress_total == 0 ? 0 : int(double(st.progress_done) / st.progress_total * 100.0);
    if (st.progress_total > 0 && percent % 10 == 0)
        log(QStringLiteral("Upgrade_status: %1  lasterror: %2  Progress: %3%")
                .arg(st.state)
                .arg(st.last_error)
                .arg(percent));
    switch (st.state) {
    case CONMON_DANTE_UPGRADE_STATE_WRITING:
        // Flashing is reported after the transfer has ended, so its percents do not mix with the
        // transfer's. 100 is held back for devAlive, which reports it when the device has
        // returned.
        if (transferFinished) {
            setRowStatus(RondelDev::Flashing);
            if (percent < 100)
                handleProgress(percent);
        }
        break;
    case CONMON_DANTE_UPGRADE_STATE_DONE:
        log(QStringLiteral("  CONMON_DANTE_UPGRADE_STATE_DONE for : %1").arg(dev_name));
        // A further DONE before the delay runs out starts the delay anew.
        rebootTimer->start(times().dntRebootDelay);
        break;
    case CONMON_DANTE_UPGRADE_STATE_FAIL:
        log(QStringLiteral("  CONMON_DANTE_UPGRADE_STATE_FAIL for : %1").arg(dev_name));
        log(QStringLiteral("  CONMON_DANTE_UPGRADE_ERROR[%1]: %2")
                .arg(st.last_error)
                .arg(conmon_dante_upgrade_error_name(st.last_error)));
        // Takes the same path as an unanswered request: another attempt while repeats remain,
        // otherwise the step fails.
        handleStartTimeout();
        break;
    default:
        break;
    }
}

void DevDntUpdateProc::handleFinished(bool error)
{
    if (!row)
        return;
    transferFinished = true;
    // The end that the reboot itself caused changes nothing.
    if (rebooting)
        return;
    // A row already marked failed does not wait for a status; its step ends here.
    if (rowFailed()) {
        endStep();
        return;
    }
    // Only the device's own status leads to the reboot, also when the last acknowledgement
    // was lost after every block went out; a device that stays silent ends the step.
    if (!error || transfer->allBlocksSent()) {
        stepTimer->start(times().dntStatus);
        return;
    }
    failStep();
}

void DevDntUpdateProc::timer_waitForReboot()
{
    if (!row)
        return;
    // The transfer receives this queued, after rebooting is set, so handleFinished recognises the
    // end it causes and leaves the step alone.
    emit signalTftpDone();
    rebooting = true;
    waitForReboot(rec.name);
}

void DevDntUpdateProc::waitForReboot(QString)
{
    rebootTimer->stop();
    log(QStringLiteral("waitForReboot"));
    if (rebooting) {
        aliveReported = false;
        setRowAliveReported(false);
        // Connected before the reboot command below, so the device's return is not missed.
        connectAlive(&DevDntUpdateProc::devAlive);
        emit needsPowerCycle(true);
    }
    // With this capability bit set, the PC sends the reboot to each list entry under the row's MAC
    // address; without it no command is sent.
    if (rec.danteCapabilities & SoftResetCapability) {
        if (!pause(times().dntRebootPause))
            return;
        for (const auto &entry : rec.danteList) {
            if (entry.second != rec.mac)
                continue;
            emit danteReboot(entry.first);
            log(QStringLiteral("DNT - rebooting : %1").arg(entry.first));
            log(QStringLiteral("  -  Device reboots using the Dante library soft-reset command"));
        }
    } else {
        log(QStringLiteral("  -  Dante library auto soft-reset"));
    }
    if (!pause(times().dntAfterReboot))
        return;
    // The time allowed for the return starts after the pause, so the pause does not use it up.
    stepTimer->start(times().dntReturn);
}

void DevDntUpdateProc::devAlive(QString dev_name)
{
    if (!row || dev_name != rec.name)
        return;
    if (!aliveReported) {
        log(QStringLiteral("  -  reported alive after DNT update...  Rebooting..."));
        aliveReported = true;
        setRowAliveReported(true);
        // Timer and connection go first, so neither a timeout nor a second alive report cuts into
        // the wait for discovery.
        stepTimer->stop();
        disconnectAlive();
        const bool ready = waitForDiscovery();
        // Leaves without ending the step if the thread is stopping. A discovery wait that merely
        // ran out is logged, and the step still completes.
        if (!ready && isStopping())
            return;
        if (!ready)
            log(QStringLiteral("  -  timed out waiting for device to become ready..."));
        if (!rowFailed())
            handleProgress(100);
    }
    // Replies are ignored from here on, during the closing pause as well.
    active = false;
    if (!pause(times().dntEndPause))
        return;
    endStep();
}

void DevDntUpdateProc::handleTimeout()
{
    if (!row)
        return;
    stepTimer->stop();
    failStep();
}
