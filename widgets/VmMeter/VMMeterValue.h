#pragma once

#include "VmMeterCalc.h"

#include <QFrame>

class VMMeter;

// One meter bar: paints the level and the peak mark computed by its calculator.
class VMMETER_EXPORT VMMeterValue : public QFrame
{
    // For qobject_cast and findChildren: a meter's bars and its scale are told apart by type.
    Q_OBJECT

public:
    explicit VMMeterValue(VMMeter *meter);
    ~VMMeterValue() override;

    // Keeps the larger of the pending peak and the offered linear amplitude.
    void offerPeak(float linear);
    float pendingPeak() const;
    int level() const;
    int peakLevel() const;
    int peakColorIndex() const;
    void clearPeak();
    VmMeterCalc *calculator() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    VMMeter *m_meter;
    VmMeterBarState m_state;
    VmMeterCalc *m_calc = nullptr;
};
