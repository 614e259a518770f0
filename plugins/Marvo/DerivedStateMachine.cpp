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
    QStateMachine *previous = machine;
    machine = new QStateMachine(this);
    delete previous;
    chainSteps({ addStep(SLOT(enter_get_control_port())), addStep(SLOT(enter_cntrl_port_mac())),
        addStep(SLOT(enter_query())), addStep(SLOT(enter_sm_done())) });
}

void DerivedStateMachine::enter_get_control_port()
{
    if (device)
        emit sendVelmarAsciiGetRequest(deviceName(), QByteArrayLiteral("GET_CTRLPORT\r"));
}

void DerivedStateMachine::enter_cntrl_port_mac()
{
    if (device)
        emit sendVelmarAsciiGetRequest(deviceName(), QByteArrayLiteral("GETMCUMAC\r"));
}

void DerivedStateMachine::enter_query()
{
    if (device)
        emit sendVelmarAsciiGetRequest(deviceName(), QByteArrayLiteral("QUERY\r"));
}

} // namespace Marvo
