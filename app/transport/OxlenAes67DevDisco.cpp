/*
 * Takes one device through three requests and a closing step, using a small state machine whose
 * moves go through the event loop. buildSequence() queues the first entry, advanceSequence()
 * queues the following one, and reqHandled() passes an accepted answer to the pacing code of the
 * base class. m_machineState changes as soon as an entry is queued, while m_step follows only when
 * that entry runs.
 */
#include "OxlenAes67DevDisco.h"

#include "AES67Device.h"
#include "taDevices.h"

OxlenAes67DevDisco::OxlenAes67DevDisco(AES67Device *device)
    : DiscoveryPacing(device)
    , m_device(device)
{
    setStepTimings(StepTimeoutMs, AdvanceDelayMs);
}

OxlenAes67DevDisco::~OxlenAes67DevDisco()
{
    stopSequence();
    m_device = nullptr;
}

void OxlenAes67DevDisco::setTimings(int stepTimeoutMs, int advanceDelayMs)
{
    setStepTimings(stepTimeoutMs, advanceDelayMs);
}

void OxlenAes67DevDisco::start()
{
    beginSequence();
}

void OxlenAes67DevDisco::buildSequence()
{
    // The count rises at both stop and build, since m_machineRunning alone cannot tell an old
    // entry from a new one: an entry queued in generation 1 meets generation 3 after a stop and a
    // rebuild, and returns although the machine is running.
    ++m_generation;
    m_machineRunning = true;
    enterState(StepTxInfo);
}

void OxlenAes67DevDisco::stopSequence()
{
    m_machineRunning = false;
    ++m_generation;
}

void OxlenAes67DevDisco::advanceSequence()
{
    // A directly connected slot may stop the sequence, so the running flag is read after the
    // signal. From StepTxStreams (6) the next state is StepDone (7), and from there nothing more
    // is queued.
    emit nextState();
    if (m_machineRunning && m_machineState < StepDone)
        enterState(m_machineState + 1);
}

bool OxlenAes67DevDisco::inStep() const
{
    return m_step > 0 && m_step < StepDone;
}

// Entering a state runs its slot through the event loop, as a queued entered() would.
void OxlenAes67DevDisco::enterState(int state)
{
    m_machineState = state;
    const int generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, state] {
            if (generation != m_generation || !m_machineRunning)
                return;
            switch (state) {
            case StepTxInfo:
                enter_aes_tx_info();
                break;
            case StepRxInfo:
                enter_aes_rx_info();
                break;
            case StepTxStreams:
                enter_aes_tx_streams();
                break;
            default:
                enter_disco_done();
                break;
            }
        },
        Qt::QueuedConnection);
}

void OxlenAes67DevDisco::enterWorking(int step)
{
    // Set before the request goes out, so that a directly connected receiver already sees the new
    // step.
    m_step = step;
    if (!m_device)
        return;
    if (step == StepTxInfo)
        emit req_aes67_tx_info(m_device);
    else if (step == StepRxInfo)
        emit req_aes67_rx_info(m_device);
    else
        emit req_aes67_tx_streams(m_device);
    if (taDevices *list = m_device->deviceList())
        list->emitDevicesChanged();
    m_device->emitDataChanged();
}

void OxlenAes67DevDisco::enter_aes_tx_info()
{
    enterWorking(StepTxInfo);
}

void OxlenAes67DevDisco::enter_aes_rx_info()
{
    enterWorking(StepRxInfo);
}

void OxlenAes67DevDisco::enter_aes_tx_streams()
{
    enterWorking(StepTxStreams);
}

void OxlenAes67DevDisco::enter_disco_done()
{
    finishSequence();
    // Set even without a device, because onRefresh() restarts only from StepDone.
    m_step = StepDone;
    if (!m_device)
        return;
    m_device->emitPresenceChanged();
    if (taDevices *list = m_device->deviceList())
        list->emitDevicesChanged();
    m_device->emitDataChanged();
    emit m_device->isAlive(m_device->name());
    emit dev_discovered_done(m_device->name());
}

void OxlenAes67DevDisco::reqHandled(AES67Device *dev)
{
    if (dev == m_device && acceptsAnswer())
        paceAnswer();
}

void OxlenAes67DevDisco::delayed_start()
{
    pacedAdvance();
}

void OxlenAes67DevDisco::timedOut()
{
    stepTimedOut();
}

void OxlenAes67DevDisco::onRefresh()
{
    if (m_step == StepDone)
        restartSequence();
}
