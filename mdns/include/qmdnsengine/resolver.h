#ifndef QMDNSENGINE_RESOLVER_H
#define QMDNSENGINE_RESOLVER_H

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVector>

namespace QMdnsEngine {

class AbstractServer;
class Cache;
class Querier;
class Record;

// Resolves a host name to its IPv4 addresses; resolved is emitted once per address.
//
// follow() ends the queries and keeps listening from the address reported last. From the next
// response on, resolved is emitted when the host's address moves (RFC 6762 10.2): to the first
// cache-flush address of a response that does not name the followed one (its owner says these
// are all its addresses, also when the cache still holds them), and, once the followed address
// expired or said goodbye, to another address the cache still holds. A shared record adds an
// address and moves nothing while the followed one is held.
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
    void onRecord(const Record &record, bool expired);
    void report(const QHostAddress &address);
    void settle();
    QHostAddress held(quint32 address = 0) const;

    QPointer<Querier> m_querier;
    QPointer<Cache> m_cache;
    QByteArray m_name;
    QSet<quint32> m_seen;
    bool m_asking = true;
    int m_watch = 0;
    quint64 m_followAfter = 0; // responses up to this one are not followed
    quint32 m_reported = 0;
    QVector<QHostAddress> m_flushed; // cache-flush addresses of the response being handled
    QMetaObject::Connection m_settle; // to the end of that response
};

} // namespace QMdnsEngine

Q_DECLARE_METATYPE(QHostAddress)

#endif
