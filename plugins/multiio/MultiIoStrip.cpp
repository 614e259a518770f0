#include "MultiIoStrip.h"

#include "VmMeter.h"
#include "VmDspGain.h"

namespace multiio {

MultiIoStrip::MultiIoStrip(QWidget *parent)
    : QWidget(parent)
{ }

void MultiIoStrip::onEnable(bool on)
{
    setEnabled(on);
}

void MultiIoStrip::onChanged(StripEdit e)
{
    const bool blocked = blockSignals(true);
    showValue(e.first, e.second);
    blockSignals(blocked);
}

void MultiIoStrip::onUiChanged(StripEdit e)
{
    onChanged(e);
    emit uiChanged(e);
}

void MultiIoStrip::edit(int parameter, const QVariant &value)
{
    onUiChanged(StripEdit(parameter, value));
}

void MultiIoStrip::onLevelChange(int val)
{
    if (!isEnabled())
        return;
    if (VMMeter *meter = fader()->getMeter())
        meter->setDbValuePort1(double(val));
}

void MultiIoStrip::onMeterType(e_meter_type type)
{
    m_meterType = type;
}

void MultiIoStrip::setUpFader(VmDspGain *gain)
{
    gain->spinBox->setDecimals(0);
    gain->spinBox->setSingleStep(1.0);
    gain->slider->setSingleStep(10);
    gain->slider->setPageStep(10);
}

} // namespace multiio
