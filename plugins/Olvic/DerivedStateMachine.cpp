/*
 * Builds the chain of query steps for the device and gives each step its command. A step sends one
 * request through the base class; the window calls nextState when the answer has come, which
 * enters the next step.
 */
#include "DerivedStateMachine.h"

#include <QStateMachine>

namespace Olvic {

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : PluginQueryStateMachine(parent)
{ }

void DerivedStateMachine::setup()
{
    // The new machine is stored before the old one is deleted, so the member does not point at a
    // deleted object in between.
    QStateMachine *previous = machine;
    machine = new QStateMachine(this);
    delete previous;
    chainSteps({ addStep(SLOT(enter_query())), addStep(SLOT(enter_query_edid())),
        addStep(SLOT(enter_hdmi_aud_out())), addStep(SLOT(enter_query_mix_hdmi())),
        addStep(SLOT(enter_query_mix_analog())), addStep(SLOT(enter_query_mix_dante1())),
        addStep(SLOT(enter_query_mix_dante2())), addStep(SLOT(enter_sm_done())) });
}

void DerivedStateMachine::request(const QByteArray &bytes)
{
    ask(bytes);
}

// The carriage return ends each command.
void DerivedStateMachine::enter_query_edid() { request(QByteArrayLiteral("EDID\r")); }
void DerivedStateMachine::enter_hdmi_aud_out() { request(QByteArrayLiteral("HDMIAUDOUT\r")); }
void DerivedStateMachine::enter_query_mix_hdmi() { request(QByteArrayLiteral("MIX HDMI\r")); }
void DerivedStateMachine::enter_query_mix_analog() { request(QByteArrayLiteral("MIX ANALOG\r")); }
void DerivedStateMachine::enter_query_mix_dante1() { request(QByteArrayLiteral("MIX DANTE1\r")); }
void DerivedStateMachine::enter_query_mix_dante2() { request(QByteArrayLiteral("MIX DANTE2\r")); }

} // namespace Olvic
