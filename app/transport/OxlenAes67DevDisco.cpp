#include "OxlenAes67DevDisco.h"

#include "AES67Device.h"
#include "taDevices.h"

#include <QTimer>

OxlenAes67DevDisco::OxlenAes67DevDisco(AES67Device *device)
    : QObject(device)
    , m_device(device)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &OxlenAes67DevDisco::timedOut);
    connect(this, &OxlenAes67DevDisco::nextState, this, &OxlenAes67DevDisco::advanceMachine);
}

OxlenAes67DevDisco::~OxlenAes67DevDisco()
{
    m_timer->disconnect(this);
    delete m_timer;
    m_timer = nullptr;
    stopMachine();
    m_device = nullptr;
}

void OxlenAes67DevDisco::setTimings(int stepTimeoutMs, int advanceDelayMs)
{
    m_stepTimeoutMs = stepTimeoutMs;
    m_advanceDelayMs = advanceDelayMs;
}

void OxlenAes67DevDisco::start()
{
    buildMachine();
}

void OxlenAes67DevDisco::buildMachine()
{
    ++m_generation;
    m_machineRunning = true;
    m_advancePending = false;
    enterState(StepTxInfo);
    m_timer->start(m_stepTimeoutMs);
}

void OxlenAes67DevDisco::stopMachine()
{
    m_machineRunning = false;
    ++m_generation;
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

void OxlenAes67DevDisco::advanceMachine()
{
    if (m_machineRunning && m_machineState < StepDone)
        enterState(m_machineState + 1);
}

void OxlenAes67DevDisco::enterWorking(int step)
{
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
    m_timer->stop();
    stopMachine();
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
    // A second answer inside the delay would otherwise skip a step.
    if (dev != m_device || m_advancePending || !m_machineRunning)
        return;
    m_timer->stop();
    m_advancePending = true;
    QTimer::singleShot(m_advanceDelayMs, this, &OxlenAes67DevDisco::delayed_start);
}

void OxlenAes67DevDisco::delayed_start()
{
    m_advancePending = false;
    if (m_step > 0 && m_step < StepDone && m_machineRunning) {
        emit nextState();
        m_timer->start(m_stepTimeoutMs);
    }
}

void OxlenAes67DevDisco::timedOut()
{
    m_timer->stop();
    ++m_timeouts;
    if (m_timeouts > MaxRestarts) {
        stopMachine();
        return;
    }
    stopMachine();
    buildMachine();
}

void OxlenAes67DevDisco::onRefresh()
{
    if (m_step != StepDone)
        return;
    stopMachine();
    buildMachine();
}
