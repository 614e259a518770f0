#pragma once

#include "VmMeterGlobal.h"

#include <QPair>
#include <QVector>
#include <QWidget>

class VMMeter;

// The column between the bars: tick marks and dB labels.
class VMMETER_EXPORT VMMeterScale : public QWidget
{
public:
    explicit VMMeterScale(VMMeter *meter);

    // The dB labels the scale draws, each with the height its text is centred on, top first.
    // A label that would touch the one above it is left out.
    QVector<QPair<int, QString>> labels() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VMMeter *m_meter;
};
