/*
 * Keeps records until their lifetime ends, and signals when one should be asked for again and when
 * one is gone. Entries sit in buckets by lower-case name and type. Two heaps refer to them by key
 * and data: one holds the next event of an entry, the other its expiry, which decides who is
 * evicted at the limit. Heap items are not corrected when an entry changes; an outdated one is
 * skipped or queued again when it is popped. A single-shot timer runs process at the earliest
 * event.
 */
#include "qmdnsengine/cache.h"
#include "qmdnsengine/dns.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>

namespace QMdnsEngine {

namespace {
qint64 monotonicMs()
{
    // One time base shared by the caches that keep the default clock; it counts from the first
    // call and does not follow changes of the wall clock.
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}
} // namespace

Cache::Cache(QObject *parent)
    : QObject(parent), m_clock(monotonicMs), m_random(QRandomGenerator::global()->generate())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_next = -1;
        process();
    });
}

// Times already stored in entries are not converted, so set the clock before adding records.
void Cache::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QByteArray Cache::key(const QByteArray &name, quint16 type)
{
    return nameTypeKey(name, type);
}

namespace {
// nameTypeKey(name, type) in a buffer of its own, so that looking it up allocates nothing.
class LookupKey
{
public:
    // Must give the same bytes as nameTypeKey, which builds the keys that are stored; a difference
    // would make every look-up miss. The four extra bytes are room for a missing final dot, the
    // zero and the type.
    LookupKey(const QByteArray &name, quint16 type)
    {
        const int n = name.size();
        m_buffer.resize(n + 4);
        char *out = m_buffer.data();
        const char *in = name.constData();
        for (int i = 0; i < n; ++i)
            out[i] = in[i] >= 'A' && in[i] <= 'Z' ? char(in[i] - 'A' + 'a') : in[i];
        int len = n;
        if (n == 0 || in[n - 1] != '.')
            out[len++] = '.';
        out[len++] = '\0';
        out[len++] = char(type >> 8);
        out[len++] = char(type & 0xff);
        m_buffer.resize(len);
    }
    // valid while this object lives; for look-ups only
    QByteArray view() const { return QByteArray::fromRawData(m_buffer.constData(), m_buffer.size()); }

private:
    QVarLengthArray<char, 256> m_buffer;
};
} // namespace

// Moves the wake-up only to an earlier time; a negative m_next means that none is pending. The
// delay is clamped to what an int holds, about 24 days. If the timer fires early because of that,
// process finds nothing due and schedules the rest.
void Cache::schedule(qint64 when)
{
    if (m_next >= 0 && m_next <= when)
        return;
    m_next = when;
    m_timer.start(int(qBound<qint64>(0, when - now(), std::numeric_limits<int>::max())));
}

Record Cache::withRemaining(const Entry &e) const
{
    Record r = e.record;
    const qint64 left = e.expires - now();
    // Rounded up, so a record with 1 ms left still shows TTL 1 and not 0, which would read as a
    // goodbye; 1500 ms gives 2.
    r.setTtl(left <= 0 ? 0 : quint32((left + 999) / 1000));
    return r;
}

int Cache::Bucket::indexOf(const QByteArray &data, uint hash) const
{
    if (!index.isEmpty())
        return index.value(data, -1);
    // Without an index the bucket is scanned, and the bytes are compared only where the stored
    // hash matches.
    const uint *h = hashes.constData();
    for (int i = 0, n = hashes.size(); i < n; ++i) {
        if (h[i] == hash && entries.at(i).data == data)
            return i;
    }
    return -1;
}

// Sets the times at which a renewal should be asked for. Seconds times per mille give
// milliseconds: with TTL 120 the first lies 120 * 800 = 96000 ms after t, plus up to 120 * 19 =
// 2280 ms of jitter. The jitter stays below the step of 50 per mille, so the times remain in
// ascending order, and the last, at 969 at most, comes before the expiry.
void Cache::setTriggers(Entry &e, qint64 t, quint32 ttl)
{
    int i = 0;
    for (int pct : {80, 85, 90, 95}) {
        const qint64 jitter = m_random.bounded(20);
        e.triggers[i++] = t + qint64(ttl) * (pct * 10 + jitter);
    }
    e.trigger = 0;
}

