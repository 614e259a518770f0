/*
 * Runs one bar's ballistics on a thread of its own. Each queued doCalc lands in update_calc(),
 * where calculate() takes the pending peak, converts it to a pixel level, moves the level and the
 * peak mark, and stores both for painting. Rises apply at once, while falls are spread over
 * several steps. The finish signal goes out only if something changed.
 */
#include "VmMeterCalc.h"

#include "VmMeter.h"

#include <QTimer>

#include <cmath>

VmMeterCalc::VmMeterCalc(VMMeter *meter, VmMeterBarState &state)
    : m_meter(meter)
    , m_state(state)
{
    // A QThread object belongs to the thread that created it; moving it into itself makes the
    // queued slots run here instead of in the GUI thread.
    moveToThread(this);
    connect(this, &VmMeterCalc::runSignal, this, &VmMeterCalc::startup);
}

void VmMeterCalc::run()
{
    // The tick lives and dies in this thread, so no timer outlives the loop.
    QTimer tick;
    tick.setSingleShot(true);
    connect(&tick, &QTimer::timeout, this, &VmMeterCalc::startup, Qt::DirectConnection);
    m_tick = &tick;
    emit runSignal();
    exec();
    m_tick = nullptr;
}

void VmMeterCalc::startup()
{
    if (m_tick)
        m_tick->start(1000);
}

void VmMeterCalc::update_calc()
{
    if (calculate())
        emit calc_update_finished();
}

bool VmMeterCalc::calculate()
{
    const bool inverted = m_meter->Inverted();
    float p = m_state.pendingPeak.load();
    const int oldPeak = m_state.peakLevel.load();
    if (p < 0.001f && oldPeak < 1)
        return false;

    float target;
    if (p > 0.0f) {
        // Take whatever arrived since the read, so no offered sample is lost.
        p = m_state.pendingPeak.exchange(0.0f);
        target = 20.0f * float(std::log10(double(p)));
        if (target < -70.0f)
            target = -70.0f;
        else if (target > 1.0f)
            target = 1.0f;
    } else {
        target = inverted ? 1.0f : -70.0f;
    }

    int n = m_meter->iec_scale(target, inverted);
    const int current = m_state.level.load();
    if (n < current) {
        // The factor is squared at each step, so a fall speeds up: 80 goes to 77, 72 and 63 with
        // factors 0.97, 0.9409 and about 0.885.
        n = int(float(current) * m_state.fallFactor);
        m_state.fallFactor = m_state.fallFactor * m_state.fallFactor;
    } else {
        m_state.fallFactor = 0.97f;
    }

    int peak = oldPeak;
    if (peak < n) {
        peak = n;
        m_state.holdCounter = 0;
        m_state.peakDecay = 0.999997f;
        int index = 4;
        // Higher levels have lower indexes. With levels 98, 90, 83 and 73 at indexes 1 to 4, n =
        // 85 reaches 73 and 83 but not 90, so the index is 2.
        while (index > 0 && n >= m_meter->iec_level(index))
            --index;
        m_state.peakColor = index;
    } else {
        ++m_state.holdCounter;
        if (m_state.holdCounter > m_meter->peakFalloff()) {
            // Truncation to int takes off at least one pixel per step even with a factor this
            // close to 1: 80 becomes 79.
            const int q = int(float(peak) * m_state.peakDecay);
            if (q < n) {
                peak = n;
            } else {
                peak = q;
                m_state.peakDecay = m_state.peakDecay * m_state.peakDecay;
            }
        }
    }

    if (n == current && peak == oldPeak)
        return false;
    m_state.level = n;
    // A peak reset from the GUI thread since the read wins over this step's value.
    int expected = oldPeak;
    m_state.peakLevel.compare_exchange_strong(expected, peak);
    return true;
}
