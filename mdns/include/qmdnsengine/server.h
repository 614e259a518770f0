#ifndef QMDNSENGINE_SERVER_H
#define QMDNSENGINE_SERVER_H

#include <QNetworkInterface>
#include <QPointer>
#include <QSet>
#include <QVector>

#include <vector>

#include "abstractserver.h"

class QSocketNotifier;
struct msghdr;
struct sockaddr_in;

namespace QMdnsEngine {

// IPv4 multicast DNS on UDP 5353. Until setInterface is called it uses every running
// multicast-capable interface; after it, only that one: messages go out there and messages
// that arrived on any other interface are dropped.
class Server : public AbstractServer
{
    Q_OBJECT

public:
    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    void setInterface(const QNetworkInterface &iface);
    // Up, running, multicast-capable and with an IPv4 address.
    static bool canServe(const QNetworkInterface &iface);
    bool isBound() const;

    void sendMessage(const Message &message) override;
    void sendMessageToAll(const Message &message) override;

    // Datagrams written since construction.
    quint64 packetsSent() const { return m_sent; }

Q_SIGNALS:
    void error(const QString &message);

private:
    void readDatagrams();
    void readBatches(const QPointer<Server> &alive);
    void takeDatagram(const char *data, int size, const msghdr &header, const sockaddr_in &from);
    void join(const QNetworkInterface &iface);
    void leaveAll();
    bool fromLink(quint32 source, quint32 destination, int ifindex) const;

    struct Subnet {
        int ifindex;
        quint32 network;
        quint32 mask;
    };
    QSocketNotifier *m_notifier = nullptr;
    int m_fd = -1;
    QList<QNetworkInterface> m_interfaces;
    QVector<Subnet> m_subnets;
    std::vector<char> m_buffer;
    bool m_reading = false;
    quint64 m_sent = 0;
};

} // namespace QMdnsEngine

#endif