// The result points into the bucket, so it is invalid once an entry is added there or removed.
// Null means the record is no longer held.
Cache::Entry *Cache::find(const QByteArray &key, const QByteArray &data, uint hash, Bucket **bucket)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    const int i = it->indexOf(data, hash);
    if (i < 0)
        return nullptr;
    if (bucket)
        *bucket = &it.value();
    return &(*it)[i];
}

void Cache::push(std::vector<Due> &heap, qint64 when, const QByteArray &key, const Entry &e)
{
    heap.push_back(Due{when, key, e.data, e.hash});
    std::push_heap(heap.begin(), heap.end());
}

Cache::Due Cache::pop(std::vector<Due> &heap)
{
    std::pop_heap(heap.begin(), heap.end());
    Due d = std::move(heap.back());
    heap.pop_back();
    return d;
}

void Cache::pushEvents(const QByteArray &key, Entry &e)
{
    // Items of entries that went pile up; past twice the records they are thrown out.
    const size_t limit = 2 * size_t(m_count) + 1024;
    // A rebuild gives stored entries fresh items, so the tests below add nothing more for them. A
    // new entry is not in its bucket yet and still has "never" as its queued times, so it gets its
    // items here.
    if (m_events.size() >= limit || m_expiries.size() >= limit)
        rebuildHeaps();
    // Only an event that moved earlier needs a new item. After a renewal the old item comes up too
    // soon and is queued again then, which keeps frequent renewals from growing the heap.
    if (e.nextEvent() < e.eventQueued) {
        e.eventQueued = e.nextEvent();
        push(m_events, e.eventQueued, key, e);
    }
    if (e.expires < e.expiryQueued) {
        e.expiryQueued = e.expires;
        push(m_expiries, e.expiryQueued, key, e);
    }
    schedule(e.eventQueued);
}

void Cache::rebuildHeaps()
{
    m_events.clear();
    m_expiries.clear();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        for (Entry &e : it.value()) {
            if (e.gone)
                continue;
            e.eventQueued = e.nextEvent();
            e.expiryQueued = e.expires;
            m_events.push_back(Due{e.eventQueued, it.key(), e.data, e.hash});
            m_expiries.push_back(Due{e.expiryQueued, it.key(), e.data, e.hash});
        }
    }
    // The items were appended in no order; building each heap once is cheaper than pushing them
    // singly.
    std::make_heap(m_events.begin(), m_events.end());
    std::make_heap(m_expiries.begin(), m_expiries.end());
}

