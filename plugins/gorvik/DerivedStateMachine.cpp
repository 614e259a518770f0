/*
 * Chains status, display, query and done steps in that order; the slots are named by string,
 * resolved at run time.
 */
#include "DerivedStateMachine.h"

namespace Gorvik {

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : StatusQueryStateMachine(parent)
{ }

void DerivedStateMachine::setup()
{
    replaceMachine();
    chainSteps({ addStep(SLOT(enter_status())), addStep(SLOT(enter_display())),
        addStep(SLOT(enter_query())), addStep(SLOT(enter_sm_done())) });
}

} // namespace Gorvik
