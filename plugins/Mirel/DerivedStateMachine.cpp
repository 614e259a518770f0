/*
 * Runs the start-up query as a chain of states and passes over the security requests on devices
 * below the gate.
 */
#include "DerivedStateMachine.h"

#include <QStateMachine>

#include "MirelWindow.h"

namespace Mirel {

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : PluginQueryStateMachine(parent)
    , window(qobject_cast<PanelWindow *>(parent))
{ }

void DerivedStateMachine::setup()
{
    QStateMachine *previous = machine;
    machine = new QStateMachine(this);
    // Deleted only after machine points to the new one; on the first run this deletes null, which
    // does nothing.
    delete previous;
    chainSteps({ addStep(SLOT(enter_query())), addStep(SLOT(enter_security_en())),
        addStep(SLOT(enter_security_timeout())), addStep(SLOT(enter_sm_done())) });
}

void DerivedStateMachine::askPastGate(const QByteArray &command)
{
    if (!device)
        return;
    if (!window || !window->reaches(window->variant().securityGate)) {
        // No request goes out, so no reply would ever move the chain on.
        emit nextState();
        return;
    }
    ask(command);
}

void DerivedStateMachine::enter_security_en()
{
    askPastGate(QByteArrayLiteral("GSLM\r"));
}

void DerivedStateMachine::enter_security_timeout()
{
    askPastGate(QByteArrayLiteral("GSLT\r"));
}

} // namespace Mirel
