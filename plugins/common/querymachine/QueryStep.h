#pragma once

#include <QByteArray>

#include "TavroPlugin.h"

// Whether a reply moves a window's query machine (or counts as one of the answers an exchange
// waits for). The request engine sets aside the answer a timed-out request still owes once its
// retry has been answered, the late answer to a request given up while another word is in
// flight, and the answer to a command sent without waiting: such a reply ends none of its waits, so it is no step's answer either, or the machine would
// run a step ahead of its requests and take each later answer for the step after. Asked from
// the window's reply handler, which sees the reply before the engine does; the reply's data
// may still be used.
namespace QueryStep {

// True unless the plug-in's engine will set this reply of its device aside; a window without
// a plug-in takes every reply.
inline bool answers(const TavroPlugin *plugin, const QByteArray &reply)
{
    return !plugin || !plugin->willSetAside(reply);
}

// Emits the machine's nextState() (a pointer or QPointer, possibly null) for a reply that
// answers a step.
template <class Machine>
void advance(const Machine &machine, const TavroPlugin *plugin, const QByteArray &reply)
{
    if (machine && answers(plugin, reply))
        emit machine->nextState();
}

// True when reply answers the step the machine (a PluginQueryStateMachine, possibly null)
// waits at: the engine takes it and it is of that step's own request word, or of stepWord when
// a step's request is answered by replies of another word. A reply the engine takes may still
// be no step's: with nothing in flight the late answer of a request given up ends the engine's
// idle wait, yet the step it answered has already moved on.
template <class Machine>
bool answersStep(const Machine &machine, const TavroPlugin *plugin, const QByteArray &reply,
    const QByteArray &stepWord = QByteArray())
{
    return machine && machine->awaits(stepWord.isEmpty() ? TavroPlugin::replyWord(reply) : stepWord)
        && answers(plugin, reply);
}

} // namespace QueryStep
