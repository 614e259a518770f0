#include "VMMeterScale.h"

#include "VmMeter.h"

#include <QPainter>

VMMeterScale::VMMeterScale(VMMeter *meter)
    : QWidget(meter)
    , m_meter(meter)
{
    setMinimumWidth(16);
    setFont(meter->font());
}

void VMMeterScale::paintEvent(QPaintEvent *)
{
    if (!m_meter->isRunning())
        return;
    setFont(m_meter->font());
    QPainter painter(this);
    painter.setFont(m_meter->font());
    painter.setPen(m_meter->labelColor());

    struct Mark
    {
        int level;
        QString text;
    };
    QVector<Mark> marks = {{m_meter->iec_level(1), QStringLiteral("0")},
                           {m_meter->iec_level(2), QStringLiteral("-3")},
                           {m_meter->iec_level(3), QStringLiteral("-6")},
                           {m_meter->iec_level(4), QStringLiteral("-10")}};
    for (int d = -20; d > -70; d -= 10)
        marks.append({m_meter->iec_scale(float(d), false), QString::number(d)});

    const QFontMetrics metrics = painter.fontMetrics();
    const int textWidth = metrics.horizontalAdvance(QStringLiteral("  -70  "));
    const int fontHeight = metrics.height();
    const float scaleHeight = float(m_meter->height()) * 0.98f;
    for (const Mark &mark : marks) {
        if (minimumWidth() != textWidth || maximumWidth() != textWidth) {
            setMinimumWidth(textWidth);
            setMaximumWidth(textWidth);
        }
        const QSize meterMin(textWidth + (m_meter->ports() > 1 ? 16 : 8), 100);
        if (m_meter->minimumSize() != meterMin)
            m_meter->setMinimumSize(meterMin);
        if (!m_meter->showScale())
            continue;
        const int y = int(scaleHeight) - mark.level;
        painter.drawLine(0, y, 2, y);
        if (m_meter->ports() > 1)
            painter.drawLine(width() - 2, y, width(), y);
        painter.drawText(QRect(5, y - fontHeight / 2, width() - 5, fontHeight), Qt::AlignCenter,
                         mark.text);
    }
}
