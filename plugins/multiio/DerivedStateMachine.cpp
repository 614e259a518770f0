/*
 * Asks the device for its settings one path after the other when the panel starts or refreshes.
 * Each step's slot calls request with its index into Paths, which has the window prepare the store
 * for the reply and then sends the get. The window emits nextState when a reply is in, and that
 * leads to the next step.
 */
#include "DerivedStateMachine.h"

#include "JsonRequests.h"
#include "MultiIo_MainWindow.h"
#include "taDevice.h"

#include <QState>

namespace multiio {

// The position is the step number used by the enter_ slots. Each path must also be known to
// MultiIo_MainWindow::storedReply, or its reply is not stored.
const char *const DerivedStateMachine::Paths[9] = { "/system/device_name", "/system/network_mode",
    "/system/ctrl_network", "/system/aes67_network", "/status", "/system/aes67/qos",
    "/system/aes67/ptp", "/preset/inputs", "/preset/outputs" };

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : AES67PluginQueryStateMachine(parent)
    , m_window(qobject_cast<MultiIo_MainWindow *>(parent))
{ }

void DerivedStateMachine::setup()
{
    // Each step is chained to the one before. SLOT takes the name as text, so a renamed slot is
    // noticed only at run time.
    QState *step = addStep(nullptr, SLOT(enter_dev_name()));
    step = addStep(step, SLOT(enter_network_mode()));
    step = addStep(step, SLOT(enter_ctrl_network()));
    step = addStep(step, SLOT(enter_aes_network()));
    step = addStep(step, SLOT(enter_status()));
    step = addStep(step, SLOT(enter_aes_qos()));
    step = addStep(step, SLOT(enter_aes_ptp()));
    step = addStep(step, SLOT(enter_analog_in()));
    step = addStep(step, SLOT(enter_analog_out()));
    addStep(step, SLOT(enter_sm_done()));
}

void DerivedStateMachine::request(int step)
{
    if (!m_device || !m_window)
        return;
    const QString path = QString::fromLatin1(Paths[step]);
    // The handler is set before the get goes out, so that the reply finds it.
    m_window->storeQueryReplies(path);
    ask(JsonRequests::get(path));
}

void DerivedStateMachine::enter_dev_name() { request(0); }
void DerivedStateMachine::enter_network_mode() { request(1); }
void DerivedStateMachine::enter_ctrl_network() { request(2); }
void DerivedStateMachine::enter_aes_network() { request(3); }
void DerivedStateMachine::enter_status() { request(4); }
void DerivedStateMachine::enter_aes_qos() { request(5); }
void DerivedStateMachine::enter_aes_ptp() { request(6); }
void DerivedStateMachine::enter_analog_in() { request(7); }
void DerivedStateMachine::enter_analog_out() { request(8); }

} // namespace multiio
