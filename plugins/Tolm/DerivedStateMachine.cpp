/*
 * Builds the chain of read requests that a device query runs through, one command per step.
 * setup() fixes the order, and the window moves the chain on by emitting nextState.
 */
#include "DerivedStateMachine.h"

namespace Tolm {

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : StatusQueryStateMachine(parent)
{ }

void DerivedStateMachine::setup()
{
    replaceMachine();
    // Steps run in list order; SLOT() names are matched as text at run time, so a renamed slot
    // fails only then.
    chainSteps({ addStep(SLOT(enter_status())), addStep(SLOT(enter_display())),
        addStep(SLOT(enter_extended_mode())), addStep(SLOT(enter_stereo_mode())),
        addStep(SLOT(enter_hpd_mode())), addStep(SLOT(enter_input_pads())),
        addStep(SLOT(enter_query())), addStep(SLOT(enter_sm_done())) });
}

void DerivedStateMachine::enter_extended_mode() { ask(QByteArrayLiteral("GXMD\r")); }
void DerivedStateMachine::enter_stereo_mode() { ask(QByteArrayLiteral("GSTM\r")); }
void DerivedStateMachine::enter_hpd_mode() { ask(QByteArrayLiteral("GHPD\r")); }
void DerivedStateMachine::enter_input_pads() { ask(QByteArrayLiteral("GPAD 1\r")); }

} // namespace Tolm
