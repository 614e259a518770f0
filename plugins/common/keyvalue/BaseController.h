#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include "taDevice.h"

class BaseDataModel;
class TavroPlugin;

// The protocol side of a key/value panel: turns user-side changes of the model into device
// commands (onUiDataChanged) and device replies into model values (ReceiveData).
class BaseController : public QObject
{
    Q_OBJECT

public:
    BaseController(TavroPlugin *plugin, BaseDataModel *model, QObject *parent = nullptr);
    ~BaseController() override;

    // A field read as a number; one that is not a number reads as 0.
    static int integer(const QString &field, int base = 10);

signals:
    void commandResponse(QString key, QByteArray bytes);
    void DevDataChanged(QString key, QVariant data);
    void UiDataChanged(QString key, QVariant data);

public slots:
    // Asks the host to close the plug-in.
    virtual void waitSendClose();
    // Straight to the host's transport, outside the request engine: not queued, no reply timer.
    virtual void handleDevSendPluginCommand(QString dev, taDevice::e_dev_type type, QByteArray bytes);
    // One device reply; 0 when handled, other values are the subclass's.
    virtual int ReceiveData(QString dev_name, QByteArray bytes) = 0;
    virtual void onUiDataChanged(QString key, QVariant data) = 0;
    // Through the request engine; each sends nothing while no device is set.
    void sendQueryCommand();
    void sendUdpMessageNoDev(QByteArray bytes);
    void sendUdpMessage(QString dev, QByteArray bytes);
    void sendUdpMessageNoDevNoWait(QByteArray bytes);
    // "DEFAULTS", and the panel no longer holds changes of its own.
    void sendFactoryReset();

protected:
    bool hasDevice() const;
    // Whether the request engine will set this reply aside (TavroPlugin::willSetAside): asked
    // before the engine sees the reply, such a reply is no query step's answer, though its
    // values still count. No word check: that is QueryStep::answersStep's.
    bool setAside(const QByteArray &reply) const;

    TavroPlugin *const plugin;
    BaseDataModel *const model;
};
