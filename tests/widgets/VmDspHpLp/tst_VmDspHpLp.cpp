/*
 * Tests the high-pass/low-pass widget through its public setters, its child controls and its
 * Designer plug-in. Most tests build a fresh widget, collect its dials, fields and boxes in a
 * Controls, change one side and check that the stored value, the opposite control, the curve and
 * the number of parametersChanged signals agree. Curve levels are read by using the frequency in
 * Hz as an index into yData(). Signal spies are created after the setup steps, so they count just
 * the calls under test.
 */
#include "DesignerPluginCheck.h"
#include "VmDspHpLp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

// Child controls in creation order: frequency, gain, Q.
struct Controls
{
    // Holds borrowed pointers into the child tree of w, so it must not be used after w is
    // destroyed. The lists share one index: 0 is frequency, 1 gain, 2 Q.
    explicit Controls(VmDspHpLp &w)
        : dials(w.findChildren<QDial *>()), fields(w.findChildren<QDoubleSpinBox *>()),
          bypass(w.findChild<QCheckBox *>()), type(w.findChild<QComboBox *>()), box(w.findChild<QGroupBox *>())
    {
    }
    QList<QDial *> dials;
    QList<QDoubleSpinBox *> fields;
    QCheckBox *bypass;
    QComboBox *type;
    QGroupBox *box;
};

// Reaches the response functions that compute() does not use.
class OrderProbe : public VmDspHpLp
{
public:
    // Writes the chosen response into the curve that yData() returns. An order other than 1, 2 or
    // 3 runs the order-4 function.
    void run(int order, bool high)
    {
        switch (order) {
        case 1: high ? hpf_order1() : lpf_order1(); break;
        case 2: high ? hpf_order2() : lpf_order2(); break;
        case 3: high ? hpf_order3() : lpf_order3(); break;
        default: high ? hpf_order4() : lpf_order4(); break;
        }
    }
};

static double levelAt(const VmDspHpLp &w, int hz)
{
    // Sample i stands for i Hz, so hz must lie between 0 and yData().size() - 1, which is 19999
    // with the default limits.
    return w.yData().at(hz);
}

// QtTest runs the private slots in declaration order and feeds a slot from the rows of its
// namesake ending in _data. A new test needs both its declaration here and, if data-driven, that
// matching name.
class TestVmDspHpLp : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void response_data();
    void response();
    void curveStaysWithinLimits();
    void lowerOrders_data();
    void lowerOrders();
    void setterControls_data();
    void setterControls();
    void userControls_data();
    void userControls();
    void limits();
    void typeSelection();
    void bypassAndSelection();
    void mouseButtons_data();
    void mouseButtons();
    void parameterReset();
    void rowsFollowShowFlags();
    void colourStyle();
    void designerPlugin();
    void designerForm();
};

