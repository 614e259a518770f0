/*
 * Connects the controls of one analog output to numbered parameters and sends user changes out
 * through edit. The numbering differs from the input strip's: mute is 0 here, and it is also the
 * number given to the base class for muting all strips. AnalogOutGainForm and the window's output
 * key table use the same numbers.
 */
#include "AnalogOutChStrip.h"
#include "ui_AnalogOutChStrip.h"

namespace multiio {

AnalogOutChStrip::AnalogOutChStrip(QWidget *parent, bool compact)
    : MultiIoStrip(0, parent)
    , ui(new Ui::AnalogOutChStrip)
{
    ui->setupUi(this);
    if (compact) {
        resize(94, 211);
        ui->vmdspgain->setMinimumSize(57, 140);
    }
    setUpFader(ui->strip_label, ui->vmdspgain, { ui->digital_mute_pushButton });
    bind(0, Kind::Toggle, ui->digital_mute_pushButton);
    bind(1, Kind::Gain, ui->vmdspgain);
    bind(2, Kind::Pad, ui->pad_pushButton);
    // The buttons are 13 px high: without padding their text fits under any style sheet.
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
}

AnalogOutChStrip::~AnalogOutChStrip()
{
    delete ui;
}

void AnalogOutChStrip::hidePadButton()
{
    ui->pad_pushButton->hide();
}

void AnalogOutChStrip::on_vmdspgain_parametersChanged()
{
    edit(1, ui->vmdspgain->Gain());
}

void AnalogOutChStrip::on_digital_mute_pushButton_clicked(bool checked)
{
    edit(0, checked);
}

void AnalogOutChStrip::on_pad_pushButton_clicked(bool checked)
{
    // Checked means no pad here, and the caption has to follow each click.
    ui->pad_pushButton->setText(DspForms::padText(checked));
    edit(2, checked);
}

} // namespace multiio
