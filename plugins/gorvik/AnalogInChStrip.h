#pragma once

#include <QPair>
#include <QVariant>

#include "ChStrip.h"

class Ui_AnalogInChStrip;

namespace Gorvik {

// One microphone input: +48V (key 0), Mic/Line (1), mute (2), gain 0..51 dB (3). A user
// action is applied and reported as (key, value); a message applied from outside is not.
class AnalogInChStrip : public DspForms::ChStrip
{
    Q_OBJECT

public:
    explicit AnalogInChStrip(QWidget *parent = nullptr);
    ~AnalogInChStrip() override;

    void setLabelText(const QString &text);
    Ui_AnalogInChStrip *form() const { return ui; }

public slots:
    void onMuteAll(bool state);
    void on_phantom_power_pushButton_clicked(bool state);
    void on_pad_pushButton_clicked(bool state);
    void on_vmdspgain_parametersChanged();
    void on_digital_mute_pushButton_clicked(bool state);

private:
    Ui_AnalogInChStrip *ui;
};

} // namespace Gorvik
