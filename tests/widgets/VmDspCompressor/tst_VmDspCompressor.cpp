/*
 * Checks a compressor panel from three sides: its setters, its on-screen controls and its form
 * properties. Most tests build a fresh widget, wrap it in Controls to reach the child widgets,
 * change one side and require the other to agree. A QSignalSpy on parametersChanged counts the
 * announcements, so an update that echoes between dial, field and stored value shows up as an
 * extra signal. One control number, 0 to 3, picks the dial, the field and the getter alike.
 */
#include "DesignerPluginCheck.h"
#include "VmDspCompressor.h"
#include "VmMeter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cmath>

// Controls in creation order: threshold, ratio, attack, release.
struct Controls
{
    // The children are found by type, not by object name, so another dial, spin box or check box
    // in the panel can shift these indexes. The widget keeps ownership, so a Controls must not be
    // used after its widget is gone.
    explicit Controls(VmDspCompressor &w)
        : dials(w.findChildren<QDial *>()), threshold(w.findChild<QDoubleSpinBox *>()),
          fields(w.findChildren<QSpinBox *>()), bypass(w.findChild<QCheckBox *>()),
          type(w.findChild<QComboBox *>()), meter(w.findChild<VMMeter *>())
    {
    }
    double fieldValue(int control) const
    {
        // QDoubleSpinBox is not a QSpinBox, so the threshold is absent from fields and the others
        // sit one place lower: release, control 3, is fields[2].
        return control == 0 ? threshold->value() : fields[control - 1]->value();
    }
    void setField(int control, double v) const
    {
        if (control == 0)
            threshold->setValue(v);
        else
            fields[control - 1]->setValue(int(v));
    }
    QList<QDial *> dials;
    QDoubleSpinBox *threshold;
    QList<QSpinBox *> fields;
    QCheckBox *bypass;
    QComboBox *type;
    VMMeter *meter;
};

static double valueOf(const VmDspCompressor &w, int control)
{
    switch (control) {
    case 0:
        return w.Threshold();
    case 1:
        return w.Ratio();
    case 2:
        return w.Attack();
    default:
        return w.Release();
    }
}

// Qt Test finds the tests through the meta-object, so they must stay private slots. A slot named
// after a test plus _data fills its table first, and the test then runs once per row.
class TestVmDspCompressor : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void controls_data();
    void controls();
    void limits();
    void detectorType();
    void bypass();
    void parameterReset_data();
    void parameterReset();
    void meter();
    void designerPlugin();
    void designerForm();
};

void TestVmDspCompressor::defaults()
{
    VmDspCompressor w;
    Controls c(w);
    QCOMPARE(c.dials.size(), 4);
    QCOMPARE(c.fields.size(), 3);
    QVERIFY(c.meter);
    QCOMPARE(w.Name(), QStringLiteral("Compressor / Limiter"));
    QCOMPARE(w.findChild<QGroupBox *>()->title(), QStringLiteral("Compressor / Limiter"));
    QVERIFY(w.Bypassed());
    QVERIFY(c.bypass->isChecked());
    QCOMPARE(w.Type(), VmDspCompressor::RMS);
    QCOMPARE(c.type->count(), 2);
    QCOMPARE(c.type->itemText(0), QStringLiteral("RMS"));
    QCOMPARE(c.type->itemData(0).toInt(), 1);
    QCOMPARE(c.type->itemText(1), QStringLiteral("PEAK"));
    QCOMPARE(c.type->itemData(1).toInt(), 2);
    QCOMPARE(c.type->currentText(), QStringLiteral("RMS"));
    QVERIFY(w.ShowMeter());
    QCOMPARE(c.meter->ports(), 1);
    QVERIFY(c.meter->Inverted());

    const double values[] = {0.0, 1.0, 100.0, 200.0};
    // The threshold dial counts tenths of a dB, so -1000 to 0 stands for -100.0 to 0.0. The other
    // three dials carry their value one to one.
    const int dialMin[] = {-1000, 1, 1, 10}, dialMax[] = {0, 100, 1000, 30000}, dialValue[] = {0, 1, 100, 200};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(valueOf(w, i), values[i]);
        QCOMPARE(c.fieldValue(i), values[i]);
        QCOMPARE(c.dials[i]->minimum(), dialMin[i]);
        QCOMPARE(c.dials[i]->maximum(), dialMax[i]);
        QCOMPARE(c.dials[i]->value(), dialValue[i]);
    }
    QCOMPARE(c.threshold->minimum(), -100.0);
    QCOMPARE(c.threshold->suffix(), QStringLiteral(" dB"));
    QCOMPARE(c.threshold->decimals(), 1);
    QCOMPARE(c.fields[0]->suffix(), QStringLiteral(":1"));
    QCOMPARE(c.fields[1]->suffix(), QStringLiteral(" ms"));
    QCOMPARE(c.fields[2]->maximum(), 30000);
}

