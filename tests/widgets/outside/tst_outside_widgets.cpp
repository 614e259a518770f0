/*
 * Drives four widgets through their public interface and checks what a user or a panel would
 * notice: the picture drawn, the value held and the signals sent. Drawing is checked by comparing
 * two renderings of the same widget at one size, so no reference images are needed. Mouse and
 * wheel input is sent straight to the widget, which need not be shown.
 */
#include "VmDial.h"
#include "VmDspEqPlot.h"
#include "VmLED.h"
#include "VmMeterTiny.h"

#include <QPixmap>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Renders the widget off screen. A new pixmap has undefined content, so it is filled first;
// otherwise pixels the widget leaves unpainted could make two equal looks differ.
QImage look(QWidget &w)
{
    QPixmap target(w.size());
    target.fill(Qt::transparent);
    w.render(&target);
    return target.toImage();
}

// Sends one vertical wheel event at the widget's centre. A delta of 120 is one notch of a common
// wheel, and sendEvent returns only after the event is handled, so callers can check the result at
// once.
void wheel(QWidget *target, int delta)
{
    const QPoint pos(target->width() / 2, target->height() / 2);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

class tst_outside_widgets : public QObject
{
    Q_OBJECT

private slots:
    void ledShowsItsState();
    void dialValue_data();
    void dialValue();
    void dialSignals();
    void eqPlotReportsMouse();
    void tinyMeterDrawsLevel();
};

void tst_outside_widgets::ledShowsItsState()
{
    VmLED led;
    led.setDiameter(3.0);
    led.setColor(QColor(0, 255, 0));
    led.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The size is fixed before both renderings, so only the state can make them differ.
    led.resize(led.sizeHint());
    QVERIFY(!led.state());
    const QImage dark = look(led);
    led.setState(true);
    QVERIFY(led.state());
    QVERIFY(look(led) != dark);
    QVERIFY(led.hasHeightForWidth());
    led.setDiameter(6.0);
    QVERIFY(led.sizeHint().width() > 0);
}

void tst_outside_widgets::dialValue_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("value");
    QTest::newRow("inside") << 0.0 << 100.0 << 42.5 << 42.5;
    QTest::newRow("above") << 0.0 << 100.0 << 140.0 << 100.0;
    QTest::newRow("below") << -8.0 << 34.0 << -20.0 << -8.0;
}

void tst_outside_widgets::dialValue()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, requested);
    QFETCH(double, value);
    VmDial dial;
    // The range goes in before the value, which is then held to it: 140 in 0..100 gives 100, and
    // -20 in -8..34 gives -8.
    dial.setMin(min);
    dial.setMax(max);
    dial.setVal(requested);
    QCOMPARE(dial.Val(), value);
    QCOMPARE(dial.Max(), max);
}

void tst_outside_widgets::dialSignals()
{
    VmDial dial;
    // An unranged dial holds a crosspoint at -100.
    dial.setVal(-100.0);
    QCOMPARE(dial.Val(), -100.0);
    QVERIFY(dial.setProperty("stepsize", 0.1));
    QCOMPARE(dial.StepSize(), 0.1);

    QSignalSpy changed(&dial, &VmDial::parametersChanged);
    // onVal takes the value without a signal, so setVal(5.0) finds nothing changed and stays
    // silent too; 6.0 is the first real change.
    dial.onVal(5);
    QCOMPARE(dial.Val(), 5.0);
    QCOMPARE(changed.count(), 0);
    dial.setVal(5.0);
    QCOMPARE(changed.count(), 0);
    dial.setVal(6.0);
    QCOMPARE(changed.count(), 1);
    // One notch up adds one step: 6.0 + 0.1 = 6.1, with a second signal.
    wheel(&dial, 120);
    QCOMPARE(dial.Val(), 6.1);
    QCOMPARE(changed.count(), 2);
    dial.setDef(1.0);
    QTest::mouseDClick(&dial, Qt::LeftButton);
    QCOMPARE(dial.Val(), 1.0);
}

void tst_outside_widgets::eqPlotReportsMouse()
{
    QVERIFY(VmDspEqPlot::MinDb < VmDspEqPlot::MaxDb);
    VmDspEqPlot plot;
    plot.resize(400, 200);
    QVERIFY(plot.setProperty("backgroundcolor", QColor(255, 255, 255)));
    QVERIFY(plot.setProperty("labelcolor", QColor(0, 0, 0)));
    plot.replot();
    QSignalSpy moved(&plot, &VmDspEqPlot::mouseTranslate);
    QSignalSpy wheeled(&plot, &VmDspEqPlot::mouseWheelChange);

    // QPoint holds whole pixels, so the reported frequency and level can be slightly off; hence
    // the margins of 50 and 1 below.
    const QPoint at(plot.xAxis->coordToPixel(1000.0), plot.yAxis->coordToPixel(-6.0));
    QTest::mousePress(&plot, Qt::LeftButton, {}, at);
    QCOMPARE(moved.count(), 1);
    QVERIFY(qAbs(moved.at(0).at(0).toDouble() - 1000.0) < 50.0);
    QVERIFY(qAbs(moved.at(0).at(1).toDouble() + 6.0) < 1.0);
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, at);

    wheel(&plot, -120);
    QCOMPARE(wheeled.count(), 1);
    QCOMPARE(wheeled.at(0).at(0).toInt(), -120);
}

void tst_outside_widgets::tinyMeterDrawsLevel()
{
    VMMeterTiny meter;
    meter.resize(8, 40);
    const QImage quiet = look(meter);
    // At -126 the meter must look just as it does before any value is set.
    meter.setDbValuePort(-126.0);
    QCOMPARE(look(meter), quiet);
    meter.setDbValuePort(0.0);
    QVERIFY(look(meter) != quiet);
}

QTEST_MAIN(tst_outside_widgets)
#include "tst_outside_widgets.moc"
