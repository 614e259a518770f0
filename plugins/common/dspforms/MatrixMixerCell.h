#pragma once

#include "MixerCrosspoint.h"

namespace DspForms {

namespace Ui {
class MatrixMixerCell;
}

// One crosspoint of a matrix mixer: a spin box of whole dB from -100 (off, shown empty) to 0.
class MatrixMixerCell : public MixerCrosspoint
{
    Q_OBJECT
public:
    // Why a crosspoint is unavailable; each reason has a bit of its own.
    enum DisableFlag : quint8 {
        FlexOutputRow = 0x01, // the row of a flex channel that is an output
        FlexInputColumn = 0x02, // the column of a flex channel that is an input
        NoPoePlus = 0x04, // the speaker columns without PoE+
        UsbSecondChannel = 0x08, // the row and column of the second USB channel in USB mode 0
    };

    MatrixMixerCell(int row, int column, QWidget *parent = nullptr);
    ~MatrixMixerCell() override;

    // The style sheet of the spin box for a value: solid at 0 dB and above, faint below.
    static QString valueStyle(int value);

public slots:
    void onChanged(DspForms::MixerMessage message) override;
    void on_mix_spinBox_valueChanged(int value);

private:
    Ui::MatrixMixerCell *ui;
};

} // namespace DspForms