void TestVmDspCompressor::controls_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("how"); // 0 setter, 1 dial, 2 field
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("field");
    QTest::addColumn<int>("dial");

    QTest::newRow("threshold setter") << 0 << 0 << -12.34 << -12.34 << -12.3 << -123;
    QTest::newRow("threshold setter clamps") << 0 << 0 << -150.0 << -100.0 << -100.0 << -1000;
    QTest::newRow("threshold dial") << 0 << 1 << -255.0 << -25.5 << -25.5 << -255;
    QTest::newRow("threshold field") << 0 << 2 << -3.3 << -3.3 << -3.3 << -33;
    // Field and dial hold whole ratios and show 2 for 2.5. The stored value must stay 2.5, so
    // refreshing them may not write the cut value back.
    QTest::newRow("ratio keeps fraction") << 1 << 0 << 2.5 << 2.5 << 2.0 << 2;
    QTest::newRow("ratio setter clamps") << 1 << 0 << 0.5 << 1.0 << 1.0 << 1;
    QTest::newRow("ratio dial") << 1 << 1 << 3.0 << 3.0 << 3.0 << 3;
    QTest::newRow("ratio field") << 1 << 2 << 20.0 << 20.0 << 20.0 << 20;
    QTest::newRow("attack setter clamps") << 2 << 0 << 5000.0 << 1000.0 << 1000.0 << 1000;
    QTest::newRow("attack dial") << 2 << 1 << 42.0 << 42.0 << 42.0 << 42;
    QTest::newRow("release field") << 3 << 2 << 1500.0 << 1500.0 << 1500.0 << 1500;
    QTest::newRow("release setter clamps") << 3 << 0 << 3.0 << 10.0 << 10.0 << 10;
}

void TestVmDspCompressor::controls()
{
    QFETCH(int, control);
    QFETCH(int, how);
    QFETCH(double, input);
    QFETCH(double, stored);
    QFETCH(double, field);
    QFETCH(int, dial);

    VmDspCompressor w;
    Controls c(w);
    QSignalSpy changed(&w, &VmDspCompressor::parametersChanged);
    if (how == 1) {
        c.dials[control]->setValue(int(input));
    } else if (how == 2) {
        c.setField(control, input);
    } else {
        switch (control) {
        case 0: w.setThreshold(input); break;
        case 1: w.setRatio(input); break;
        case 2: w.setAttack(int(input)); break;
        default: w.setRelease(int(input)); break;
        }
    }
    // The tolerance allows for binary error in values such as -3.3, and the message carries the
    // value that was read.
    QVERIFY2(std::fabs(valueOf(w, control) - stored) < 1e-9, qPrintable(QString::number(valueOf(w, control))));
    QCOMPARE(c.fieldValue(control), field);
    QCOMPARE(c.dials[control]->value(), dial);
    // Whichever side the change came from, and whether or not it was clamped, it is announced
    // exactly once.
    QCOMPARE(changed.count(), 1);
}

