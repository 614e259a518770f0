/*
 * Checks a gain strip whose one value is held in step with a fader of 101 positions and a decimal
 * field. The tests drive it through setters, fader, keys, wheel and button clicks, then compare
 * the stored gain, the child widgets and the number of parametersChanged signals. The arithmetic
 * between fader and gain gets the closest look: gain to position cuts off the fraction, position
 * to gain rounds to the decimals of the field. Limits, show flags, field width and reset are
 * covered with the same fresh strip per test.
 */
#include "VmDspGain.h"
#include "VmMeter.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Paints the strip once, which applies its show flags.
void paint(QWidget &w)
{
    // render() paints a widget that was never shown, so the tests on show flags need no window.
    QPixmap target(w.size());
    w.render(&target);
}

QList<QLabel *> captions(VmDspGain &g)
{
    return g.findChildren<QLabel *>();
}

// True when the target took the event for itself.
bool wheel(QWidget *target, int delta)
{
    const QPoint pos(target->width() / 2, target->height() / 2);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A new event starts out accepted, so it is marked ignored first. Otherwise the result would
    // be true even if nobody handled it.
    event.ignore();
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

} // namespace

// There is no shared state and no init slot: each test builds its own strip, so they can run
// singly or in another order. Fader and field are reached as members, while captions and buttons
// are picked by type and creation order.
class tst_VmDspGain : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void setGainClampsAndPlacesFader_data();
    void setGainClampsAndPlacesFader();
    void faderPositionToGain_data();
    void faderPositionToGain();
    void everyFaderPositionRoundsHalfUp_data();
    void everyFaderPositionRoundsHalfUp();
    void limits();
    void portsAndShowFlags();
    void fieldHoldsEndsOfRange_data();
    void fieldHoldsEndsOfRange();
    void parameterReset();
    void keys_data();
    void keys();
    void wheelStepsOnlyOutsideFaderAndField();
    void buttonClickStoresAndSignals();
};

void tst_VmDspGain::defaults()
{
    VmDspGain g;
    QCOMPARE(g.Gain(), 0.0);
    QCOMPARE(g.MinGain(), -100.0);
    QCOMPARE(g.MaxGain(), 12.0);
    QCOMPARE(g.Name(), QStringLiteral("Input Gain"));
    QCOMPARE(g.Button1_text(), QStringLiteral("one"));
    QCOMPARE(g.Label_2(), QStringLiteral("post"));
    QVERIFY(g.Button1() && g.Button2());
    QCOMPARE(g.minimumSize(), QSize(50, 100));
    QCOMPARE(g.maximumWidth(), 50);
    QCOMPARE(g.slider->minimum(), 0);
    QCOMPARE(g.slider->maximum(), 100);
    QCOMPARE(g.spinBox->decimals(), 1);
    QCOMPARE(g.spinBox->singleStep(), 0.1);
    QCOMPARE(g.spinBox->suffix(), QStringLiteral(" dB"));
    QCOMPARE(g.getMeter()->ports(), 1);

    // The form sets the limits by property name, also from whole numbers.
    QVERIFY(g.setProperty("maxgain", 20));
    QVERIFY(g.setProperty("mingain", -60));
    QCOMPARE(g.MaxGain(), 20.0);
    QCOMPARE(g.MinGain(), -60.0);
    // setProperty() returns false for a name that is not a declared property, so QVERIFY also pins
    // the spelling that forms depend on.
    QVERIFY(g.setProperty("label_1_text", QStringLiteral("L")));
    QCOMPARE(g.Label_1(), QStringLiteral("L"));
}

void tst_VmDspGain::setGainClampsAndPlacesFader_data()
{
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("position");
    QTest::newRow("above maximum") << 20.0 << 12.0 << 100;
    QTest::newRow("below minimum") << -200.0 << -100.0 << 0;
    QTest::newRow("0 truncates 89.29") << 0.0 << 0.0 << 89;
    // The position is the gain's share of the range in hundredths: (-3.33 + 100) / 112 * 100 =
    // 86.31, cut to 86. The stored gain keeps both decimals.
    QTest::newRow("unrounded") << -3.33 << -3.33 << 86;
}

