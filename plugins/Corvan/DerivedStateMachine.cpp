/*
 * Runs the start-up query from a table of 27 rows. setup() chains one state per row; entering a
 * state calls its slot, which passes its row number to request(). That registers a handler storing
 * the reply in the data model, notes the awaited path and sends the read. replyAccepted() then
 * matches the reported path with the noted one and lets the machine go on. setTarget() has to
 * supply the model and dispatcher before the first step is entered, because request() asks nothing
 * without them.
 */
#include "DerivedStateMachine.h"

#include "JsonReplyDispatcher.h"
#include "JsonRequests.h"
#include "taDevice.h"

#include <QFinalState>
#include <QState>
#include <QStateMachine>

using corvan::DataModel;

namespace {

// Rows that are read only above a data-model version, and the row whose path depends on it.
constexpr int UsbRow = 6;
// These numbers index Steps and Entries alike and have to follow their rows if the tables are
// reordered.
constexpr int LogicOutPortRow = 11;
constexpr int EventsRow = 26;

// Runs parallel to Steps: the entry at index n is the model member that receives the JSON reply of
// row n. Rows 23 and 24 are null because they are the binary ones, which request() copies into the
// mixer arrays instead.
QJsonObject DataModel::*const Entries[27] = { &DataModel::infoReply, &DataModel::deviceNameReply,
    &DataModel::networkModeReply, &DataModel::ctrlNetworkReply, &DataModel::aes67NetworkReply,
    &DataModel::flexIoModesReply, &DataModel::usbReply, &DataModel::statusReply, &DataModel::daisyPowerReply,
    &DataModel::logicInReply, &DataModel::logicOutReply, &DataModel::logicOutPortReply, &DataModel::audioQosReply,
    &DataModel::ptpQosReply, &DataModel::ptpReply, &DataModel::inputsReply, &DataModel::outputsReply,
    &DataModel::dspAnalogInReply, &DataModel::dspAes67InReply, &DataModel::dspUsbInReply,
    &DataModel::dspAnalogOutReply, &DataModel::dspAes67OutReply, &DataModel::dspUsbOutReply, nullptr, nullptr,
    &DataModel::functionGenReply, &DataModel::eventsReply };

} // namespace

// The position of a row is its identity. Inserting one in the middle means shifting Entries, the
// row constants above and the numbers in the enter_ slots below, or replies land in the wrong
// member.
const DerivedStateMachine::Step DerivedStateMachine::Steps[27] = {
    { SLOT(enter_info()), "/info", false },
    { SLOT(enter_dev_name()), "/system/device_name", false },
    { SLOT(enter_network_mode()), "/system/network_mode", false },
    { SLOT(enter_ctrl_network()), "/system/ctrl_network", false },
    { SLOT(enter_aes_network()), "/system/aes67_network", false },
    { SLOT(enter_flex_io()), "/system/flex_io_modes", false },
    { SLOT(enter_preset_usb()), "/system/usb", false },
    { SLOT(enter_status()), "/status", false },
    { SLOT(enter_daisy_power()), "/system/daisy_power", false },
    { SLOT(enter_logic_in()), "/preset/logic_in", false },
    { SLOT(enter_logic_out()), "/preset/logic_out", false },
    { SLOT(enter_logic_out_ports()), "/preset/logic_out_port", false },
    { SLOT(enter_aes_audio_qos()), "/system/aes67/qos/audio", false },
    { SLOT(enter_aes_ptp_qos()), "/system/aes67/qos/ptp", false },
    { SLOT(enter_aes_ptp()), "/system/aes67/ptp", false },
    { SLOT(enter_analog_in()), "/preset/inputs", false },
    { SLOT(enter_analog_out()), "/preset/outputs", false },
    { SLOT(enter_dsp_analog_in()), "/preset/dsp/analog_in", false },
    { SLOT(enter_dsp_aes67_in()), "/preset/dsp/aes67_in", false },
    { SLOT(enter_dsp_usb_in()), "/preset/dsp/usb_in", false },
    { SLOT(enter_dsp_analog_out()), "/preset/dsp/analog_out", false },
    { SLOT(enter_dsp_aes67_out()), "/preset/dsp/aes67_out", false },
    { SLOT(enter_dsp_usb_out()), "/preset/dsp/usb_out", false },
    { SLOT(enter_bin_dsp_mixer_gains()), "/preset/dsp/mixer_gains", true },
    { SLOT(enter_bin_dsp_mixer_mutes()), "/preset/dsp/mixer_mutes", true },
    { SLOT(enter_func_gen()), "/system/function_gen", false },
    { SLOT(enter_events()), "/preset/events", false },
};

DerivedStateMachine::DerivedStateMachine(QObject *parent)
    : AES67PluginQueryStateMachine(parent)
{ }

// Both pointers are borrowed and not deleted here; the model also has to outlive the handlers that
// request() leaves with the dispatcher.
void DerivedStateMachine::setTarget(DataModel *model, JsonReplyDispatcher *dispatcher)
{
    m_model = model;
    m_dispatcher = dispatcher;
}

