/*
 * Turns the records a querier receives into services that appear, change and vanish. A pointer
 * record of the browsed type starts an instance, for which SRV and TXT are then asked. Incoming
 * records only mark an instance dirty; the evaluation waits for messageHandled, so that records
 * arriving together are judged together. Expiries take services away again. A cache handed in by
 * the owner only gets copies of the records, while the decisions read the querier's own cache.
 */
#include "qmdnsengine/browser.h"
#include "qmdnsengine/cache.h"
#include "qmdnsengine/dns.h"
#include "qmdnsengine/message.h"
#include "querier.h"

#include <QTimer>

namespace QMdnsEngine {

namespace {
QByteArray withDot(const QByteArray &name)
{
    return name.endsWith('.') ? name : name + '.';
}

// The instance label of "label._type._proto.local.", unescaped.
QByteArray instanceLabel(const QByteArray &fullName)
{
    QList<QByteArray> labels;
    return splitName(fullName, labels) && !labels.isEmpty() ? labels.first() : QByteArray();
}
} // namespace

Browser::Browser(AbstractServer *server, const QByteArray &type, Cache *cache, QObject *parent)
    : QObject(parent), m_querier(Querier::of(server)), m_cache(cache), m_type(withDot(type)),
      m_typeKey(nameKey(m_type))
{
    qRegisterMetaType<Service>("Service");
    qRegisterMetaType<Service>();
    qRegisterMetaType<Record>("Record");
    qRegisterMetaType<Message>("Message");
    // The owner's cache takes its time from the querier's cache, so that remaining lifetimes agree
    // in both.
    if (m_cache)
        m_cache->setClock([q = m_querier] { return q ? q->cache()->now() : 0; });
    connect(m_querier, &Querier::recordReceived, this, &Browser::onRecord);
    connect(m_querier, &Querier::messageHandled, this, &Browser::evaluateDirty);
    connect(m_querier->cache(), &Cache::recordExpired, this, &Browser::onExpired);
    m_querier->addQuestion(m_type, PTR, Querier::Continuous);
    QList<Record> known;
    if (m_querier->cache()->lookupRecords(m_type, PTR, known)) {
        for (const Record &r : known)
            track(r.target());
        // Reported from the event loop, so that the owner's connections are made by then.
        QTimer::singleShot(0, this, &Browser::evaluateDirty);
    }
}

Browser::~Browser()
{
    if (!m_querier)
        return;
    // Takes back the questions put to the querier: the pointer question of the constructor and the
    // two that track adds for an instance.
    m_querier->removeQuestion(m_type, PTR);
    for (const Instance &i : qAsConst(m_instances)) {
        m_querier->removeQuestion(i.fullName, SRV);
        m_querier->removeQuestion(i.fullName, TXT);
    }
}

void Browser::track(const QByteArray &fullName)
{
    const QByteArray k = nameKey(fullName);
    if (!m_instances.contains(k)) {
        Instance i;
        i.fullName = fullName;
        m_instances.insert(k, i);
        m_querier->addQuestion(fullName, SRV, Querier::UntilAnswered, Querier::FollowUpDelay);
        m_querier->addQuestion(fullName, TXT, Querier::UntilAnswered, Querier::FollowUpDelay);
    }
    // Marked even when the instance was known already, so that the next evaluation looks at it
    // again.
    m_dirty.insert(k);
}

void Browser::forget(const QByteArray &k)
{
    const auto it = m_instances.find(k);
    if (it == m_instances.end())
        return;
    m_querier->removeQuestion(it->fullName, SRV);
    m_querier->removeQuestion(it->fullName, TXT);
    m_instances.erase(it);
    m_dirty.remove(k);
}

// A pointer to an instance followed already, or an SRV or TXT record that only renews what
// the cache held, leaves the services as they are.
void Browser::onRecord(const Record &record, bool changed)
{
    const QByteArray owner = nameKey(record.name());
    if (record.type() == PTR && owner == m_typeKey) {
        if (m_cache)
            m_cache->addRecord(record);
        // A pointer with TTL 0 starts nothing; an instance followed already goes only when the
        // cache reports its pointer expired.
        if (record.ttl() > 0 && !m_instances.contains(nameKey(record.target())))
            track(record.target());
    } else if ((record.type() == SRV || record.type() == TXT) && m_instances.contains(owner)) {
        if (m_cache)
            m_cache->addRecord(record);
        if (changed)
            m_dirty.insert(owner);
    }
}

void Browser::onExpired(const Record &record)
{
    const QByteArray owner = nameKey(record.name());
    if (record.type() == PTR && owner == m_typeKey) {
        const QByteArray k = nameKey(record.target());
        // Targets compare without case here, so a remaining pointer that spells the same instance
        // differently still keeps it.
        QList<Record> left;
        if (m_querier->cache()->lookupRecords(m_type, PTR, left)) {
            for (const Record &r : left) {
                if (nameKey(r.target()) == k)
                    return;
            }
        }
        const auto it = m_instances.constFind(k);
        if (it == m_instances.constEnd())
            return;
        // Copied first, because forget erases the entry that "it" refers to.
        const bool reported = it->reported;
        const Service last = it->service;
        forget(k);
        if (reported)
            Q_EMIT serviceRemoved(last);
    } else if ((record.type() == SRV || record.type() == TXT) && m_instances.contains(owner)) {
        // Evaluated at once: an expiry comes from the cache's timer, and no message need follow to
        // trigger evaluateDirty.
        evaluate(owner);
    }
}

void Browser::evaluateDirty()
{
    // The set is copied and emptied before the loop, so marks set by slots while it runs stay for
    // the next round.
    const QSet<QByteArray> dirty = m_dirty;
    m_dirty.clear();
    for (const QByteArray &k : dirty)
        evaluate(k);
}

// Emits at most one signal. A service is first reported when both SRV and TXT are cached; later
// the loss of SRV removes it, while the loss of TXT alone leaves the last reported service
// standing.
void Browser::evaluate(const QByteArray &k)
{
    const auto it = m_instances.find(k);
    if (it == m_instances.end())
        return;
    Record srv, txt;
    const bool haveSrv = m_querier->cache()->lookupRecord(it->fullName, SRV, srv);
    const bool haveTxt = m_querier->cache()->lookupRecord(it->fullName, TXT, txt);
    if (!haveSrv) {
        // The host is gone while the pointer to it is still cached.
        if (it->reported) {
            // The instance itself stays followed. With reported cleared, the shortcut below no
            // longer applies, so an SRV record that returns with the same data is announced as
            // added again.
            it->reported = false;
            Q_EMIT serviceRemoved(it->service);
        }
        return;
    }
    if (!haveTxt)
        return;
    // Most answers repeat what is known; the service is built again only from new data.
    const QByteArray srvData = srv.rdata(), txtData = txt.rdata();
    if (it->reported && srvData == it->srvData && txtData == it->txtData)
        return;
    it->srvData = srvData;
    it->txtData = txtData;
    Service s;
    s.setType(m_type);
    s.setName(instanceLabel(it->fullName));
    s.setHostname(srv.target());
    s.setPort(srv.port());
    s.setAttributes(txt.attributes());
    if (!it->reported) {
        it->reported = true;
        it->service = s;
        Q_EMIT serviceAdded(s);
    } else if (s != it->service) {
        // New RDATA that differs only in SRV priority or weight gives an equal service and does
        // not get here.
        it->service = s;
        Q_EMIT serviceUpdated(s);
    }
}

} // namespace QMdnsEngine
