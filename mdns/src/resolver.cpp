#include "qmdnsengine/resolver.h"
#include "qmdnsengine/cache.h"
#include "qmdnsengine/dns.h"
#include "querier.h"

#include <QTimer>

namespace QMdnsEngine {

Resolver::Resolver(AbstractServer *server, const QByteArray &name, Cache *cache, QObject *parent)
    : QObject(parent), m_querier(Querier::of(server)), m_cache(cache),
      m_name(name.endsWith('.') ? name : name + '.')
{
    qRegisterMetaType<QHostAddress>("QHostAddress");
    m_watch = m_querier->watch(
        m_name, [this](const Record &r, Querier::Heard heard) { onRecord(r, heard == Querier::Expired); });
    m_querier->addQuestion(m_name, A, Querier::UntilAnswered);
    QList<Record> known;
    if (m_querier->cache()->lookupRecords(m_name, A, known)) {
        // Reported from the event loop, so that the owner's connections are made by then.
        QTimer::singleShot(0, this, [this, known] {
            for (const Record &r : known) {
                if (m_asking)
                    onRecord(r, false);
            }
        });
    }
}

Resolver::~Resolver()
{
    if (m_querier) {
        m_querier->unwatch(m_watch);
        if (m_asking)
            m_querier->removeQuestion(m_name, A);
    }
}

void Resolver::follow()
{
    if (!m_asking || !m_querier)
        return;
    m_asking = false;
    m_querier->removeQuestion(m_name, A);
}

void Resolver::report(const QHostAddress &address)
{
    m_reported = address.toIPv4Address();
    Q_EMIT resolved(address);
}

void Resolver::onRecord(const Record &record, bool expired)
{
    // IPv4 only: the engine runs on IPv4 and callers compare the address with IPv4 subnets.
    if (record.type() != A)
        return;
    if (m_asking) {
        if (expired || record.ttl() == 0 || m_seen.contains(record.ipv4Address()))
            return;
        if (m_cache)
            m_cache->addRecord(record);
        m_seen.insert(record.ipv4Address());
        report(record.address());
        return;
    }
    if (!m_querier)
        return;
    if (expired) {
        // outside a response: the followed address may have gone
        if (record.ipv4Address() == m_reported && !m_settle)
            settle();
        return;
    }
    if (m_cache)
        m_cache->addRecord(record);
    if (!m_settle)
        m_settle = connect(m_querier, &Querier::messageHandled, this, &Resolver::settle);
}

// At the end of a response, or when a record of the name went: while the cache holds the
// followed address, nothing moves.
void Resolver::settle()
{
    disconnect(m_settle);
    m_settle = {};
    if (!m_querier)
        return;
    const QList<Record> held = m_querier->cache()->heldRecords(m_name, A);
    for (const Record &r : held) {
        if (r.ipv4Address() == m_reported)
            return;
    }
    if (!held.isEmpty())
        report(held.first().address());
}

} // namespace QMdnsEngine
