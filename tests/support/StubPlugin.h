#pragma once

#include "TavroPlugin.h"

// A plug-in with the framework's engine and no window, for tests that drive the engine.
class StubPlugin : public TavroPlugin
{
public:
    QWidget *mainWindow() override { return nullptr; }
    bool checkSnapshotInfo(QByteArray) override { return false; }
    void recvSnapshotData(QByteArray &) override { }
    void sendSnapshotData(QByteArray) override { }
};
