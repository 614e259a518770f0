#ifndef QMDNSENGINE_QUERIER_H
#define QMDNSENGINE_QUERIER_H

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

#include "qmdnsengine/abstractserver.h"
#include "qmdnsengine/cache.h"
#include "qmdnsengine/dns.h"

namespace QMdnsEngine {

// One per server: keeps every answer heard on it and sends the questions that browsers,
// resolvers and record queries ask, batched into as few datagrams as fit (RFC 6762 5.2, 7.1,
// 7.2). A question is sent at once, then after 1, 2, 4 ... seconds (at most an hour apart).
// One that only wants an answer, and one whose answer is a unique record (cache-flush), stops
// while the cache holds one; then its records are asked for again when the cache reaches
// 80-95 % of their TTL. A question asked again within ReaskWindow of being dropped goes on from
// where it stood (its interval and its last query), so callers that start over at once do not
// restart it; one asked again later is a new question and is sent at once.
class Querier : public QObject
{
    Q_OBJECT

public:
    static Querier *of(AbstractServer *server);

    Cache *cache() { return &m_cache; }
    void setClock(Cache::Clock clock);

    enum Mode { Continuous, UntilAnswered };
    // firstDelay holds the first query back, e.g. for records that usually come along in
    // the rest of the same burst of answers.
    void addQuestion(const QByteArray &name, quint16 type, Mode mode, qint64 firstDelay = 0);
    static constexpr qint64 FollowUpDelay = 100;
    // A question that starts over, whatever it asked before (a user asking the network again):
    // sent at once for a unicast answer, then after 1, 2, 4 ... seconds.
    void addNewQuestion(const QByteArray &name, quint16 type, Mode mode);
    void removeQuestion(const QByteArray &name, quint16 type);
    // Callers that start over (the routing client's restarts) drop a question and ask it again
    // in the same pass. Shorter than the second between a responder's first two announcements
    // (RFC 6762 8.3): a device that announced itself while its question was away is heard at
    // its next announcement, or asked for at once.
    static constexpr qint64 ReaskWindow = 1000;
    // One extra query of a question soon (refresh, reconfirm); held back when the same
    // question went out less than a second ago.
    void queryOnce(const QByteArray &name, quint16 type, qint64 delay = 0);

    // Asks again for a cached record, leaving only it out of the known answers (the others of
    // the question are offered as usual, so only its owner answers), and drops it when nothing
    // answers within ReconfirmWait (RFC 6762 10.4).
    void reconfirm(const Record &record);
    static constexpr qint64 ReconfirmWait = 3000;

    // Calls f with every received record owned by name, once the cache has taken it, and with
    // every record of the name the cache drops (cheaper than recordReceived and recordExpired
    // when many objects each want one name); unwatch with the returned id.
    enum Heard { Received, Expired };
    int watch(const QByteArray &name, std::function<void(const Record &, Heard)> f);
    void unwatch(int id);

    // Sends what is due at the cache's clock; the querier's own timer calls it.
    void process();

    static constexpr int MaxPacket = 1400;

    // Whether records owned by name are kept: it has a question or a watch, or a cached PTR or
    // SRV record points to it. The server drops the others as it decodes a datagram.
    bool wants(const QByteArray &name) const { return m_wanted.contains(nameKey(name)); }

    // The dropped questions remembered, and how many entries of them were looked at so far
    // (for tests of the bound).
    int leftSize() const { return m_left.size(); }
    quint64 leftVisits() const { return m_leftVisits; }

Q_SIGNALS:
    // Every record of every response, once the cache has taken it; changed as Cache::addRecord
    // tells it.
    void recordReceived(const QMdnsEngine::Record &record, bool changed);
    // After all records of one response are in the cache.
    void messageHandled();

private:
    explicit Querier(AbstractServer *server);
    void onMessage(const Message &message);
    void tellWatchers(const Record &record, Heard heard);
    void want(const QByteArray &key);
    void unwant(const QByteArray &key);
    void onShouldQuery(const Record &record);
    void schedule(qint64 when);
    void send(const QList<Query> &queries);

    struct Question {
        QByteArray name;
        quint16 type;
        Mode mode;
        int refs;
        qint64 interval;
        qint64 next;
        qint64 lastSent;
        qint64 once; // -1: no extra query wanted
    };
    static QByteArray key(const QByteArray &name, quint16 type);
    // The questions' next and once times in two heaps, so that a pass visits only the
    // questions due (and those with an extra query due within BatchWindow). An item whose
    // question has moved on is dropped when it comes up.
    struct Due {
        qint64 when;
        QByteArray key;
        bool operator<(const Due &o) const { return when > o.when; } // soonest on top
    };
    enum Slot { NextSlot, OnceSlot };
    void arm(Slot slot, const QByteArray &key, qint64 when);
    bool current(Slot slot, const Due &d) const;
    static Due pop(std::vector<Due> &heap);
    void dropStale(Slot slot);
    std::vector<Due> m_due[2];
    struct Reconfirm {
        Record record;
        qint64 started;
        qint64 retry;
        qint64 deadline;
    };
    QList<Reconfirm> m_reconfirms;
    struct Watch {
        int id;
        std::function<void(const Record &, Heard)> f;
    };
    QHash<QByteArray, QList<Watch>> m_watches;
    QHash<int, QByteArray> m_watchNames;
    int m_nextWatch = 1;
    // Dropped questions, with where they stood, for ReaskWindow; in the order they were
    // dropped, so that forgetting them visits only those that go.
    struct Left {
        qint64 interval;
        qint64 lastSent;
        qint64 dropped;
    };
    QHash<QByteArray, Left> m_left;
    std::deque<std::pair<qint64, QByteArray>> m_leftOrder; // (dropped, key), oldest first
    void forgetLeft(qint64 t);
    quint64 m_leftVisits = 0;
    QHash<QByteArray, int> m_wanted; // nameKey -> questions, watches and records pointing to it

    AbstractServer *m_server;
    Cache m_cache;
    QHash<QByteArray, Question> m_questions;
    QTimer m_timer;
    qint64 m_next = -1;
};

} // namespace QMdnsEngine

#endif
