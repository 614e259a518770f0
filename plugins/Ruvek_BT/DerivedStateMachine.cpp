/*
 * Builds the Bluetooth start-up query as a chain in which each mode step asks one question.
 */
#include "DerivedStateMachine.h"

#include <QStateMachine>

namespace RuvekBt {

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : PluginQueryStateMachine(parent)
{ }

void DerivedStateMachine::setup()
{
    // The member already points to the new machine when the old one goes; a first call deletes
    // null harmlessly.
    QStateMachine *previous = machine;
    machine = new QStateMachine(this);
    delete previous;
    chainSteps({ addStep(SLOT(enter_query())), addStep(SLOT(enter_query_bt_connect_mode())),
        addStep(SLOT(enter_query_bt_mode())), addStep(SLOT(enter_sm_done())) });
}

void DerivedStateMachine::enter_query_bt_connect_mode()
{
    ask(QByteArrayLiteral("BTCMODE\r"));
}

void DerivedStateMachine::enter_query_bt_mode()
{
    ask(QByteArrayLiteral("BTMODE\r"));
}

} // namespace RuvekBt
