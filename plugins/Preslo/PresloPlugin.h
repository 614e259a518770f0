#pragma once

#include "VelmarSamplePlugin.h"

// The preset loader has no device of its own: every reply goes to its window, and its own
// request engine never waits on anything.
class PresloPlugin : public VelmarSamplePlugin
{
    Q_OBJECT

public:
    explicit PresloPlugin(QWidget *parent = nullptr);

public slots:
    void handleVelmarAsciiRequestTimeout() override;
    void recvVelmarAsciiMsg(QString dev_name, QByteArray data) override;
};
