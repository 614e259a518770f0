#ifndef QMDNSENGINE_ABSTRACTSERVER_H
#define QMDNSENGINE_ABSTRACTSERVER_H

#include <QObject>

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

Q_SIGNALS:
    void messageReceived(const QMdnsEngine::Message &message);
};

} // namespace QMdnsEngine

#endif
