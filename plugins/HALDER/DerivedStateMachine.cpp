/*
 * Runs a series of device reads as chained states, where nextState leads from one step to the
 * next. A single-shot timer, started only by replies, moves on from a step that has gone quiet
 * without being reported complete.
 */
#include "DerivedStateMachine.h"

#include "taDevice.h"
#include "taDevices.h"

#include <QStateMachine>

namespace Halder {

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : VCTRLPluginQueryStateMachine(parent)
{
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setInterval(stepTimeoutMs);
    connect(&m_stepTimer, &QTimer::timeout, this, &DerivedStateMachine::nextState);
    connect(this, &DerivedStateMachine::nextState, &m_stepTimer, &QTimer::stop);
}

void DerivedStateMachine::setup()
{
    QStateMachine *previous = machine;
    machine = new QStateMachine(this);
    // machine already points at the new object here, so calling setup again replaces the chain
    // instead of extending it.
    delete previous;
    chainSteps({ addStep(SLOT(enter_query())), addStep(SLOT(enter_screen_rotation())), addStep(SLOT(enter_devlist())),
        addStep(SLOT(enter_menuids())), addStep(SLOT(enter_level_value_en())), addStep(SLOT(enter_md5sum())),
        addStep(SLOT(enter_sm_done())) });
}

void DerivedStateMachine::replyArrived()
{
    // Starting a running timer gives it the full 6000 ms again; replies after the last step do not
    // arm it.
    if (isRunning() && phase != Done)
        m_stepTimer.start();
}

void DerivedStateMachine::request(const char *bytes)
{
    ask(QByteArray(bytes));
}

void DerivedStateMachine::enter_screen_rotation() { request("GDR\r"); }
void DerivedStateMachine::enter_devlist() { request("GND\r"); }
void DerivedStateMachine::enter_menuids() { request("GMIID\r"); }
void DerivedStateMachine::enter_md5sum() { request("GMID\r"); }

void DerivedStateMachine::enter_level_value_en()
{
    if (!device)
        return;
    taDevices *list = device->deviceList();
    // The comparison below is strict: with the fallback gate 0x01010000, version 0x01010000 skips
    // the request and 0x01010001 sends it.
    const quint32 gate = list ? list->shortVersionFromString(QStringLiteral("1.1.0")) : 0x01010000u;
    if (quint32(device->mcuVersion()) > gate)
        request("GF\r");
    else
        emit nextState();
}

} // namespace Halder
