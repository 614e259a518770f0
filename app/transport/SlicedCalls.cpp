/*
 * Queues calls and runs them from a zero-interval timer, which is restarted after each slice that
 * leaves work behind.
 */
#include "SlicedCalls.h"

SlicedCalls::SlicedCalls(int budgetMs, QObject *parent)
    : QObject(parent)
    , m_budgetMs(budgetMs)
{
    m_next.setParent(this);
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, &SlicedCalls::runSlice);
}

void SlicedCalls::post(std::function<void()> call)
{
    m_calls.push_back(std::move(call));
    if (!m_next.isActive())
        m_next.start();
}

void SlicedCalls::runSlice()
{
    QElapsedTimer clock;
    clock.start();
    int ran = 0;
    // At least one call per slice, so a slow call cannot stop the queue.
    while (!m_calls.empty() && (ran == 0 || clock.elapsed() < m_budgetMs)) {
        // Taken out of the queue before it runs, so the call itself may post() more work or
        // clear() the queue without destroying the function being executed.
        std::function<void()> call = std::move(m_calls.front());
        m_calls.pop_front();
        ++ran;
        call();
    }
    if (!m_calls.empty())
        m_next.start();
    emit sliceDone(ran, int(m_calls.size()));
}

void SlicedCalls::clear()
{
    m_next.stop();
    m_calls.clear();
}
