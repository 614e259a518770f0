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
class Resolver : public QObject
{
    Q_OBJECT

public:
    Resolver(AbstractServer *server, const QByteArray &name, Cache *cache = nullptr, QObject *parent = nullptr);
    ~Resolver() override;

Q_SIGNALS:
    void resolved(const QHostAddress &address);

private:
    void onRecord(const Record &record);

    QPointer<Querier> m_querier;
    QPointer<Cache> m_cache;
    QByteArray m_name;
    QSet<quint32> m_seen;
};

} // namespace QMdnsEngine

Q_DECLARE_METATYPE(QHostAddress)

#endif
