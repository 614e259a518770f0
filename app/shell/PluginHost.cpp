#include "PluginHost.h"

#include <QEvent>
#include <QScrollBar>

PluginHost::PluginHost(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName("pluginHost");
    setFrameShape(QFrame::NoFrame);
    // The host sizes the window itself (fitWindow): the scroll area's own resizing would hold a
    // panel that scrolls at its smallest, where some squeeze their texts.
    setWidgetResizable(false);
    // A panel that keeps a fixed size sits in the middle of the page, as in a plain layout.
    setAlignment(Qt::AlignCenter);
}

void PluginHost::hold(QWidget *window)
{
    // The scroll area shows what it takes in: hold it hidden until the caller shows it, so the
    // panel sees no show and hide before it is ready.
    const bool wasHidden = isHidden();
    hide();
    const bool fills = window->autoFillBackground();
    window->hide();
    setWidget(window);
    window->hide();
    // The panel paints its own background as it would in a layout.
    window->setAutoFillBackground(fills);
    setVisible(!wasHidden);
    // The plug-in may delete its window itself: the scroll area forgets it, its range stays.
    connect(window, &QObject::destroyed, this, &PluginHost::dropScrollRange);
    fitWindow();
}

QWidget *PluginHost::release()
{
    QWidget *window = takeWidget();
    if (window)
        disconnect(window, &QObject::destroyed, this, &PluginHost::dropScrollRange);
    dropScrollRange();
    return window;
}

bool PluginHost::eventFilter(QObject *watched, QEvent *event)
{
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && (event->type() == QEvent::LayoutRequest
            || event->type() == QEvent::Show))
        fitWindow();
    return handled;
}

void PluginHost::resizeEvent(QResizeEvent *event)
{
    fitWindow();
    QScrollArea::resizeEvent(event);
}

void PluginHost::fitWindow()
{
    QWidget *window = widget();
    if (!window)
        return;
    const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
    const QSize largest = window->maximumSize();
    const QSize own = window->sizeHint().expandedTo(smallest).boundedTo(largest);
    QSize room = maximumViewportSize();
    bool across = room.width() < smallest.width();
    bool down = room.height() < smallest.height();
    // A scroll bar one way takes room the other way.
    for (int pass = 0; pass < 2; ++pass) {
        if (down && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            room.setWidth(maximumViewportSize().width() - verticalScrollBar()->sizeHint().width());
        if (across && horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            room.setHeight(
                maximumViewportSize().height() - horizontalScrollBar()->sizeHint().height());
        across = room.width() < smallest.width();
        down = room.height() < smallest.height();
    }
    const QSize size(across ? own.width() : qBound(smallest.width(), room.width(), largest.width()),
        down ? own.height() : qBound(smallest.height(), room.height(), largest.height()));
    if (size != window->size())
        window->resize(size);
}

void PluginHost::dropScrollRange()
{
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
}
