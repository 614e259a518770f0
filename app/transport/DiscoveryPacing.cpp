#include "DiscoveryPacing.h"

#include <QTimer>

DiscoveryPacing::DiscoveryPacing(QObject *parent)
    : QObject(parent)
    , m_stepTimer(new QTimer(this))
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
    QTimer::singleShot(pacingMs(), this, [this, generation] {
        if (generation == m_generation)
            pacedAdvance();
    });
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
