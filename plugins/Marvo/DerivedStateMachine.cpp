/*
 * Runs the start-up query as a chain of states, where each enter slot sends one request ending in
 * a carriage return.
 */
#include "DerivedStateMachine.h"

#include <QState>
#include <QStateMachine>

#include "taDevice.h"

namespace Marvo {

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : PluginQueryStateMachine(parent)
{ }

void DerivedStateMachine::setup()
{
    // The new machine replaces the pointer before the old one is deleted, so setup() can run again
    // and machine never points to a deleted object.
    QStateMachine *previous = machine;
    machine = new QStateMachine(this);
    delete previous;
    // The list order is the query order. SLOT finds methods by name at run time, so a new step
    // must also be declared as a slot.
    chainSteps({ addStep(SLOT(enter_get_control_port())), addStep(SLOT(enter_cntrl_port_mac())),
        addStep(SLOT(enter_query())), addStep(SLOT(enter_sm_done())) });
}

void DerivedStateMachine::enter_get_control_port()
{
    ask(QByteArrayLiteral("GET_CTRLPORT\r"));
}

void DerivedStateMachine::enter_cntrl_port_mac()
{
    ask(QByteArrayLiteral("GETMCUMAC\r"));
}

void DerivedStateMachine::enter_query()
{
    ask(QByteArrayLiteral("QUERY\r"));
}

} // namespace Marvo
