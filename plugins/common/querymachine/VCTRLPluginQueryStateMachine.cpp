/*
 * Tells whether a run is going on; without a QStateMachine the answer is false.
 */
#include "VCTRLPluginQueryStateMachine.h"

#include <QStateMachine>

VCTRLPluginQueryStateMachine::VCTRLPluginQueryStateMachine(QObject *parent)
    : PluginQueryStateMachine(parent)
{ }

bool VCTRLPluginQueryStateMachine::isRunning() const { return machine && machine->isRunning(); }