void DerivedStateMachine::setup()
{
    QState *step = nullptr;
    for (int row = 0; row < 27; ++row) {
        step = addStep(step, Steps[row].slot);
        // Both rows share the skipStep signal without disturbing each other, since a state machine
        // follows transitions of active states only.
        if (row == LogicOutPortRow || row == EventsRow) {
            // A row the data-model version leaves out ends without a request.
            auto *inner = qobject_cast<QState *>(step->initialState());
            auto *done = step->findChild<QFinalState *>();
            if (inner && done)
                inner->addTransition(this, SIGNAL(skipStep()), done);
        }
    }
    addStep(step, SLOT(enter_sm_done()));
}

void DerivedStateMachine::replyAccepted(const QString &param)
{
    if (m_waitingPath.isEmpty() || param != m_waitingPath)
        return;
    // Cleared before the signal, because nextState can enter the next step at once and that step
    // writes its own path here; clearing afterwards could wipe it. It also makes a second reply to
    // the same path fall through the test above.
    m_waitingPath.clear();
    emit nextState();
}

void DerivedStateMachine::request(int row)
{
    if (!m_device || !m_model || !m_dispatcher)
        return;
    const double version = m_model->version();
    // The limit itself is left out: version 2.0 skips both rows, 2.1 reads them. Clearing the path
    // first means no late reply can advance the machine as well.
    if ((row == LogicOutPortRow || row == EventsRow) && version <= 2.0) {
        m_waitingPath.clear();
        emit skipStep();
        return;
    }
    QString path = QString::fromLatin1(Steps[row].path);
    // Up to version 1.9 the USB settings are read from another path. The reply still ends up in
    // usbReply, as the target is chosen by row and not by path.
    if (row == UsbRow && version <= 1.9)
        path = QStringLiteral("/preset/usb");
    // The handlers capture this copy of the pointer rather than the machine itself, so they do not
    // depend on the machine still existing when a reply comes in.
    DataModel *model = m_model;
    if (Steps[row].binary) {
        const bool gains = path == QLatin1String("/preset/dsp/mixer_gains");
        m_dispatcher->setGetBinHandler(path, [model, gains](const QByteArray &bytes) {
            if (gains)
                corvan::copyBinBlock(bytes, model->mixer.mixerGains, DataModel::GainBytes);
            else
                corvan::copyBinBlock(bytes, model->mixer.mixerMutes, DataModel::MuteBytes);
        });
    } else {
        QJsonObject DataModel::*entry = Entries[row];
        m_dispatcher->setGetHandler(path, [model, entry](const QJsonObject &reply) { model->*entry = reply; });
    }
    // Handler and awaited path are both in place before the request leaves; a reply handled
    // earlier would be neither stored nor matched. For the USB row this is the path after the
    // version choice.
    m_waitingPath = path;
    ask(Steps[row].binary ? JsonRequests::getBin(path) : JsonRequests::get(path));
}

// In this slot and those below, the number has to be the index of the Steps row that names the
// slot.
void DerivedStateMachine::enter_info() { request(0); }
void DerivedStateMachine::enter_dev_name() { request(1); }
void DerivedStateMachine::enter_network_mode() { request(2); }
void DerivedStateMachine::enter_ctrl_network() { request(3); }
void DerivedStateMachine::enter_aes_network() { request(4); }
void DerivedStateMachine::enter_flex_io() { request(5); }
void DerivedStateMachine::enter_preset_usb() { request(6); }
void DerivedStateMachine::enter_status() { request(7); }
void DerivedStateMachine::enter_daisy_power() { request(8); }
void DerivedStateMachine::enter_logic_in() { request(9); }
void DerivedStateMachine::enter_logic_out() { request(10); }
void DerivedStateMachine::enter_logic_out_ports() { request(11); }
void DerivedStateMachine::enter_aes_audio_qos() { request(12); }
void DerivedStateMachine::enter_aes_ptp_qos() { request(13); }
void DerivedStateMachine::enter_aes_ptp() { request(14); }
void DerivedStateMachine::enter_analog_in() { request(15); }
void DerivedStateMachine::enter_analog_out() { request(16); }
void DerivedStateMachine::enter_dsp_analog_in() { request(17); }
void DerivedStateMachine::enter_dsp_aes67_in() { request(18); }
void DerivedStateMachine::enter_dsp_usb_in() { request(19); }
void DerivedStateMachine::enter_dsp_analog_out() { request(20); }
void DerivedStateMachine::enter_dsp_aes67_out() { request(21); }
void DerivedStateMachine::enter_dsp_usb_out() { request(22); }
void DerivedStateMachine::enter_bin_dsp_mixer_gains() { request(23); }
void DerivedStateMachine::enter_bin_dsp_mixer_mutes() { request(24); }
void DerivedStateMachine::enter_func_gen() { request(25); }
void DerivedStateMachine::enter_events() { request(26); }
