/*
 * Keeps one channel's controls and its (id, value) pairs in step. Device values enter through
 * onChanged, which only shows them; user edits go through onUiChanged, which shows them the same
 * way and then emits uiChanged. A subclass first calls setUp and bind, since the look-up table,
 * label and fader start empty.
 */
#include "ChStrip.h"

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

QString padText(bool line)
{
    return line ? QStringLiteral("Line") : QStringLiteral("Mic");
}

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
    // Without this, the control's change signal could come back as a user edit and be sent to the
    // device.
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
    // The blockers in onChanged ended with its return, so this signal gets out.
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
    // onChanged casts by kind without a check, so control must be of the matching class and stay
    // alive while it is bound. A second bind of an id replaces the first.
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

void ChStrip::setFaderSteps(double boxStep, int sliderStep)
{
    // Needs setUp first: it stores the fader, and a later setUp would put the box step back to 1.
    m_fader->spinBox->setSingleStep(boxStep);
    m_fader->slider->setSingleStep(sliderStep);
    m_fader->slider->setPageStep(sliderStep);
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
        // Page keys move one single step too: from 5 with a step of 2, both Up and PageUp give 7.
        // The box's signals are blocked so that the edit below is the only report.
        m_stepped->setValue(m_stepped->value() + step * m_stepped->singleStep());
        // Read back after the box has clamped it; at the maximum, Up sends the same value again.
        edit(m_steppedId, m_stepped->value());
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        // Only the sign counts, so a turn of 240 is one step, as is 120.
        const int step = static_cast<QWheelEvent *>(event)->angleDelta().y() > 0 ? 1 : -1;
        m_stepped->setValue(m_stepped->value() + step * m_stepped->singleStep());
        edit(m_steppedId, m_stepped->value());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace DspForms