void TestVmDspHpLp::defaults()
{
    VmDspHpLp w;
    Controls c(w);
    QCOMPARE(c.dials.size(), 3);
    QCOMPARE(c.fields.size(), 3);
    QCOMPARE(w.Name(), QStringLiteral("High Pass"));
    QCOMPARE(c.box->title(), QStringLiteral("High Pass"));
    QCOMPARE(w.HighLow(), VmDspHpLp::High);
    QCOMPARE(w.Type(), VmDspHpLp::Bessel);
    QCOMPARE(c.type->currentText(), QStringLiteral("Bessel"));
    QVERIFY(w.Bypassed());
    QVERIFY(c.bypass->isChecked());
    QCOMPARE(c.bypass->text(), QStringLiteral("Bypass"));
    QVERIFY(!w.Selected());
    QCOMPARE(w.GraphColor(), QColor(Qt::blue));

    const QStringList texts{"Butterworth", "LinkWitz-Riley", "Bessel", "Variable Q"};
    QCOMPARE(c.type->count(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(c.type->itemText(i), texts[i]);
        // Item data equals the item index, so a box position can stand for the type number;
        // typeSelection() relies on this when it picks index 3 for VariableQ.
        QCOMPARE(c.type->itemData(i).toInt(), i);
    }

    // The frequency dial is logarithmic: position = int(log10(Hz) * 10000). 20 Hz gives 13010,
    // 1000 Hz gives 30000 and 20000 Hz gives 43010.
    QCOMPARE(c.dials[0]->minimum(), 13010);
    QCOMPARE(c.dials[0]->maximum(), 43010);
    QCOMPARE(c.dials[0]->value(), 30000);
    // The gain and Q dials count tenths, since QDial holds integers: -180 is -18.0 dB, and 3 to
    // 100 is a Q of 0.3 to 10.0.
    QCOMPARE(c.dials[1]->minimum(), -180);
    QCOMPARE(c.dials[1]->maximum(), 120);
    QCOMPARE(c.dials[2]->minimum(), 3);
    QCOMPARE(c.dials[2]->maximum(), 100);
    QCOMPARE(c.dials[2]->value(), 10);
    QCOMPARE(c.fields[0]->suffix(), QStringLiteral(" Hz"));
    QCOMPARE(c.fields[0]->decimals(), 0);
    QCOMPARE(c.fields[1]->suffix(), QStringLiteral(" dB"));
    QCOMPARE(c.fields[1]->decimals(), 1);
    QCOMPARE(c.fields[2]->suffix(), QString());
    QCOMPARE(c.fields[0]->minimum(), 20.0);
    QCOMPARE(c.fields[0]->maximum(), 20000.0);
    QCOMPARE(c.fields[1]->minimum(), -18.0);
    QCOMPARE(c.fields[2]->maximum(), 10.0);

    const QVector<double> x = w.xData();
    // There is one sample per whole Hz from 0 to 19999, so the upper limit of 20000 Hz itself has
    // no sample.
    QCOMPARE(x.size(), 20000);
    QCOMPARE(w.yData().size(), 20000);
    for (int i = 0; i < x.size(); ++i)
        QCOMPARE(x[i], double(i));
}

void TestVmDspHpLp::response_data()
{
    QTest::addColumn<int>("highLow");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("q");
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("hz");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("tolerance");

    const int hp = VmDspHpLp::High, lp = VmDspHpLp::Low;
    const int bw = VmDspHpLp::Butterworth, lr = VmDspHpLp::LinkwitzRiley, be = VmDspHpLp::Bessel,
              vq = VmDspHpLp::VariableQ;
    // The Butterworth rows follow 1 / (1 + (f0/f)^8) for the high-pass. At f0 that is 10 *
    // log10(1/2) = -3.0103 dB; at 2000 Hz it is 10 * log10(1 / (1 + 1/256)) = -0.017 dB.
    QTest::newRow("hp butterworth at f") << hp << bw << 1.0 << 0.0 << 1000 << -3.0103 << 0.001;
    QTest::newRow("hp butterworth 707") << hp << bw << 1.0 << 0.0 << 707 << -12.31 << 0.01;
    QTest::newRow("hp butterworth 2000") << hp << bw << 1.0 << 0.0 << 2000 << -0.017 << 0.001;
    // The unclamped level would be 10 * log10(1/257), about -24.1 dB, so the curve has to stop at
    // exactly -24.
    QTest::newRow("hp butterworth 500 clamped") << hp << bw << 1.0 << 0.0 << 500 << -24.0 << 0.0;
    // A high-pass has no finite dB level at 0 Hz. Zero tolerance demands the exact floor, and a
    // NaN would fail too because its comparison is false.
    QTest::newRow("hp butterworth 0 Hz clamped") << hp << bw << 1.0 << 0.0 << 0 << -24.0 << 0.0;
    QTest::newRow("lp butterworth 0 Hz") << lp << bw << 1.0 << 0.0 << 0 << 0.0 << 1e-9;
    QTest::newRow("lp butterworth at f") << lp << bw << 1.0 << 0.0 << 1000 << -3.0103 << 0.001;
    QTest::newRow("lp butterworth 2000 clamped") << lp << bw << 1.0 << 0.0 << 2000 << -24.0 << 0.0;
    // The Linkwitz levels are twice the Butterworth ones in dB: -6.0206 is 2 * -3.0103, and -0.034
    // is 2 * -0.017.
    QTest::newRow("hp linkwitz at f") << hp << lr << 1.0 << 0.0 << 1000 << -6.0206 << 0.001;
    QTest::newRow("lp linkwitz at f") << lp << lr << 1.0 << 0.0 << 1000 << -6.0206 << 0.001;
    QTest::newRow("hp linkwitz 2000") << hp << lr << 1.0 << 0.0 << 2000 << -0.034 << 0.001;
    // High-pass and low-pass mirror each other around f0: the high-pass at 500 Hz and the low-pass
    // at 2000 Hz both give -13.41 dB, and the swapped pair gives -0.705 dB.
    QTest::newRow("hp bessel 500") << hp << be << 1.0 << 0.0 << 500 << -13.41 << 0.01;
    QTest::newRow("hp bessel at f") << hp << be << 1.0 << 0.0 << 1000 << -3.0103 << 0.001;
    QTest::newRow("hp bessel 2000") << hp << be << 1.0 << 0.0 << 2000 << -0.705 << 0.001;
    QTest::newRow("hp bessel 0 Hz clamped") << hp << be << 1.0 << 0.0 << 0 << -24.0 << 0.0;
    QTest::newRow("lp bessel 500") << lp << be << 1.0 << 0.0 << 500 << -0.705 << 0.001;
    QTest::newRow("lp bessel 2000") << lp << be << 1.0 << 0.0 << 2000 << -13.41 << 0.01;
    // At f0 the variable type reaches 40 * log10(q): 0 dB for q = 1, -6.02 dB for 0.7071 and
    // 12.041 dB for 2.
    QTest::newRow("hp variable q=1 at f") << hp << vq << 1.0 << 0.0 << 1000 << 0.0 << 0.001;
    QTest::newRow("hp variable q=1 2000") << hp << vq << 1.0 << 0.0 << 2000 << 1.80 << 0.01;
    QTest::newRow("hp variable q=.7071 at f") << hp << vq << 0.7071 << 0.0 << 1000 << -6.02 << 0.01;
    QTest::newRow("lp variable q=2 at f") << lp << vq << 2.0 << 0.0 << 1000 << 12.041 << 0.001;
    QTest::newRow("lp variable 0 Hz") << lp << vq << 2.0 << 0.0 << 0 << 0.0 << 1e-9;
    // Gain is added to the response in dB: 6 - 0.017 = 5.983.
    QTest::newRow("hp butterworth +6 dB 2000") << hp << bw << 1.0 << 6.0 << 2000 << 5.98 << 0.01;
    QTest::newRow("lp bessel -6 dB 0 Hz") << lp << be << 1.0 << -6.0 << 0 << -6.0 << 1e-9;
}

void TestVmDspHpLp::response()
{
    QFETCH(int, highLow);
    QFETCH(int, type);
    QFETCH(double, q);
    QFETCH(double, gain);
    QFETCH(int, hz);
    QFETCH(double, level);
    QFETCH(double, tolerance);

    // The frequency stays at its default of 1000 Hz, which the expected levels assume.
    VmDspHpLp w;
    w.setHighLow(VmDspHpLp::high_low(highLow));
    w.setType(VmDspHpLp::filter_type(type));
    // Q must reach the curve unrounded. The field would show 0.7071 as 0.7, and 40 * log10(0.7) =
    // -6.20 dB would miss the expected -6.02.
    w.setQ(q);
    w.setGain(gain);
    QVERIFY2(std::fabs(levelAt(w, hz) - level) <= tolerance,
             qPrintable(QStringLiteral("%1 dB at %2 Hz").arg(levelAt(w, hz), 0, 'f', 5).arg(hz)));
}

void TestVmDspHpLp::curveStaysWithinLimits()
{
    VmDspHpLp w;
    w.setType(VmDspHpLp::VariableQ);
    // The limits are raised before the values, because setGain() and setQ() clamp to the limits in
    // force and would stop at 12 dB and 10.
    w.setMaxGain(30);
    w.setGain(30);
    w.setMaxQ(20);
    w.setQ(20);
    const QVector<double> y = w.yData();
    // The start values lie outside the -24 to 24 range, so the first sample replaces them, and an
    // empty curve fails the comparisons.
    double top = -100, bottom = 100;
    for (double v : y) {
        top = std::max(top, v);
        bottom = std::min(bottom, v);
    }
    QCOMPARE(top, 24.0);
    QCOMPARE(bottom, -24.0);
}

void TestVmDspHpLp::lowerOrders_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("high");
    QTest::addColumn<double>("q");
    QTest::addColumn<int>("hz");
    QTest::addColumn<double>("level");

    QTest::newRow("hp1 at f") << 1 << true << 1.0 << 1000 << -3.0103;
    QTest::newRow("lp1 at f") << 1 << false << 1.0 << 1000 << -3.0103;
    QTest::newRow("lp1 0 Hz") << 1 << false << 1.0 << 0 << 0.0;
    // A second-order section gives 20 * log10(q) at f0: 6.0206 dB for q = 2 and -6.0206 dB for q =
    // 0.5.
    QTest::newRow("hp2 q=2 at f") << 2 << true << 2.0 << 1000 << 6.0206;
    QTest::newRow("lp2 q=.5 at f") << 2 << false << 0.5 << 1000 << -6.0206;
    // Order 3 joins a second-order section with a first-order one, so their levels at f0 add up:
    // 6.0206 - 3.0103.
    QTest::newRow("hp3 q=2 at f") << 3 << true << 2.0 << 1000 << 6.0206 - 3.0103;
    QTest::newRow("lp3 0 Hz") << 3 << false << 1.0 << 0 << 0.0;
    // No gain and no clamp: the order-4 high-pass at 500 Hz lies below -24 dB.
    QTest::newRow("hp4 unclamped") << 4 << true << 1.0 << 500 << 10 * std::log10(1.0 / (1.0 + 256.0));
}

