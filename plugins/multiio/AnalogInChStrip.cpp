#include "AnalogInChStrip.h"
#include "ui_AnalogInChStrip.h"

#include <QSignalBlocker>

namespace multiio {

AnalogInChStrip::AnalogInChStrip(QWidget *parent, bool compact)
    : MultiIoStrip(parent)
    , ui(new Ui::AnalogInChStrip)
{
    ui->setupUi(this);
    if (compact) {
        resize(86, 212);
        ui->stripLayout->setSpacing(0);
        ui->vmdspgain->setMinimumSize(57, 140);
    }
    for (QPushButton *b : { ui->phantom_power_pushButton, ui->pad_pushButton, ui->digital_mute_pushButton }) {
        b->setDefault(false);
        b->setAutoDefault(false);
    }
    setUpFader(ui->vmdspgain);
    // The buttons are 13 px high: without padding their text fits under any style sheet.
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
}

AnalogInChStrip::~AnalogInChStrip()
{
    delete ui;
}

void AnalogInChStrip::setLabel(const QString &text)
{
    ui->strip_label->setText(text);
}

VmDspGain *AnalogInChStrip::fader() const
{
    return ui->vmdspgain;
}

void AnalogInChStrip::showValue(int parameter, const QVariant &value)
{
    switch (parameter) {
    case 0: {
        const QSignalBlocker b(ui->phantom_power_pushButton);
        ui->phantom_power_pushButton->setChecked(value.toBool());
        break;
    }
    case 1: {
        const QSignalBlocker b(ui->pad_pushButton);
        ui->pad_pushButton->setChecked(value.toBool());
        ui->pad_pushButton->setText(ui->pad_pushButton->isChecked() ? "Line" : "Mic");
        break;
    }
    case 2: {
        const QSignalBlocker b(ui->digital_mute_pushButton);
        ui->digital_mute_pushButton->setChecked(value.toBool());
        break;
    }
    case 3: {
        const QSignalBlocker b(ui->vmdspgain);
        ui->vmdspgain->setGain(value.toDouble());
        break;
    }
    default:
        break;
    }
}

void AnalogInChStrip::onMuteAll(bool on)
{
    ui->digital_mute_pushButton->setChecked(on);
    on_digital_mute_pushButton_clicked(on);
}

void AnalogInChStrip::on_phantom_power_pushButton_clicked(bool checked)
{
    edit(0, checked);
}

void AnalogInChStrip::on_pad_pushButton_clicked(bool checked)
{
    ui->pad_pushButton->setText(checked ? "Line" : "Mic");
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
