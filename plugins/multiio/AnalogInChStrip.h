#pragma once

#include "MultiIoStrip.h"

namespace multiio {

namespace Ui {
class AnalogInChStrip;
}

// One analog input: +48V (0), pad "Line"/"Mic" (1), mute (2), preamp gain in dB (3).
class AnalogInChStrip : public MultiIoStrip
{
    Q_OBJECT
public:
    explicit AnalogInChStrip(QWidget *parent = nullptr, bool compact = false);
    ~AnalogInChStrip() override;

    Ui::AnalogInChStrip *form() const { return ui; }

public slots:
    void on_phantom_power_pushButton_clicked(bool checked);
    void on_pad_pushButton_clicked(bool checked);
    void on_vmdspgain_parametersChanged();
    void on_digital_mute_pushButton_clicked(bool checked);

private:
    Ui::AnalogInChStrip *ui;
};

} // namespace multiio
