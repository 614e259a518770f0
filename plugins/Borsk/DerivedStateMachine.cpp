/*
 * Chains five query steps in setup(), placing its own output-polarity request between
 * enter_display() and enter_query() and finishing with enter_sm_done().
 */
#include "DerivedStateMachine.h"

namespace Borsk {

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : StatusQueryStateMachine(parent)
{ }

void DerivedStateMachine::setup()
{
    replaceMachine();
    chainSteps({ addStep(SLOT(enter_status())), addStep(SLOT(enter_display())),
        addStep(SLOT(enter_output_pol())), addStep(SLOT(enter_query())),
        addStep(SLOT(enter_sm_done())) });
}

void DerivedStateMachine::enter_output_pol()
{
    ask(QByteArrayLiteral("GOP 0\r"));
}

} // namespace Borsk
