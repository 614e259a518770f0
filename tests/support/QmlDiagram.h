#pragma once

// The QML block diagram of a panel's DSP page, for tests that click its hot areas.

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

// The diagram's view: the last QQuickView among the application's windows.
inline QQuickView *diagramView()
{
    QQuickView *view = nullptr;
    for (QWindow *win : QGuiApplication::allWindows()) {
        if (auto *v = qobject_cast<QQuickView *>(win))
            view = v;
    }
    return view;
}

// The hot area the diagram's form exports under this name; null when there is none.
inline QQuickItem *diagramArea(QQuickView *view, const char *region)
{
    QQuickItem *area = nullptr;
    if (!view || !view->rootObject())
        return nullptr;
    for (QQuickItem *form : view->rootObject()->childItems()) {
        if (auto *found = form->property(region).value<QQuickItem *>())
            area = found;
    }
    return area;
}

// A left click in the middle of the hot area; false when there is no such area.
inline bool clickDiagramArea(QQuickView *view, const char *region)
{
    QQuickItem *area = diagramArea(view, region);
    if (!area)
        return false;
    const QPointF centre = area->mapToScene(QPointF(area->width() / 2, area->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
    return true;
}
