/*
 * Carries the tone generator's values between three controls and the uiChanged signal. A checkbox
 * click is sent at once, while each spin box restarts its own timer and is read when that timer
 * runs out. Values shown through onChanged are set with signals blocked, so showing one neither
 * starts a timer nor sends it out again.
 */
#include "ToneGenHeaderCell.h"
#include "ui_ToneGenHeaderCell.h"

#include "MixerCellPaint.h"

namespace DspForms {

ToneGenHeaderCell::ToneGenHeaderCell(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ToneGenHeaderCell)
{
    // setupUi also connects the on_object_signal slots by name, so renaming a control in the form
    // silently cuts its slot off.
    ui->setupUi(this);
    // The form's dark spin-box style goes onto the spin boxes themselves, so the cell's own
    // style sheet is free for its background colour.
    const QString spinStyle = styleSheet();
    ui->tone_gen_freq_spinBox->setStyleSheet(spinStyle);
    ui->tone_gen_level_spinBox->setStyleSheet(spinStyle);
    setStyleSheet(QString());
    freqTimer.stop();
    levelTimer.stop();
    connect(&freqTimer, &QTimer::timeout, this, &ToneGenHeaderCell::onFreqTimeout);
    connect(&levelTimer, &QTimer::timeout, this, &ToneGenHeaderCell::onLevelTimeout);
}

ToneGenHeaderCell::~ToneGenHeaderCell()
{
    delete ui;
}

void ToneGenHeaderCell::setColor(const QColor &color)
{
    setStyleSheet(backgroundStyle(color));
}

void ToneGenHeaderCell::flush()
{
    // The timeout slots stop their timers, so a second flush right after sends nothing.
    if (freqTimer.isActive())
        onFreqTimeout();
    if (levelTimer.isActive())
        onLevelTimeout();
}

QCheckBox *ToneGenHeaderCell::enableBox() const
{
    return ui->tone_gen_en_checkBox;
}

QSpinBox *ToneGenHeaderCell::frequencyBox() const
{
    return ui->tone_gen_freq_spinBox;
}

QSpinBox *ToneGenHeaderCell::levelBox() const
{
    return ui->tone_gen_level_spinBox;
}

void ToneGenHeaderCell::onChanged(QPair<int, QVariant> value)
{
    QWidget *control = nullptr;
    switch (value.first) {
    case Enable:
        control = ui->tone_gen_en_checkBox;
        break;
    case Frequency:
        control = ui->tone_gen_freq_spinBox;
        break;
    case Level:
        control = ui->tone_gen_level_spinBox;
        break;
    default:
        return;
    }
    // The old blocking states are put back at the end, so a caller that had blocked the cell
    // itself finds it still blocked.
    const bool wasBlocked = blockSignals(true);
    const bool controlBlocked = control->blockSignals(true);
    if (value.first == Enable)
        ui->tone_gen_en_checkBox->setChecked(value.second.toBool());
    else
        static_cast<QSpinBox *>(control)->setValue(value.second.toInt());
    control->blockSignals(controlBlocked);
    blockSignals(wasBlocked);
}

void ToneGenHeaderCell::onUiChanged(QPair<int, QVariant> value)
{
    onChanged(value);
    emit uiChanged(value);
}

void ToneGenHeaderCell::on_tone_gen_en_checkBox_clicked(bool checked)
{
    onUiChanged({ Enable, QVariant(checked) });
}

void ToneGenHeaderCell::on_tone_gen_freq_spinBox_valueChanged(int)
{
    // Starting a running timer begins the wait again: edits at 0, 200 and 400 ms give one send at
    // 900 ms.
    freqTimer.start(SettleMs);
}

void ToneGenHeaderCell::on_tone_gen_level_spinBox_valueChanged(int)
{
    levelTimer.start(SettleMs);
}

void ToneGenHeaderCell::onFreqTimeout()
{
    // A QTimer repeats by default; without the stop the same value would go out every 500 ms.
    freqTimer.stop();
    onUiChanged({ Frequency, QVariant(ui->tone_gen_freq_spinBox->value()) });
}

void ToneGenHeaderCell::onLevelTimeout()
{
    levelTimer.stop();
    onUiChanged({ Level, QVariant(ui->tone_gen_level_spinBox->value()) });
}

void ToneGenHeaderCell::paintEvent(QPaintEvent *event)
{
    paintStyledWidget(this);
    QWidget::paintEvent(event);
}

} // namespace DspForms
