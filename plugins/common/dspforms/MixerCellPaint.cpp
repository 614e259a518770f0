/*
 * Paints a widget's background through its current style, and turns a colour into the style-sheet
 * rule, alpha included, that such a background follows.
 */
#include "MixerCellPaint.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace DspForms {

void paintStyledWidget(QWidget *widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

QString backgroundStyle(const QColor &color)
{
    return QStringLiteral("background-color: #%1;").arg(QString::number(color.rgba(), 16));
}

} // namespace DspForms