void TestVmDspHpLp::lowerOrders()
{
    QFETCH(int, order);
    QFETCH(bool, high);
    QFETCH(double, q);
    QFETCH(int, hz);
    QFETCH(double, level);

    OrderProbe w;
    w.setType(VmDspHpLp::Butterworth);
    w.setQ(q);
    // The expected levels leave this gain out; a response function that applied it would be 6 dB
    // off.
    w.setGain(6);
    // run() has to come after the setters, since they recompute the curve and would overwrite its
    // result.
    w.run(order, high);
    QVERIFY2(std::fabs(levelAt(w, hz) - level) < 0.001, qPrintable(QString::number(levelAt(w, hz), 'f', 5)));
    QCOMPARE(w.xData().at(hz), double(hz));
}

void TestVmDspHpLp::setterControls_data()
{
    QTest::addColumn<QString>("param");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("shown");
    QTest::addColumn<int>("dial");

    // This repeats the default frequency, yet one signal is still expected: setFreq() notifies
    // even when the value stays the same.
    QTest::newRow("freq 1000") << "freq" << 1000.0 << 1000.0 << 1000.0 << 30000;
    // The dial follows the whole-Hz value: log10(1001) * 10000 truncates to 30004, while 1000.6
    // would give 30002. The stored frequency keeps its fraction.
    QTest::newRow("freq rounds in the field") << "freq" << 1000.6 << 1000.6 << 1001.0 << 30004;
    QTest::newRow("freq below minimum") << "freq" << 5.0 << 20.0 << 20.0 << 13010;
    QTest::newRow("freq above maximum") << "freq" << 50000.0 << 20000.0 << 20000.0 << 43010;
    // Field and dial treat the same value differently: the field rounds -3.46 to -3.5, while the
    // dial truncates -34.6 toward zero to -34.
    QTest::newRow("gain tenths") << "gain" << -3.46 << -3.46 << -3.5 << -34;
    QTest::newRow("gain below minimum") << "gain" << -40.0 << -18.0 << -18.0 << -180;
    QTest::newRow("q tenths") << "q" << 0.7071 << 0.7071 << 0.7 << 7;
    QTest::newRow("q above maximum") << "q" << 12.0 << 10.0 << 10.0 << 100;
}