void tst_VmDspGain::setGainClampsAndPlacesFader()
{
    QFETCH(double, requested);
    QFETCH(double, gain);
    QFETCH(int, position);
    VmDspGain g;
    QSignalSpy changed(&g, &VmDspGain::parametersChanged);
    g.setGain(requested);
    QCOMPARE(g.Gain(), gain);
    QCOMPARE(g.slider->value(), position);
    // The field rounds to its own decimals, so the expected value is sent through its text as
    // well: -3.33 becomes "-3.3" and then -3.3.
    QCOMPARE(g.spinBox->value(), g.spinBox->valueFromText(g.spinBox->textFromValue(gain)));
    // The row asking for 0.0 starts from a gain of 0.0, so setGain signals even when the value
    // stays the same.
    QCOMPARE(changed.count(), 1);
}

void tst_VmDspGain::faderPositionToGain_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("gain");
    QTest::newRow("90 gives 0.8") << -100.0 << 12.0 << 1 << 90 << 0.8;
    // Position 89 lies at -100 + 112 * 0.89 = -0.32. Counted in tenths the floor is -4 and the
    // next digit up from it is 8, which is above 4, so the result is -3 tenths.
    QTest::newRow("89 gives -0.3") << -100.0 << 12.0 << 1 << 89 << -0.3;
    QTest::newRow("100 gives 12") << -100.0 << 12.0 << 1 << 100 << 12.0;
    QTest::newRow("0 gives -100") << -100.0 << 12.0 << 1 << 0 << -100.0;
    QTest::newRow("whole dB: 90 gives 1") << -100.0 << 12.0 << 0 << 90 << 1.0;
    QTest::newRow("whole dB: 89 gives 0") << -100.0 << 12.0 << 0 << 89 << 0.0;
    // x comes out as -12.599999999999994, whose next digit in binary is 4.00000000000006.
    QTest::newRow("whole dB: -12.6 gives -13") << -60.0 << 0.0 << 0 << 79 << -13.0;
    // The next digit is a whole digit: a 4 with more digits behind it stays a 4 (half up).
    QTest::newRow("whole dB: -7.58 gives -8, a 4 stays a 4") << -8.0 << 34.0 << 0 << 1 << -8.0;
}

void tst_VmDspGain::faderPositionToGain()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, decimals);
    QFETCH(int, position);
    QFETCH(double, gain);
    VmDspGain g;
    g.setMaxGain(maximum);
    g.setMinGain(minimum);
    g.spinBox->setDecimals(decimals);
    // Parks the fader at 8, 16 or 23, depending on the limits, which no row uses as its target. A
    // slider emits valueChanged only when its value really changes, so starting on the target
    // would test nothing.
    g.setGain(minimum + 10.0);
    QSignalSpy changed(&g, &VmDspGain::parametersChanged);
    g.slider->setValue(position);
    QCOMPARE(g.Gain(), gain);
    QCOMPARE(changed.count(), 1);
}

// The default limits and those the panels give their faders, at both field precisions.
void tst_VmDspGain::everyFaderPositionRoundsHalfUp_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("decimals");
    const QList<QPair<int, int>> limits { { -100, 12 }, { -60, 0 }, { 0, 51 }, { -60, 1 },
        { -100, 0 }, { -100, 20 }, { -8, 34 }, { -127, 0 } };
    for (const auto &l : limits)
        for (int decimals : { 0, 1 })
            QTest::addRow("%d..%d dB, %d decimal(s)", l.first, l.second, decimals)
                << l.first << l.second << decimals;
}

// Against the rule worked in whole numbers: with whole-dB limits x is an exact number of
// hundredths, r = floor(x * 10^d), the next digit is the digit after r's last, and the gain
// is r + 1 steps when that digit is above 4, else r steps.
void tst_VmDspGain::everyFaderPositionRoundsHalfUp()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, decimals);
    // Integer division cuts toward zero, which is wrong for negative gains: -32 / 10 gives -3 with
    // remainder -2, and the correction makes it -4. The divisor must be positive.
    const auto floorDiv = [](qint64 a, qint64 b) { return a / b - (a % b < 0 ? 1 : 0); };
    const qint64 perStep = decimals == 0 ? 100 : 10; // hundredths in one step of the field
    VmDspGain g;
    g.setMaxGain(maximum);
    g.setMinGain(minimum);
    g.spinBox->setDecimals(decimals);
    QStringList wrong;
    for (int p = 0; p <= 100; ++p) {
        // The exact gain times 100, free of binary error: for -100 to 12 at position 89 it is 112
        // * 89 - 10000 = -32.
        const qint64 hundredths = qint64(maximum - minimum) * p + 100 * qint64(minimum);
        const qint64 r = floorDiv(hundredths, perStep);
        // Because r is a floor, this digit is 0 to 9 for negative gains too. With -32 and whole
        // dB, r is -1 and the digit is -4 + 10 = 6, so the gain is 0.
        const qint64 nextDigit = floorDiv(hundredths * 10, perStep) - 10 * r;
        const qint64 steps = nextDigit > 4 ? r + 1 : r;
        const double expected = double(steps) / (decimals == 0 ? 1.0 : 10.0);
        {
            // Moves the fader away silently, so that setValue(p) is a real change for each p and
            // the gain does not follow this detour.
            const QSignalBlocker quiet(g.slider);
            g.slider->setValue(p == 50 ? 0 : 50);
        }
        g.slider->setValue(p);
        // The comparison is exact, unlike QCOMPARE on doubles, so -0.30000000000000004 in place of
        // -0.3 counts as wrong. Misses are collected so that one run lists them all.
        if (g.Gain() != expected)
            wrong << QString("%1: %2 instead of %3").arg(p).arg(g.Gain(), 0, 'g', 17).arg(expected);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
}

