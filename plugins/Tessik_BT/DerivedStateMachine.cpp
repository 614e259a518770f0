/*
 * Builds the start-up query as a chain in which addStep() gets the previous step, or null for the
 * first, and returns the next link. Steps are named as SLOT() text, so a misspelt name shows only
 * at run time.
 */
#include "DerivedStateMachine.h"

#include "taDevice.h"

#include <QState>

namespace TessikBt {

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : AES67PluginQueryStateMachine(parent)
{ }

void DerivedStateMachine::setup()
{
    QState *step = addStep(nullptr, SLOT(enter_query()));
    step = addStep(step, SLOT(enter_get_name()));
    step = addStep(step, SLOT(enter_get_netcfg()));
    step = addStep(step, SLOT(enter_query_bt_connect_mode()));
    step = addStep(step, SLOT(enter_query_bt_mode()));
    addStep(step, SLOT(enter_sm_done()));
}

void DerivedStateMachine::enter_query_bt_connect_mode()
{
    ask(QByteArrayLiteral("BTCMODE\r"));
}

void DerivedStateMachine::enter_query_bt_mode()
{
    ask(QByteArrayLiteral("BTMODE\r"));
}

} // namespace TessikBt
