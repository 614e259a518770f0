#include "DiscoveryPacing.h"

#include "DelayedCalls.h"
#include "SlicedCalls.h"

#include <QTimer>

namespace {

// The pauses after answers of every machine of one thread, on one timer: thousands of answers
// paced together no longer fire as thousands of timers in one pass, and a turn of the event
// loop runs only a slice of those that have ended.
class PacedAdvances
{
public:
    // One queue for each thread, while a machine made in that thread is there to use it.
    static void take()
    {
        if (!s_users++)
            s_queue = new DelayedCalls(0, nullptr, SlicedCalls::DefaultBudgetMs);
    }
    static void release()
    {
        if (--s_users)
            return;
        // The last machine may go in one of the queue's own calls: the queue goes after it.
        s_queue->deleteLater();
        s_queue = nullptr;
    }
    static DelayedCalls *ofThisThread() { return s_queue; }

private:
    static thread_local DelayedCalls *s_queue;
    static thread_local int s_users;
};

thread_local DelayedCalls *PacedAdvances::s_queue = nullptr;
thread_local int PacedAdvances::s_users = 0;

} // namespace

DiscoveryPacing::DiscoveryPacing(QObject *parent)
    : QObject(parent)
    , m_stepTimer(new QTimer(this))
{
    PacedAdvances::take();
    m_stepTimer->setSingleShot(true);
    connect(m_stepTimer, &QTimer::timeout, this, &DiscoveryPacing::stepTimedOut);
}

DiscoveryPacing::~DiscoveryPacing()
{
    m_stepTimer->disconnect(this);
    delete m_stepTimer;
    PacedAdvances::release();
}

void DiscoveryPacing::setStepTimings(int stepTimeoutMs, int pacingMs)
{
    m_stepTimeoutMs = stepTimeoutMs;
    m_pacingMs = pacingMs;
}

void DiscoveryPacing::beginSequence()
{
    ++m_generation;
    m_running = true;
    m_advancePending = false;
    buildSequence();
    m_stepTimer->start(stepTimeoutMs());
}

void DiscoveryPacing::restartSequence()
{
    m_stepTimer->stop();
    stopSequence();
    beginSequence();
}

void DiscoveryPacing::finishSequence()
{
    m_stepTimer->stop();
    m_running = false;
    ++m_generation;
    stopSequence();
}

void DiscoveryPacing::paceAnswer()
{
    m_stepTimer->stop();
    m_advancePending = true;
    const int generation = m_generation;
    auto advance = [this, generation] {
        if (generation == m_generation)
            pacedAdvance();
    };
    // A machine answered in a thread other than the one it was made in has no queue there.
    // The queue drops the call of a machine gone before its pause ends.
    if (DelayedCalls *queue = PacedAdvances::ofThisThread())
        queue->post(this, std::move(advance), pacingMs());
    else
        QTimer::singleShot(pacingMs(), this, std::move(advance));
}

void DiscoveryPacing::pacedAdvance()
{
    m_advancePending = false;
    if (m_running && inStep()) {
        advanceSequence();
        m_stepTimer->start(stepTimeoutMs());
    }
}

void DiscoveryPacing::stepTimedOut()
{
    m_stepTimer->stop();
    const int before = m_timeouts++;
    if (before >= MaxRestarts) {
        givingUp();
        finishSequence();
        return;
    }
    retrying(m_timeouts);
    restartSequence();
}
