#pragma once

#include "VelmarSamplePlugin.h"

// Commands queued in the plug-in (the pairing dialog's) go straight to the window's link, and
// replies to the window's parser only: the framework's request engine is never used.
class LarkPlugin : public VelmarSamplePlugin
{
    Q_OBJECT

public:
    explicit LarkPlugin(QWidget *parent = nullptr);

    void queueAsciiSet(QString device, QByteArray command, bool changed) override;
    void queueAsciiGet(QString device, QByteArray command) override;

public slots:
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes) override;
};
