/*
 * Paints one meter bar and owns the thread that computes it. Amplitudes enter through offerPeak(),
 * the calculator turns them into a level and a peak mark, and paintEvent() reads both from
 * m_state, which the two threads share. The meter's doCalc signal reaches the calculator queued,
 * and the finish signal returns queued to the meter, which schedules the repaint.
 */
#include "VMMeterValue.h"

#include "VmMeter.h"

#include <QPainter>

VMMeterValue::VMMeterValue(VMMeter *meter)
    : QFrame(meter)
    , m_meter(meter)
{
    setMinimumWidth(8);
    setBackgroundRole(QPalette::NoRole);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    m_calc = new VmMeterCalc(meter, m_state);
    connect(meter, &VMMeter::doCalc, m_calc, &VmMeterCalc::update_calc, Qt::QueuedConnection);
    connect(m_calc, &VmMeterCalc::calc_update_finished, meter, &VMMeter::calcFinished,
            Qt::QueuedConnection);
    m_calc->start(QThread::InheritPriority);
}

VMMeterValue::~VMMeterValue()
{
    QObject::disconnect(m_meter, &VMMeter::doCalc, m_calc, &VmMeterCalc::update_calc);
    QObject::disconnect(m_calc, &VmMeterCalc::calc_update_finished, m_meter,
                        &VMMeter::calcFinished);
    // The thread must have ended before it is deleted and before m_state, which it uses by
    // reference, goes away with this object.
    m_calc->quit();
    m_calc->wait();
    delete m_calc;
}

void VMMeterValue::offerPeak(float linear)
{
    float current = m_state.pendingPeak.load();
    // A failed exchange reloads current, so the loop ends once this value is stored or one at
    // least as large is there. With 0.5 pending, 0.3 is dropped and 0.8 is stored.
    while (linear > current && !m_state.pendingPeak.compare_exchange_weak(current, linear)) {
    }
}

float VMMeterValue::pendingPeak() const
{
    return m_state.pendingPeak.load();
}

int VMMeterValue::level() const
{
    return m_state.level.load();
}

int VMMeterValue::peakLevel() const
{
    return m_state.peakLevel.load();
}

int VMMeterValue::peakColorIndex() const
{
    return m_state.peakColor.load();
}

void VMMeterValue::clearPeak()
{
    m_state.peakLevel = 0;
}

VmMeterCalc *VMMeterValue::calculator() const
{
    return m_calc;
}

void VMMeterValue::paintEvent(QPaintEvent *)
{
    if (!m_meter->isRunning())
        return;
    const int w = width();
    const int h = height();
    const int level = m_state.level.load();
    const int peak = m_state.peakLevel.load();
    const int zero = m_meter->iec_level(1);
    const bool inverted = m_meter->Inverted();

    QPainter painter(this);
    if (!inverted)
        painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled()) {
        painter.fillRect(rect(), m_meter->color(5));
        painter.setPen(m_meter->color(6));
        const int y = inverted ? zero : h - zero;
        painter.drawLine(0, y, w, y);
    } else {
        painter.fillRect(rect(), palette().color(QPalette::Dark));
    }
    if (inverted) {
        if (level > 0)
            painter.drawPixmap(0, 0, m_meter->pixmap(), 0, 0, w, level);
    } else if (level > 0) {
        // Source and target rows match, so a colour keeps its height as the level moves: with h
        // 100 and level 49, rows 51 to 99 are copied.
        painter.drawPixmap(0, h - level, m_meter->pixmap(), 0, h - level, w, level);
    }
    painter.setPen(m_meter->color(m_state.peakColor.load()));
    const int y = inverted ? peak : h - peak;
    painter.drawLine(0, y, w, y);
}

void VMMeterValue::resizeEvent(QResizeEvent *event)
{
    // The mark is a pixel height for the old size, so it starts again from 0.
    m_state.peakLevel = 0;
    QFrame::resizeEvent(event);
}
