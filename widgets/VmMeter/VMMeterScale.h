#pragma once

#include "VmMeterGlobal.h"

#include <QString>
#include <QVector>
#include <QWidget>

class VMMeter;

// The column between the bars: tick marks and dB labels.
class VMMETER_EXPORT VMMeterScale : public QWidget
{
    // For qobject_cast and findChildren: a meter's bars and its scale are told apart by type.
    Q_OBJECT

public:
    explicit VMMeterScale(VMMeter *meter);

    struct Label
    {
        int tick;   // the height of its level
        int centre; // the height its text is centred on, inside the scale
        QString text;
    };
    // The dB labels the scale draws, top first. A label that would touch the one above it is
    // left out.
    QVector<Label> labels() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VMMeter *m_meter;
};
