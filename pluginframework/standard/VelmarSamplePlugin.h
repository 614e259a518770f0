#pragma once

#include "TavroPlugin.h"

// The standard plug-in object: forwards the model's operations to its window. Each plug-in
// compiles it against its own window class; what the window offers decides what is forwarded:
// its public members checkSnapshotInfo, recvSnapshotData, sendSnapshotData,
// hasSnapshotSyncOption, sendSnapshotDataSync, recallPreset, storePreset (else the framework's
// own), recvVelmarAsciiMsg, recvAES67Config, recvAES67Status, showAes67Config (for
// applyAES67Config) and handleMetering, the last six only for the bound device.
class VelmarSamplePlugin : public TavroPlugin
{
    Q_OBJECT

public:
    explicit VelmarSamplePlugin(QWidget *parent = nullptr);
    ~VelmarSamplePlugin() override;

    void setMainWindow(QWidget *window);

    QWidget *mainWindow() override;
    bool checkSnapshotInfo(QByteArray file) override;
    void recvSnapshotData(QByteArray &out) override;
    void sendSnapshotData(QByteArray file) override;
    bool hasSnapshotSyncOption() override;
    void sendSnapshotDataSync(QByteArray file, bool suppressSync) override;

public slots:
    void recallPreset(int n) override;
    void storePreset(int n) override;
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes) override;
    void recvAES67Config(QString dev_name, QByteArray data) override;
    void recvAES67Status(QString dev_name, QByteArray data) override;
    void applyAES67Config(QString dev_name) override;
    void handleMetering(QString dev_name, QVector<quint8> a, QVector<quint8> b) override;
};
