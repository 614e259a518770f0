/*
 * Draws the dB column of a VMMeter. labels() turns the meter's levels into pixel rows and drops
 * those that would collide; paintEvent() draws a tick at each row and centres the text beside it.
 * Painting also sets the width of this column and the minimum size of the meter, even when the
 * scale is switched off.
 */
#include "VMMeterScale.h"

#include "VmMeter.h"

#include <QPainter>
#include <QtMath>

VMMeterScale::VMMeterScale(VMMeter *meter)
    : QWidget(meter)
    , m_meter(meter)
{
    setMinimumWidth(16);
    setFont(meter->font());
}

QVector<VMMeterScale::Label> VMMeterScale::labels() const
{
    QVector<QPair<int, QString>> marks = {{m_meter->iec_level(1), QStringLiteral("0")},
                                          {m_meter->iec_level(2), QStringLiteral("-3")},
                                          {m_meter->iec_level(3), QStringLiteral("-6")},
                                          {m_meter->iec_level(4), QStringLiteral("-10")}};
    for (int d = -20; d > -70; d -= 10)
        marks.append({m_meter->iec_scale(float(d), false), QString::number(d)});

    // The low end of the scale is crowded: two labels need the height of their digits apart,
    // and the end labels keep their digits inside the scale.
    const int digits
        = qCeil(QFontMetricsF(m_meter->font()).tightBoundingRect(QStringLiteral("-0123456789")).height());
    // The meter uses the same 0.98 for its levels, so ticks line up with the bars: at height 100,
    // 0 dB is level 98 and lands on row 0, while -20 dB is 49 and lands on row 49.
    const float scaleHeight = float(m_meter->height()) * 0.98f;
    QVector<Label> shown;
    for (const auto &mark : marks) {
        const int y = int(scaleHeight) - mark.first;
        const int centre = qBound(digits / 2 + 1, y, height() - digits / 2 - 1);
        // With digits 7 at height 100, 0 dB is centred on 4 and -3 dB on 8, so -3 is dropped; -6
        // on 15 is far enough away.
        if (shown.isEmpty() || centre - shown.last().centre > digits)
            shown.append({y, centre, mark.second});
    }
    return shown;
}

void VMMeterScale::paintEvent(QPaintEvent *)
{
    if (!m_meter->isRunning())
        return;
    setFont(m_meter->font());
    QPainter painter(this);
    painter.setFont(m_meter->font());
    painter.setPen(m_meter->labelColor());

    const QFontMetrics metrics = painter.fontMetrics();
    const int textWidth = metrics.horizontalAdvance(QStringLiteral("  -70  "));
    const int fontHeight = metrics.height();
    // A new size constraint triggers a new layout, so it is set only on a change; otherwise
    // painting could keep causing more painting.
    if (minimumWidth() != textWidth || maximumWidth() != textWidth) {
        setMinimumWidth(textWidth);
        setMaximumWidth(textWidth);
    }
    const QSize meterMin(textWidth + (m_meter->ports() > 1 ? 16 : 8), 100);
    if (m_meter->minimumSize() != meterMin)
        m_meter->setMinimumSize(meterMin);
    if (!m_meter->showScale())
        return;
    for (const Label &label : labels()) {
        painter.drawLine(0, label.tick, 2, label.tick);
        if (m_meter->ports() > 1)
            painter.drawLine(width() - 2, label.tick, width(), label.tick);
        painter.drawText(QRect(5, label.centre - fontHeight / 2, width() - 5, fontHeight),
                         Qt::AlignCenter, label.text);
    }
}
