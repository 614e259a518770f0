#pragma once

#include "VmDspGainGlobal.h"

#include <QDoubleSpinBox>

// The fader's gain field: ignores the mouse wheel and keeps it from its parents.
class VMDSPGAIN_EXPORT mySpinBox : public QDoubleSpinBox
{
public:
    explicit mySpinBox(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
