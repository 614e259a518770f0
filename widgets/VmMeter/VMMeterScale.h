#pragma once

#include "VmMeterGlobal.h"

#include <QWidget>

class VMMeter;

// The column between the bars: tick marks and dB labels.
class VMMETER_EXPORT VMMeterScale : public QWidget
{
public:
    explicit VMMeterScale(VMMeter *meter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VMMeter *m_meter;
};
