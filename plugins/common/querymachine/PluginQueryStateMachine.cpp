#include "PluginQueryStateMachine.h"

#include <QFinalState>
#include <QState>
#include <QStateMachine>
#include <QTimer>
#include <QVector>

#include "taDevice.h"

namespace {
constexpr int advanceDelayMs = 25;
}

PluginQueryStateMachine::PluginQueryStateMachine(QObject *parent)
    : QObject(parent)
    , machine(new QStateMachine(this))
{
    connect(this, SIGNAL(nextState()), this, SLOT(nextStateHandled()));
}

PluginQueryStateMachine::~PluginQueryStateMachine()
{
    if (machine) {
        machine->stop();
        delete machine;
        machine = nullptr;
    }
    device = nullptr;
}

QString PluginQueryStateMachine::deviceName() const
{
    return device ? device->name() : QString();
}

QState *PluginQueryStateMachine::addStep(const char *slot)
{
    auto *step = new QState(machine);
    auto *inner = new QState(step);
    auto *done = new QFinalState(step);
    step->setInitialState(inner);
    connect(inner, SIGNAL(entered()), this, slot, Qt::QueuedConnection);
    inner->addTransition(this, SIGNAL(nextState()), done);
    return step;
}

void PluginQueryStateMachine::chainSteps(const QVector<QState *> &steps)
{
    for (int i = 0; i + 1 < steps.size(); ++i)
        steps[i]->addTransition(steps[i], SIGNAL(finished()), steps[i + 1]);
    if (!steps.isEmpty())
        machine->setInitialState(steps.first());
}

void PluginQueryStateMachine::setup()
{
    if (!machine)
        return;
    QState *query = addStep(SLOT(enter_query()));
    QState *done = addStep(SLOT(enter_sm_done()));
    chainSteps({ query, done });
}

void PluginQueryStateMachine::enter_query()
{
    if (!device)
        return;
    phase = Querying;
    emit sendVelmarAsciiGetRequest(deviceName(), QByteArrayLiteral("QUERY\r"));
}

void PluginQueryStateMachine::enter_sm_done()
{
    if (!device)
        return;
    phase = Done;
    if (machine)
        finishChain();
}

// The owner may replace this machine from its finish handler.
void PluginQueryStateMachine::finishChain()
{
    QPointer<PluginQueryStateMachine> self(this);
    emit sm_finished();
    if (!self || !machine)
        return;
    machine->stop();
    phase = Idle;
}

void PluginQueryStateMachine::nextStateHandled()
{
    if (device)
        QTimer::singleShot(advanceDelayMs, this, &PluginQueryStateMachine::delayed_start);
}

void PluginQueryStateMachine::delayed_start()
{
    if (machine && phase == Done)
        finishChain();
}

void PluginQueryStateMachine::start()
{
    if (machine)
        machine->start();
}

void PluginQueryStateMachine::timedOut()
{
    if (machine)
        phase = TimedOut;
}
