/*
 * Sends the status and display time-out requests through ask() and replaces the QStateMachine
 * object.
 */
#include "StatusQueryStateMachine.h"

#include <QStateMachine>

StatusQueryStateMachine::StatusQueryStateMachine(QObject *parent)
    : PluginQueryStateMachine(parent)
{ }

void StatusQueryStateMachine::enter_status()
{
    ask(QByteArrayLiteral("GSTAT\r"));
}

void StatusQueryStateMachine::enter_display()
{
    ask(QByteArrayLiteral("GDT\r"));
}

void StatusQueryStateMachine::replaceMachine()
{
    // The member already points at the new machine when the old one is deleted.
    QStateMachine *previous = machine;
    machine = new QStateMachine(this);
    delete previous;
}
