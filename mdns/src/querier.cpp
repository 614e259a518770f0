#include "querier.h"
#include "qmdnsengine/dns.h"

#include <algorithm>
#include <limits>

namespace QMdnsEngine {

namespace {
constexpr qint64 MaxInterval = 3600 * 1000;
constexpr qint64 BatchWindow = 500; // refresh queries due this soon go along with one sent now
const char *const QuerierName = "qmdnsengine-querier";

} // namespace

Querier *Querier::of(AbstractServer *server)
{
    Querier *q = server->findChild<Querier *>(QLatin1String(QuerierName), Qt::FindDirectChildrenOnly);
    return q ? q : new Querier(server);
}

Querier::Querier(AbstractServer *server) : QObject(server), m_server(server)
{
    setObjectName(QLatin1String(QuerierName));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_next = -1;
        process();
    });
    connect(server, &AbstractServer::messageReceived, this, &Querier::onMessage);
    connect(&m_cache, &Cache::shouldQuery, this, &Querier::onShouldQuery);
    // A cached pointer makes its target wanted: the instance a PTR names, the host an SRV names.
    connect(&m_cache, &Cache::recordAdded, this, [this](const Record &r) {
        if (r.type() == PTR || r.type() == SRV)
            want(nameKey(r.target()));
    });
    connect(&m_cache, &Cache::recordExpired, this, [this](const Record &r) {
        if (r.type() == PTR || r.type() == SRV)
            unwant(nameKey(r.target()));
        tellWatchers(r, Expired);
    });
    // once the querier is gone, everything comes through again
    server->setNameFilter([q = QPointer<Querier>(this)](const QByteArray &name) { return !q || q->wants(name); });
}

void Querier::want(const QByteArray &key)
{
    ++m_wanted[key];
}

void Querier::unwant(const QByteArray &key)
{
    auto it = m_wanted.find(key);
    if (it != m_wanted.end() && --*it <= 0)
        m_wanted.erase(it);
}

void Querier::setClock(Cache::Clock clock)
{
    m_cache.setClock(std::move(clock));
}

QByteArray Querier::key(const QByteArray &name, quint16 type)
{
    return nameTypeKey(name, type);
}

void Querier::schedule(qint64 when)
{
    if (m_next >= 0 && m_next <= when)
        return;
    m_next = when;
    m_timer.start(int(qBound<qint64>(0, when - m_cache.now(), std::numeric_limits<int>::max())));
}

void Querier::arm(Slot slot, const QByteArray &key, qint64 when)
{
    std::vector<Due> &heap = m_due[slot];
    if (heap.size() >= 2 * size_t(m_questions.size()) + 1024) {
        // mostly items of questions that moved on or went: only the current ones are kept
        std::vector<Due> kept;
        for (Due &d : heap) {
            if (current(slot, d))
                kept.push_back(std::move(d));
        }
        heap.swap(kept);
        std::make_heap(heap.begin(), heap.end());
    }
    heap.push_back(Due{when, key});
    std::push_heap(heap.begin(), heap.end());
    schedule(when);
}

bool Querier::current(Slot slot, const Due &d) const
{
    const auto it = m_questions.constFind(d.key);
    return it != m_questions.constEnd() && (slot == NextSlot ? it->next : it->once) == d.when;
}

Querier::Due Querier::pop(std::vector<Due> &heap)
{
    std::pop_heap(heap.begin(), heap.end());
    Due d = std::move(heap.back());
    heap.pop_back();
    return d;
}

void Querier::dropStale(Slot slot)
{
    std::vector<Due> &heap = m_due[slot];
    while (!heap.empty() && !current(slot, heap.front()))
        pop(heap);
}

void Querier::addQuestion(const QByteArray &name, quint16 type, Mode mode, qint64 firstDelay)
{
    const QByteArray k = key(name, type);
    auto it = m_questions.find(k);
    if (it != m_questions.end()) {
        ++it->refs;
        if (mode == Continuous)
            it->mode = Continuous;
        return;
    }
    const qint64 t = m_cache.now();
    Question q{name, type, mode, 1, 1000, t + firstDelay, -1, -1};
    const auto left = m_left.find(k);
    if (left != m_left.end()) {
        // asked again at once after it was dropped (a caller that starts over): the back-off
        // goes on (RFC 6762 5.2), and the next query asks for a multicast answer (5.4); asked
        // again later, it is a new question, so that what was announced meanwhile is heard
        if (t - left->dropped < ReaskWindow && left->lastSent + 2 * left->interval > t) {
            q.interval = left->interval;
            q.lastSent = left->lastSent;
            q.next = qMax(q.next, left->lastSent + left->interval / 2);
        }
        m_left.erase(left);
    }
    m_questions.insert(k, q);
    want(nameKey(name));
    arm(NextSlot, k, q.next);
}