void TestVmDspCompressor::limits()
{
    VmDspCompressor w;
    Controls c(w);
    QSignalSpy changed(&w, &VmDspCompressor::parametersChanged);

    // Attack starts at 100, below the new minimum, so value, default, dial and field are all
    // lifted to 200 with a single signal.
    w.setMinAttack(200);
    QCOMPARE(w.Attack(), 200);
    QCOMPARE(w.DefAttack(), 200);
    QCOMPARE(c.dials[2]->minimum(), 200);
    QCOMPARE(c.fields[1]->value(), 200);
    QCOMPARE(changed.count(), 1);

    changed.clear();
    w.setMaxRelease(5000);
    QCOMPARE(w.Release(), 200);
    QCOMPARE(w.MaxRelease(), 5000);
    QCOMPARE(c.dials[3]->maximum(), 5000);
    QCOMPARE(c.fields[2]->maximum(), 5000);
    QCOMPARE(changed.count(), 0);

    w.setMinThreshold(-50);
    QCOMPARE(c.dials[0]->minimum(), -500);
    QCOMPARE(changed.count(), 0);
    // The threshold is still 0, which the new lower limit left alone but which lies above -20. It
    // is pulled down together with its default, and the dial limit becomes -20 * 10 = -200.
    w.setMaxThreshold(-20);
    QCOMPARE(w.Threshold(), -20.0);
    QCOMPARE(w.DefThreshold(), -20.0);
    QCOMPARE(c.dials[0]->maximum(), -200);
    QCOMPARE(changed.count(), 1);

    w.setRatio(2.5);
    w.setMaxRatio(2);
    QCOMPARE(w.Ratio(), 2.0);
    QCOMPARE(c.dials[1]->maximum(), 2);
    // Defaults are clamped to the limits in force at the time: 50 to the maximum of 2, -80 to the
    // minimum of -50, and 9 to the untouched release minimum of 10.
    w.setDefRatio(50);
    QCOMPARE(w.DefRatio(), 2);
    w.setDefThreshold(-80);
    QCOMPARE(w.DefThreshold(), -50.0);
    w.setDefRelease(9);
    QCOMPARE(w.DefRelease(), 10);
}

void TestVmDspCompressor::detectorType()
{
    VmDspCompressor w;
    Controls c(w);
    QSignalSpy changed(&w, &VmDspCompressor::parametersChanged);

    // The combo box has no MUTE entry, so its index drops to -1. Type() must still answer MUTE, so
    // the cleared selection may not be stored as a choice.
    w.setType(VmDspCompressor::MUTE);
    QCOMPARE(c.type->currentIndex(), -1);
    QCOMPARE(w.Type(), VmDspCompressor::MUTE);
    QCOMPARE(changed.count(), 1);

    w.setType(VmDspCompressor::PEAK);
    QCOMPARE(c.type->currentText(), QStringLiteral("PEAK"));
    QCOMPARE(w.Type(), VmDspCompressor::PEAK);
    QCOMPARE(changed.count(), 2);

    w.setType(VmDspCompressor::PEAK);
    QCOMPARE(changed.count(), 2);

    c.type->setCurrentIndex(0);
    QCOMPARE(w.Type(), VmDspCompressor::RMS);
    QCOMPARE(changed.count(), 3);

    QVERIFY(w.setProperty("type", QStringLiteral("PEAK")));
    QCOMPARE(c.type->currentText(), QStringLiteral("PEAK"));
}

void TestVmDspCompressor::bypass()
{
    VmDspCompressor w;
    Controls c(w);
    QSignalSpy changed(&w, &VmDspCompressor::parametersChanged);
    w.setBypassed(true);
    QCOMPARE(changed.count(), 0);
    w.setBypassed(false);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!c.bypass->isChecked());
    c.bypass->setChecked(true);
    QVERIFY(w.Bypassed());
    QCOMPARE(changed.count(), 2);
}