void TestVmDspHpLp::setterControls()
{
    QFETCH(QString, param);
    QFETCH(double, input);
    QFETCH(double, stored);
    QFETCH(double, shown);
    QFETCH(int, dial);

    VmDspHpLp w;
    Controls c(w);
    // An unknown name falls through to Q, so new rows must spell "freq" and "gain" exactly.
    const int idx = param == "freq" ? 0 : param == "gain" ? 1 : 2;
    QSignalSpy changed(&w, &VmDspHpLp::parametersChanged);
    if (idx == 0)
        w.setFreq(input);
    else if (idx == 1)
        w.setGain(input);
    else
        w.setQ(input);
    // Reads through the property system, so the param strings must also be the widget's property
    // names.
    QCOMPARE(w.property(qPrintable(param)).toDouble(), stored);
    QCOMPARE(c.fields[idx]->value(), shown);
    QCOMPARE(c.dials[idx]->value(), dial);
    // The controls are re-synced without feeding back: one recomputation, one signal.
    QCOMPARE(changed.count(), 1);
}

void TestVmDspHpLp::userControls_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<bool>("useDial");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("param");
    // Expected value of the opposite control: the field when the dial is moved, the dial when the
    // field is changed.
    QTest::addColumn<double>("other");

    // 10^3.301 is about 1999.86 Hz. The stored frequency keeps that value, while the field without
    // decimals shows 2000.
    QTest::newRow("freq dial") << 0 << true << 33010.0 << std::pow(10.0, 3.301) << 2000.0;
    QTest::newRow("freq field") << 0 << false << 250.0 << 250.0 << double(int(std::log10(250.0) * 10000));
    QTest::newRow("gain dial") << 1 << true << -65.0 << -6.5 << -6.5;
    QTest::newRow("gain field") << 1 << false << 4.2 << 4.2 << 42.0;
    QTest::newRow("q dial") << 2 << true << 25.0 << 2.5 << 2.5;
    QTest::newRow("q field") << 2 << false << 7.3 << 7.3 << 73.0;
}

