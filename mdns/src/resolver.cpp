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
    m_watch = m_querier->watch(m_name, [this](const Record &r, bool fresh) { onRecord(r, fresh); });
    m_querier->addQuestion(m_name, A, Querier::UntilAnswered);
    QList<Record> known;
    if (m_querier->cache()->lookupRecords(m_name, A, known)) {
        // Reported from the event loop, so that the owner's connections are made by then.
        QTimer::singleShot(0, this, [this, known] {
            for (const Record &r : known)
                onRecord(r, false);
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
    // the rest of the response (or of the cached records) being reported now is not news
    m_followAfter = m_querier->messagesHandled();
}

void Resolver::onRecord(const Record &record, bool fresh)
{
    // IPv4 only: the engine runs on IPv4 and callers compare the address with IPv4 subnets.
    if (record.type() != A || record.ttl() == 0 || nameKey(record.name()) != nameKey(m_name))
        return;
    if (m_cache)
        m_cache->addRecord(record);
    const quint32 v = record.ipv4Address();
    if (!m_asking) {
        if (!fresh || !m_querier || m_querier->messagesHandled() <= m_followAfter)
            return;
    } else if (m_seen.contains(v)) {
        return;
    }
    m_seen.insert(v);
    Q_EMIT resolved(record.address());
}

} // namespace QMdnsEngine
