#pragma once

#include "ChannelStrips.h"

namespace Fensil {

namespace Ui {
class OutStripForm;
}

using DspForms::ChannelEdit;
using DspForms::StripEdit;

// Parameter ids of the two strip shapes.
struct InputStripParam
{
    enum : int { Mute = 0, Invert = 1, Gain = 2 };
};
struct OutputStripParam
{
    enum : int { Mute = 0, Gain = 1, LimiterEnable = 2, LimiterThreshold = 3 };
};

// The input shape: the flex DSP input strip (mute 0, invert 1, gain 2, -100 to +20 dB) with
// its invert button hidden; the button still takes loaded values.
class NetRxChStrip : public DspForms::NetRxChStrip
{
    Q_OBJECT
public:
    explicit NetRxChStrip(QWidget *parent = nullptr);
};

class UsbInChStrip : public DspForms::UsbInChStrip
{
    Q_OBJECT
public:
    explicit UsbInChStrip(QWidget *parent = nullptr);
};

class BtInChStrip : public DspForms::UsbInChStrip
{
    Q_OBJECT
public:
    explicit BtInChStrip(QWidget *parent = nullptr);
};

// The output shape: mute 0, gain 1 (-100 to +20 dB) and, in a hidden panel, limiter enable 2
// and threshold 3 (-101 to 20 dB; keys and wheel report each step at once).
class UsbOutChStrip : public DspForms::OutChStrip
{
    Q_OBJECT
public:
    explicit UsbOutChStrip(QWidget *parent = nullptr);
    ~UsbOutChStrip() override;
    Ui::OutStripForm *form() const { return ui; }

private:
    Ui::OutStripForm *ui;
};

class NetTxChStrip : public UsbOutChStrip
{
    Q_OBJECT
public:
    explicit NetTxChStrip(QWidget *parent = nullptr);
};

class BtOutChStrip : public UsbOutChStrip
{
    Q_OBJECT
public:
    explicit BtOutChStrip(QWidget *parent = nullptr);
};

} // namespace Fensil
