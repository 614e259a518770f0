#pragma once

#include "taDevice.h"

#include <QHash>
#include <QVector>

// How many of a list's records a test holds for (absent, or still in discovery), for a hub's
// device counts. The hub tells it of each record whose state may have changed, so a change costs
// the same with ten records or ten thousand; the whole list is looked at again only when it
// holds another number of records than the tally knows of (records leave a list all at once, at
// a refresh, or one at a time, by the user's delete).
template <typename Record> class RecordTally
{
public:
    using Test = bool (*)(const Record *);
    explicit RecordTally(Test test)
        : m_test(test)
    { }

    void note(const Record *record)
    {
        if (!record)
            return;
        const bool holds = m_test(record);
        bool &held = m_held[record];
        m_count += int(holds) - int(held);
        held = holds;
    }

    int count(const QVector<taDevice *> &records)
    {
        if (records.size() != m_held.size()) {
            m_held.clear();
            m_count = 0;
            for (const taDevice *d : records)
                note(static_cast<const Record *>(d));
        }
        return m_count;
    }

    void clear()
    {
        m_held.clear();
        m_count = 0;
    }

private:
    Test m_test;
    QHash<const Record *, bool> m_held;
    int m_count = 0;
};

// The test of the AES67 and control hubs' error counts.
template <typename Record> bool isAbsent(const Record *record)
{
    return !record->isPresent();
}
