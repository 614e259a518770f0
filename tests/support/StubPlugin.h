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

// An application plug-in object for a window the test makes with it as the Qt parent.
class AppStubPlugin : public StubPlugin
{
public:
    QWidget *window = nullptr;
    QWidget *mainWindow() override { return window; }
};
