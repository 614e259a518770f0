/*
 * Tests the parametric equaliser widget: its computed curve, the coupling between stored values,
 * dials and fields, its limits, selection and Designer plug-in. Dials and fields are found in
 * creation order, so index 0 is frequency, 1 gain and 2 Q. The curve has one sample per Hz, and
 * the frequency serves as its index. Many checks count parametersChanged, because a single call
 * should lead to a single recomputation.
 */
#include "DesignerPluginCheck.h"
#include "VmDspPeq.h"

#include <QDial>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

class TestVmDspPeq : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void response_data();
    void response();
    void controls_data();
    void controls();
    void oneComputePerCall();
    void limits();
    void selection();
    void parameterReset();
    void designerPlugin();
    void designerForm();
};

void TestVmDspPeq::defaults()
{
    VmDspPeq w;
    const auto dials = w.findChildren<QDial *>();
    const auto fields = w.findChildren<QDoubleSpinBox *>();
    QCOMPARE(dials.size(), 3);
    QCOMPARE(fields.size(), 3);
    QCOMPARE(w.Name(), QStringLiteral("PEQ 1"));
    QCOMPARE(w.findChild<QGroupBox *>()->title(), QStringLiteral("PEQ 1"));
    QCOMPARE(w.GraphColor(), QColor(Qt::blue));
    QCOMPARE(w.findChild<QGroupBox *>()->styleSheet(),
             QStringLiteral("QGroupBox{ color: rgb(0,0,255); } QLabel{ color: rgb(0,0,255); }"));
    QCOMPARE(w.sizeHint(), QSize(100, 275));
    QCOMPARE(w.minimumSizeHint(), QSize(100, 275));
    QCOMPARE(w.minimumSize(), QSize(100, 275));

    // Frequency positions are int(log10(Hz) * 10000), so 20 Hz is 13010; gain and Q positions are
    // tenths, so -180 is -18 dB.
    QCOMPARE(dials[0]->minimum(), 13010);
    QCOMPARE(dials[0]->maximum(), 43010);
    QCOMPARE(dials[0]->value(), 30000);
    QCOMPARE(dials[1]->minimum(), -180);
    QCOMPARE(dials[1]->maximum(), 120);
    QCOMPARE(dials[2]->minimum(), 3);
    QCOMPARE(dials[2]->maximum(), 100);
    QCOMPARE(fields[0]->suffix(), QStringLiteral(" Hz"));
    QCOMPARE(fields[1]->suffix(), QStringLiteral(" dB"));
    QCOMPARE(fields[2]->decimals(), 1);

    const QVector<double> x = w.xData(), y = w.yData();
    QCOMPARE(x.size(), 20000);
    QCOMPARE(y.size(), 20000);
    for (int i = 0; i < x.size(); ++i) {
        QCOMPARE(x[i], double(i));
        // With a gain of 0 dB the curve is flat whatever frequency and Q are, so tests that watch
        // the curve need another gain.
        QVERIFY(std::fabs(y[i]) < 1e-9);
    }
}

void TestVmDspPeq::response_data()
{
    QTest::addColumn<double>("freq");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("q");
    QTest::addColumn<int>("hz");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("tolerance");

    QTest::newRow("+6 at centre") << 1000.0 << 6.0 << 1.0 << 1000 << 6.0 << 1e-6;
    // With d = f0/f - f/f0 and A = 10^(gain/40), the power ratio is (d^2 + (A/q)^2) / (d^2 +
    // (1/(A*q))^2). An octave away d^2 is 2.25, so +6 dB with q = 1 gives (2.25 + 1.995) / (2.25 +
    // 0.501) = 1.543, or 1.884 dB.
    QTest::newRow("+6 octave below") << 1000.0 << 6.0 << 1.0 << 500 << 1.884 << 0.001;
    QTest::newRow("+6 octave above") << 1000.0 << 6.0 << 1.0 << 2000 << 1.884 << 0.001;
    QTest::newRow("+6 at 100 Hz") << 1000.0 << 6.0 << 1.0 << 100 << 0.065 << 0.001;
    // f0/f has no finite value at 0 Hz, so this row demands a proper 0 dB there instead of an
    // infinity or NaN.
    QTest::newRow("+6 at 0 Hz") << 1000.0 << 6.0 << 1.0 << 0 << 0.0 << 1e-9;
    QTest::newRow("-12 q2 at centre") << 1000.0 << -12.0 << 2.0 << 1000 << -12.0 << 1e-6;
    // The same formula for a cut: (2.25 + 0.063) / (2.25 + 0.995) = 0.713, or -1.471 dB.
    QTest::newRow("-12 q2 octave below") << 1000.0 << -12.0 << 2.0 << 500 << -1.471 << 0.001;
    QTest::newRow("-12 q2 octave above") << 1000.0 << -12.0 << 2.0 << 2000 << -1.471 << 0.001;
    QTest::newRow("maximum gain not clamped") << 4000.0 << 12.0 << 5.0 << 4000 << 12.0 << 1e-6;
}

