#pragma once

#include "DevUpdateProc.h"

// Pushes an MCU image to a Dante device's command port in the devices' 256-byte dialect,
// after "FWUPDATE", and waits for the device to come back.
class DevMcuUpdateProc final : public DevUpdateProc
{
    Q_OBJECT

public:
    explicit DevMcuUpdateProc(QObject *parent = nullptr);
    // Joined here, hence final: the loop ends, and the step is released, while the worker is
    // still whole, which a subclass would no longer be.
    ~DevMcuUpdateProc() override
    {
        stop();
        wait();
    }

public slots:
    void startup() { }
    void handleResponse(QString dev_name, QByteArray bytes);
    void handleStartThread(QString msg, RondelDev *dev);
    void handleProgress(int percent);
    void handleFinished(bool error);
    void handleTimeout();
    void devAlive(QString dev_name);
    void sendfile();

protected:
    void releaseStep() override;
    void loopEnded() override { releaseStep(); }
};

// The same push for a DSP image: a shorter guard for the write request, no log lines of its
// own, and a failed transfer still waits for the device.
class BinUpdateProc final : public DevUpdateProc
{
    Q_OBJECT

public:
    explicit BinUpdateProc(QObject *parent = nullptr);
    // Joined here, hence final: the loop ends, and the step is released, while the worker is
    // still whole, which a subclass would no longer be.
    ~BinUpdateProc() override
    {
        stop();
        wait();
    }

public slots:
    void startup() { process(); }
    virtual int process() { return 0; }
    virtual void handleResponse(QString dev_name, QByteArray bytes);
    virtual void handleStartThread(QString msg, RondelDev *dev);
    virtual void handleProgress(int percent);
    virtual void handleFinished(bool error);
    virtual void handleTimeout();
    virtual void devAlive(QString dev_name);
    virtual void sendfile();

protected:
    void releaseStep() override;
    void loopEnded() override { releaseStep(); }
};