void TestVmDspCompressor::parameterReset_data()
{
    QTest::addColumn<bool>("unbypass");
    QTest::addColumn<bool>("peak");
    QTest::addColumn<int>("emitted");
    // Reset signals once for each parameter it changes: threshold, ratio, attack and release make
    // 4, and bypass and type add one each to make 6.
    QTest::newRow("values only") << false << false << 4;
    QTest::newRow("bypass and type changed") << true << true << 6;
}

void TestVmDspCompressor::parameterReset()
{
    QFETCH(bool, unbypass);
    QFETCH(bool, peak);
    QFETCH(int, emitted);

    VmDspCompressor w;
    Controls c(w);
    w.setDefThreshold(-30);
    w.setDefRatio(4);
    w.setDefAttack(10);
    w.setDefRelease(500);
    w.setThreshold(-5);
    w.setRatio(8.5);
    w.setAttack(700);
    w.setRelease(9000);
    // Name and meter flag are moved off their initial values to show that the reset leaves them
    // alone.
    w.setName("Limiter");
    w.setShowMeter(false);
    if (unbypass)
        w.setBypassed(false);
    if (peak)
        w.setType(VmDspCompressor::PEAK);

    QSignalSpy changed(&w, &VmDspCompressor::parametersChanged);
    w.parameterReset();
    QCOMPARE(changed.count(), emitted);
    QVERIFY(w.Bypassed());
    QVERIFY(c.bypass->isChecked());
    QCOMPARE(w.Type(), VmDspCompressor::RMS);
    QCOMPARE(c.type->currentText(), QStringLiteral("RMS"));
    QCOMPARE(w.Threshold(), -30.0);
    QCOMPARE(w.Ratio(), 4.0);
    QCOMPARE(w.Attack(), 10);
    QCOMPARE(w.Release(), 500);
    QCOMPARE(c.dials[1]->value(), 4);
    QCOMPARE(w.Name(), QStringLiteral("Limiter"));
    QVERIFY(!w.ShowMeter());
}

void TestVmDspCompressor::meter()
{
    QWidget parent;
    auto *w = new VmDspCompressor(&parent);
    Controls c(*w);
    parent.resize(300, 500);
    parent.show();
    // The window has to be up before the checks below, because repaint() does nothing on a widget
    // that is not visible.
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    w->dBInput(-6);
    QCOMPARE(c.meter->dbValuePort1(), -6.0);

    w->setShowMeter(false);
    w->repaint();
    QVERIFY(!c.meter->isVisibleTo(w));
    QVERIFY(c.dials[0]->isVisibleTo(w));
    w->setShowMeter(true);
    w->repaint();
    QVERIFY(c.meter->isVisibleTo(w));
}

void TestVmDspCompressor::designerPlugin()
{
    checkDesignerInterface({"VmDspCompressor", "VmDspCompressorPlugin", "Velmar DSP Compressor/Limiter Control",
                            "Velmar Dsp Compressor/Limiter Control"});
}

void TestVmDspCompressor::designerForm()
{
    QWidget *top = nullptr;
    QWidget *created = loadFormWidget(top, "VmDspCompressor",
        "<property name=\"type\"><enum>VmDspCompressor::PEAK</enum></property>"
        "<property name=\"ratio\"><double>4.5</double></property>"
        "<property name=\"attack\"><number>25</number></property>"
        "<property name=\"showMeter\"><bool>false</bool></property>");
    // Built after the load, so it takes whatever was left in top and deletes it on each way out,
    // including the early return of a failed QVERIFY.
    QScopedPointer<QWidget> owner(top);
    QVERIFY(created);
    auto *w = qobject_cast<VmDspCompressor *>(created);
    QVERIFY(w);
    QCOMPARE(w->Type(), VmDspCompressor::PEAK);
    QCOMPARE(w->Ratio(), 4.5);
    QCOMPARE(w->Attack(), 25);
    QVERIFY(!w->ShowMeter());
}

// The Q_OBJECT class is declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestVmDspCompressor)
#include "tst_VmDspCompressor.moc"
