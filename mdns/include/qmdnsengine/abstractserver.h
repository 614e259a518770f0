#ifndef QMDNSENGINE_ABSTRACTSERVER_H
#define QMDNSENGINE_ABSTRACTSERVER_H

#include <QObject>

#include "dns.h"
#include "message.h"

namespace QMdnsEngine {

class AbstractServer : public QObject
{
    Q_OBJECT

public:
    explicit AbstractServer(QObject *parent = nullptr) : QObject(parent) {}

    // Unicast to message.address():message.port().
    virtual void sendMessage(const Message &message) = 0;
    // Multicast to 224.0.0.251:5353 on every interface the server uses.
    virtual void sendMessageToAll(const Message &message) = 0;

    // Names whose records someone here waits for; a server that decodes datagrams leaves the
    // others out (fromPacket). Set by the querier; without it every record comes through.
    void setNameFilter(NameFilter filter) { m_nameFilter = std::move(filter); }
    const NameFilter &nameFilter() const { return m_nameFilter; }

Q_SIGNALS:
    void messageReceived(const QMdnsEngine::Message &message);

private:
    NameFilter m_nameFilter;
};

} // namespace QMdnsEngine

#endif
