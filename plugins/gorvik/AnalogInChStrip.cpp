/*
 * Ties the four controls of one input strip to fixed keys: bind() and edit() use the same key for
 * the same control. The slots turn widget signals into edit() calls. setupUi() connects slots by
 * their on_object_signal names, so renaming a slot or a widget silently breaks the link.
 */
#include "AnalogInChStrip.h"

#include "VmDspGain.h"
#include "ui_AnalogInChStrip.h"

namespace Gorvik {

AnalogInChStrip::AnalogInChStrip(QWidget *parent)
    : ChStrip(parent)
    , ui(new Ui_AnalogInChStrip)
{
    ui->setupUi(this);
    setUp(ui->strip_label, ui->vmdspgain,
        { ui->phantom_power_pushButton, ui->pad_pushButton, ui->digital_mute_pushButton });
    setFaderSteps(3, 30);
    // These keys travel in the change messages and are what stripCommand() switches on, so both
    // places must agree.
    bind(0, Kind::Toggle, ui->phantom_power_pushButton);
    bind(1, Kind::Pad, ui->pad_pushButton);
    bind(2, Kind::Toggle, ui->digital_mute_pushButton);
    bind(3, Kind::Gain, ui->vmdspgain);
    // The buttons are small: without padding their texts fit under any style sheet.
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
}

AnalogInChStrip::~AnalogInChStrip()
{
    delete ui;
}

void AnalogInChStrip::setLabelText(const QString &text)
{
    setLabel(text);
}

void AnalogInChStrip::onMuteAll(bool state)
{
    // Takes the same path as a click on the mute button.
    edit(2, state);
}

void AnalogInChStrip::on_phantom_power_pushButton_clicked(bool state)
{
    edit(0, state);
}

void AnalogInChStrip::on_pad_pushButton_clicked(bool state)
{
    ui->pad_pushButton->setText(DspForms::padText(state));
    edit(1, state);
}

void AnalogInChStrip::on_vmdspgain_parametersChanged()
{
    edit(3, ui->vmdspgain->Gain());
}

void AnalogInChStrip::on_digital_mute_pushButton_clicked(bool state)
{
    edit(2, state);
}

} // namespace Gorvik