void TestVmDspHpLp::userControls()
{
    QFETCH(int, control);
    QFETCH(bool, useDial);
    QFETCH(double, value);
    QFETCH(double, param);
    QFETCH(double, other);

    VmDspHpLp w;
    Controls c(w);
    w.setType(VmDspHpLp::VariableQ); // every parameter shapes this curve
    QSignalSpy changed(&w, &VmDspHpLp::parametersChanged);
    // Taken after the type change, so a difference at the end comes from the moved control alone.
    const QVector<double> before = w.yData();
    if (useDial)
        c.dials[control]->setValue(int(value));
    else
        c.fields[control]->setValue(value);
    const double stored = control == 0 ? w.Freq() : control == 1 ? w.Gain() : w.Q();
    // The tolerance absorbs floating-point error from the power and the division by ten.
    QVERIFY(std::fabs(stored - param) < 1e-9);
    if (useDial)
        QCOMPARE(c.fields[control]->value(), other);
    else
        QCOMPARE(c.dials[control]->value(), int(other));
    // Updating the opposite control must not count as a second user change.
    QCOMPARE(changed.count(), 1);
    QVERIFY(w.yData() != before);
}

void TestVmDspHpLp::limits()
{
    VmDspHpLp w;
    Controls c(w);

    // The lower frequency limit is itself held at 1 Hz or more; log10(1) = 0 puts the dial minimum
    // at 0.
    w.setMinFreq(0.5);
    QCOMPARE(w.MinFreq(), 1.0);
    QCOMPARE(c.dials[0]->minimum(), 0);

    w.setFreq(18000);
    w.setDefFreq(17000);
    QSignalSpy changed(&w, &VmDspHpLp::parametersChanged);
    // Lowering the maximum cuts the curve to 15000 samples and pulls both the current and the
    // default frequency down. The current value changed, so one signal follows.
    w.setMaxFreq(15000);
    QCOMPARE(w.xData().size(), 15000);
    QCOMPARE(w.yData().size(), 15000);
    QCOMPARE(w.Freq(), 15000.0);
    QCOMPARE(w.DefFreq(), 15000.0);
    QCOMPARE(c.dials[0]->maximum(), 41760);
    QCOMPARE(c.fields[0]->maximum(), 15000.0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(w.xData().last(), 14999.0);

    // Growing the range only resizes; the curve is not recomputed until the next change.
    changed.clear();
    // The sample count is the truncated maximum, 20000 for 20000.9.
    w.setMaxFreq(20000.9);
    QCOMPARE(w.xData().size(), 20000);
    QCOMPARE(changed.count(), 0);
    // A maximum below 1 truncates to zero samples, so levelAt() must not be called on w after
    // this.
    w.setMaxFreq(0.5);
    QVERIFY(w.xData().isEmpty());
    QVERIFY(w.yData().isEmpty());

    VmDspHpLp g;
    Controls gc(g);
    // Raising the minimum lifts the current and the default gain together, and the field and dial
    // follow: 3 dB is dial position 30.
    g.setMinGain(3);
    QCOMPARE(g.Gain(), 3.0);
    QCOMPARE(g.DefGain(), 3.0);
    QCOMPARE(gc.dials[1]->minimum(), 30);
    QCOMPARE(gc.fields[1]->value(), 3.0);
    g.setMaxQ(0.5);
    QCOMPARE(g.Q(), 0.5);
    QCOMPARE(g.DefQ(), 0.5);
    QCOMPARE(gc.dials[2]->maximum(), 5);
    // Defaults are clamped to the present limits, so 4 becomes the maximum of 0.5 set above.
    g.setDefQ(4);
    QCOMPARE(g.DefQ(), 0.5);
    g.setDefFreq(5);
    QCOMPARE(g.DefFreq(), 20.0);
}

void TestVmDspHpLp::typeSelection()
{
    VmDspHpLp w;
    Controls c(w);
    QSignalSpy changed(&w, &VmDspHpLp::parametersChanged);

    // Bessel is already selected. Unlike setFreq(), setting the same type again emits nothing.
    w.setType(VmDspHpLp::Bessel);
    QCOMPARE(changed.count(), 0);

    w.setType(VmDspHpLp::LinkwitzRiley);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(c.type->currentText(), QStringLiteral("LinkWitz-Riley"));
    QVERIFY(std::fabs(levelAt(w, 1000) + 6.0206) < 0.001);

    // A value without an item empties the box; the box's index change selects Butterworth.
    changed.clear();
    w.setType(VmDspHpLp::filter_type(7));
    QCOMPARE(c.type->currentIndex(), -1);
    QCOMPARE(w.Type(), VmDspHpLp::Butterworth);
    QCOMPARE(changed.count(), 1);
    QVERIFY(std::fabs(levelAt(w, 707) + 12.31) < 0.01);

    // Picking an item in the box is a user change of the type.
    changed.clear();
    c.type->setCurrentIndex(3);
    QCOMPARE(w.Type(), VmDspHpLp::VariableQ);
    QCOMPARE(changed.count(), 1);
    QVERIFY(std::fabs(levelAt(w, 1000)) < 0.001);

    // Designer and forms write enum properties by key.
    QVERIFY(w.setProperty("type", QStringLiteral("Bessel")));
    QCOMPARE(w.Type(), VmDspHpLp::Bessel);
    QVERIFY(w.setProperty("highlow", QStringLiteral("Low")));
    QCOMPARE(w.HighLow(), VmDspHpLp::Low);
    QVERIFY(std::fabs(levelAt(w, 500) + 0.705) < 0.001);
}

void TestVmDspHpLp::bypassAndSelection()
{
    VmDspHpLp w;
    Controls c(w);
    QSignalSpy changed(&w, &VmDspHpLp::parametersChanged);
    QSignalSpy selection(&w, &VmDspHpLp::selectionSignal);

    // A new widget starts bypassed, so this call changes nothing and stays silent.
    w.setBypassed(true);
    QCOMPARE(changed.count(), 0);
    w.setBypassed(false);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!c.bypass->isChecked());
    c.bypass->setChecked(true);
    QVERIFY(w.Bypassed());
    QCOMPARE(changed.count(), 2);

    // Selecting from code emits neither signal; selectionSignal is tied to the mouse, as
    // mouseButtons() checks.
    w.setSelected(true);
    QVERIFY(w.Selected());
    QCOMPARE(selection.count(), 0);
    QCOMPARE(changed.count(), 2);
}

