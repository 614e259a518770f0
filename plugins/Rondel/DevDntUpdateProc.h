#pragma once

#include "DevUpdateProc.h"

// Puts a Dante image on a Dante device: the host asks the device to fetch it from the PC's
// read service, the device reports its flashing, is rebooted and comes back.
class DevDntUpdateProc final : public DevUpdateProc
{
    Q_OBJECT

public:
    explicit DevDntUpdateProc(QObject *parent = nullptr);
    // Joined here, hence final: the loop ends, and the step is released, while the worker is
    // still whole, which a subclass would no longer be.
    ~DevDntUpdateProc() override
    {
        stop();
        wait();
    }

signals:
    void signalTftpDone();
    void needsPowerCycle(bool needed);

public slots:
    void startup();
    void handleResponse(QString dev_name, QByteArray bytes);
    void handleStartThread(QString msg, RondelDev *dev);
    void handleTftpGet();
    void handleProgress(int percent);
    void handleFinished(bool error);
    void handleStartTimeout();
    void handleTimeout();
    void devAlive(QString dev_name);
    void timer_waitForReboot();
    void waitForReboot(QString dev_name);

protected:
    void releaseStep() override;
    void loopEnded() override { releaseStep(); }

private slots:
    void handleTransferProgress(int percent);

private:
    void sendUpdateRequest(QString file, RondelDev *dev);
    // The reply comes from the row's device: by its list entry under the same MAC address,
    // then by name, default name or the MAC ending of the name.
    bool fromRowDevice(const QString &dev_name) const;

    bool active = false;
    bool transferFinished = false;
    bool rebooting = false;
    bool aliveReported = true;
    int requestRetries = 0;
    QTimer *requestTimer = nullptr;
    QTimer *rebootTimer = nullptr;
};
