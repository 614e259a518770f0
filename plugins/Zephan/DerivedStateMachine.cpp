/*
 * Chains the query, status and done steps on a new QStateMachine at each setup().
 */
#include "DerivedStateMachine.h"

#include <QStateMachine>

namespace Zephan {

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : PluginQueryStateMachine(parent)
{ }

void DerivedStateMachine::setup()
{
    QStateMachine *previous = machine;
    // Replaced before the old one is deleted, so the member does not point at a freed machine.
    machine = new QStateMachine(this);
    delete previous;
    // SLOT() turns names into text, so the compiler does not catch a renamed step.
    chainSteps({ addStep(SLOT(enter_query())), addStep(SLOT(enter_status())),
        addStep(SLOT(enter_sm_done())) });
}

void DerivedStateMachine::enter_status()
{
    ask(QByteArrayLiteral("GSTAT\r"));
}

} // namespace Zephan
