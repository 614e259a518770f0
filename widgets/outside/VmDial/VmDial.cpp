/*
 * Keeps a number within its limits, draws it as a gauge arc and changes it on user input. Input
 * goes through step() or, for a double click, straight to setVal(); both end in store(), which
 * clamps, compares and asks for a repaint. setVal() emits parametersChanged when store() reports a
 * change, while onVal() and the limit setters store without a signal. paintEvent() takes the arc
 * length from fraction().
 */
#include "VmDial.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

VmDial::VmDial(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_down = new QToolButton(this);
    m_down->setText(QStringLiteral("-"));
    m_up = new QToolButton(this);
    m_up->setText(QStringLiteral("+"));
    for (QToolButton *b : {m_down, m_up}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
    }
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
}

double VmDial::Val() const
{
    return m_value;
}

double VmDial::Max() const
{
    return m_max;
}

double VmDial::StepSize() const
{
    return m_step;
}

// NaN becomes m_min, and reversed limits are sorted first: with m_min 200 and m_max 100, a value
// of 0 becomes 100.
double VmDial::clamp(double value) const
{
    if (std::isnan(value))
        return m_min;
    return qBound(qMin(m_min, m_max), value, qMax(m_min, m_max));
}

bool VmDial::store(double value)
{
    // Clamped before the comparison, so a step past a limit already reached counts as no change
    // and setVal() stays silent.
    value = clamp(value);
    if (value == m_value)
        return false;
    m_value = value;
    update();
    return true;
}

void VmDial::setVal(double value)
{
    if (store(value))
        emit parametersChanged();
}

void VmDial::onVal(int value)
{
    store(value);
}

void VmDial::setDef(double value)
{
    m_default = value;
}

void VmDial::setMin(double value)
{
    m_min = value;
    store(m_value);
    // Needed even when the value stays the same, because the arc depends on the limits too.
    update();
}

void VmDial::setMax(double value)
{
    m_max = value;
    store(m_value);
    update();
}

void VmDial::setLog(bool logarithmic)
{
    m_log = logarithmic;
    update();
}

void VmDial::setName(const QString &name)
{
    m_name = name;
    setToolTip(name);
}

void VmDial::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void VmDial::setFillColor(const QColor &color)
{
    m_fillColor = color;
    update();
}

void VmDial::setBaseColor(const QColor &color)
{
    m_baseColor = color;
    update();
}

void VmDial::setGaugeSize(int size)
{
    m_gaugeSize = qMax(1, size);
    update();
}

void VmDial::setShowButtons(bool show)
{
    m_down->setVisible(show);
    m_up->setVisible(show);
}

QSize VmDial::sizeHint() const
{
    return QSize(60, 60);
}

QSize VmDial::minimumSizeHint() const
{
    return QSize(30, 30);
}

// Position of the value in its range, 0 to 1. On a logarithmic dial from 20 to 20000, 200 gives
// log(10) / log(1000), about 0.33. An empty range gives 0 instead of a division by zero, and a
// lower limit of 0 or less falls back to the linear scale.
double VmDial::fraction() const
{
    const double low = qMin(m_min, m_max);
    const double high = qMax(m_min, m_max);
    if (high <= low)
        return 0.0;
    if (m_log && low > 0.0)
        return std::log(m_value / low) / std::log(high / low);
    return (m_value - low) / (high - low);
}

void VmDial::step(int steps)
{
    if (m_log && qMin(m_min, m_max) > 0.0) {
        // A logarithmic dial steps by a fixed ratio, 1/100 of its span per step.
        const double ratio = std::pow(qMax(m_min, m_max) / qMin(m_min, m_max), 0.01);
        // From 20 to 20000 the ratio is about 1.0715, so one step up from 1000 gives about 1071.5.
        setVal(m_value * std::pow(ratio, steps));
    } else {
        setVal(m_value + steps * m_step);
    }
}

void VmDial::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the ring's line and reaches half its width outwards, so a 60 pixel
    // square with gauge size 6 leaves a ring of 52.
    const int side = qMin(width(), height()) - m_gaugeSize - 2;
    if (side < 4)
        return;
    const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // The gauge runs clockwise over 270 degrees from the lower left.
    constexpr int start = 225 * 16;
    // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise. A fraction of
    // 0.5 covers 135 degrees and ends at the top.
    constexpr int span = -270 * 16;
    QPen base(isEnabled() ? m_baseColor : palette().color(QPalette::Disabled, QPalette::Button),
              m_gaugeSize, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(base);
    painter.drawArc(ring, start, span);
    QPen fill(base);
    fill.setColor(m_fillColor);
    painter.setPen(fill);
    painter.drawArc(ring, start, int(span * qBound(0.0, fraction(), 1.0)));
    painter.setPen(m_textColor);
    const int decimals = m_step < 1.0 ? 1 : 0;
    const QString text = QString::number(m_value, 'f', decimals);
    // The value sits inside the ring: a font too large for it is drawn smaller.
    const qreal room = side - m_gaugeSize - 4;
    QFont font = painter.font();
    const qreal wide = QFontMetricsF(font).horizontalAdvance(text);
    // A font sized in pixels reports a point size of -1 and is left as it is.
    if (wide > room && room > 0 && font.pointSizeF() > 0) {
        font.setPointSizeF(qMax(4.0, font.pointSizeF() * room / wide));
        painter.setFont(font);
    }
    painter.drawText(rect(), Qt::AlignCenter, text);
}

void VmDial::resizeEvent(QResizeEvent *)
{
    const int s = qMax(12, height() / 5);
    m_down->setGeometry(0, height() - s, s, s);
    m_up->setGeometry(width() - s, height() - s, s, s);
}

void VmDial::mousePressEvent(QMouseEvent *event)
{
    m_dragY = event->pos().y();
    event->accept();
}

void VmDial::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Four pixels of travel per step.
    const int steps = (m_dragY - event->pos().y()) / 4;
    if (steps != 0) {
        // Takes off just the pixels used: 10 pixels up make two steps, and the other 2 count
        // towards the next.
        m_dragY -= steps * 4;
        step(steps);
    }
    event->accept();
}

void VmDial::mouseDoubleClickEvent(QMouseEvent *event)
{
    setVal(m_default);
    event->accept();
}

void VmDial::wheelEvent(QWheelEvent *event)
{
    step(event->angleDelta().y() > 0 ? 1 : -1);
    event->accept();
}

void VmDial::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        step(1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        step(-1);
        break;
    case Qt::Key_PageUp:
        step(10);
        break;
    case Qt::Key_PageDown:
        step(-10);
        break;
    default:
        // The base class ignores the key so that it can reach the parent widget; hence the return
        // before accept().
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
