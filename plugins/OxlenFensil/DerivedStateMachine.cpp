/*
 * Asks the device for its sections one step after another. setup() turns a list of slot names into
 * a chain of states, and each enter_ slot passes its fixed step number to request(). That looks up
 * the step's paths in the protocol code and sends one get for each path through the shared base
 * class.
 */
#include "DerivedStateMachine.h"

#include "FensilProtocol.h"
#include "JsonRequests.h"
#include "OxlenFensil_MainWindow.h"

#include <QState>
#include <QVector>

namespace Fensil {

// qobject_cast gives null for a parent of another class, and request() then asks nothing.
DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : PluginQueryStateMachine(parent)
    , m_window(qobject_cast<OxlenFensil_MainWindow *>(parent))
{ }

void DerivedStateMachine::setup()
{
    if (!machine)
        return;
    // A slot's place in this list must equal the number it passes to request(): enter_system_usb
    // is fifth and passes 4. SLOT() makes plain strings, so a misspelt name still compiles.
    static const char *const entries[] = { SLOT(enter_info()), SLOT(enter_status_voice_cue()),
        SLOT(enter_status_usb()), SLOT(enter_status_bluetooth()), SLOT(enter_system_usb()),
        SLOT(enter_system_bluetooth()), SLOT(enter_system_network()), SLOT(enter_system_notifications()),
        SLOT(enter_system_func_gen()), SLOT(enter_system_metering()), SLOT(enter_system_voice_cue()),
        SLOT(enter_preset_dante_rx()), SLOT(enter_preset_dante_tx()), SLOT(enter_preset_usb_playback()),
        SLOT(enter_preset_usb_record()), SLOT(enter_preset_bt_sink()), SLOT(enter_preset_bt_source()),
        SLOT(enter_preset_voice_que()), SLOT(enter_preset_mixer()), SLOT(enter_sm_done()) };
    QVector<QState *> steps;
    for (const char *slot : entries)
        steps << addStep(slot);
    chainSteps(steps);
}

void DerivedStateMachine::request(int step)
{
    if (!device || !m_window)
        return;
    // A step can hold several paths, as the Bluetooth status does; an unknown step gives an empty
    // list and sends nothing.
    for (const QString &path : queryStepPaths(step)) {
        // The handler has to be in place first, so that the reply finds it however soon it comes.
        m_window->registerQueryHandler(path);
        ask(JsonRequests::get(path));
    }
}

void DerivedStateMachine::enter_info() { request(0); }
void DerivedStateMachine::enter_status_voice_cue() { request(1); }
void DerivedStateMachine::enter_status_usb() { request(2); }
void DerivedStateMachine::enter_status_bluetooth() { request(3); }
void DerivedStateMachine::enter_system_usb() { request(4); }
void DerivedStateMachine::enter_system_bluetooth() { request(5); }
void DerivedStateMachine::enter_system_network() { request(6); }
void DerivedStateMachine::enter_system_notifications() { request(7); }
void DerivedStateMachine::enter_system_func_gen() { request(8); }
void DerivedStateMachine::enter_system_metering() { request(9); }
void DerivedStateMachine::enter_system_voice_cue() { request(10); }
void DerivedStateMachine::enter_preset_dante_rx() { request(11); }
void DerivedStateMachine::enter_preset_dante_tx() { request(12); }
void DerivedStateMachine::enter_preset_usb_playback() { request(13); }
void DerivedStateMachine::enter_preset_usb_record() { request(14); }
void DerivedStateMachine::enter_preset_bt_sink() { request(15); }
void DerivedStateMachine::enter_preset_bt_source() { request(16); }
void DerivedStateMachine::enter_preset_voice_que() { request(17); }
void DerivedStateMachine::enter_preset_mixer() { request(18); }

} // namespace Fensil
