// The local conmon server: the local-server protocol on UDP 127.0.0.1, control messages to
// named devices carried as command datagrams to their port 49494, their replies returned as
// monitoring messages.
#ifndef TAVRO_DANTESERVICES_CONMONSERVER_H
#define TAVRO_DANTESERVICES_CONMONSERVER_H

#include "HostInterfaces.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>

#include <functional>

class DeviceDirectory;
class QUdpSocket;

class ConmonServer : public QObject
{
    Q_OBJECT
public:
    // now: a monotonic clock in milliseconds (the reply window of a relayed command).
    ConmonServer(DeviceDirectory *devices, std::function<qint64()> now,
                 QObject *parent = nullptr);

    // Binds 127.0.0.1 at port (0: any free one); false when that fails.
    bool listen(quint16 port);
    quint16 port() const;
    void setOwnName(const QByteArray &name);
    // The interfaces reported to clients (at most two are used); changed ones are announced.
    void setInterfaces(const QList<HostInterface> &interfaces);

    static constexpr quint16 commandPort = 49494;
    static constexpr int replyWindowMs = 5000;
    static constexpr int receiveBuffer = 4 << 20;

private:
    struct Peer {
        QHostAddress address;
        quint16 port = 0;
        bool operator==(const Peer &o) const { return port == o.port && address == o.address; }
    };
    struct Client {
        Peer peer;
        QByteArray name;
        quint16 version = 0;
        quint16 process = 0;
        quint16 eventSeq = 0;
        QMap<QPair<quint16, quint16>, quint16> registrations; // (type, index) -> port
    };
    struct Relay {
        Peer client;
        QByteArray vendor;
        quint16 messageType = 0;
        qint64 until = 0;
    };

    void bindRelay();
    static void setReceiveBuffer(QUdpSocket *socket);
    void readRequests();
    void readReplies();
    void handle(const QByteArray &data, const Peer &peer);
    void respond(const Peer &peer, quint16 version, quint16 seq, quint16 opcode, quint16 status,
                 const QByteArray &body = QByteArray());
    void event(Client &client, quint16 opcode, const QByteArray &body);
    void connectClient(const QByteArray &data, const Peer &peer, quint16 version, quint16 seq);
    quint16 registration(Client &client, const QByteArray &data, bool on);
    quint16 subscription(Client &client, const QByteArray &data, bool on, QByteArray *body);
    quint16 control(Client &client, const QByteArray &data);
    QByteArray connectBody(const Client &client) const;
    QByteArray interfacesBody(const Client &client) const;
    QByteArray statusEntry(quint16 version, quint16 type, const QString &name) const;
    Client *findClient(const Peer &peer);
    void send(const QByteArray &data, const Peer &peer);

    DeviceDirectory *m_devices;
    std::function<qint64()> m_now;
    QUdpSocket *m_socket;
    QUdpSocket *m_relay;
    QByteArray m_ownName;
    QByteArray m_ownId;
    QList<HostInterface> m_interfaces;
    QList<Client> m_clients;
    QHash<QString, QList<Relay>> m_relays; // key: lower-case device name
    quint16 m_nextProcess = 0x0100;
    quint16 m_messageSeq = 0;
};

#endif
