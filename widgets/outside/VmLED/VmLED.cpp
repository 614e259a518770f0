/*
 * Draws a round lamp whose size is given in millimetres. pixels() converts that size for the
 * screen and feeds both the size hints and paintEvent(), which shrinks the disc if the widget is
 * smaller.
 */
#include "VmLED.h"

#include <QPainter>
#include <QRadialGradient>
#include <QStyle>

VmLED::VmLED(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void VmLED::setDiameter(double diameter)
{
    m_diameter = qMax(0.5, diameter);
    // Layouts read the size hint again only after this call; update() alone would just repaint at
    // the old size.
    updateGeometry();
    update();
}

void VmLED::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void VmLED::setState(bool on)
{
    m_state = on;
    update();
}

bool VmLED::state() const
{
    return m_state;
}

void VmLED::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

int VmLED::pixels() const
{
    // 3 mm at 96 dpi is 11.3, rounded to 11 pixels; the result is at least 4.
    return qMax(4, qRound(m_diameter * logicalDpiX() / 25.4));
}

QSize VmLED::sizeHint() const
{
    return QSize(pixels() + 2, pixels() + 2);
}

QSize VmLED::minimumSizeHint() const
{
    return sizeHint();
}

bool VmLED::hasHeightForWidth() const
{
    return true;
}

int VmLED::heightForWidth(int) const
{
    return sizeHint().height();
}

void VmLED::paintEvent(QPaintEvent *)
{
    // One pixel is kept free for the outline, which is centred on the disc's edge.
    const int d = qMin(pixels(), qMin(width(), height()) - 1);
    if (d < 1)
        return;
    const QRect disc = QStyle::alignedRect(layoutDirection(), m_alignment, QSize(d, d), rect());
    QColor lit = m_color;
    if (!isEnabled())
        lit = palette().color(QPalette::Disabled, QPalette::Button);
    const QColor face = m_state ? lit : lit.darker(350);
    // The centre of the gradient sits up and left of the disc's centre, which gives an off-centre
    // highlight.
    QRadialGradient gradient(disc.center() - QPointF(d / 5.0, d / 5.0), d / 1.5);
    gradient.setColorAt(0.0, face.lighter(m_state ? 160 : 120));
    gradient.setColorAt(1.0, face);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Shadow), 1));
    painter.setBrush(gradient);
    painter.drawEllipse(disc);
}
