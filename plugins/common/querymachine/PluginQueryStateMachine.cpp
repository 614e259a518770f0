/*
 * Queries a device through a small state machine and tells the owner when it has finished. setup()
 * builds a query step and an end step and must run before start(), as the machine has no states
 * until then. ask() records the command word and emits the request, awaits() matches a reply
 * against that word, and the owner's nextState() moves the chain on to the end step, which sets
 * the phase to Done and finishes the chain.
 */
#include "PluginQueryStateMachine.h"

#include <QStateMachine>
#include <QTimer>
#include <QVector>

#include "QueryChain.h"
#include "TavroPlugin.h"
#include "taDevice.h"

namespace {
constexpr int advanceDelayMs = 25;
}

PluginQueryStateMachine::PluginQueryStateMachine(QObject *parent)
    : QObject(parent)
    , machine(new QStateMachine(this))
    , steps(new QueryChain(this))
{
    connect(this, SIGNAL(nextState()), this, SLOT(nextStateHandled()));
}

PluginQueryStateMachine::~PluginQueryStateMachine()
{
    // Deleted here and not left to the parent's cleanup, so that the step chain still exists while
    // the machine and its states go.
    if (machine) {
        machine->stop();
        delete machine;
        machine = nullptr;
    }
    device = nullptr;
}

bool PluginQueryStateMachine::awaits(const QByteArray &word) const
{
    // An empty recorded word matches nothing, not even an empty reply word.
    return steps->awaitingReply() && !askedWord.isEmpty() && word == askedWord;
}

QString PluginQueryStateMachine::deviceName() const
{
    return device ? device->name() : QString();
}

void PluginQueryStateMachine::ask(const QByteArray &request)
{
    if (!device)
        return;
    // Recorded before the signal, so a slot that runs directly from it already finds the new word.
    askedWord = TavroPlugin::commandWord(request);
    emit sendVelmarAsciiGetRequest(deviceName(), request, QPrivateSignal());
}

QState *PluginQueryStateMachine::addStep(const char *slot)
{
    return steps->addStep(machine, slot, nullptr);
}

void PluginQueryStateMachine::chainSteps(const QVector<QState *> &chain)
{
    steps->chain(machine, chain);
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
    ask(QByteArrayLiteral("QUERY\r"));
}

void PluginQueryStateMachine::enter_sm_done()
{
    askedWord.clear(); // the end step waits for no answer
    if (!device)
        return;
    phase = Done;
    if (machine)
        finishChain();
}

// The owner may replace this machine from its finish handler.
void PluginQueryStateMachine::finishChain()
{
    if (steps->finish([this] { emit sm_finished(); }, [this] { return machine; }))
        phase = Idle;
}

void PluginQueryStateMachine::nextStateHandled()
{
    if (device)
        QTimer::singleShot(advanceDelayMs, this, &PluginQueryStateMachine::delayed_start);
}

void PluginQueryStateMachine::delayed_start()
{
    // Acts in the Done phase alone; once finishChain() has set Idle, a timer still pending does
    // not report the end again.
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
    // Only records the time-out; the machine itself is not stopped here.
    if (machine)
        phase = TimedOut;
}
