#pragma once

#include "DevUpdateProc.h"

// Lets a device fetch its image from the PC's read service after one download command,
// repeated every 2000 ms until the read request comes, eleven times at most. The two workers
// differ in the command's target, their log lines and the block size for Dante rows.
class DevAes67FetchProc : public DevUpdateProc
{
    Q_OBJECT

public:
    DevAes67FetchProc(const QString &target, QObject *parent);

    // The download command for a row of that kind and family, with the PC's address, the read
    // service's port and the member; empty for an unknown family.
    static QByteArray downloadCommand(const QString &target, int kind, int family,
        const QString &pc, quint16 port, const QString &file);

public slots:
    void startup() { }
    void handleStartThread(QString msg, RondelDev *dev);
    void handleTftpGet();
    void handleProgress(int percent);
    void handleFinished(bool error);
    void handleStartTimeout();
    void handleTimeout();

protected:
    void releaseStep() override;
    void loopEnded() override { releaseStep(); }
    virtual int blockSize() const { return 512; }
    // The remembered progress of the worker's class.
    virtual int *lastPercent() = 0;

private:
    void sendUpdateRequest(QString file, RondelDev *dev);

    QString target;
    QTimer *requestTimer = nullptr;
    int requestRetries = 0;
};

// Final: it joins its thread in its own destructor, which a subclass's overrides would outlive.
class DevAes67XmosUpdateProc final : public DevAes67FetchProc
{
    Q_OBJECT

public:
    explicit DevAes67XmosUpdateProc(QObject *parent = nullptr);
    // Joined here, not in the base: its virtuals are this class's until the thread has ended.
    ~DevAes67XmosUpdateProc() override
    {
        stop();
        wait();
    }

protected:
    int *lastPercent() override;
};

// Final, as the XMOS worker: it joins its thread in its own destructor.
class DevAes67McuUpdateProc final : public DevAes67FetchProc
{
    Q_OBJECT

public:
    explicit DevAes67McuUpdateProc(QObject *parent = nullptr);
    // Joined here, not in the base: its virtuals are this class's until the thread has ended.
    ~DevAes67McuUpdateProc() override
    {
        stop();
        wait();
    }

protected:
    int blockSize() const override;
    int *lastPercent() override;
};
