#pragma once

#include "MixerCrosspoint.h"

class VmDial;

namespace DspForms {

namespace Ui {
class DialMixerCell;
}

// One crosspoint of a matrix mixer as a gain dial; it starts at -100 dB and reports each turn
// as (0, the dial's value as a double).
class DialMixerCell : public MixerCrosspoint
{
    Q_OBJECT
public:
    DialMixerCell(int row, int column, QWidget *parent = nullptr);
    ~DialMixerCell() override;

    VmDial *dial() const;

public slots:
    void onChanged(DspForms::MixerMessage message) override;
    void on_vmdial_parametersChanged();

private:
    Ui::DialMixerCell *ui;
};

} // namespace DspForms
