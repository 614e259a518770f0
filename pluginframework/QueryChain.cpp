/*
 * Turns a sequence of requests into nested states that share one flag, m_armed. Entering an inner
 * state queues the setting of the flag and then the step's slot. A nextState() on an armed step
 * clears the flag and moves to the final child, which makes the step emit finished() and so enters
 * the next one.
 */
#include "QueryChain.h"

#include <QFinalState>
#include <QSignalTransition>
#include <QState>
#include <QStateMachine>

// Leaves a step on nextState() only while the step is armed, and disarms it.
class ArmedStepTransition : public QSignalTransition
{
public:
    ArmedStepTransition(QueryChain *chain, QObject *machineObject, QState *source)
        : QSignalTransition(machineObject, SIGNAL(nextState()), source)
        , m_chain(chain)
    { }

protected:
    bool eventTest(QEvent *event) override
    {
        // A nextState() that comes while disarmed selects no transition here, and the state
        // machine drops it rather than keeping it for later.
        return QSignalTransition::eventTest(event) && m_chain->m_armed;
    }
    void onTransition(QEvent *) override { m_chain->m_armed = false; }

private:
    QueryChain *m_chain;
};

QueryChain::QueryChain(QObject *machineObject)
    : QObject(machineObject)
    , m_machineObject(machineObject)
{ }

QState *QueryChain::addStep(QStateMachine *machine, const char *slot, QState *previous)
{
    auto *step = new QState(machine);
    auto *inner = new QState(step);
    auto *done = new QFinalState(step);
    step->setInitialState(inner);
    // Armed just before the slot runs: both are queued from the same entry, in this order.
    connect(inner, &QState::entered, this, [this] { m_armed = true; }, Qt::QueuedConnection);
    connect(inner, SIGNAL(entered()), m_machineObject, slot, Qt::QueuedConnection);
    auto *leave = new ArmedStepTransition(this, m_machineObject, inner);
    leave->setTargetState(done);
    if (previous)
        previous->addTransition(previous, SIGNAL(finished()), step);
    else if (machine)
        machine->setInitialState(step);
    return step;
}

void QueryChain::chain(QStateMachine *machine, const QVector<QState *> &steps)
{
    // Three steps give the links 0 to 1 and 1 to 2; an empty list links nothing and leaves the
    // initial state alone.
    for (int i = 0; i + 1 < steps.size(); ++i)
        steps[i]->addTransition(steps[i], SIGNAL(finished()), steps[i + 1]);
    if (!steps.isEmpty() && machine)
        machine->setInitialState(steps.first());
}

bool QueryChain::finish(
    const std::function<void()> &emitFinished, const std::function<QStateMachine *()> &machine)
{
    QPointer<QueryChain> self(this);
    emitFinished();
    if (!self || !m_machineObject)
        return false;
    // Looked up only after the handler has run, as the handler may have changed which machine is
    // current.
    if (QStateMachine *m = machine())
        m->stop();
    return true;
}
