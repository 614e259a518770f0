#pragma once

#include <QPair>
#include <QVariant>
#include <QWidget>

namespace DspForms {

namespace Ui {
class MatrixMixerCell;
}

// ((input, output), (parameter, value)); parameter 0 is the crosspoint gain in dB.
using MixerMessage = QPair<QPair<int, int>, QPair<int, QVariant>>;

// One crosspoint of a matrix mixer: a spin box of whole dB from -100 (off, shown empty) to 0.
class MatrixMixerCell : public QWidget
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

    int row() const { return m_row; }
    int column() const { return m_column; }
    void setDisableFlags(quint8 flags) { m_disableFlags = flags; }
    quint8 disableFlags() const { return m_disableFlags; }

    // The style sheet of the spin box for a value: solid at 0 dB and above, faint below.
    static QString valueStyle(int value);

signals:
    void uiChanged(DspForms::MixerMessage message);

public slots:
    void onChanged(DspForms::MixerMessage message);
    void onUiChanged(DspForms::MixerMessage message);
    void on_mix_spinBox_valueChanged(int value);

private:
    Ui::MatrixMixerCell *ui;
    int m_row;
    int m_column;
    quint8 m_disableFlags = 0;
};

} // namespace DspForms
