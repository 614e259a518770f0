#ifndef QMDNSENGINE_SERVER_H
#define QMDNSENGINE_SERVER_H

#include <QNetworkInterface>
#include <QSet>

#include "abstractserver.h"

class QUdpSocket;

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
    bool isBound() const;

    void sendMessage(const Message &message) override;
    void sendMessageToAll(const Message &message) override;

    // Datagrams written since construction.
    quint64 packetsSent() const { return m_sent; }

Q_SIGNALS:
    void error(const QString &message);

private:
    void readDatagrams();
    void join(const QNetworkInterface &iface);
    void leaveAll();
    bool fromLink(const QHostAddress &source, int ifindex) const;

    QUdpSocket *m_socket = nullptr;
    int m_fd = -1;
    QList<QNetworkInterface> m_interfaces;
    quint64 m_sent = 0;
};

} // namespace QMdnsEngine

#endif
