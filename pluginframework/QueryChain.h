#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>

class QState;
class QStateMachine;

// Builds and ends the step chain of a query machine: one step per request, each a composite
// state whose inner state runs the step's slot (queued, once the transition has completed) and
// is left on the machine's nextState(). A step counts a nextState only once its slot has run,
// and only one: a nextState meant for an earlier step, or for an earlier machine whose reply
// came late, moves nothing.
class QueryChain : public QObject
{
public:
    // machineObject: the query machine, whose nextState() drives the steps and whose slots
    // the steps run. Its state machine is passed on each call: a derived query machine may
    // build its chain on a state machine of its own.
    explicit QueryChain(QObject *machineObject);

    // One step of machine running slot (a SLOT() signature of the query machine). With
    // previous, it follows that step; without, it becomes the machine's initial state.
    QState *addStep(QStateMachine *machine, const char *slot, QState *previous);
    // Each step follows the one before it; the first becomes the machine's initial state.
    void chain(QStateMachine *machine, const QVector<QState *> &steps);

    // True from a step's slot until its nextState has been taken.
    bool awaitingReply() const { return m_armed; }
    // Ends the chain: emitFinished, then the machine (as it is then) stops. False when the
    // query machine went away in emitFinished (its owner may replace it from its finish handler).
    bool finish(const std::function<void()> &emitFinished, const std::function<QStateMachine *()> &machine);

private:
    friend class ArmedStepTransition;

    QPointer<QObject> m_machineObject;
    bool m_armed = false;
};
