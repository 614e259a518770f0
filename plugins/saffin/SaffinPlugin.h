#pragma once

#include "VelmarSamplePlugin.h"

// Replies go to the window's parser only; the framework's request engine is never used.
class SaffinPlugin : public VelmarSamplePlugin
{
    Q_OBJECT

public:
    explicit SaffinPlugin(QWidget *parent = nullptr);

public slots:
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes) override;
};
