/*
 * Runs a gain control whose dial, number field and stored value stay in step. Either control's
 * change goes through setGain(), which limits the value, writes it back to both controls with
 * their signals blocked and emits parametersChanged(). Mute and invert are plain flags whose
 * setters stay silent, while a user's click emits the signal. The show flags are only stored by
 * their setters; the next paintEvent() applies them and asks the parent to repaint if something
 * changed.
 */
#include "VmDspKnob.h"

#include "VmMeter.h"

#include <QCheckBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Returns true only if it had to change the widget. isHidden() looks at the widget's own state, so
// the comparison also works while a parent is not on screen; isVisible() would report false then.
bool setShown(QWidget *widget, bool shown)
{
    if (widget->isHidden() != shown)
        return false;
    widget->setVisible(shown);
    return true;
}

} // namespace

VmDspKnob::VmDspKnob(QWidget *parent)
    : QWidget(parent)
    , m_parent(parent)
    , m_name(QStringLiteral("Input Gain"))
{
    buildLayout();
    // clicked fires for user action but not for setChecked(), so setMuted() and setInverted() do
    // not emit parametersChanged().
    connect(m_muteBox, &QCheckBox::clicked, this, &VmDspKnob::mutedCheckBoxChanged);
    connect(m_invertBox, &QCheckBox::clicked, this, &VmDspKnob::invertedCheckBoxChanged);
    connect(m_dial, &QDial::valueChanged, this, &VmDspKnob::knobGainChanged);
    connect(m_field, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &VmDspKnob::spinGainChanged);
}

VmDspKnob::~VmDspKnob() = default;

void VmDspKnob::buildLayout()
{
    setMinimumSize(120, 150);
    m_mainLayout = new QHBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_container = new QWidget(this);
    m_container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_mainLayout->addWidget(m_container);

    auto *column = new QVBoxLayout(m_container);
    column->setContentsMargins(0, 0, 0, 0);
    m_muteBox = new QCheckBox(QStringLiteral("Mute: "), m_container);
    m_invertBox = new QCheckBox(QStringLiteral("Invert: "), m_container);
    column->addWidget(m_muteBox);
    column->addWidget(m_invertBox);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *dialGroup = new QVBoxLayout;
    dialGroup->setContentsMargins(0, 0, 0, 0);
    m_dial = new QDial(m_container);
    m_dial->setWrapping(false);
    m_dial->setRange(int(m_minGain * 10), int(m_maxGain * 10));
    m_field = new QDoubleSpinBox(m_container);
    m_field->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_field->setMinimumSize(0, 15);
    QFont small = font();
    small.setPointSize(7);
    m_field->setFont(small);
    dialGroup->addWidget(m_dial);
    dialGroup->addWidget(m_field);
    controls->addLayout(dialGroup);
    controls->addItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_meter = new VMMeter(m_container);
    // Port 1 shows the level from preDbValue(), port 2 the one from postDbValue().
    m_meter->setPorts(2);
    controls->addWidget(m_meter);
    column->addLayout(controls);

    m_muteBox->setChecked(m_muted);
    m_invertBox->setChecked(m_inverted);
    m_field->setDecimals(1);
    m_field->setSingleStep(0.1);
    m_field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_field->setSuffix(QStringLiteral(" dB"));
    {
        // Apply the limits to dial and field before the first gain; nothing is emitted yet.
        const QSignalBlocker dialBlock(m_dial);
        const QSignalBlocker fieldBlock(m_field);
        m_dial->setRange(int(m_minGain * 10), int(m_maxGain * 10));
        m_field->setRange(m_minGain, m_maxGain);
    }
    m_dial->setNotchesVisible(m_showNotches);
    // Must follow the ranges: a spin box starts at 0 to 99.99 and would cut off a negative gain.
    setGain(m_gain);
}

void VmDspKnob::setGain(double dB)
{
    // Without the blockers the controls would feed their coarser values back. A gain of 4.56 puts
    // the dial at 45, and its signal would call setGain(4.5) and overwrite m_gain.
    const QSignalBlocker dialBlock(m_dial);
    const QSignalBlocker fieldBlock(m_field);
    if (dB < m_minGain)
        dB = m_minGain;
    else if (dB > m_maxGain)
        dB = m_maxGain;
    m_gain = dB;
    // The cast truncates toward zero, so -3.45 dB gives position -34, while m_gain keeps the full
    // value.
    m_dial->setValue(int(m_gain * 10));
    m_dial->setToolTip(QStringLiteral("%1 dB").arg(m_gain));
    m_field->setValue(m_gain);
    update();
    emit parametersChanged();
}

double VmDspKnob::Gain() const
{
    return m_gain;
}

void VmDspKnob::knobGainChanged(int gain)
{
    setGain(gain / 10.0);
}

void VmDspKnob::spinGainChanged(double gain)
{
    setGain(gain);
}

void VmDspKnob::setDefGain(double dB)
{
    // qMax() keeps the upper bound from falling below the lower one, which qBound() requires; with
    // a minimum of -10 and a maximum of -20 the result is -10.
    m_defGain = qBound(m_minGain, dB, qMax(m_minGain, m_maxGain));
}

double VmDspKnob::DefGain() const
{
    return m_defGain;
}

