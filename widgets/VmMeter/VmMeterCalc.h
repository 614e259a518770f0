#pragma once

#include "VmMeterGlobal.h"

#include <QThread>

#include <atomic>

class QTimer;
class VMMeter;

// The fields of one bar that its calculator writes. The atomics are shared with the GUI
// thread (offer, paint, peak reset); the plain ones belong to the calculator alone.
struct VmMeterBarState
{
    std::atomic<float> pendingPeak{0.0f};
    std::atomic<int> level{0};
    float fallFactor = 0.97f;
    std::atomic<int> peakLevel{0};
    int holdCounter = 0;
    float peakDecay = 0.999997f;
    std::atomic<int> peakColor{3};
};

// Ballistics of one meter bar. The object lives in its own thread (it moves itself there).
class VMMETER_EXPORT VmMeterCalc : public QThread
{
    Q_OBJECT

public:
    VmMeterCalc(VMMeter *meter, VmMeterBarState &state);

    // One calculation step; true when the level or the peak level changed.
    bool calculate();

signals:
    void runSignal();
    void calc_update_finished();

public slots:
    void startup();
    void update_calc();

protected:
    void run() override;

private:
    VMMeter *m_meter;
    VmMeterBarState &m_state;
    QTimer *m_tick = nullptr;
};
