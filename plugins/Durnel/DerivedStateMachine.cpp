/*
 * Builds the start-up chain and sends one text command, ended by a carriage return, from each slot
 * defined here. The display, query and closing slots come from the base class.
 */
#include "DerivedStateMachine.h"

namespace Durnel {

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : StatusQueryStateMachine(parent)
{ }

void DerivedStateMachine::setup()
{
    replaceMachine();
    // A braced list is evaluated from left to right, so the steps are created in the order
    // written.
    chainSteps({ addStep(SLOT(enter_bank_a_mutes())), addStep(SLOT(enter_bank_b_mutes())),
        addStep(SLOT(enter_bank_a_pad())), addStep(SLOT(enter_bank_b_pad())),
        addStep(SLOT(enter_panel_lock())), addStep(SLOT(enter_display())),
        addStep(SLOT(enter_query())), addStep(SLOT(enter_sm_done())) });
}

// The parser ends this step on one "ACK GIMS" mask, or once "ACK GIM" replies for all sixteen
// channels of a bank are in.
void DerivedStateMachine::enter_bank_a_mutes()
{
    ask(QByteArrayLiteral("GIMS 1\r"));
}

void DerivedStateMachine::enter_bank_b_mutes()
{
    ask(QByteArrayLiteral("GIMS 2\r"));
}

void DerivedStateMachine::enter_bank_a_pad()
{
    ask(QByteArrayLiteral("GPAD 1\r"));
}

void DerivedStateMachine::enter_bank_b_pad()
{
    ask(QByteArrayLiteral("GPAD 2\r"));
}

void DerivedStateMachine::enter_panel_lock()
{
    ask(QByteArrayLiteral("GPL\r"));
}

void DerivedStateMachine::enter_bank_a_master_mute()
{
    ask(QByteArrayLiteral("GIMM 1\r"));
}

void DerivedStateMachine::enter_bank_b_master_mute()
{
    ask(QByteArrayLiteral("GIMM 2\r"));
}

} // namespace Durnel
