/*
 * Clamps a level in dB to Floor and Top, then paints it as a bar growing from the bottom edge.
 */
#include "VmMeterTiny.h"

#include <QPainter>

namespace {

constexpr double Floor = -70.0;
constexpr double Top = 1.0;

} // namespace

VMMeterTiny::VMMeterTiny(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(4, 10);
}

void VMMeterTiny::setDbValuePort(double dB)
{
    const double level = qBound(Floor, dB, Top);
    if (level == m_dB)
        return;
    m_dB = level;
    update();
}

void VMMeterTiny::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(20, 40, 20));
    // Linear in dB: -34.5 is 35.5 of 71 dB, so half the height. Floor itself gives 0 and leaves
    // the background bare.
    const int h = int((m_dB - Floor) / (Top - Floor) * height());
    if (h <= 0)
        return;
    const QColor bar = m_dB >= 0.0 ? QColor(240, 0, 20)
                                   : (m_dB >= -10.0 ? QColor(220, 220, 20) : QColor(40, 160, 40));
    painter.fillRect(QRect(0, height() - h, width(), h), bar);
}