void TestVmDspHpLp::mouseButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("reacts");
    QTest::newRow("right") << int(Qt::RightButton) << true;
    QTest::newRow("left") << int(Qt::LeftButton) << false;
    QTest::newRow("middle") << int(Qt::MiddleButton) << false;
}

void TestVmDspHpLp::mouseButtons()
{
    QFETCH(int, button);
    QFETCH(bool, reacts);

    VmDspHpLp w;
    Controls c(w);
    w.show();
    QSignalSpy changed(&w, &VmDspHpLp::parametersChanged);
    QSignalSpy selection(&w, &VmDspHpLp::selectionSignal);
    const QVector<double> before = w.yData();

    // A release without a press is enough, so the reaction hangs on the release event alone.
    QTest::mouseRelease(c.box, Qt::MouseButton(button), Qt::NoModifier, QPoint(5, 5));
    // One right click both toggles the selection and clears bypass, which a new widget has set.
    // That is why the two states are expected to be opposites.
    QCOMPARE(w.Selected(), reacts);
    QCOMPARE(w.Bypassed(), !reacts);
    QCOMPARE(c.bypass->isChecked(), !reacts);
    QCOMPARE(selection.count(), reacts ? 1 : 0);
    QCOMPARE(changed.count(), reacts ? 1 : 0);
    // Bypass is a state for listeners; the drawn response stays the same.
    QCOMPARE(w.yData(), before);

    if (reacts) {
        // Second click: selection toggles back; bypass was already clear, so no change signal.
        QTest::mouseRelease(c.box, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
        QVERIFY(!w.Selected());
        QCOMPARE(selection.count(), 2);
        QCOMPARE(changed.count(), 1);
    }
}

void TestVmDspHpLp::parameterReset()
{
    VmDspHpLp w;
    Controls c(w);
    // The defaults are set first and the current values then moved away from them, so that the
    // reset has something to change.
    w.setDefFreq(250);
    w.setDefGain(-2);
    w.setDefQ(3);
    w.setHighLow(VmDspHpLp::Low);
    w.setName("Low Cut");
    w.setshowFilterType(false);
    w.setBypassed(false);
    w.setParameters(5000, 6);
    w.setQ(8);
    // The type has to differ from Bessel here, because resetting an unchanged type would emit
    // nothing and the count below would be one short.
    w.setType(VmDspHpLp::VariableQ);

    QSignalSpy changed(&w, &VmDspHpLp::parametersChanged);
    w.parameterReset();
    QVERIFY(w.Bypassed());
    QVERIFY(c.bypass->isChecked());
    QCOMPARE(w.Freq(), 250.0);
    QCOMPARE(w.Gain(), -2.0);
    QCOMPARE(w.Q(), 3.0);
    QCOMPARE(w.Type(), VmDspHpLp::Bessel);
    QCOMPARE(c.type->currentText(), QStringLiteral("Bessel"));
    QCOMPARE(w.HighLow(), VmDspHpLp::Low);
    QCOMPARE(w.Name(), QStringLiteral("Low Cut"));
    QVERIFY(!w.showFilterType());
    // bypass, frequency, gain, Q, type: one signal each.
    QCOMPARE(changed.count(), 5);
    // The curve is the low-pass Bessel at 250 Hz lifted by -2 dB.
    QVERIFY(std::fabs(levelAt(w, 250) - (-3.0103 - 2.0)) < 0.001);
}

void TestVmDspHpLp::rowsFollowShowFlags()
{
    QWidget parent;
    // Heap-allocated because the parent on the stack deletes its children.
    auto *w = new VmDspHpLp(&parent);
    Controls c(*w);
    parent.resize(200, 400);
    parent.show();
    // repaint() has no effect on a hidden widget, so the window must be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    w->setshowBypassed(false);
    w->setshowFilterType(false);
    // Paints at once instead of through the event loop, so the row visibility can be checked on
    // the next line.
    w->repaint();
    QVERIFY(!c.bypass->isVisibleTo(w));
    QVERIFY(!c.type->isVisibleTo(w));
    QVERIFY(c.dials[0]->isVisibleTo(w));

    w->setshowFilterType(true);
    w->repaint();
    QVERIFY(c.type->isVisibleTo(w));
    QVERIFY(!c.bypass->isVisibleTo(w));
}

void TestVmDspHpLp::colourStyle()
{
    VmDspHpLp w;
    Controls c(w);
    QCOMPARE(c.box->styleSheet(),
             QStringLiteral("QGroupBox{ color: rgb(0,0,255); } QLabel{ color: rgb(0,0,255); }"));
    w.setGraphColor(QColor(10, 200, 30));
    QCOMPARE(c.box->styleSheet(),
             QStringLiteral("QGroupBox{ color: rgb(10,200,30); } QLabel{ color: rgb(10,200,30); }"));
    // A style of its own replaces the one generated from the graph colour; setting an empty string
    // brings the generated one back with the latest colour.
    w.setGroupBoxStyle("QGroupBox{ color: red; }");
    QCOMPARE(c.box->styleSheet(), QStringLiteral("QGroupBox{ color: red; }"));
    w.setGroupBoxStyle(QString());
    QCOMPARE(c.box->styleSheet(),
             QStringLiteral("QGroupBox{ color: rgb(10,200,30); } QLabel{ color: rgb(10,200,30); }"));
    w.setName("Sub");
    QCOMPARE(c.box->title(), QStringLiteral("Sub"));
}

void TestVmDspHpLp::designerPlugin()
{
    checkDesignerInterface({"VmDspHpLp", "VmDspHpLpPlugin", "Velmar DSP HighPass/LowPass Control",
                            "Velmar DSP HighPass/LowPass Control"});
}

void TestVmDspHpLp::designerForm()
{
    QWidget *top = nullptr;
    QWidget *created = loadFormWidget(top, "VmDspHpLp",
        "<property name=\"highlow\"><enum>VmDspHpLp::Low</enum></property>"
        "<property name=\"type\"><enum>VmDspHpLp::Butterworth</enum></property>"
        "<property name=\"freq\"><double>2000</double></property>"
        "<property name=\"name\"><string>Low Pass</string></property>");
    // Takes ownership before the first QVERIFY, which returns on failure and would otherwise leak
    // the form.
    QScopedPointer<QWidget> owner(top);
    QVERIFY(created);
    auto *w = qobject_cast<VmDspHpLp *>(created);
    QVERIFY(w);
    QCOMPARE(w->HighLow(), VmDspHpLp::Low);
    QCOMPARE(w->Type(), VmDspHpLp::Butterworth);
    QCOMPARE(w->Freq(), 2000.0);
    QCOMPARE(w->Name(), QStringLiteral("Low Pass"));
    // The level at the form's 2000 Hz shows that the curve was recomputed for the loaded
    // properties.
    QVERIFY(std::fabs(levelAt(*w, 2000) + 3.0103) < 0.001);
}

// The generated main creates the application object the widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestVmDspHpLp)
#include "tst_VmDspHpLp.moc"