void VmDspKnob::setMinGain(double dB)
{
    // Stored first because setGain() limits against it. Raising the minimum to 5 with a gain of 0
    // moves the gain to 5 and emits parametersChanged(); if the gain already fits, nothing is
    // emitted.
    m_minGain = dB;
    if (dB > m_gain)
        setGain(dB);
    if (m_minGain > m_defGain)
        m_defGain = m_minGain;
    {
        // A new range can shift a control's value; blocked, that shift cannot come back through
        // the slots and replace m_gain.
        const QSignalBlocker dialBlock(m_dial);
        const QSignalBlocker fieldBlock(m_field);
        m_dial->setMinimum(int(dB * 10));
        m_field->setMinimum(dB);
    }
    update();
}

double VmDspKnob::MinGain() const
{
    return m_minGain;
}

void VmDspKnob::setMaxGain(double dB)
{
    m_maxGain = dB;
    // Mirrors setMinGain(): the limit is already stored, so a gain of 12 with a new maximum of 6
    // drops to 6, and the default follows in the same way.
    if (dB < m_gain)
        setGain(dB);
    if (m_maxGain < m_defGain)
        m_defGain = m_maxGain;
    {
        const QSignalBlocker dialBlock(m_dial);
        const QSignalBlocker fieldBlock(m_field);
        m_dial->setMaximum(int(dB * 10));
        m_field->setMaximum(dB);
    }
    update();
}

double VmDspKnob::MaxGain() const
{
    return m_maxGain;
}

void VmDspKnob::setMuted(bool on)
{
    m_muted = on;
    m_muteBox->setChecked(on);
    update();
}

bool VmDspKnob::Muted() const
{
    return m_muted;
}

void VmDspKnob::setInverted(bool on)
{
    m_inverted = on;
    m_invertBox->setChecked(on);
    update();
}

bool VmDspKnob::Inverted() const
{
    return m_inverted;
}

// Only parameterReset() applies this default; the current mute state stays as it is.
void VmDspKnob::setDefMute(bool on)
{
    m_defMute = on;
    update();
}

bool VmDspKnob::DefMute() const
{
    return m_defMute;
}

void VmDspKnob::setDefInvert(bool on)
{
    m_defInvert = on;
    update();
}

bool VmDspKnob::DefInvert() const
{
    return m_defInvert;
}

void VmDspKnob::mutedCheckBoxChanged(bool mute)
{
    m_muted = mute;
    emit parametersChanged();
}

void VmDspKnob::invertedCheckBoxChanged(bool invert)
{
    m_inverted = invert;
    emit parametersChanged();
}

void VmDspKnob::parameterReset()
{
    // The two flag setters emit nothing, so setGain() goes last: its parametersChanged() reaches
    // listeners when all three values are already reset.
    setMuted(m_defMute);
    setInverted(m_defInvert);
    setGain(m_defGain);
}

void VmDspKnob::setName(const QString &name)
{
    m_name = name;
    update();
}

QString VmDspKnob::Name() const
{
    return m_name;
}

void VmDspKnob::setNotchTarget(double target)
{
    // The dial holds the target itself, so there is no member to keep in step.
    m_dial->setNotchTarget(target);
    update();
}

double VmDspKnob::NotchTarget() const
{
    return m_dial->notchTarget();
}

void VmDspKnob::setShowMeter(bool show)
{
    m_showMeter = show;
    update();
}

bool VmDspKnob::ShowMeter() const
{
    return m_showMeter;
}

void VmDspKnob::setShowMute(bool show)
{
    m_showMute = show;
    update();
}

bool VmDspKnob::ShowMute() const
{
    return m_showMute;
}

void VmDspKnob::setShowInvert(bool show)
{
    m_showInvert = show;
    update();
}

bool VmDspKnob::ShowInvert() const
{
    return m_showInvert;
}

void VmDspKnob::setShowSpinBox(bool show)
{
    m_showSpinBox = show;
    update();
}

bool VmDspKnob::ShowSpinBox() const
{
    return m_showSpinBox;
}

void VmDspKnob::setShowNotches(bool show)
{
    m_showNotches = show;
    update();
}

bool VmDspKnob::ShowNotches() const
{
    return m_showNotches;
}

void VmDspKnob::preDbValue(double dB)
{
    m_meter->setDbValuePort1(dB);
}

void VmDspKnob::postDbValue(double dB)
{
    m_meter->setDbValuePort2(dB);
}

void VmDspKnob::paintEvent(QPaintEvent *)
{
    // Only a visible change asks the parent to repaint, so the two never loop.
    bool changed = setShown(m_meter, m_showMeter);
    // A hidden switch cannot stay on: each paint clears the flag and the box without emitting
    // parametersChanged(). m_defMute is left alone.
    if (!m_showMute) {
        m_muted = false;
        const QSignalBlocker block(m_muteBox);
        m_muteBox->setChecked(false);
    }
    // |= still calls setShown() when changed is already true; a short-circuit || would skip the
    // remaining widgets.
    changed |= setShown(m_muteBox, m_showMute);
    if (!m_showInvert) {
        m_inverted = false;
        const QSignalBlocker block(m_invertBox);
        m_invertBox->setChecked(false);
    }
    changed |= setShown(m_invertBox, m_showInvert);
    changed |= setShown(m_field, m_showSpinBox);
    if (m_dial->notchesVisible() != m_showNotches) {
        m_dial->setNotchesVisible(m_showNotches);
        changed = true;
    }
    if (changed && m_parent)
        m_parent->update();
}
