#pragma once

#include "VelmarSamplePlugin.h"

// The updater's plug-in: every device reply goes to the window's workers before the standard
// handling, which keeps only the bound device's.
class RondelPlugin : public VelmarSamplePlugin
{
    Q_OBJECT

public:
    explicit RondelPlugin(QWidget *parent = nullptr);

public slots:
    void recvVelmarAsciiMsg(QString dev_name, QByteArray data) override;
};
