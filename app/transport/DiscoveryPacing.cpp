#include "DiscoveryPacing.h"

#include "SlicedCalls.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

namespace {

// The pauses after answers of every machine of one thread, in the order they end, on one
// timer. A turn of the event loop runs at most BudgetMs of ended pauses: thousands of answers
// paced together no longer fire as thousands of timers in one pass.
class PacedAdvances : public QObject
{
public:
    static constexpr int BudgetMs = SlicedCalls::DefaultBudgetMs;

    PacedAdvances()
    {
        m_clock.start();
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &PacedAdvances::run);
    }

    void post(int ms, std::function<void()> call)
    {
        const qint64 due = m_clock.elapsed() + qMax(0, ms);
        // Pauses are mostly of one length: a new one nearly always ends last.
        auto at = m_pending.end();
        while (at != m_pending.begin() && std::prev(at)->due > due)
            --at;
        m_pending.insert(at, Pending { due, std::move(call) });
        arm();
    }

    // One queue for each thread, while a machine made in that thread is there to use it.
    static void take()
    {
        if (!s_users++)
            s_queue = new PacedAdvances;
    }
    static void release()
    {
        if (--s_users)
            return;
        // The last machine may go in one of the queue's own calls: the queue goes after it.
        if (s_queue->m_running)
            s_queue->m_orphaned = true;
        else
            delete s_queue;
        s_queue = nullptr;
    }
    static PacedAdvances *ofThisThread() { return s_queue; }

private:
    struct Pending
    {
        qint64 due;
        std::function<void()> call;
    };

    void arm()
    {
        if (m_pending.empty()) {
            m_timer.stop();
            return;
        }
        const int wait = int(qMax<qint64>(0, m_pending.front().due - m_clock.elapsed()));
        if (!m_timer.isActive() || m_timer.remainingTime() > wait)
            m_timer.start(wait);
    }

    void run()
    {
        QElapsedTimer slice;
        slice.start();
        m_running = true;
        while (!m_orphaned && !m_pending.empty() && m_pending.front().due <= m_clock.elapsed()
            && slice.elapsed() < BudgetMs) {
            std::function<void()> call = std::move(m_pending.front().call);
            m_pending.pop_front();
            call();
        }
        m_running = false;
        if (m_orphaned)
            delete this;
        else
            arm();
    }

    std::deque<Pending> m_pending;
    bool m_running = false;
    bool m_orphaned = false;
    QTimer m_timer;
    QElapsedTimer m_clock;
    static thread_local PacedAdvances *s_queue;
    static thread_local int s_users;
};

thread_local PacedAdvances *PacedAdvances::s_queue = nullptr;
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
    // The machine may be gone before its pause ends.
    const QPointer<DiscoveryPacing> self(this);
    auto advance = [self, generation] {
        if (self && generation == self->m_generation)
            self->pacedAdvance();
    };
    // A machine answered in a thread other than the one it was made in has no queue there.
    if (PacedAdvances *queue = PacedAdvances::ofThisThread())
        queue->post(pacingMs(), std::move(advance));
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
