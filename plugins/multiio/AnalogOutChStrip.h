#pragma once

#include "MultiIoStrip.h"

namespace multiio {

namespace Ui {
class AnalogOutChStrip;
}

// One analog output: mute (0), digital gain in dB (1), pad (2: true = no pad, "Line").
class AnalogOutChStrip : public MultiIoStrip
{
    Q_OBJECT
public:
    explicit AnalogOutChStrip(QWidget *parent = nullptr, bool compact = false);
    ~AnalogOutChStrip() override;

    void hidePadButton();
    Ui::AnalogOutChStrip *form() const { return ui; }

public slots:
    void on_vmdspgain_parametersChanged();
    void on_digital_mute_pushButton_clicked(bool checked);
    void on_pad_pushButton_clicked(bool checked);

private:
    Ui::AnalogOutChStrip *ui;
};

} // namespace multiio