void tst_VmDspGain::limits()
{
    VmDspGain g;
    g.setGain(10.0);
    QSignalSpy changed(&g, &VmDspGain::parametersChanged);
    g.setMaxGain(6.0);
    QCOMPARE(g.Gain(), 6.0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(g.spinBox->maximum(), 6.0);

    g.setGain(0.0);
    const int position = g.slider->value();
    changed.clear();
    // A gain that still fits leaves the fader where it was. It stays at 94, from 100 / 106,
    // although 0 dB in the new range would work out as 97.
    g.setMaxGain(3.0);
    QCOMPARE(g.Gain(), 0.0);
    QCOMPARE(g.slider->value(), position);
    QCOMPARE(changed.count(), 0);

    g.setDefGain(-50.0);
    g.setMinGain(-20.0);
    QCOMPARE(g.DefGain(), -20.0);
    QCOMPARE(g.Gain(), 0.0);
    QCOMPARE(g.spinBox->minimum(), -20.0);
    g.setDefGain(50.0);
    QCOMPARE(g.DefGain(), 3.0);
}

void tst_VmDspGain::portsAndShowFlags()
{
    VmDspGain g;
    paint(g);
    // isHidden() reports the child's own state. isVisible() would be false for all children here,
    // because the strip itself is never shown.
    QVERIFY(!captions(g).at(0)->isHidden());
    QVERIFY(captions(g).at(1)->isHidden());

    g.setPorts(2);
    QCOMPARE(g.minimumSize(), QSize(59, 100));
    QCOMPARE(g.maximumWidth(), 59);
    QCOMPARE(g.getMeter()->ports(), 2);
    paint(g);
    QVERIFY(!captions(g).at(0)->isHidden());
    QVERIFY(!captions(g).at(1)->isHidden());

    // The captions depend on the meter: with it switched off they are hidden even though their own
    // flag is on.
    g.setShowMeter(false);
    g.setShowLabel(true);
    paint(g);
    QVERIFY(g.getMeter()->isHidden());
    QVERIFY(captions(g).at(0)->isHidden());
    QVERIFY(captions(g).at(1)->isHidden());

    g.setShowMeter(true);
    g.setShowLabel(false);
    g.setShowSlider(false);
    g.setShowButton2(false);
    paint(g);
    QVERIFY(!g.getMeter()->isHidden());
    QVERIFY(captions(g).at(0)->isHidden());
    QVERIFY(g.slider->isHidden());
    QVERIFY(!g.spinBox->isHidden());
    const auto buttons = g.findChildren<QPushButton *>();
    QVERIFY(!buttons.at(0)->isHidden());
    QVERIFY(buttons.at(1)->isHidden());
}

void tst_VmDspGain::fieldHoldsEndsOfRange_data()
{
    QTest::addColumn<int>("ports");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::newRow("one port, -60 to 0") << 1 << -60.0 << 0.0;
    QTest::newRow("one port, -100 to 0") << 1 << -100.0 << 0.0;
    QTest::newRow("one port, -100 to +12") << 1 << -100.0 << 12.0;
    QTest::newRow("two ports, -100 to 0") << 2 << -100.0 << 0.0;
}

// At its narrowest the strip's field still shows the lowest and the highest gain whole, beside
// the two pixels its line edit keeps free on either side.
void tst_VmDspGain::fieldHoldsEndsOfRange()
{
    QFETCH(int, ports);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    VmDspGain g;
    g.setPorts(ports);
    g.setMinGain(minimum);
    g.setMaxGain(maximum);
    g.resize(g.minimumWidth(), 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // Forces the pending layout now, the strip's first and then those of its child widgets, since
    // the inner ones divide the space the outer one hands them. Without this the width read below
    // could be outdated.
    g.layout()->activate();
    for (QObject *child : g.children())
        if (auto *w = qobject_cast<QWidget *>(child); w && w->layout())
            w->layout()->activate();
    QLineEdit *edit = g.spinBox->findChild<QLineEdit *>();
    QVERIFY(edit);
    const QFontMetrics fm(g.spinBox->font());
    for (double v : { minimum, maximum }) {
        // textFromValue() leaves out the suffix, so it is added to measure the full text, such as
        // "-100.0 dB".
        const QString text = g.spinBox->textFromValue(v) + g.spinBox->suffix();
        QVERIFY2(fm.horizontalAdvance(text) <= edit->width() - 4,
            qPrintable(QString("\"%1\" needs %2 px, the field has %3")
                           .arg(text)
                           .arg(fm.horizontalAdvance(text))
                           .arg(edit->width() - 4)));
    }
}

void tst_VmDspGain::parameterReset()
{
    VmDspGain g;
    g.setDefButton1(false);
    g.setDefButton2(false);
    g.setDefGain(-6.0);
    g.setGain(3.0);
    QSignalSpy changed(&g, &VmDspGain::parametersChanged);
    g.parameterReset();
    QVERIFY(!g.Button1() && !g.Button2());
    const auto buttons = g.findChildren<QPushButton *>();
    QVERIFY(!buttons.at(0)->isChecked() && !buttons.at(1)->isChecked());
    QCOMPARE(g.Gain(), -6.0);
    // Two buttons and the gain change, yet the reset is announced as one step.
    QCOMPARE(changed.count(), 1);
}

void tst_VmDspGain::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("gain");
    QTest::newRow("up") << int(Qt::Key_Up) << 5.1;
    QTest::newRow("down") << int(Qt::Key_Down) << 4.9;
    QTest::newRow("page up stops at maximum") << int(Qt::Key_PageUp) << 12.0;
    // A page is 10 dB, so 5 goes down to -5, and up it would reach 15 but stops at 12. The usual
    // ten steps of a Qt spin box would move just 1 dB here.
    QTest::newRow("page down") << int(Qt::Key_PageDown) << -5.0;
}

void tst_VmDspGain::keys()
{
    QFETCH(int, key);
    QFETCH(double, gain);
    VmDspGain g;
    g.setGain(5.0);
    QSignalSpy changed(&g, &VmDspGain::parametersChanged);
    QTest::keyClick(g.spinBox, Qt::Key(key));
    QCOMPARE(g.Gain(), gain);
    QCOMPARE(changed.count(), 1);
}

void tst_VmDspGain::wheelStepsOnlyOutsideFaderAndField()
{
    VmDspGain g;
    g.setGain(1.0);
    QSignalSpy changed(&g, &VmDspGain::parametersChanged);
    // Fader and field swallow the wheel, so it never reaches the strip.
    QVERIFY(wheel(g.slider, 120));
    QVERIFY(wheel(g.spinBox, -120));
    QCOMPARE(g.Gain(), 1.0);
    // The two events turn in opposite directions and would cancel out in the gain, so it is this
    // count that proves neither got through.
    QCOMPARE(changed.count(), 0);

    // What reaches the strip (over its buttons or meter) steps the gain by the field's step.
    wheel(&g, 120);
    QCOMPARE(g.Gain(), 1.1);
    wheel(&g, -120);
    wheel(&g, -120);
    QCOMPARE(g.Gain(), 0.9);
    QCOMPARE(changed.count(), 3);
}

void tst_VmDspGain::buttonClickStoresAndSignals()
{
    VmDspGain g;
    // Both buttons start on. Switching the first one off lets the click below turn it on, and the
    // setter for the second shows that only the click signals.
    g.setButton1(false);
    QSignalSpy changed(&g, &VmDspGain::parametersChanged);
    g.setButton2(false);
    QCOMPARE(changed.count(), 0);
    QTest::mouseClick(g.findChildren<QPushButton *>().at(0), Qt::LeftButton);
    QVERIFY(g.Button1());
    QVERIFY(!g.Button2());
    QCOMPARE(changed.count(), 1);
}

// QTEST_MAIN supplies main() with the application object that widgets need before they can be
// created.
QTEST_MAIN(tst_VmDspGain)
#include "tst_VmDspGain.moc"
