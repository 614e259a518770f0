#include "PluginHost.h"

#include <QScrollBar>

PluginHost::PluginHost(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName("pluginHost");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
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
}

QWidget *PluginHost::release()
{
    QWidget *window = takeWidget();
    if (window)
        disconnect(window, &QObject::destroyed, this, &PluginHost::dropScrollRange);
    dropScrollRange();
    return window;
}

void PluginHost::dropScrollRange()
{
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
}
