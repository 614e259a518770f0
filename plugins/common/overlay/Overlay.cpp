/*
 * Covers a disabled widget with a coloured layer, driven by the events of the widget the filter is
 * installed on. The first paint in the disabled state creates the layer, a paint in the enabled
 * state hides it, and a resize carries the new size over. A filter has a single layer, which
 * belongs to the widget last painted disabled.
 */
#include "Overlay.h"

#include <QEvent>
#include <QPainter>

Overlay::Overlay(const QColor &color, QWidget *parent)
    : QWidget(parent), m_color(color)
{
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Overlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QBrush(m_color, Qt::SolidPattern));
}

OverlayFactoryFilter::OverlayFactoryFilter(const QColor &color, QObject *parent)
    : QObject(parent), m_color(color)
{
}

OverlayFactoryFilter::~OverlayFactoryFilter()
{
    // The covered widget is the layer's parent and may have deleted it already; the pointer is
    // then null and the delete does nothing.
    delete m_overlay.data();
}

bool OverlayFactoryFilter::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    if (event->type() == QEvent::Paint) {
        if (w->isEnabled()) {
            if (m_overlay)
                m_overlay->hide();
        } else {
            if (!m_overlay)
                m_overlay = new Overlay(m_color);
            // A new parent turns the tooltip window into a child widget at the parent's origin and
            // hides it, hence the resize and show that follow.
            m_overlay->setParent(w);
            m_overlay->resize(w->size());
            m_overlay->show();
        }
    } else if (event->type() == QEvent::Resize) {
        if (m_overlay && m_overlay->parentWidget() == w)
            m_overlay->resize(w->size());
    }
    return false;
}
