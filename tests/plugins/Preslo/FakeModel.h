// A small model plug-in and its factory for the preset loader's tests, and the application
// plug-in object the loader's window sits in.
#pragma once

#include "LoadReport.h"
#include "StubPlugin.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "taDevice.h"
#include "taDevices.h"

#include <QTimer>

// The loader's own plug-in object, reduced to what its window uses.
using AppPlugin = AppStubPlugin;

// Applies a preset as two commands; the test decides whether the file is taken and whether
// the load succeeds.
class FakeModel : public TavroPlugin
{
public:
    bool accepts = true;
    bool loads = true;
    int finishMs = 0;
    // Sent without waiting once the preset is queued, when set.
    QByteArray noWait;
    // The load refused with this reason, when set.
    QString refusal;
    QWidget *mainWindow() override { return nullptr; }
    bool checkSnapshotInfo(QByteArray file) override { return accepts && file.contains("SNAPSHOT_INFO"); }
    void recvSnapshotData(QByteArray &) override { }
    void sendSnapshotData(QByteArray) override
    {
        if (!refusal.isEmpty()) {
            TavroSnapshot::LoadReport(this).refused(refusal);
            return;
        }
        queueAsciiSet(deviceName(), "GAIN 1\r", false);
        queueAsciiSet(deviceName(), "MUTE 0\r", false);
        if (!noWait.isEmpty())
            sendAsciiNoWait(deviceName(), noWait);
        // Never reports the load, and keeps asking its device for levels.
        if (finishMs < 0) {
            auto *poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, [this] { queueAsciiGet(deviceName(), "POLL\r"); });
            poll->start(100);
            return;
        }
        if (finishMs > 0)
            QTimer::singleShot(finishMs, this, [this] { emit presetLoadFinished(loads); });
        else
            emit presetLoadFinished(loads);
    }
};

class FakeFactory : public TavroPluginFactory
{
public:
    QString maker = QStringLiteral("VelmarT");
    QStringList models { QStringLiteral("Zefir") };
    int presets = 10;
    bool accepts = true;
    bool loads = true;
    int replyMs = 300;
    int finishMs = 0;
    QByteArray noWait;
    QString refusal;
    int created = 0;

    TavroPlugin *createPlugin(QWidget *) override
    {
        auto *p = new FakeModel;
        p->accepts = accepts;
        p->loads = loads;
        p->finishMs = finishMs;
        p->noWait = noWait;
        p->refusal = refusal;
        p->setAsciiTimeout(replyMs);
        ++created;
        return p;
    }
    QString pluginName() const override { return QStringLiteral("Zefir_Plugin"); }
    QString pluginVersion() const override { return QStringLiteral("1.0"); }
    QString manufacturerId() const override { return maker; }
    QString manufacturerName() const override { return maker; }
    QString productId() const override { return QStringLiteral("3"); }
    QStringList modelIds() const override { return models; }
    void initPlugin(TavroPlugin *plugin, taDevices *devices, taDevice *device) override
    {
        if (device)
            plugin->setDevice(device);
        if (devices)
            plugin->setDevices(devices);
    }
    QStringList modelNames() const override { return models; }
    QPixmap pluginImage() const override { return QPixmap(); }
    bool hasPresets() const override { return presets > 0; }
    int presetCount() const override { return presets; }
    QString minMcuVersion() const override { return QStringLiteral("1.0"); }
    int pluginKind() const override { return 0; }
    int aes67RxChannelCount() const override { return 0; }
    int aes67TxChannelCount() const override { return 0; }
    QString minFeatureVersion() const override { return QStringLiteral("NA"); }
};

inline taDevice *makeDevice(QObject *owner, taDevices *list, const QString &name,
    taDevice::e_dev_type type, TavroPluginFactory *factory, const QString &model = QStringLiteral("Zefir"))
{
    auto *d = new taDevice(owner);
    d->setName(name);
    d->setDevType(type);
    d->setModel(model);
    d->setPluginFactory(factory);
    list->addDeviceByName(d, type);
    return d;
}