// Returns true when the set changed: a new record, a goodbye for a held one, older records cut
// short by a flush, or a renewal that makes another record the latest. A plain renewal returns
// false.
bool Cache::addRecord(const Record &record)
{
    const qint64 t = now();
    const LookupKey k(record.name(), record.type());
    const QByteArray data = record.rdata();
    const uint hash = qHash(data);
    auto it = m_entries.find(k.view());
    bool changed = false;
    if (it != m_entries.end()) {
        if (record.flushCache() && record.ttl() > 0) {
            // RFC 6762 10.2: older records of the set go one second from now.
            for (Entry &e : *it) {
                // With t = 10000, an entry received at 8500 is cut to expire at 11000, while one
                // received at 9200 is spared, as it may belong to the same announcement. Entries
                // that end by 11000 anyway keep their time, so repeated flushes do not prolong
                // them.
                if (e.data != data && e.received < t - 1000 && e.expires > t + 1000) {
                    e.expires = t + 1000;
                    e.dropTriggers();
                    pushEvents(it.key(), e);
                    changed = true;
                }
            }
        }
        const int found = it->indexOf(data, hash);
        if (found >= 0) {
            Entry *e = &(*it)[found];
            if (record.ttl() == 0) {
                // goodbye: gone one second from now (RFC 6762 10.1)
                e->expires = qMin(e->expires, t + 1000);
                // The next event is now the expiry, so nobody is asked to renew a withdrawn
                // record. The minimum taken above keeps a repeated goodbye from postponing the
                // end.
                e->dropTriggers();
                // Makes heldRecords leave the entry out during its last second; a renewal clears
                // it.
                e->goodbye = true;
                changed = true;
            } else {
                // The same data: only what is not part of it is taken over.
                if (e->record.name() != record.name())
                    e->record.setName(record.name());
                e->record.setTtl(record.ttl());
                e->record.setFlushCache(record.flushCache());
                e->received = t;
                e->expires = t + qint64(record.ttl()) * 1000;
                e->goodbye = false;
                setTriggers(*e, t, record.ttl());
                // with more records in the set, the one received last may have changed
                changed = changed || it->latest != found;
                it->latest = found;
            }
            pushEvents(it.key(), *e);
            return changed;
        }
    }
    if (record.ttl() == 0)
        return changed;
    // Only a record not yet held needs room; renewals have returned above.
    if (m_count >= m_maximum) {
        evictOne();
        it = m_entries.find(k.view()); // the eviction may have taken or moved the bucket
    }
    const qint64 never = std::numeric_limits<qint64>::max();
    Entry e{record, data, hash, t, t + qint64(record.ttl()) * 1000, {}, 4, false, false, never, never};
    setTriggers(e, t, record.ttl());
    // The stored key has to own its bytes, whereas k.view() only points into the buffer of k.
    if (it == m_entries.end())
        it = m_entries.insert(key(record.name(), record.type()), Bucket());
    ++m_count;
    // Has to come before append, which stores a copy: without the queued times set here, process
    // would take the heap items for outdated ones.
    pushEvents(it.key(), e);
    it->append(e);
    Q_EMIT recordAdded(record);
    return true;
}

void Cache::evictOne()
{
    // the record that would expire first
    while (!m_expiries.empty()) {
        const Due d = pop(m_expiries);
        Bucket *list = nullptr;
        Entry *e = find(d.key, d.data, d.hash, &list);
        // Only the item whose time equals expiryQueued speaks for the entry. Others were left
        // behind when the expiry moved earlier.
        if (!e || e->gone || e->expiryQueued != d.when)
            continue;
        if (e->expires > d.when) { // renewed since
            e->expiryQueued = e->expires;
            push(m_expiries, e->expires, d.key, *e);
            continue;
        }
        // Copied, because the signal goes out after the entry has been removed.
        const Record gone = e->record;
        list->remove(int(e - list->entries.constData()));
        if (list->isEmpty())
            m_entries.remove(d.key);
        --m_count;
        Q_EMIT recordExpired(gone);
        return;
    }
}

void Cache::removeRecord(const Record &record)
{
    auto it = m_entries.find(LookupKey(record.name(), record.type()).view());
    if (it == m_entries.end())
        return;
    const QByteArray data = record.rdata();
    const int i = it->indexOf(data, qHash(data));
    if (i < 0)
        return;
    const Record gone = it->at(i).record;
    it->remove(i);
    if (it->isEmpty())
        m_entries.erase(it);
    --m_count;
    Q_EMIT recordExpired(gone);
}

bool Cache::lookupRecord(const QByteArray &name, quint16 type, Record &record) const
{
    const auto it = m_entries.constFind(LookupKey(name, type).view());
    if (it == m_entries.constEnd() || it->isEmpty())
        return false;
    record = withRemaining(it->at(it->latest));
    return true;
}

// Includes records in their last second after a goodbye, which heldRecords leaves out.
bool Cache::lookupRecords(const QByteArray &name, quint16 type, QList<Record> &records) const
{
    records.clear();
    const auto it = m_entries.constFind(LookupKey(name, type).view());
    if (it == m_entries.constEnd())
        return false;
    for (const Entry &e : *it)
        records.append(withRemaining(e));
    return !records.isEmpty();
}