void TestVmDspPeq::response()
{
    QFETCH(double, freq);
    QFETCH(double, gain);
    QFETCH(double, q);
    QFETCH(int, hz);
    QFETCH(double, level);
    QFETCH(double, tolerance);

    VmDspPeq w;
    w.setQ(q);
    // The frequency is passed together with the gain; Q has its own setter.
    w.setParameters(freq, gain);
    const double y = w.yData().at(hz);
    QVERIFY2(std::fabs(y - level) <= tolerance, qPrintable(QStringLiteral("%1 dB at %2 Hz").arg(y, 0, 'f', 5).arg(hz)));
}

void TestVmDspPeq::controls_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("how"); // 0 setter, 1 dial, 2 field
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("field");
    QTest::addColumn<int>("dial");

    // The field rounds to whole Hz and the dial follows it, as log10(1001) * 10000 truncates to
    // 30004. The stored value stays 1000.6.
    QTest::newRow("freq setter rounds field") << 0 << 0 << 1000.6 << 1000.6 << 1001.0 << 30004;
    QTest::newRow("freq setter clamps") << 0 << 0 << 3.0 << 20.0 << 20.0 << 13010;
    QTest::newRow("freq dial") << 0 << 1 << 40000.0 << 10000.0 << 10000.0 << 40000;
    // log10(440) = 2.64345, which truncates to position 26434.
    QTest::newRow("freq field") << 0 << 2 << 440.0 << 440.0 << 440.0 << 26434;
    // The field rounds 7.25 up to 7.3, while the dial truncates 72.5 to 72.
    QTest::newRow("gain setter") << 1 << 0 << 7.25 << 7.25 << 7.3 << 72;
    QTest::newRow("gain dial") << 1 << 1 << -95.0 << -9.5 << -9.5 << -95;
    QTest::newRow("gain field clamps") << 1 << 2 << 11.9 << 11.9 << 11.9 << 119;
    QTest::newRow("q setter clamps") << 2 << 0 << 0.1 << 0.3 << 0.3 << 3;
    QTest::newRow("q dial") << 2 << 1 << 42.0 << 4.2 << 4.2 << 42;
    QTest::newRow("q field") << 2 << 2 << 1.5 << 1.5 << 1.5 << 15;
}

void TestVmDspPeq::controls()
{
    QFETCH(int, control);
    QFETCH(int, how);
    QFETCH(double, input);
    QFETCH(double, stored);
    QFETCH(double, field);
    QFETCH(int, dial);

    VmDspPeq w;
    w.setGain(3); // so that frequency and Q shape the curve
    const auto dials = w.findChildren<QDial *>();
    const auto fields = w.findChildren<QDoubleSpinBox *>();
    // Copied after the gain is set, so the final comparison sees just the effect of the control
    // under test.
    const QVector<double> before = w.yData();
    QSignalSpy changed(&w, &VmDspPeq::parametersChanged);

    if (how == 1) {
        dials[control]->setValue(int(input));
    } else if (how == 2) {
        fields[control]->setValue(input);
    } else if (control == 0) {
        w.setFreq(input);
    } else if (control == 1) {
        w.setGain(input);
    } else {
        w.setQ(input);
    }
    const double value = control == 0 ? w.Freq() : control == 1 ? w.Gain() : w.Q();
    // A tolerance is needed because dial values pass through a power of ten or a division by ten.
    QVERIFY2(std::fabs(value - stored) < 1e-9, qPrintable(QString::number(value, 'f', 6)));
    QCOMPARE(fields[control]->value(), field);
    QCOMPARE(dials[control]->value(), dial);
    QCOMPARE(changed.count(), 1);
    QVERIFY(w.yData() != before);
}

void TestVmDspPeq::oneComputePerCall()
{
    VmDspPeq w;
    QSignalSpy changed(&w, &VmDspPeq::parametersChanged);
    // With true as second argument the setter stores the value but neither recomputes nor signals,
    // so the curve stays flat until a later call.
    w.setFreq(2000, true);
    w.setGain(4, true);
    QCOMPARE(changed.count(), 0);
    QVERIFY(std::fabs(w.yData().at(2000)) < 1e-9); // not recomputed yet

    // Sets both values with one recomputation and one signal.
    w.setParameters(500, -6);
    QCOMPARE(changed.count(), 1);
    QVERIFY(std::fabs(w.yData().at(500) + 6.0) < 1e-6);

    // Property writes recompute.
    QVERIFY(w.setProperty("freq", 3000.0));
    QCOMPARE(changed.count(), 2);
    QVERIFY(std::fabs(w.yData().at(3000) + 6.0) < 1e-6);

    // One step is 0.1, so Q goes from 1.0 to 1.1. A step of 0 changes nothing and emits nothing,
    // which leaves the count at 3; two steps down then give 0.9.
    w.modifyQ(1);
    QVERIFY(std::fabs(w.Q() - 1.1) < 1e-9);
    w.modifyQ(0);
    QCOMPARE(changed.count(), 3);
    w.modifyQ(-1);
    w.modifyQ(-1);
    QVERIFY(std::fabs(w.Q() - 0.9) < 1e-9);
}

