/*
 * Sets up fixed axes for a response plot and turns mouse events into signals. Presses and moves
 * both go through reportDrag(), which converts pixels to axis coordinates, and the wheel is passed
 * on as its raw angle delta. The colour setters keep the colour and queue a replot.
 */
#include "VmDspEqPlot.h"

VmDspEqPlot::VmDspEqPlot(QWidget *parent)
    : QCustomPlot(parent)
{
    xAxis->setScaleType(QCPAxis::stLogarithmic);
    // The scale type only changes how coordinates map to pixels; the ticker places the ticks at
    // powers of ten to match.
    xAxis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    xAxis->setRange(20.0, 20000.0);
    xAxis->setLabel(QStringLiteral("Hz"));
    yAxis->setRange(MinDb, MaxDb);
    yAxis->setLabel(QStringLiteral("dB"));
    setInteractions(QCP::Interactions());
    setBackgroundColor(m_background);
    setLabelColor(m_label);
    connect(this, &QCustomPlot::mousePress, this, &VmDspEqPlot::reportDrag);
    connect(this, &QCustomPlot::mouseMove, this, &VmDspEqPlot::reportDrag);
    connect(this, &QCustomPlot::mouseWheel, this,
            [this](QWheelEvent *event) { emit mouseWheelChange(event->angleDelta().y()); });
}

void VmDspEqPlot::reportDrag(QMouseEvent *event)
{
    // buttons() is tested because button() is empty for move events. Positions outside the axes
    // are not clamped and give values beyond the visible range.
    if (event->buttons() & Qt::LeftButton)
        emit mouseTranslate(xAxis->pixelToCoord(event->pos().x()),
                            yAxis->pixelToCoord(event->pos().y()));
}

QColor VmDspEqPlot::backgroundColor() const
{
    return m_background;
}

void VmDspEqPlot::setBackgroundColor(const QColor &color)
{
    m_background = color;
    setBackground(QBrush(color));
    // Queued replots are merged, so the two setters called by the constructor cost one replot.
    replot(QCustomPlot::rpQueuedReplot);
}

QColor VmDspEqPlot::labelColor() const
{
    return m_label;
}

void VmDspEqPlot::setLabelColor(const QColor &color)
{
    m_label = color;
    for (QCPAxis *axis : {xAxis, yAxis}) {
        axis->setLabelColor(color);
        axis->setTickLabelColor(color);
        axis->setBasePen(QPen(color));
        axis->setTickPen(QPen(color));
        axis->setSubTickPen(QPen(color));
    }
    replot(QCustomPlot::rpQueuedReplot);
}
