/*
 * Gives tests a plug-in and a device factory whose behaviour they can watch or preset. The
 * plug-in's engine overrides append a prefixed line to one log and then pass the call to the base
 * class, while a connection to its own send signal adds the wire lines, so a single list holds
 * requests and transmissions in order. The factory answers from public fields, which a test fills
 * in before the code under test asks.
 */
#pragma once

#include <QPixmap>
#include <QStringList>

#include "TavroPlugin.h"
#include "TavroPluginFactory.h"

// A plug-in whose request engine runs as usual and which logs every command it is given:
// "set:", "get:" and "nowait:" for the three engine calls, "wire:" for each
// sendVelmarAsciiMsg (queued or direct), followed by the command text.
class RecordingPlugin : public TavroPlugin
{
public:
    explicit RecordingPlugin(QWidget *parent = nullptr)
        : TavroPlugin(parent)
    {
        // The plug-in is both sender and context, so an emission on its own thread is logged at
        // once, not through the event queue.
        connect(this, &TavroPlugin::sendVelmarAsciiMsg, this,
            [this](QString, taDevice::e_dev_type, QByteArray bytes) { log << "wire:" + text(bytes); });
        connect(this, &TavroPlugin::pluginRequestClose, this, [this] { ++closeRequests; });
    }

    QStringList log;
    int closeRequests = 0;

    QStringList only(const QString &prefix) const
    {
        // Keeps the order and cuts the prefix off: with "set:", the line "set:X 1" comes out as "X
        // 1".
        QStringList out;
        for (const QString &line : log) {
            if (line.startsWith(prefix))
                out << line.mid(prefix.size());
        }
        return out;
    }

    QWidget *mainWindow() override { return mainWindowWidget(); }
    bool checkSnapshotInfo(QByteArray) override { return false; }
    void recvSnapshotData(QByteArray &out) override { out.clear(); }
    void sendSnapshotData(QByteArray) override { }

    void queueAsciiSet(QString device, QByteArray command, bool changed) override
    {
        // Logged before the base call, so that a wire line emitted during that call comes after
        // it.
        log << "set:" + text(command);
        TavroPlugin::queueAsciiSet(device, command, changed);
    }
    void queueAsciiGet(QString device, QByteArray command) override
    {
        log << "get:" + text(command);
        TavroPlugin::queueAsciiGet(device, command);
    }
    void sendAsciiNoWait(QString device, QByteArray command) override
    {
        log << "nowait:" + text(command);
        TavroPlugin::sendAsciiNoWait(device, command);
    }

private:
    // Latin-1 maps each byte to one character, so bytes above 0x7F stay distinct in the log.
    static QString text(const QByteArray &bytes) { return QString::fromLatin1(bytes); }
};

// A device factory with the values a test gives it.
class RecordingFactory : public TavroPluginFactory
{
public:
    QString id = QStringLiteral("0");
    QStringList models;
    QString minMcu = QStringLiteral("1.0");

    TavroPlugin *createPlugin(QWidget *) override { return nullptr; }
    QString pluginName() const override { return QStringLiteral("Recording_Plugin"); }
    QString pluginVersion() const override { return QStringLiteral("1.0"); }
    QString manufacturerId() const override { return QString(); }
    QString manufacturerName() const override { return QString(); }
    QString productId() const override { return id; }
    QStringList modelIds() const override { return models; }
    void initPlugin(TavroPlugin *plugin, taDevices *devices, taDevice *device) override
    {
        // A null device leaves the plug-in's own device untouched; the list is handed over either
        // way.
        if (device)
            plugin->setDevice(device);
        plugin->setDevices(devices);
    }
    QStringList modelNames() const override { return models; }
    QPixmap pluginImage() const override { return QPixmap(); }
    bool hasPresets() const override { return true; }
    int presetCount() const override { return 0; }
    QString minMcuVersion() const override { return minMcu; }
    int pluginKind() const override { return 0; }
    int aes67RxChannelCount() const override { return 0; }
    int aes67TxChannelCount() const override { return 0; }
    QString minFeatureVersion() const override { return QStringLiteral("NA"); }
};
