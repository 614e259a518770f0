#pragma once

#include "VelmarSamplePlugin.h"

// The standard plug-in with the Marvo's retry rule and its refusal of "-B/C" devices.
class MarvoPlugin : public VelmarSamplePlugin
{
    Q_OBJECT

public:
    explicit MarvoPlugin(QWidget *parent = nullptr);

    QWidget *mainWindow() override;
    int timeoutCount() const { return asciiTimeoutCount; }

signals:
    // The commit's wait has ended, by its answer or by its first time-out: the device reboots.
    void commitEnded();

public slots:
    void handleVelmarAsciiRequestTimeout() override;
    void recvVelmarAsciiMsg(QString dev_name, QByteArray data) override;

private:
    // Silent re-sends before the framework's timeout dialog.
    static constexpr int silentRetries = 6;

    int asciiTimeoutCount = 0;
    bool refused = false;
};
