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
// follow() ends the queries and keeps following the address reported last. It moves only when
// the cache no longer holds it: flushed by a cache-flush record received more than a second
// after it (RFC 6762 10.2), expired, or given a goodbye; then resolved is emitted with the
// address the cache still holds that was received last, or, when it holds none, with the next
// one received. Any other record, cache-flush or shared, adds an address and moves nothing: a
// host's addresses sent in several packets within a second all stay, and so does an owner's
// address defended within a second of another host's claim (9).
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

    QPointer<Querier> m_querier;
    QPointer<Cache> m_cache;
    QByteArray m_name;
    QSet<quint32> m_seen;
    bool m_asking = true;
    int m_watch = 0;
    quint32 m_reported = 0;
    QMetaObject::Connection m_settle; // to the end of the response being handled
};

} // namespace QMdnsEngine

Q_DECLARE_METATYPE(QHostAddress)

#endif
