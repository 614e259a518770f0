/*
 * Adds the meter choice and the mute-all reaction to the strip base. Muting all runs through edit
 * with the parameter number given at construction, as a click on the strip's own mute button does.
 */
#include "MultiIoStrip.h"

namespace multiio {

MultiIoStrip::MultiIoStrip(int muteParameter, QWidget *parent)
    : ChStrip(parent)
    , m_muteParameter(muteParameter)
{ }

void MultiIoStrip::onMeterType(e_meter_type type)
{
    m_meterType = type;
}

void MultiIoStrip::onMuteAll(bool on)
{
    edit(m_muteParameter, on);
}

void MultiIoStrip::setUpFader(
    QLabel *label, VmDspGain *fader, std::initializer_list<QPushButton *> buttons)
{
    setUp(label, fader, buttons);
    setFaderSteps(1.0, 10);
}

} // namespace multiio
