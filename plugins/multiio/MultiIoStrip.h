#pragma once

#include <QPair>
#include <QVariant>

#include "ChStrip.h"

namespace multiio {

// The window's meter choice: pre-fader or post-fader levels (outputs only).
enum e_meter_type
{
    PreMeters = 0,
    PostMeters = 1
};

using StripEdit = DspForms::StripEdit;
using ChannelEdit = DspForms::ChannelEdit;

// What the analog input and output strips share: the strip base, the meter choice and the
// mute of every strip at once, sent as an edit of the strip's mute parameter.
class MultiIoStrip : public DspForms::ChStrip
{
    Q_OBJECT
public:
    MultiIoStrip(int muteParameter, QWidget *parent);

    e_meter_type meterType() const { return m_meterType; }

public slots:
    void onMeterType(multiio::e_meter_type type);
    void onMuteAll(bool on);

protected:
    // Whole-dB steps, a tenth of the range per slider step.
    void setUpFader(QLabel *label, VmDspGain *fader, std::initializer_list<QPushButton *> buttons);

private:
    const int m_muteParameter;
    e_meter_type m_meterType = PostMeters;
};

} // namespace multiio

Q_DECLARE_METATYPE(multiio::StripEdit)
Q_DECLARE_METATYPE(multiio::e_meter_type)
