#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QString>
#include <QTimer>
#include <QVariant>

#include "BaseController.h"

class BaseDataModel;
class QUdpSocket;
class TavroPlugin;

// The two-input interface's command set: items and defaults, set commands from user changes,
// ACK replies parsed into items with redraws coalesced over 500 ms, and three multicast
// listeners (control responses, gateway lines, metering) that follow the device's settings.
class PirraController : public BaseController
{
    Q_OBJECT

public:
    enum Listener { Control = 0, Gateway = 1, Metering = 2 };
    static constexpr int refreshMs = 500;

    PirraController(TavroPlugin *plugin, BaseDataModel *model, QObject *parent);
    ~PirraController() override;

    void createDataItems();
    // setAside: the request engine sets the reply aside, so it moves no step of the query;
    // its values still count.
    void parseReply(QString reply, bool setAside = false);
    void setupMulticast(int listener, QString address, QString port, bool enabled);

    QTimer *guiTimer() { return &guiRefreshTimer; }
    QUdpSocket *socket(int listener) const { return sockets[listener]; }
    QString listenAddress(int listener) const { return addresses[listener]; }
    QString listenPort(int listener) const { return ports[listener]; }
    // True when a datagram from this sender may reach a handler.
    bool fromDevice(const QHostAddress &sender) const;

signals:
    void nextState();
    void updateGui();
    void updateMeters();
    void recvPelkoMessage(QByteArray message);

public slots:
    int ReceiveData(QString dev_name, QByteArray bytes) override;
    void onUiDataChanged(QString key, QVariant value) override;
    void emitUpdateGui();
    void readPendingMulticastControl();
    void handleMulticastControlResponse(QByteArray bytes);
    void readPendingMulticastPelko();
    // One gateway datagram: each line holding "ACK" goes to handleMulticastPelkoPassthrough.
    void handleMulticastGateway(QByteArray bytes);
    void handleMulticastPelkoPassthrough(QByteArray bytes);
    void readPendingMulticastMetering();
    void handleMulticastMetering(QByteArray bytes);

private:
    QString deviceName() const;
    void restartGui();
    void channelReply(const QStringList &f, const char *prefix, int channels);
    void pairFromPreset(const QString &addressKey, const QString &key, const QString &value);
    void flushPresetHalves();
    void sendAddress(const QString &addressKey, const QString &address, const QString &port);
    void readPending(int listener);
    void dropSocket(int listener);

    QTimer guiRefreshTimer;
    QString addresses[3];
    QString ports[3];
    QUdpSocket *sockets[3] = { nullptr, nullptr, nullptr };
    // A preset holds address and port as two items; each half waits here for the other.
    QMap<QString, QString> presetHalves;
};
