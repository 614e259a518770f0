/*
 * Drives one row's list of update steps through a QStateMachine, with one state for each list
 * entry. Entering a state sends the request signal chosen by the step's type; the report that
 * reaches nextStateHandled leads, after a pause, to delayed_start, which either fires nextState
 * for the following step or finishes the row. The row's step index is the shared position in the
 * plan. Once finish has cleared the row pointer, late reports and pauses find no row and do
 * nothing.
 */
#include "DevStateMachine.h"

#include <QFinalState>
#include <QSignalTransition>
#include <QState>
#include <QStateMachine>
#include <QTimer>

#include "AES67Device.h"
#include "DanteDevice.h"
#include "RondelDev.h"
#include "VCTRLDevice.h"
#include "taDevices.h"

namespace {
int stepPauseMs = 25;
}

void DevStateMachine::setStepPause(int ms)
{
    stepPauseMs = ms;
}

DevStateMachine::DevStateMachine(RondelDev *row)
    : QObject(row)
    , m_row(row)
{
}

void DevStateMachine::addState()
{
    if (!m_machine)
        m_machine = new QStateMachine(this);
    // The inner state waits for nextState and then reaches the final state, which makes the outer
    // step emit finished; that signal carries the machine into the next outer step. nextState
    // therefore ends only the step that is active.
    auto *step = new QState(m_machine);
    auto *inner = new QState(step);
    auto *final = new QFinalState(step);
    step->setInitialState(inner);
    connect(inner, &QState::entered, this, &DevStateMachine::enter_state, Qt::QueuedConnection);
    inner->addTransition(this, &DevStateMachine::nextState, final);
    if (!m_lastStep)
        m_machine->setInitialState(step);
    else
        m_lastStep->addTransition(m_lastStep, &QState::finished, step);
    m_lastStep = step;
}

void DevStateMachine::start()
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &DevStateMachine::timedOut);
    }
    if (m_machine) {
        m_machine->start();
        return;
    }
    // A row without steps has no machine. It goes to delayed_start, where an empty list ends as
    // Updated if the record exists and the row has not failed.
    emit stepProgress(m_row ? m_row->name() : QString(), 100);
    if (m_row) {
        m_timer->stop();
        QTimer::singleShot(stepPauseMs, this, &DevStateMachine::delayed_start);
    }
}

bool DevStateMachine::hasRecord() const
{
    switch (m_row->kind()) {
    case RondelDev::DanteKind:
        return m_row->danteDevice();
    case RondelDev::Aes67Kind:
        return m_row->aes67Device();
    case RondelDev::ControlKind:
        return m_row->vctrlDevice();
    default:
        return false;
    }
}

void DevStateMachine::enter_state()
{
    if (!m_row)
        return;
    const int i = m_row->stepIndex();
    const QList<RondelDev::Step *> steps = m_row->steps();
    // Advanced before the step runs, so when the worker reports, the index equals the number of
    // steps begun and delayed_start can compare it with the list's size.
    m_row->setStepIndex(i + 1);
    if (i < 0 || i >= steps.size())
        return;
    const QString name = m_row->name();
    const int kind = m_row->kind();
    if (kind < RondelDev::DanteKind || kind > RondelDev::ControlKind || !hasRecord())
        return;
    const QString type = steps.at(i)->first;
    const QString arg = steps.at(i)->second;
    RondelDev *row = m_row;
    // The workers read the row from their own threads: give them a fresh copy.
    row->refreshView();
    emit stepProgress(name, 0);
    if (type == QLatin1String("Control")) {
        emit req_control(false, arg, row);
    } else if (type == QLatin1String("Control_no_ack")) {
        emit req_control_no_ack(true, arg, row);
    } else if (type == QLatin1String("DNT")) {
        emit req_dnt_update(arg, row);
    } else if (type == QLatin1String("MCU")) {
        if (kind == RondelDev::Aes67Kind
            || (kind == RondelDev::DanteKind && row->danteDevice()->model() == QLatin1String("Fensil")))
            emit req_aes_mcu_update(arg, row);
        else if (kind == RondelDev::ControlKind)
            emit req_vctrl_mcu_update(arg, row);
        else
            emit req_mcu_update(arg, row);
    } else if (type == QLatin1String("BIN")) {
        emit req_bin_update(arg, row);
    } else if (type == QLatin1String("XMOS")) {
        emit req_aes_xmos_update(arg, row);
    }
    // A directly connected receiver may have finished or deleted the row during the emit; the raw
    // pointer is used below only while m_row still stands.
    if (!m_row)
        return;
    if (kind == RondelDev::DanteKind) {
        if (taDevices *list = row->danteDevice()->deviceList())
            list->emitDevicesChanged();
        row->danteDevice()->emitDataChanged();
    } else if (kind == RondelDev::Aes67Kind) {
        row->aes67Device()->emitDataChanged();
    } else {
        row->vctrlDevice()->emitDataChanged();
    }
}

void DevStateMachine::nextStateHandled(RondelDev *dev)
{
    if (!m_row || dev != m_row)
        return;
    if (m_timer)
        m_timer->stop();
    QTimer::singleShot(stepPauseMs, this, &DevStateMachine::delayed_start);
}

void DevStateMachine::finish(int status)
{
    RondelDev *row = m_row;
    if (status >= 0)
        row->setStatus(status);
    if (m_machine)
        m_machine->stop();
    // Cleared before done is emitted, so a receiver that calls back in finds the row already given
    // up; the local pointer still names it in the signal.
    m_row = nullptr;
    emit done(row);
}

void DevStateMachine::delayed_start()
{
    if (!m_row)
        return;
    const int kind = m_row->kind();
    if (kind < RondelDev::DanteKind || kind > RondelDev::ControlKind || !hasRecord()) {
        finish(RondelDev::Failed);
        return;
    }
    // A failure ends the plan and leaves the later steps unrun; -1 keeps the status as it stands.
    if (m_row->status() == RondelDev::Failed) {
        finish(-1);
        return;
    }
    const QString name = m_row->name();
    const int n = m_row->steps().size();
    const int i = m_row->stepIndex();
    // Integer division: 3 steps give 33, 66 and 99, and the separate 100 below completes the
    // count. The test keeps an empty list from dividing by zero.
    if (n >= 1)
        emit progress(name, i * (100 / n));
    if (i < n) {
        emit nextState();
        return;
    }
    emit progress(name, 100);
    finish(RondelDev::Updated);
}

void DevStateMachine::timedOut()
{
    if (m_timer)
        m_timer->stop();
    if (m_row)
        finish(RondelDev::Failed);
}
