/*
 * Drives an event filter that lays a coloured overlay over a disabled widget. The first paint of a
 * disabled widget makes the overlay; enabling the widget hides it, and disabling it again shows
 * the same object. The first two tests let a shown window deliver the events, while the last two
 * call eventFilter directly with hand-made events and so need no window.
 */
#include <QtTest>
#include <QWidget>

#include "Overlay.h"

class TstCommonOverlay : public QObject
{
    Q_OBJECT
private slots:
    void coversDisabledWidgetOnly();
    void followsResize();
    void neverConsumesAndIgnoresNonWidgets();
    void filterDeletesItsOverlay();
};

void TstCommonOverlay::coversDisabledWidgetOnly()
{
    QWidget top;
    top.resize(200, 100);
    auto *strip = new QWidget(&top);
    strip->resize(80, 60);
    OverlayFactoryFilter filter(QColor(255, 0, 0, 76));
    strip->installEventFilter(&filter);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    strip->repaint();
    QVERIFY(!filter.overlay()); // enabled: nothing made

    // The filter acts on paint events, so each change of the enabled state is followed by
    // repaint() and the result is then awaited.
    strip->setEnabled(false);
    strip->repaint();
    QTRY_VERIFY(filter.overlay());
    Overlay *o = filter.overlay();
    QCOMPARE(o->parentWidget(), strip);
    QCOMPARE(o->size(), strip->size());
    QCOMPARE(o->color(), QColor(255, 0, 0, 76));
    QVERIFY(o->isVisible());
    QVERIFY(o->testAttribute(Qt::WA_TranslucentBackground));

    strip->setEnabled(true);
    strip->repaint();
    QTRY_VERIFY(!o->isVisible());
    strip->setEnabled(false);
    strip->repaint();
    QTRY_VERIFY(o->isVisible());
    QCOMPARE(filter.overlay(), o); // reused, not made again
}

void TstCommonOverlay::followsResize()
{
    QWidget top;
    top.resize(300, 200);
    auto *strip = new QWidget(&top);
    strip->resize(50, 40);
    strip->setEnabled(false);
    OverlayFactoryFilter filter(QColor(255, 0, 0, 76));
    strip->installEventFilter(&filter);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    strip->repaint();
    QTRY_VERIFY(filter.overlay());
    strip->resize(120, 90);
    QTRY_COMPARE(filter.overlay()->size(), QSize(120, 90));
}

void TstCommonOverlay::neverConsumesAndIgnoresNonWidgets()
{
    OverlayFactoryFilter filter(QColor(255, 0, 0, 76));
    QObject plain;
    QEvent paint(QEvent::Paint);
    // A false return lets the event go on to its target, so the widget still paints and resizes
    // itself while the filter watches.
    QVERIFY(!filter.eventFilter(&plain, &paint));
    QVERIFY(!filter.overlay());
    QWidget w;
    w.setEnabled(false);
    QVERIFY(!filter.eventFilter(&w, &paint));
    QVERIFY(filter.overlay());
    QEvent resize(QEvent::Resize);
    QVERIFY(!filter.eventFilter(&w, &resize));
}

void TstCommonOverlay::filterDeletesItsOverlay()
{
    QWidget w;
    w.setEnabled(false);
    // QPointer turns null when its object is deleted. After the inner scope this shows that the
    // filter took the overlay with it, although the covered widget is still alive.
    QPointer<Overlay> o;
    {
        OverlayFactoryFilter filter(QColor(255, 0, 0, 76));
        QEvent paint(QEvent::Paint);
        filter.eventFilter(&w, &paint);
        o = filter.overlay();
        QVERIFY(o);
    }
    QVERIFY(!o);
    // An overlay deleted with its widget leaves the filter a null pointer, not a dangling one.
    OverlayFactoryFilter filter(QColor(255, 0, 0, 76));
    {
        QWidget inner;
        inner.setEnabled(false);
        QEvent paint(QEvent::Paint);
        filter.eventFilter(&inner, &paint);
        QVERIFY(filter.overlay());
    }
    QVERIFY(!filter.overlay());
}

QTEST_MAIN(TstCommonOverlay)
#include "tst_common_overlay.moc"