QList<Record> Cache::knownAnswers(const QByteArray &name, quint16 type, const QSet<QByteArray> &except) const
{
    QList<Record> out;
    const auto it = m_entries.constFind(LookupKey(name, type).view());
    if (it == m_entries.constEnd())
        return out;
    const qint64 t = now();
    for (const Entry &e : *it) {
        // Only records with more than half of their lifetime left count as known. With TTL 120, 70
        // s left qualifies and 60 s does not, so an answer is not suppressed when the record is
        // due for renewal.
        if ((e.expires - t) * 2 > qint64(e.record.ttl()) * 1000 && !except.contains(e.data))
            out.append(withRemaining(e));
    }
    return out;
}

QList<Record> Cache::heldRecords(const QByteArray &name, quint16 type) const
{
    QList<Record> out;
    const auto it = m_entries.constFind(LookupKey(name, type).view());
    if (it == m_entries.constEnd())
        return out;
    QVarLengthArray<const Entry *, 8> held;
    for (const Entry &e : *it) {
        if (!e.goodbye)
            held.append(&e);
    }
    // Newest first; entries received at the same time keep their order in the bucket.
    std::stable_sort(held.begin(), held.end(),
        [](const Entry *a, const Entry *b) { return a->received > b->received; });
    for (const Entry *e : held)
        out.append(withRemaining(*e));
    return out;
}

qint64 Cache::receivedAt(const Record &record) const
{
    const auto it = m_entries.constFind(LookupKey(record.name(), record.type()).view());
    if (it == m_entries.constEnd())
        return -1;
    const QByteArray data = record.rdata();
    const int i = it->indexOf(data, qHash(data));
    return i < 0 ? -1 : it->at(i).received;
}

// Works through the due items, compacts the buckets, sets the timer and only then emits. Slots may
// add or remove records, which would invalidate the pointers and heap items used in the loops.
void Cache::process()
{
    const qint64 t = now();
    QList<Record> expired;
    QList<Record> query;
    QVector<QByteArray> emptied; // buckets with entries that went
    while (!m_events.empty() && m_events.front().when <= t) {
        const Due d = pop(m_events);
        Bucket *list = nullptr;
        Entry *e = find(d.key, d.data, d.hash, &list);
        if (!e || e->gone || e->eventQueued != d.when)
            continue;
        if (e->nextEvent() > t) { // renewed since
            e->eventQueued = e->nextEvent();
            push(m_events, e->eventQueued, d.key, *e);
            continue;
        }
        if (e->expires <= t) {
            e->gone = true;
            expired.append(e->record);
            --m_count;
            // Only the first expired entry of a bucket lists it, so it is compacted once.
            if (list->goneCount++ == 0)
                emptied.append(d.key);
            continue;
        }
        bool due = false;
        // If the timer ran late, several triggers may have passed; they are merged into one query.
        while (e->triggerLeft() && e->triggers[e->trigger] <= t) {
            ++e->trigger;
            due = true;
        }
        if (due)
            query.append(withRemaining(*e));
        e->eventQueued = e->nextEvent();
        push(m_events, e->eventQueued, d.key, *e);
    }
    for (const QByteArray &k : qAsConst(emptied)) {
        const auto it = m_entries.find(k);
        Bucket &list = it.value();
        int kept = 0; // the entries that stay move up over those that go, in one pass
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).gone)
                continue;
            if (kept != i) {
                // Entries and hashes move together, since indexOf relies on equal positions in
                // both.
                list.entries[kept] = list.at(i);
                list.hashes[kept] = list.hashes.at(i);
            }
            ++kept;
        }
        list.goneCount = 0;
        list.truncate(kept);
        if (list.isEmpty())
            m_entries.erase(it);
    }
    // Without the reset, schedule could keep an earlier wake-up that has been dealt with already.
    m_next = -1;
    m_timer.stop();
    if (!m_events.empty())
        schedule(m_events.front().when);
    for (const Record &r : query)
        Q_EMIT shouldQuery(r);
    for (const Record &r : expired)
        Q_EMIT recordExpired(r);
}

} // namespace QMdnsEngine
