#pragma once

#include "DevUpdateProc.h"

// Writes an MCU image to a control device's TFTP port with a standard write request.
class DevVCTRLMcuUpdateProc final : public DevUpdateProc
{
    Q_OBJECT

public:
    explicit DevVCTRLMcuUpdateProc(QObject *parent = nullptr);
    // Joined here, hence final: the loop ends, and the step is released, while the worker is
    // still whole, which a subclass would no longer be.
    ~DevVCTRLMcuUpdateProc() override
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
    void sendfile();

protected:
    void releaseStep() override;
    void loopEnded() override { releaseStep(); }
};
