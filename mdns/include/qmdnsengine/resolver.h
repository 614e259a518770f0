#ifndef QMDNSENGINE_RESOLVER_H
#define QMDNSENGINE_RESOLVER_H

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>

namespace QMdnsEngine {

class AbstractServer;
class Cache;
class Querier;
class Record;

// Resolves a host name to its IPv4 addresses; resolved is emitted once per address.
//
// follow() ends the queries and keeps listening: from the next response on, resolved is
// emitted for each address record the engine's cache takes anew (a host that moved, also back
// to an address it had before), and for nothing else.
class Resolver : public QObject
{
    Q_OBJECT

public:
    Resolver(AbstractServer *server, const QByteArray &name, Cache *cache = nullptr, QObject *parent = nullptr);
    ~Resolver() override;

    void follow();

Q_SIGNALS:
    void resolved(const QHostAddress &address);

private:
    void onRecord(const Record &record, bool fresh);

    QPointer<Querier> m_querier;
    QPointer<Cache> m_cache;
    QByteArray m_name;
    QSet<quint32> m_seen;
    int m_watch = 0;
    bool m_asking = true;
    quint64 m_followAfter = 0; // responses up to this one are not followed
};

} // namespace QMdnsEngine

Q_DECLARE_METATYPE(QHostAddress)

#endif
