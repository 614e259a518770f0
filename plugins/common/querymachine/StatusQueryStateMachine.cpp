#include "StatusQueryStateMachine.h"

#include <QStateMachine>

StatusQueryStateMachine::StatusQueryStateMachine(QObject *parent)
    : PluginQueryStateMachine(parent)
{ }

void StatusQueryStateMachine::enter_status()
{
    if (device)
        emit sendVelmarAsciiGetRequest(deviceName(), QByteArrayLiteral("GSTAT\r"));
}

void StatusQueryStateMachine::enter_display()
{
    if (device)
        emit sendVelmarAsciiGetRequest(deviceName(), QByteArrayLiteral("GDT\r"));
}

void StatusQueryStateMachine::replaceMachine()
{
    QStateMachine *previous = machine;
    machine = new QStateMachine(this);
    delete previous;
}