void Querier::addNewQuestion(const QByteArray &name, quint16 type, Mode mode)
{
    const QByteArray k = key(name, type);
    m_left.remove(k);
    addQuestion(name, type, mode);
    Question &q = m_questions[k];
    if (q.lastSent < 0)
        return;
    // asked by another caller already: it starts over for both
    q.interval = 1000;
    q.lastSent = -1;
    q.next = m_cache.now();
    arm(NextSlot, k, q.next);
}

void Querier::removeQuestion(const QByteArray &name, quint16 type)
{
    auto it = m_questions.find(key(name, type));
    if (it != m_questions.end() && --it->refs <= 0) {
        const qint64 t = m_cache.now();
        forgetLeft(t);
        if (it->lastSent >= 0) {
            m_left.insert(it.key(), Left{it->interval, it->lastSent, t});
            m_leftOrder.emplace_back(t, it.key());
        }
        unwant(nameKey(it->name));
        m_questions.erase(it);
    }
}

// Entries go from the front: those past ReaskWindow, and the oldest while the memory is at its
// bound (a flood of questions dropped within one window). Each is visited once, when it goes; an
// item whose question was asked again, or dropped again since, takes nothing else with it.
void Querier::forgetLeft(qint64 t)
{
    const size_t bound = size_t(m_questions.size()) + 1024;
    while (!m_leftOrder.empty()
           && (m_leftOrder.front().first + ReaskWindow <= t || m_leftOrder.size() >= bound)) {
        ++m_leftVisits;
        const std::pair<qint64, QByteArray> &front = m_leftOrder.front();
        const auto left = m_left.find(front.second);
        if (left != m_left.end() && left->dropped == front.first)
            m_left.erase(left);
        m_leftOrder.pop_front();
    }
}

void Querier::queryOnce(const QByteArray &name, quint16 type, qint64 delay)
{
    const QByteArray k = key(name, type);
    auto it = m_questions.find(k);
    if (it == m_questions.end())
        return;
    const qint64 when = qMax(m_cache.now() + delay, it->lastSent + 1000);
    if (it->once < 0 || when < it->once) {
        it->once = when;
        arm(OnceSlot, k, when);
    }
}

void Querier::reconfirm(const Record &record)
{
    const qint64 t = m_cache.now();
    if (m_cache.receivedAt(record) < 0)
        return;
    for (const Reconfirm &r : qAsConst(m_reconfirms)) {
        if (r.record.sameAs(record))
            return;
    }
    m_reconfirms.append(Reconfirm{record, t, t + 1000, t + ReconfirmWait});
    addQuestion(record.name(), record.type(), UntilAnswered);
    const QByteArray k = key(record.name(), record.type());
    m_questions.find(k)->once = t;
    arm(OnceSlot, k, t);
}

void Querier::onShouldQuery(const Record &record)
{
    // Only records someone still asks about are refreshed. The record carries its remaining TTL;
    // the batching delay takes at most a tenth of it, so short-lived records are asked for in time.
    queryOnce(record.name(), record.type(), qMin<qint64>(BatchWindow, qint64(record.ttl()) * 100));
}

int Querier::watch(const QByteArray &name, std::function<void(const Record &, Heard)> f)
{
    const int id = m_nextWatch++;
    const QByteArray k = nameKey(name);
    m_watches[k].append(Watch{id, std::move(f)});
    m_watchNames.insert(id, k);
    want(k);
    return id;
}

void Querier::unwatch(int id)
{
    const QByteArray k = m_watchNames.take(id);
    auto it = m_watches.find(k);
    if (it == m_watches.end())
        return;
    for (int i = 0; i < it->size(); ++i) {
        if (it->at(i).id == id) {
            it->removeAt(i);
            unwant(k);
            break;
        }
    }
    if (it->isEmpty())
        m_watches.erase(it);
}

void Querier::onMessage(const Message &message)
{
    if (!message.isResponse())
        return;
    const QList<Record> records = message.records();
    for (const Record &r : records) {
        const bool changed = m_cache.addRecord(r);
        Q_EMIT recordReceived(r, changed);
        tellWatchers(r, Received);
    }
    Q_EMIT messageHandled();
}

void Querier::tellWatchers(const Record &record, Heard heard)
{
    const auto it = m_watches.constFind(nameKey(record.name()));
    if (it == m_watches.constEnd())
        return;
    const QList<Watch> watchers = *it; // a watcher may unwatch while called
    for (const Watch &w : watchers) {
        if (m_watchNames.contains(w.id))
            w.f(record, heard);
    }
}

