#include "DiscoveryPacing.h"

#include "DelayedCalls.h"
#include "SlicedCalls.h"

#include <QThread>
#include <QTimer>

namespace {

// The pauses after answers of every machine of one thread, on one timer: thousands of answers
// paced together no longer fire as thousands of timers in one pass, and a turn of the event
// loop runs only a slice of those that have ended. The thread keeps only a weak reference: a
// machine destroyed on another thread releases its share there, and neither thread's queue is
// miscounted.
std::shared_ptr<DelayedCalls> pausesOfThisThread()
{
    static thread_local std::weak_ptr<DelayedCalls> s_pauses;
    std::shared_ptr<DelayedCalls> pauses = s_pauses.lock();
    if (!pauses) {
        // The last machine may go in one of the queue's own calls, or on another thread: the
        // queue goes later, on its own thread.
        pauses.reset(new DelayedCalls(0, nullptr, SlicedCalls::DefaultBudgetMs),
            [](DelayedCalls *queue) { queue->deleteLater(); });
        s_pauses = pauses;
    }
    return pauses;
}

} // namespace

DiscoveryPacing::DiscoveryPacing(QObject *parent)
    : QObject(parent)
    , m_stepTimer(new QTimer(this))
    , m_pauses(pausesOfThisThread())
{
    m_stepTimer->setSingleShot(true);
    connect(m_stepTimer, &QTimer::timeout, this, &DiscoveryPacing::stepTimedOut);
}

DiscoveryPacing::~DiscoveryPacing()
{
    m_stepTimer->disconnect(this);
    delete m_stepTimer;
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
    // The queue is used on its own thread only: a machine answered in another thread (moved
    // there) is paced by a timer of its own. The queue drops the call of a machine gone before
    // its pause ends.
    if (m_pauses->thread() == QThread::currentThread())
        m_pauses->post(this, std::move(advance), pacingMs());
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
