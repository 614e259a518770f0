/*
 * Chains the start-up steps, with MM as the mixer's read command.
 */
#include "DerivedStateMachine.h"

#include <QStateMachine>

namespace Pirra {

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : PluginQueryStateMachine(parent)
{ }

void DerivedStateMachine::setup()
{
    // setup() can run again: a fresh machine replaces the old one, and deleting null is harmless.
    QStateMachine *previous = machine;
    machine = new QStateMachine(this);
    delete previous;
    chainSteps({ addStep(SLOT(enter_query())), addStep(SLOT(enter_mixer())), addStep(SLOT(enter_sm_done())) });
}

void DerivedStateMachine::enter_mixer()
{
    ask(QByteArrayLiteral("MM\r"));
}

} // namespace Pirra
