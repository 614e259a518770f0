#ifndef QMDNSENGINE_CACHE_H
#define QMDNSENGINE_CACHE_H

#include <QHash>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <functional>
#include <vector>

#include "record.h"

namespace QMdnsEngine {

// Records with their TTLs. A record asks to be queried again at about 80, 85, 90 and 95 %
// of its TTL (shouldQuery) and is dropped when the TTL runs out (recordExpired). A goodbye
// (TTL 0) and a cache-flush answer make the records they replace expire one second later.
class Cache : public QObject
{
    Q_OBJECT

public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    explicit Cache(QObject *parent = nullptr);

    void setClock(Clock clock);
    qint64 now() const { return m_clock(); }
    void setMaximumRecords(int maximum) { m_maximum = maximum; }

    // true when what the cache holds for the record's name and type changed (a new record, a
    // goodbye, records replaced by a cache-flush answer); false for an answer that repeats the
    // one record held, which only renews its TTL.
    bool addRecord(const Record &record);
    // Drops a record at once (reported through recordExpired).
    void removeRecord(const Record &record);

    // The record received last, with its remaining TTL.
    bool lookupRecord(const QByteArray &name, quint16 type, Record &record) const;
    bool lookupRecords(const QByteArray &name, quint16 type, QList<Record> &records) const;
    // Records still above half their TTL, as sent in a query's known-answer list, but for those
    // whose data is in except.
    QList<Record> knownAnswers(const QByteArray &name, quint16 type, const QSet<QByteArray> &except = {}) const;
    // The records of the name and type but those given a goodbye, the one received last first.
    // A record that a cache-flush answer replaces is among them until it goes, a second later.
    QList<Record> heldRecords(const QByteArray &name, quint16 type) const;
    // Time the record was last received, or -1.
    qint64 receivedAt(const Record &record) const;
    int size() const { return m_count; }

    // Runs what is due at now(); the cache's own timer calls it.
    void process();

Q_SIGNALS:
    void shouldQuery(const QMdnsEngine::Record &record);
    void recordAdded(const QMdnsEngine::Record &record);
    void recordExpired(const QMdnsEngine::Record &record);

private:
    struct Entry {
        Record record;
        QByteArray data; // record.rdata(), kept: comparing records is the cache's hot path
        uint hash;       // qHash(data)
        qint64 received;
        qint64 expires;
        // times of the refresh queries; those from index `trigger` on are still to come
        qint64 triggers[4];
        int trigger;
        bool gone; // taken out by process(), dropped from its bucket at the end of the pass
        bool goodbye; // its owner said it goes (TTL 0); it does a second later
        // the soonest items of the entry in the two heaps; a later event or expiry (a renewal)
        // is pushed only when that item comes up
        qint64 eventQueued;
        qint64 expiryQueued;
        bool triggerLeft() const { return trigger < 4; }
        qint64 nextEvent() const { return trigger < 4 ? triggers[trigger] : expires; }
        void dropTriggers() { trigger = 4; }
    };
    // The records of one name and type. A name may own a thousand (a busy PTR): a record is
    // looked for in the compact list of hashes, and in a large set through an index by data.
    struct Bucket {
        static constexpr int Indexed = 16; // from this size on
        QVector<Entry> entries;
        QVector<uint> hashes;
        QHash<QByteArray, int> index; // data -> entry, in a large set
        int latest = -1;              // the entry received last
        int goneCount = 0;            // entries process() took out in this pass
        int size() const { return entries.size(); }
        bool isEmpty() const { return entries.isEmpty(); }
        const Entry &at(int i) const { return entries.at(i); }
        Entry &operator[](int i) { return entries[i]; }
        void append(const Entry &e)
        {
            entries.append(e);
            hashes.append(e.hash);
            latest = entries.size() - 1;
            if (!index.isEmpty())
                index.insert(e.data, latest);
            else if (entries.size() >= Indexed)
                reindex();
        }
        void remove(int i)
        {
            entries.remove(i);
            hashes.remove(i);
            renumber();
        }
        void truncate(int n)
        {
            entries.resize(n);
            hashes.resize(n);
            renumber();
        }
        // after entries went: the latest and the index again
        void renumber()
        {
            latest = -1;
            for (int j = 0; j < entries.size(); ++j) {
                if (latest < 0 || entries.at(j).received >= entries.at(latest).received)
                    latest = j;
            }
            index.clear();
            if (entries.size() >= Indexed)
                reindex();
        }
        void reindex()
        {
            index.clear();
            for (int j = 0; j < entries.size(); ++j)
                index.insert(entries.at(j).data, j);
        }
        int indexOf(const QByteArray &data, uint hash) const;
        QVector<Entry>::iterator begin() { return entries.begin(); }
        QVector<Entry>::iterator end() { return entries.end(); }
        QVector<Entry>::const_iterator begin() const { return entries.begin(); }
        QVector<Entry>::const_iterator end() const { return entries.end(); }
    };
    // What is due when, found without walking the cache. An entry has an item in each heap at
    // or before its next event and its expiry; one that has moved on since is pushed again when
    // the item comes up. Items of entries that went, or that were replaced by a sooner one, are
    // dropped when they come up (or when the heaps are rebuilt).
    struct Due {
        qint64 when;
        QByteArray key;  // the bucket's, shared
        QByteArray data; // the entry's, shared
        uint hash;
        bool operator<(const Due &o) const { return when > o.when; } // soonest on top
    };
    Entry *find(const QByteArray &key, const QByteArray &data, uint hash, Bucket **bucket = nullptr);
    static void push(std::vector<Due> &heap, qint64 when, const QByteArray &key, const Entry &e);
    static Due pop(std::vector<Due> &heap);
    void pushEvents(const QByteArray &key, Entry &e);
    void rebuildHeaps();
    static QByteArray key(const QByteArray &name, quint16 type);
    void schedule(qint64 when);
    void setTriggers(Entry &e, qint64 t, quint32 ttl);
    void evictOne();
    Record withRemaining(const Entry &e) const;

    Clock m_clock;
    QHash<QByteArray, Bucket> m_entries;
    std::vector<Due> m_events;   // by Entry::nextEvent()
    std::vector<Due> m_expiries; // by Entry::expires, for evictOne
    QTimer m_timer;
    qint64 m_next = -1;
    int m_count = 0;
    // A thousand Dante devices hold about 15,000 records in one engine's cache; the bound is
    // for a flood of made-up names, far above what a large network announces.
    int m_maximum = 200000;
    QRandomGenerator m_random; // TTL jitter; the global generator locks on every draw
};

} // namespace QMdnsEngine

#endif
