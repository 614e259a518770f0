/*
 * Runs posted calls when they fall due, from one single-shot timer. post() keeps the deque sorted
 * by due time and arm() sets the timer for its front; runDue() empties what is due and arms again
 * for the rest.
 */
#include "DelayedCalls.h"

DelayedCalls::DelayedCalls(int delayMs, QObject *parent, int budgetMs)
    : QObject(parent)
    , m_delayMs(delayMs)
    , m_budgetMs(budgetMs)
{
    m_clock.start();
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DelayedCalls::runDue);
}

void DelayedCalls::post(QObject *receiver, std::function<void()> call, int delayMs)
{
    const qint64 due = m_clock.elapsed() + qMax(0, delayMs);
    // Delays are mostly of one length: a new call nearly always falls due last.
    auto at = m_calls.end();
    // Strictly later calls only are passed, so calls due at the same millisecond keep their
    // posting order.
    while (at != m_calls.begin() && std::prev(at)->dueMs > due)
        --at;
    m_calls.insert(at, Call { due, receiver, std::move(call) });
    arm();
}

void DelayedCalls::arm()
{
    if (m_calls.empty()) {
        m_timer.stop();
        return;
    }
    const int wait = int(qMax<qint64>(0, m_calls.front().dueMs - m_clock.elapsed()));
    if (!m_timer.isActive() || m_timer.remainingTime() > wait)
        m_timer.start(wait);
}

void DelayedCalls::runDue()
{
    // One clock for when calls are due and for the slice's budget.
    const qint64 start = m_clock.elapsed();
    for (qint64 now = start; !m_calls.empty() && m_calls.front().dueMs <= now
         && (m_budgetMs <= 0 || now - start < m_budgetMs);
         now = m_clock.elapsed()) {
        // Taken out of the deque before it runs, since the call may itself post() and change the
        // deque.
        const Call due = std::move(m_calls.front());
        m_calls.pop_front();
        if (due.receiver)
            due.call();
    }
    arm();
}
