#include "AnalogOutChStrip.h"
#include "ui_AnalogOutChStrip.h"

#include <QSignalBlocker>

namespace multiio {

AnalogOutChStrip::AnalogOutChStrip(QWidget *parent, bool compact)
    : MultiIoStrip(parent)
    , ui(new Ui::AnalogOutChStrip)
{
    ui->setupUi(this);
    if (compact) {
        resize(94, 211);
        ui->vmdspgain->setMinimumSize(57, 140);
    }
    ui->digital_mute_pushButton->setDefault(false);
    ui->digital_mute_pushButton->setAutoDefault(false);
    setUpFader(ui->vmdspgain);
    // The buttons are 13 px high: without padding their text fits under any style sheet.
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
}

AnalogOutChStrip::~AnalogOutChStrip()
{
    delete ui;
}

void AnalogOutChStrip::setLabel(const QString &text)
{
    ui->strip_label->setText(text);
}

void AnalogOutChStrip::hidePadButton()
{
    ui->pad_pushButton->hide();
}

VmDspGain *AnalogOutChStrip::fader() const
{
    return ui->vmdspgain;
}

void AnalogOutChStrip::showValue(int parameter, const QVariant &value)
{
    switch (parameter) {
    case 0: {
        const QSignalBlocker b(ui->digital_mute_pushButton);
        ui->digital_mute_pushButton->setChecked(value.toBool());
        break;
    }
    case 1: {
        const QSignalBlocker b(ui->vmdspgain);
        ui->vmdspgain->setGain(value.toDouble());
        break;
    }
    case 2: {
        const QSignalBlocker b(ui->pad_pushButton);
        ui->pad_pushButton->setChecked(value.toBool());
        ui->pad_pushButton->setText(ui->pad_pushButton->isChecked() ? "Line" : "Mic");
        break;
    }
    default:
        break;
    }
}

void AnalogOutChStrip::onMuteAll(bool on)
{
    ui->digital_mute_pushButton->setChecked(on);
    on_digital_mute_pushButton_clicked(on);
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
    ui->pad_pushButton->setText(checked ? "Line" : "Mic");
    edit(2, checked);
}

} // namespace multiio
