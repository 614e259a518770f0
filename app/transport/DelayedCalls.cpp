#include "DelayedCalls.h"

DelayedCalls::DelayedCalls(int delayMs, QObject *parent)
    : QObject(parent)
    , m_delayMs(delayMs)
{
    m_clock.start();
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DelayedCalls::runDue);
}

void DelayedCalls::post(QObject *receiver, std::function<void()> call)
{
    // Every call waits as long, so the queue stays in the order of the times they are due.
    m_calls.push_back(Call { m_clock.elapsed() + m_delayMs, receiver, std::move(call) });
    if (!m_timer.isActive())
        m_timer.start(m_delayMs);
}

void DelayedCalls::runDue()
{
    const qint64 now = m_clock.elapsed();
    while (!m_calls.empty() && m_calls.front().dueMs <= now) {
        const Call due = std::move(m_calls.front());
        m_calls.pop_front();
        if (due.receiver)
            due.call();
    }
    if (!m_calls.empty())
        m_timer.start(int(qMax<qint64>(0, m_calls.front().dueMs - now)));
}
