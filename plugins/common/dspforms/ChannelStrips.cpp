#include "ChannelStrips.h"
#include "ui_AnalogInChStrip.h"
#include "ui_AnalogOutChStrip.h"
#include "ui_NetRxChStrip.h"
#include "ui_NetTxChStrip.h"
#include "ui_UsbInChStrip.h"
#include "ui_UsbOutChStrip.h"

#include "VmDspGain.h"
#include "VmLED.h"
#include "VmMeter.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWheelEvent>

namespace DspForms {

namespace {

const QColor LogicLedColor(85, 170, 0);

QString padText(bool on)
{
    return on ? QStringLiteral("Line") : QStringLiteral("Mic");
}

} // namespace

// ChStrip

ChStrip::ChStrip(QWidget *parent)
    : QWidget(parent)
{ }

void ChStrip::setLabel(const QString &text)
{
    if (m_label)
        m_label->setText(text);
}

QString ChStrip::label() const
{
    return m_label ? m_label->text() : QString();
}

void ChStrip::onEnable(bool on)
{
    setEnabled(on);
}

void ChStrip::onChanged(QPair<int, QVariant> e)
{
    const QSignalBlocker strip(this);
    const auto it = m_controls.constFind(e.first);
    if (it == m_controls.constEnd())
        return;
    QWidget *w = it->widget;
    const QSignalBlocker control(w);
    switch (it->kind) {
    case Kind::Toggle:
        static_cast<QAbstractButton *>(w)->setChecked(e.second.toBool());
        break;
    case Kind::Pad: {
        auto *button = static_cast<QAbstractButton *>(w);
        button->setChecked(e.second.toBool());
        button->setText(padText(button->isChecked()));
        break;
    }
    case Kind::Spin:
        static_cast<QSpinBox *>(w)->setValue(e.second.toInt());
        break;
    case Kind::Gain:
        static_cast<VmDspGain *>(w)->setGain(e.second.toDouble());
        break;
    case Kind::Led:
        static_cast<VmLED *>(w)->setState(e.second.toBool());
        break;
    }
}

void ChStrip::onUiChanged(QPair<int, QVariant> e)
{
    onChanged(e);
    emit uiChanged(e);
}

void ChStrip::onLevelChange(int val)
{
    if (!isEnabled() || !m_fader)
        return;
    if (VMMeter *meter = m_fader->getMeter())
        meter->setDbValuePort1(double(val));
}

void ChStrip::bind(int id, Kind kind, QWidget *control)
{
    m_controls.insert(id, { kind, control });
}

void ChStrip::setUp(QLabel *label, VmDspGain *fader, std::initializer_list<QPushButton *> buttons)
{
    m_label = label;
    m_fader = fader;
    for (QPushButton *b : buttons) {
        b->setDefault(false);
        b->setAutoDefault(false);
    }
    fader->spinBox->setDecimals(0);
    fader->spinBox->setSingleStep(1.0);
}

void ChStrip::edit(int id, const QVariant &value)
{
    onUiChanged({ id, value });
}

void ChStrip::sendSteps(QSpinBox *box, int id)
{
    m_stepped = box;
    m_steppedId = id;
    box->installEventFilter(this);
}

bool ChStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_stepped || !m_stepped)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        int step = 0;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_PageUp:
            step = 1;
            break;
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            step = -1;
            break;
        default:
            return false;
        }
        const QSignalBlocker b(m_stepped);
        m_stepped->setValue(m_stepped->value() + step * m_stepped->singleStep());
        edit(m_steppedId, m_stepped->value());
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        const int step = static_cast<QWheelEvent *>(event)->angleDelta().y() > 0 ? 1 : -1;
        m_stepped->setValue(m_stepped->value() + step * m_stepped->singleStep());
        edit(m_steppedId, m_stepped->value());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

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
    delete ui;
}

void AnalogInChStrip::on_phantom_power_pushButton_clicked(bool checked)
{
    edit(0, checked);
}

void AnalogInChStrip::on_pad_pushButton_clicked(bool checked)
{
    ui->pad_pushButton->setText(padText(checked));
    edit(1, checked);
}

void AnalogInChStrip::on_analog_gain_spinBox_valueChanged(int value)
{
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

template <typename Form> void DigitalInChStrip::build(Form *form)
{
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
    setUp(ui->strip_label, ui->vmdspgain, {});
    bindLimiter(ui->limiter_en_checkBox, ui->limiter_thresh_spinBox);
}

NetTxChStrip::~NetTxChStrip()
{
    delete ui;
}

} // namespace DspForms
