/*
 * Runs the question sequence for one device record as a chain of state machine stages. Entering a
 * stage emits its request signal; reqHandled() takes the answer, and after the base class's pause
 * advanceSequence() emits nextState, which moves the chain on. The base class also times each step
 * and rebuilds the chain after a time-out. The last stage asks nothing: it ends the sequence and
 * announces the device.
 */
#include "DevDisco.h"

#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DanteReplyGrammar.h"

#include <QFinalState>
#include <QState>
#include <QStateMachine>

namespace {
int g_stepTimeoutMs = 10000;
int g_pacingMs = 25;
} // namespace

// The timings are shared by every machine and read at each timer start, so a running one picks up
// new values at its next step.
void DevDisco::setTimings(int stepTimeoutMs, int pacingMs)
{
    g_stepTimeoutMs = stepTimeoutMs;
    g_pacingMs = pacingMs;
}

DevDisco::DevDisco(QObject *parent)
    : DiscoveryPacing(parent)
    , m_record(qobject_cast<DanteDevice *>(parent))
{ }

DevDisco::~DevDisco()
{
    stopSequence();
}

int DevDisco::stepTimeoutMs() const
{
    return g_stepTimeoutMs;
}

int DevDisco::pacingMs() const
{
    return g_pacingMs;
}

void DevDisco::stopSequence()
{
    // Restart, finish and the destructor all come here, so there may be no machine left to stop.
    if (!m_machine)
        return;
    m_machine->stop();
    delete m_machine;
    m_machine = nullptr;
}

QState *DevDisco::makeStage(const char *entrySlot)
{
    auto *stage = new QState(m_machine);
    auto *ask = new QState(stage);
    auto *answered = new QFinalState(stage);
    // Queued, so that the slot runs once the machine is done entering the state:
    // enter_disco_done() deletes the machine, which must not happen inside its own transition.
    connect(ask, SIGNAL(entered()), this, entrySlot, Qt::QueuedConnection);
    // Only the active stage's ask state reacts to nextState, so one emission moves one step;
    // reaching the final state makes the stage emit finished.
    ask->addTransition(this, &DevDisco::nextState, answered);
    stage->setInitialState(ask);
    return stage;
}

void DevDisco::buildSequence()
{
    m_machine = new QStateMachine(this);
    QState *stages[] = {
        makeStage(SLOT(enter_dante_info())),
        makeStage(SLOT(enter_product_id())),
        makeStage(SLOT(enter_dante_lock())),
        makeStage(SLOT(enter_mac_address())),
        makeStage(SLOT(enter_param_lock())),
        makeStage(SLOT(enter_firmware())),
        makeStage(SLOT(enter_disco_done())),
    };
    const int n = int(sizeof stages / sizeof stages[0]);
    for (int i = 0; i + 1 < n; ++i)
        stages[i]->addTransition(stages[i], &QState::finished, stages[i + 1]);
    m_machine->setInitialState(stages[0]);
    m_machine->start();
}

void DevDisco::start()
{
    beginSequence();
}

void DevDisco::restart()
{
    restartSequence();
}

void DevDisco::advanceSequence()
{
    emit nextState();
}

bool DevDisco::inStep() const
{
    // StateDone (11) lies outside the range, so a late pause cannot advance a completed sequence.
    return m_state >= 1 && m_state <= 9;
}

void DevDisco::enterStep(int state, void (DevDisco::*request)(DanteDevice *))
{
    // Set before the request goes out, so a receiver that runs at once already sees the new step.
    m_state = state;
    emit(this->*request)(m_record);
    if (m_record) {
        if (DanteDevices *list = m_record->danteDevices())
            list->emitDevicesChanged();
        emit m_record->DataChanged();
    }
}

void DevDisco::enter_dante_info()
{
    enterStep(StateDanteInfo, &DevDisco::req_dante_info);
}

void DevDisco::enter_product_id()
{
    enterStep(StateProductId, &DevDisco::req_product_id);
}

void DevDisco::enter_dante_lock()
{
    enterStep(StateDanteLock, &DevDisco::req_dante_lock);
}

void DevDisco::enter_mac_address()
{
    enterStep(StateMacAddress, &DevDisco::req_mac_address);
}

void DevDisco::enter_param_lock()
{
    enterStep(StateParamLock, &DevDisco::req_param_lock);
}

void DevDisco::enter_firmware()
{
    const QString vendor = m_record ? m_record->vendorId() : QString();
    if (!vendor.isEmpty() && DanteReplyGrammar::isMakerOrPartner(vendor)) {
        enterStep(StateFirmware, &DevDisco::req_firmware);
        return;
    }
    // For other vendors the question is skipped by answering it here. m_state stays
    // StateParamLock, which still counts as a step, so the paced advance goes through and no MCU
    // version is logged.
    reqHandled(m_record);
}

void DevDisco::enter_disco_done()
{
    // Ended before the notices below, so their receivers find isRunning() false and the step timer
    // stopped.
    finishSequence();
    m_state = StateDone;
    if (!m_record)
        return;
    m_record->emitPresenceChanged();
    if (DanteDevices *list = m_record->danteDevices())
        list->emitDevicesChanged();
    emit m_record->DataChanged();
    emit m_record->isAlive(m_record->name());
    emit dev_discovered_done(m_record->name());
}

void DevDisco::reqHandled(DanteDevice *dev)
{
    // An accepted answer counts for whichever step m_state names; one that arrives during the
    // pause is dropped.
    if (!dev || dev != m_record || !acceptsAnswer())
        return;
    if (m_state == StateFirmware) {
        const QString version = m_record->danteDevices()
            ? m_record->danteDevices()->shortVersionToString(m_record->mcuVersion())
            : QString::number(m_record->mcuVersion());
        emit logData(QStringLiteral("Disco [%1] MCU version = %2").arg(m_record->name(), version));
    }
    paceAnswer();
}

void DevDisco::delayed_start()
{
    pacedAdvance();
}

void DevDisco::timedOut()
{
    stepTimedOut();
}

void DevDisco::retrying(int count)
{
    emit logData(QStringLiteral("Disco [%1] [state = %2] timeout retry... %3")
                     .arg(m_record ? m_record->name() : QString())
                     .arg(m_state)
                     .arg(count));
}

// Reached on the ninth time-out, after eight restarts; m_state keeps the step that went
// unanswered.
void DevDisco::givingUp()
{
    emit logData(QStringLiteral("Disco [%1] giving up...")
                     .arg(m_record ? m_record->name() : QString()));
}
