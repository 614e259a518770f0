#include "AnalogInChStrip.h"

#include <QSignalBlocker>

#include "VmDspGain.h"
#include "VmMeter.h"
#include "ui_AnalogInChStrip.h"

namespace Gorvik {

namespace {

QString padText(bool line)
{
    return line ? QStringLiteral("Line") : QStringLiteral("Mic");
}

} // namespace

AnalogInChStrip::AnalogInChStrip(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_AnalogInChStrip)
{
    ui->setupUi(this);
    for (QPushButton *b :
        { ui->phantom_power_pushButton, ui->pad_pushButton, ui->digital_mute_pushButton }) {
        b->setDefault(false);
        b->setAutoDefault(false);
    }
    ui->vmdspgain->spinBox->setDecimals(0);
    ui->vmdspgain->spinBox->setSingleStep(3);
    ui->vmdspgain->slider->setSingleStep(30);
    ui->vmdspgain->slider->setPageStep(30);
    // The buttons are small: without padding their texts fit under any style sheet.
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
}

AnalogInChStrip::~AnalogInChStrip()
{
    delete ui;
}

void AnalogInChStrip::setLabelText(const QString &text)
{
    ui->strip_label->setText(text);
}

void AnalogInChStrip::onEnable(bool enable)
{
    setEnabled(enable);
}

void AnalogInChStrip::onChanged(QPair<int, QVariant> message)
{
    const QSignalBlocker self(this);
    switch (message.first) {
    case 0: {
        const QSignalBlocker block(ui->phantom_power_pushButton);
        ui->phantom_power_pushButton->setChecked(message.second.toBool());
        break;
    }
    case 1: {
        const QSignalBlocker block(ui->pad_pushButton);
        ui->pad_pushButton->setChecked(message.second.toBool());
        ui->pad_pushButton->setText(padText(ui->pad_pushButton->isChecked()));
        break;
    }
    case 2: {
        const QSignalBlocker block(ui->digital_mute_pushButton);
        ui->digital_mute_pushButton->setChecked(message.second.toBool());
        break;
    }
    case 3: {
        const QSignalBlocker block(ui->vmdspgain);
        ui->vmdspgain->setGain(message.second.toDouble());
        break;
    }
    default:
        break;
    }
}

void AnalogInChStrip::onUiChanged(QPair<int, QVariant> message)
{
    onChanged(message);
    emit uiChanged(message);
}

void AnalogInChStrip::onLevelChange(int val)
{
    if (isEnabled())
        ui->vmdspgain->getMeter()->setDbValuePort1(val);
}

void AnalogInChStrip::onMuteAll(bool state)
{
    onUiChanged(qMakePair(2, QVariant(state)));
}

void AnalogInChStrip::on_phantom_power_pushButton_clicked(bool state)
{
    onUiChanged(qMakePair(0, QVariant(state)));
}

void AnalogInChStrip::on_pad_pushButton_clicked(bool state)
{
    ui->pad_pushButton->setText(padText(state));
    onUiChanged(qMakePair(1, QVariant(state)));
}

void AnalogInChStrip::on_vmdspgain_parametersChanged()
{
    onUiChanged(qMakePair(3, QVariant(ui->vmdspgain->Gain())));
}

void AnalogInChStrip::on_digital_mute_pushButton_clicked(bool state)
{
    onUiChanged(qMakePair(2, QVariant(state)));
}

} // namespace Gorvik
