/*
 * Connects the controls of one analog input to numbered parameters. A click or fader move goes out
 * through edit with the parameter's number, and the bind calls tie the same numbers to the
 * widgets. The numbers must agree with AnalogInGainForm::onDataChanged and with the key table in
 * MultiIo_MainWindow::onUiAnalogInStripChange.
 */
#include "AnalogInChStrip.h"
#include "ui_AnalogInChStrip.h"

namespace multiio {

AnalogInChStrip::AnalogInChStrip(QWidget *parent, bool compact)
    : MultiIoStrip(2, parent)
    , ui(new Ui::AnalogInChStrip)
{
    // Comes first: it creates the widgets used below and connects the on_... slots by object name.
    ui->setupUi(this);
    if (compact) {
        resize(86, 212);
        ui->stripLayout->setSpacing(0);
        ui->vmdspgain->setMinimumSize(57, 140);
    }
    setUpFader(ui->strip_label, ui->vmdspgain,
        { ui->phantom_power_pushButton, ui->pad_pushButton, ui->digital_mute_pushButton });
    bind(0, Kind::Toggle, ui->phantom_power_pushButton);
    bind(1, Kind::Pad, ui->pad_pushButton);
    bind(2, Kind::Toggle, ui->digital_mute_pushButton);
    bind(3, Kind::Gain, ui->vmdspgain);
    // The buttons are 13 px high: without padding their text fits under any style sheet.
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
}

AnalogInChStrip::~AnalogInChStrip()
{
    delete ui;
}

void AnalogInChStrip::on_phantom_power_pushButton_clicked(bool checked)
{
    edit(0, checked);
}

void AnalogInChStrip::on_pad_pushButton_clicked(bool checked)
{
    // The caption follows the button's state, so it is set before the edit goes out.
    ui->pad_pushButton->setText(DspForms::padText(checked));
    edit(1, checked);
}

void AnalogInChStrip::on_vmdspgain_parametersChanged()
{
    edit(3, ui->vmdspgain->Gain());
}

void AnalogInChStrip::on_digital_mute_pushButton_clicked(bool checked)
{
    edit(2, checked);
}

} // namespace multiio
