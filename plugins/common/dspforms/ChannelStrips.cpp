/*
 * Connects the generated channel strip forms to numbered parameters. A constructor sets up its
 * form, hands label, fader and buttons to setUp and binds controls to ids; the on_... slots, which
 * setupUi connects by object name, pass the user's changes to edit under the same ids. An id in
 * bind and the one in the matching slot must therefore agree. Strips with equal controls share a
 * base class, which reaches its form through a build template, and the limiter pair sits at an id
 * offset chosen by the derived strip.
 */
#include "ChannelStrips.h"
#include "ui_AnalogInChStrip.h"
#include "ui_AnalogOutChStrip.h"
#include "ui_NetRxChStrip.h"
#include "ui_NetTxChStrip.h"
#include "ui_UsbInChStrip.h"
#include "ui_UsbOutChStrip.h"

#include "VmDspGain.h"
#include "VmLED.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace DspForms {

namespace {

const QColor LogicLedColor(85, 170, 0);

} // namespace

// AnalogInChStrip

AnalogInChStrip::AnalogInChStrip(QWidget *parent)
    : ChStrip(parent)
    , ui(new Ui::AnalogInChStrip)
{
    ui->setupUi(this);
    setUp(ui->strip_label, ui->vmdspgain,
        { ui->phantom_power_pushButton, ui->pad_pushButton, ui->digital_mute_pushButton,
            ui->digital_invert_pushButton });
    bind(0, Kind::Toggle, ui->phantom_power_pushButton);
    bind(1, Kind::Pad, ui->pad_pushButton);
    bind(2, Kind::Spin, ui->analog_gain_spinBox);
    bind(3, Kind::Toggle, ui->digital_mute_pushButton);
    bind(4, Kind::Toggle, ui->digital_invert_pushButton);
    bind(5, Kind::Gain, ui->vmdspgain);
    bind(6, Kind::Led, ui->logic_i_vmled);
    bind(7, Kind::Led, ui->logic_a_vmled);
    bind(8, Kind::Led, ui->logic_b_vmled);
    for (VmLED *led : { ui->logic_i_vmled, ui->logic_a_vmled, ui->logic_b_vmled }) {
        led->setDiameter(2.0);
        led->setColor(LogicLedColor);
    }
}

AnalogInChStrip::~AnalogInChStrip()
{
    // Frees the struct of widget pointers; the widgets are children of the strip and go with it.
    delete ui;
}

void AnalogInChStrip::on_phantom_power_pushButton_clicked(bool checked)
{
    edit(0, checked);
}

void AnalogInChStrip::on_pad_pushButton_clicked(bool checked)
{
    // A click changes the checked state but not the caption, so the text is set here.
    ui->pad_pushButton->setText(padText(checked));
    edit(1, checked);
}

void AnalogInChStrip::on_analog_gain_spinBox_valueChanged(int value)
{
    // valueChanged, unlike clicked, also fires when code sets the value, so setting the box
    // unblocked comes through here too.
    edit(2, value);
}

void AnalogInChStrip::on_vmdspgain_parametersChanged()
{
    edit(5, ui->vmdspgain->Gain());
}

void AnalogInChStrip::on_digital_mute_pushButton_clicked(bool checked)
{
    edit(3, checked);
}

void AnalogInChStrip::on_digital_invert_pushButton_clicked(bool checked)
{
    edit(4, checked);
}

// DigitalInChStrip, NetRxChStrip, UsbInChStrip

DigitalInChStrip::DigitalInChStrip(QWidget *parent)
    : ChStrip(parent)
{ }

// Defined in this source file because the constructors using it are below; a use from another
// source file would find no definition.
template <typename Form> void DigitalInChStrip::build(Form *form)
{
    // Creates the widgets, so it precedes the lines that read the form's pointers.
    form->setupUi(this);
    m_invert = form->digital_invert_pushButton;
    setUp(form->strip_label, form->vmdspgain, { form->digital_mute_pushButton, form->digital_invert_pushButton });
    bind(0, Kind::Toggle, form->digital_mute_pushButton);
    bind(1, Kind::Toggle, form->digital_invert_pushButton);
    bind(2, Kind::Gain, form->vmdspgain);
}

void DigitalInChStrip::on_digital_mute_pushButton_clicked(bool checked)
{
    edit(0, checked);
}

void DigitalInChStrip::on_digital_invert_pushButton_clicked(bool checked)
{
    edit(1, checked);
}

void DigitalInChStrip::on_vmdspgain_parametersChanged()
{
    edit(2, fader()->Gain());
}

NetRxChStrip::NetRxChStrip(QWidget *parent)
    : DigitalInChStrip(parent)
    , ui(new Ui::NetRxChStrip)
{
    build(ui);
}

NetRxChStrip::~NetRxChStrip()
{
    delete ui;
}

UsbInChStrip::UsbInChStrip(QWidget *parent)
    : DigitalInChStrip(parent)
    , ui(new Ui::UsbInChStrip)
{
    build(ui);
}

UsbInChStrip::~UsbInChStrip()
{
    delete ui;
}

// LimiterChStrip, OutChStrip and the three output strips

LimiterChStrip::LimiterChStrip(int firstId, QWidget *parent)
    : ChStrip(parent)
    , m_firstId(firstId)
{ }

// Takes two ids in a row: a first id of 2 gives enable 2 and threshold 3, a first id of 0 gives 0
// and 1.
void LimiterChStrip::bindLimiter(QAbstractButton *enable, QSpinBox *threshold)
{
    m_threshold = threshold;
    bind(m_firstId, Kind::Toggle, enable);
    bind(m_firstId + 1, Kind::Spin, threshold);
    sendSteps(threshold, m_firstId + 1);
}

void LimiterChStrip::on_limiter_en_checkBox_clicked(bool checked)
{
    edit(m_firstId, checked);
}

void LimiterChStrip::on_limiter_thresh_spinBox_editingFinished()
{
    // Null until bindLimiter has run, while setupUi connects this slot earlier.
    if (m_threshold)
        edit(m_firstId + 1, m_threshold->value());
}

OutChStrip::OutChStrip(QWidget *parent)
    : LimiterChStrip(2, parent)
{ }

void OutChStrip::on_digital_mute_pushButton_clicked(bool checked)
{
    edit(0, checked);
}

void OutChStrip::on_vmdspgain_parametersChanged()
{
    edit(1, fader()->Gain());
}

AnalogOutChStrip::AnalogOutChStrip(QWidget *parent)
    : OutChStrip(parent)
    , ui(new Ui::AnalogOutChStrip)
{
    build(ui);
}

AnalogOutChStrip::~AnalogOutChStrip()
{
    delete ui;
}

UsbOutChStrip::UsbOutChStrip(QWidget *parent)
    : OutChStrip(parent)
    , ui(new Ui::UsbOutChStrip)
{
    build(ui);
}

UsbOutChStrip::~UsbOutChStrip()
{
    delete ui;
}

NetTxChStrip::NetTxChStrip(QWidget *parent)
    : LimiterChStrip(0, parent)
    , ui(new Ui::NetTxChStrip)
{
    ui->setupUi(this);
    // No buttons to list, and the fader gets no bind, so this strip has no gain id.
    setUp(ui->strip_label, ui->vmdspgain, {});
    bindLimiter(ui->limiter_en_checkBox, ui->limiter_thresh_spinBox);
}

NetTxChStrip::~NetTxChStrip()
{
    delete ui;
}

} // namespace DspForms