void TestVmDspPeq::limits()
{
    VmDspPeq w;
    const auto dials = w.findChildren<QDial *>();
    const auto fields = w.findChildren<QDoubleSpinBox *>();

    // The lower limit is held at 1 Hz, where log10 is 0 and so is the dial position.
    w.setMinFreq(0);
    QCOMPARE(w.MinFreq(), 1.0);
    QCOMPARE(dials[0]->minimum(), 0);
    QCOMPARE(fields[0]->minimum(), 1.0);

    // The current 1000 Hz fits the new range, so just the curve length and the control limits
    // change.
    w.setMaxFreq(10000);
    QCOMPARE(w.xData().size(), 10000);
    QCOMPARE(w.yData().size(), 10000);
    QCOMPARE(dials[0]->maximum(), 40000);
    QCOMPARE(w.Freq(), 1000.0);

    w.setFreq(9000);
    QSignalSpy changed(&w, &VmDspPeq::parametersChanged);
    // 9000 Hz is now out of range and is pulled to 5000 with one signal, while the default of 1000
    // Hz still fits and stays.
    w.setMaxFreq(5000);
    QCOMPARE(w.Freq(), 5000.0);
    QCOMPARE(w.DefFreq(), 1000.0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(w.yData().size(), 5000);

    changed.clear();
    // The current gain of 0 lies inside both new limits, so nothing is emitted.
    w.setMinGain(-6);
    w.setMaxGain(6);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(dials[1]->minimum(), -60);
    QCOMPARE(fields[1]->maximum(), 6.0);
    w.setGain(-20);
    QCOMPARE(w.Gain(), -6.0);
    w.setMaxQ(2);
    // Raising the minimum above the current and the default Q lifts both to 1.5.
    w.setMinQ(1.5);
    QCOMPARE(w.Q(), 1.5);
    QCOMPARE(w.DefQ(), 1.5);
    QCOMPARE(dials[2]->minimum(), 15);
    QCOMPARE(dials[2]->maximum(), 20);
    w.setDefGain(9);
    QCOMPARE(w.DefGain(), 6.0);
}

void TestVmDspPeq::selection()
{
    VmDspPeq w;
    w.show();
    auto *box = w.findChild<QGroupBox *>();
    QSignalSpy selection(&w, &VmDspPeq::selectionSignal);
    QSignalSpy changed(&w, &VmDspPeq::parametersChanged);

    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(!w.Selected());
    QCOMPARE(selection.count(), 0);

    QTest::mouseRelease(box, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(w.Selected());
    // Has the same effect as the right click before it: the selection toggles back and
    // selectionSignal is emitted a second time.
    w.peqBoxClicked();
    QVERIFY(!w.Selected());
    QCOMPARE(selection.count(), 2);
    // Selecting does not touch the parameters, so listeners are not asked to update the curve.
    QCOMPARE(changed.count(), 0);

    w.setSelected(true);
    QVERIFY(w.Selected());
    QCOMPARE(selection.count(), 2);
}

void TestVmDspPeq::parameterReset()
{
    VmDspPeq w;
    w.setDefFreq(120);
    w.setDefGain(-4);
    w.setDefQ(0.5);
    // Moves the values away from the defaults set above, so that the reset is visible.
    w.setParameters(8000, 10);
    w.setQ(7);
    w.setName("Band 3");
    w.setGraphColor(Qt::red);

    QSignalSpy changed(&w, &VmDspPeq::parametersChanged);
    w.parameterReset();
    QCOMPARE(w.Freq(), 120.0);
    QCOMPARE(w.Gain(), -4.0);
    QCOMPARE(w.Q(), 0.5);
    // Frequency, gain and Q signal once each; name and colour are not parameters and survive the
    // reset.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(w.Name(), QStringLiteral("Band 3"));
    QCOMPARE(w.GraphColor(), QColor(Qt::red));
    QVERIFY(std::fabs(w.yData().at(120) + 4.0) < 1e-6);
}

void TestVmDspPeq::designerPlugin()
{
    checkDesignerInterface({"VmDspPeq", "VmDspPeqPlugin", "Velmar DSP PEQ Control", "Velmar DSP PEQ Control"});
}

void TestVmDspPeq::designerForm()
{
    QWidget *top = nullptr;
    QWidget *created = loadFormWidget(top, "VmDspPeq",
        "<property name=\"gain\"><double>6</double></property>"
        "<property name=\"graphcolor\"><color><red>255</red><green>0</green><blue>0</blue></color></property>"
        "<property name=\"name\"><string>PEQ 2</string></property>");
    // Owns the form before a failing QVERIFY can return.
    QScopedPointer<QWidget> owner(top);
    QVERIFY(created);
    auto *w = qobject_cast<VmDspPeq *>(created);
    QVERIFY(w);
    QCOMPARE(w->Name(), QStringLiteral("PEQ 2"));
    QCOMPARE(w->GraphColor(), QColor(255, 0, 0));
    // The form gives no frequency, so the peak is expected at the default 1000 Hz with the loaded
    // gain.
    QVERIFY(std::fabs(w->yData().at(1000) - 6.0) < 1e-6);
}

QTEST_MAIN(TestVmDspPeq)
#include "tst_VmDspPeq.moc"