void Querier::process()
{
    const qint64 t = m_cache.now();
    QList<Query> due;
    qint64 next = std::numeric_limits<qint64>::max();
    QList<Record> flush;
    for (int i = 0; i < m_reconfirms.size();) {
        Reconfirm &r = m_reconfirms[i];
        const QByteArray k = key(r.record.name(), r.record.type());
        if (m_cache.receivedAt(r.record) > r.started || t >= r.deadline) {
            if (m_cache.receivedAt(r.record) >= 0 && m_cache.receivedAt(r.record) <= r.started)
                flush.append(r.record);
            removeQuestion(r.record.name(), r.record.type());
            m_reconfirms.removeAt(i);
            continue;
        }
        if (r.retry >= 0 && t >= r.retry) {
            r.retry = -1;
            auto q = m_questions.find(k);
            if (q != m_questions.end()) {
                q->once = t;
                arm(OnceSlot, k, t);
            }
        }
        next = qMin(next, r.retry >= 0 ? r.retry : r.deadline);
        ++i;
    }
    // The questions due now: each taken once, whichever of its times came up.
    QVector<QByteArray> taken;
    for (Slot slot : {NextSlot, OnceSlot}) {
        std::vector<Due> &heap = m_due[slot];
        while (!heap.empty() && heap.front().when <= t) {
            const Due d = pop(heap);
            if (current(slot, d))
                taken.append(d.key);
        }
    }
    for (const QByteArray &k : qAsConst(taken)) {
        const auto it = m_questions.find(k);
        if (it == m_questions.end())
            continue;
        Question &q = *it;
        bool send = false;
        if (q.next <= t) {
            // A unique record (cache-flush) is the whole answer: its owner announces changes
            // and the cache asks for it again before it runs out (RFC 6762 5.2, 10.2).
            Record any;
            const bool answered
                = m_cache.lookupRecord(q.name, q.type, any) && (q.mode == UntilAnswered || any.flushCache());
            if (answered) {
                q.next = t + 1000; // looked at again each second in case the answer goes
            } else {
                send = true;
                q.next = t + q.interval;
                q.interval = qMin(q.interval * 2, MaxInterval);
            }
            arm(NextSlot, k, q.next);
        }
        if (q.once >= 0 && q.once <= t)
            send = true;
        if (send) {
            Query query(q.name, q.type);
            // the first query of a question asks for a unicast answer (RFC 6762 5.4), which
            // a responder need not hold back after multicasting the same records
            query.setUnicastResponse(q.lastSent < 0);
            q.once = -1;
            q.lastSent = t;
            due.append(query);
        }
    }
    // Extra queries due within BatchWindow go along with those sent now.
    if (!due.isEmpty()) {
        std::vector<Due> &once = m_due[OnceSlot];
        std::vector<Due> keep;
        while (!once.empty() && once.front().when <= t + BatchWindow) {
            Due d = pop(once);
            if (!current(OnceSlot, d))
                continue;
            Question &q = m_questions[d.key];
            if (q.lastSent + 1000 <= t) {
                q.once = -1;
                q.lastSent = t;
                due.append(Query(q.name, q.type));
            } else {
                keep.push_back(std::move(d));
            }
        }
        for (Due &d : keep) {
            once.push_back(std::move(d));
            std::push_heap(once.begin(), once.end());
        }
    }
    for (Slot slot : {NextSlot, OnceSlot}) {
        dropStale(slot);
        if (!m_due[slot].empty())
            next = qMin(next, m_due[slot].front().when);
    }
    m_next = -1;
    m_timer.stop();
    if (next != std::numeric_limits<qint64>::max())
        schedule(next);
    if (!due.isEmpty())
        send(due);
    for (const Record &r : flush)
        m_cache.removeRecord(r);
}

void Querier::send(const QList<Query> &queries)
{
    // Questions fill a datagram up to half its size; their known answers follow, and
    // answers that do not fit go into further datagrams with the TC bit set on the one before.
    // The records being reconfirmed are left out.
    QHash<QByteArray, QSet<QByteArray>> checked;
    for (const Reconfirm &r : qAsConst(m_reconfirms))
        checked[key(r.record.name(), r.record.type())].insert(r.record.rdata());
    int i = 0;
    while (i < queries.size()) {
        Message m;
        PacketWriter w;
        QList<Record> answers;
        while (i < queries.size() && (m.queries().isEmpty() || w.size() < MaxPacket / 2)) {
            const Query &q = queries.at(i);
            if (!w.addQuery(q, MaxPacket) && !m.queries().isEmpty())
                break;
            ++i;
            m.addQuery(q);
            answers += m_cache.knownAnswers(q.name(), q.type(), checked.value(key(q.name(), q.type())));
        }
        for (Record known : qAsConst(answers)) {
            known.setFlushCache(false);
            if (!w.addRecord(known, MaxPacket)) {
                m.setTruncated(true);
                m_server->sendMessageToAll(m);
                m = Message();
                w = PacketWriter();
                w.addRecord(known, MaxPacket);
            }
            m.addRecord(known);
        }
        m_server->sendMessageToAll(m);
    }
}

} // namespace QMdnsEngine
