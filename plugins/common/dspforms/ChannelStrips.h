#pragma once

#include "ChStrip.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QSpinBox;
class VmDspGain;
class VmLED;

namespace DspForms {

namespace Ui {
class AnalogInChStrip;
class NetRxChStrip;
class UsbInChStrip;
class AnalogOutChStrip;
class NetTxChStrip;
class UsbOutChStrip;
}

// An analog input: +48V (0), pad (1), preamp gain (2), mute (3), invert (4), digital gain (5)
// and, shown only, the logic input (6) and the strip's two logic outputs (7, 8).
class AnalogInChStrip : public ChStrip
{
    Q_OBJECT
public:
    explicit AnalogInChStrip(QWidget *parent = nullptr);
    ~AnalogInChStrip() override;
    Ui::AnalogInChStrip *form() const { return ui; }

public slots:
    void on_phantom_power_pushButton_clicked(bool checked);
    void on_pad_pushButton_clicked(bool checked);
    void on_analog_gain_spinBox_valueChanged(int value);
    void on_vmdspgain_parametersChanged();
    void on_digital_mute_pushButton_clicked(bool checked);
    void on_digital_invert_pushButton_clicked(bool checked);

private:
    Ui::AnalogInChStrip *ui;
};

// The digital part of an input: mute (0), invert (1), gain (2); the AES67 receive and USB
// playback strips.
class DigitalInChStrip : public ChStrip
{
    Q_OBJECT
public:
    explicit DigitalInChStrip(QWidget *parent = nullptr);
    QPushButton *invertButton() const { return m_invert; }

public slots:
    void on_digital_mute_pushButton_clicked(bool checked);
    void on_digital_invert_pushButton_clicked(bool checked);
    void on_vmdspgain_parametersChanged();

protected:
    template <typename Form> void build(Form *form);

private:
    QPushButton *m_invert = nullptr;
};

class NetRxChStrip : public DigitalInChStrip
{
    Q_OBJECT
public:
    explicit NetRxChStrip(QWidget *parent = nullptr);
    ~NetRxChStrip() override;
    Ui::NetRxChStrip *form() const { return ui; }

private:
    Ui::NetRxChStrip *ui;
};

class UsbInChStrip : public DigitalInChStrip
{
    Q_OBJECT
public:
    explicit UsbInChStrip(QWidget *parent = nullptr);
    ~UsbInChStrip() override;
    Ui::UsbInChStrip *form() const { return ui; }

private:
    Ui::UsbInChStrip *ui;
};

// The limiter of an output: on (first id) and threshold (first id + 1); the threshold is sent
// when its editing finishes and at once on every key or wheel step.
class LimiterChStrip : public ChStrip
{
    Q_OBJECT
public:
    LimiterChStrip(int firstId, QWidget *parent);

public slots:
    void on_limiter_en_checkBox_clicked(bool checked);
    void on_limiter_thresh_spinBox_editingFinished();

protected:
    void bindLimiter(QAbstractButton *enable, QSpinBox *threshold);

private:
    const int m_firstId;
    QSpinBox *m_threshold = nullptr;
};

// An analog or USB output: mute (0), gain (1), limiter on (2), limiter threshold (3).
class OutChStrip : public LimiterChStrip
{
    Q_OBJECT
public:
    explicit OutChStrip(QWidget *parent = nullptr);

public slots:
    void on_digital_mute_pushButton_clicked(bool checked);
    void on_vmdspgain_parametersChanged();

protected:
    // Any generated form with the label, the fader, the mute button and the limiter controls
    // under these names.
    template <typename Form> void build(Form *form)
    {
        form->setupUi(this);
        setUp(form->strip_label, form->vmdspgain, { form->digital_mute_pushButton });
        bind(0, Kind::Toggle, form->digital_mute_pushButton);
        bind(1, Kind::Gain, form->vmdspgain);
        bindLimiter(form->limiter_en_checkBox, form->limiter_thresh_spinBox);
    }
};

class AnalogOutChStrip : public OutChStrip
{
    Q_OBJECT
public:
    explicit AnalogOutChStrip(QWidget *parent = nullptr);
    ~AnalogOutChStrip() override;
    Ui::AnalogOutChStrip *form() const { return ui; }

private:
    Ui::AnalogOutChStrip *ui;
};

class UsbOutChStrip : public OutChStrip
{
    Q_OBJECT
public:
    explicit UsbOutChStrip(QWidget *parent = nullptr);
    ~UsbOutChStrip() override;
    Ui::UsbOutChStrip *form() const { return ui; }

private:
    Ui::UsbOutChStrip *ui;
};

// An AES67 transmit channel: the meter, limiter on (0) and threshold (1).
class NetTxChStrip : public LimiterChStrip
{
    Q_OBJECT
public:
    explicit NetTxChStrip(QWidget *parent = nullptr);
    ~NetTxChStrip() override;
    Ui::NetTxChStrip *form() const { return ui; }

private:
    Ui::NetTxChStrip *ui;
};

} // namespace DspForms
