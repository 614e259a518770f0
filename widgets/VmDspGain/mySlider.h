#pragma once

#include "VmDspGainGlobal.h"

#include <QSlider>

// The fader's slider: ignores the mouse wheel and keeps it from its parents.
class VMDSPGAIN_EXPORT mySlider : public QSlider
{
public:
    explicit mySlider(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
