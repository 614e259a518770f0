/*
 * Keeps the mute button, slider and spin box of one output in step and turns level bytes into
 * meter readings. Outside changes enter through onChanged(), which updates the widgets silently.
 * User changes go through onUiChanged(), which does the same and then emits uiChanged().
 */
#include "ChannelStrip.h"

#include "ui_ChannelStrip.h"

#include <QSignalBlocker>
#include <QWheelEvent>

ChannelStrip::ChannelStrip(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ChannelStrip)
{
    ui->setupUi(this);
    ui->vmmeter->setLabelColor(Qt::white);
    ui->label->hide();
    ui->label_2->hide();
    ui->vol_spinBox->installEventFilter(this);
}

ChannelStrip::~ChannelStrip()
{
    delete ui;
}

void ChannelStrip::setLabel(const QString &text)
{
    ui->strip_label->setText(text);
}

void ChannelStrip::onEnable(bool enable)
{
    setEnabled(enable);
}

void ChannelStrip::onChanged(QPair<int, QVariant> change)
{
    // Without these blockers, setting the slider would fire its valueChanged slot and report an
    // outside change as a user's. They release when the method returns.
    const QSignalBlocker slider(ui->vol_verticalSlider);
    const QSignalBlocker spin(ui->vol_spinBox);
    const QSignalBlocker mute(ui->mute_pushButton);
    if (change.first == Mute) {
        ui->mute_pushButton->setChecked(change.second.toBool());
    } else if (change.first == Level) {
        ui->vol_verticalSlider->setValue(change.second.toInt());
        ui->vol_spinBox->setValue(change.second.toInt());
    }
}

void ChannelStrip::onUiChanged(QPair<int, QVariant> change)
{
    onChanged(change);
    emit uiChanged(change);
}

int ChannelStrip::levelOf(int byte)
{
    const int b = byte & 0xFF;
    if (b == 0)
        return 1;
    if (b >= 254)
        return -70;
    // Integer division makes two neighbouring bytes share a level: 41 and 42 both give -20.
    return -((b - 1) / 2);
}

double ChannelStrip::meterReading(int byte) const
{
    const int level = levelOf(byte);
    if (preMeter)
        return level;
    // Byte 21 is -10 dB; with the spin box at -6 it shows -16, and muted it shows -110.
    return level + (ui->mute_pushButton->isChecked() ? -100 : ui->vol_spinBox->value());
}

void ChannelStrip::onLevelChange(int level)
{
    ui->vmmeter->setDbValuePort1(meterReading(level));
}

void ChannelStrip::handlePreMetering(bool pre)
{
    // Takes effect with the next level byte, as the meter is not redrawn here.
    preMeter = pre;
}

void ChannelStrip::on_mute_pushButton_clicked(bool checked)
{
    onUiChanged({ Mute, checked });
}

void ChannelStrip::on_vol_verticalSlider_valueChanged(int value)
{
    onUiChanged({ Level, value });
}

void ChannelStrip::on_vol_spinBox_editingFinished()
{
    onUiChanged({ Level, ui->vol_spinBox->value() });
}

bool ChannelStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    if (watched == ui->vol_spinBox && event->type() == QEvent::Wheel && ui->vol_spinBox->isEnabled()) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // stepBy() does not emit editingFinished, so the slot is called by hand to update the
        // slider and report the level. Returning true keeps the spin box from stepping again.
        ui->vol_spinBox->stepBy(wheel->angleDelta().y() > 0 ? 1 : -1);
        on_vol_spinBox_editingFinished();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
