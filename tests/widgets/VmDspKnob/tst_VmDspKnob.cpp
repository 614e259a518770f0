/*
 * Tests the gain knob with its dial, spin box, mute and invert boxes and level meter. Small
 * accessors look the child controls up afresh on each call, and the tests drive either the setters
 * or the controls and compare gain, dial position and signal count. The dial counts tenths of a
 * dB, so several checks concern what is lost between the stored gain and the dial. Changes to row
 * visibility are checked after a paint, so those tests render the widget first.
 */
#include "VmDspKnob.h"
#include "VmMeter.h"

#include <QCheckBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QPixmap>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Runs the widget's paint code without a window by rendering into a pixmap that is thrown away.
void paint(QWidget &w)
{
    QPixmap target(w.size());
    w.render(&target);
}

QDial *dial(VmDspKnob &k)
{
    return k.findChild<QDial *>();
}

QDoubleSpinBox *field(VmDspKnob &k)
{
    return k.findChild<QDoubleSpinBox *>();
}

// Index 0 is the mute box. The index must exist, since at() does not accept one outside the list.
QCheckBox *box(VmDspKnob &k, int i)
{
    return k.findChildren<QCheckBox *>().at(i);
}

} // namespace

class tst_VmDspKnob : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void setGainClampsAndPlacesDial_data();
    void setGainClampsAndPlacesDial();
    void dialStepsInTenths();
    void limits();
    void typingSetsGainAtOnce();
    void hiddenSwitchClearsStateSilently();
    void parameterReset();
    void switchClicksSignal();
};

void tst_VmDspKnob::defaults()
{
    VmDspKnob k;
    QCOMPARE(k.Gain(), 0.0);
    QCOMPARE(k.MinGain(), -100.0);
    QCOMPARE(k.MaxGain(), 12.0);
    QCOMPARE(k.Name(), QStringLiteral("Input Gain"));
    QCOMPARE(dial(k)->minimum(), -1000);
    QCOMPARE(dial(k)->maximum(), 120);
    QVERIFY(!dial(k)->wrapping());
    QCOMPARE(field(k)->suffix(), QStringLiteral(" dB"));
    QCOMPARE(field(k)->decimals(), 1);
    QCOMPARE(box(k, 0)->text(), QStringLiteral("Mute: "));
    QVERIFY(k.Muted() && k.Inverted() && box(k, 0)->isChecked());
    QCOMPARE(k.findChild<VMMeter *>()->ports(), 2);
    // The write goes through the property name, and the integer is converted to the gain's type.
    QVERIFY(k.setProperty("maxgain", 6));
    QCOMPARE(dial(k)->maximum(), 60);
}

void tst_VmDspKnob::setGainClampsAndPlacesDial_data()
{
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("toolTip");
    // -3.55 dB is -35.5 tenths, truncated to -35 on the dial, while the stored gain and the tool
    // tip keep both decimals.
    QTest::newRow("truncates toward zero") << -3.55 << -3.55 << -35 << "-3.55 dB";
    QTest::newRow("above maximum") << 50.0 << 12.0 << 120 << "12 dB";
    QTest::newRow("below minimum") << -300.0 << -100.0 << -1000 << "-100 dB";
}

void tst_VmDspKnob::setGainClampsAndPlacesDial()
{
    QFETCH(double, requested);
    QFETCH(double, gain);
    QFETCH(int, position);
    QFETCH(QString, toolTip);
    VmDspKnob k;
    QSignalSpy changed(&k, &VmDspKnob::parametersChanged);
    k.setGain(requested);
    QCOMPARE(k.Gain(), gain);
    QCOMPARE(dial(k)->value(), position);
    QCOMPARE(dial(k)->toolTip(), toolTip);
    QCOMPARE(changed.count(), 1);
    // Setting the same gain again still notifies.
    k.setGain(gain);
    QCOMPARE(changed.count(), 2);
}

void tst_VmDspKnob::dialStepsInTenths()
{
    VmDspKnob k;
    k.setGain(-3.55);
    QSignalSpy changed(&k, &VmDspKnob::parametersChanged);
    // One step from position -35 gives -34, and the gain is taken from the dial alone: -3.4, not
    // -3.45.
    dial(k)->setValue(dial(k)->value() + 1);
    QCOMPARE(k.Gain(), -3.4);
    QCOMPARE(field(k)->value(), -3.4);
    QCOMPARE(changed.count(), 1);
}

void tst_VmDspKnob::limits()
{
    VmDspKnob k;
    k.setGain(-40.0);
    QSignalSpy changed(&k, &VmDspKnob::parametersChanged);
    // The new minimum pulls the gain from -40 up to -20, which is a change and signals once.
    k.setMinGain(-20.0);
    QCOMPARE(k.Gain(), -20.0);
    QCOMPARE(dial(k)->minimum(), -200);
    QCOMPARE(field(k)->minimum(), -20.0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(k.DefGain(), 0.0);

    changed.clear();
    // The default gain of 0 now lies above the maximum and is lowered to -5.5. The current gain of
    // -20 is still in range, so no signal follows.
    k.setMaxGain(-5.5);
    QCOMPARE(k.DefGain(), -5.5);
    QCOMPARE(dial(k)->maximum(), -55);
    QCOMPARE(k.Gain(), -20.0);
    QCOMPARE(changed.count(), 0);
}

void tst_VmDspKnob::typingSetsGainAtOnce()
{
    VmDspKnob k;
    QSignalSpy changed(&k, &VmDspKnob::parametersChanged);
    // Selecting the old number makes the typed keys replace it.
    field(k)->selectAll();
    QTest::keyClicks(field(k), QStringLiteral("-12"));
    QCOMPARE(k.Gain(), -12.0);
    QCOMPARE(dial(k)->value(), -120);
    // "-" alone is no value; "-1" and "-12" each set the gain.
    QCOMPARE(changed.count(), 2);
}

void tst_VmDspKnob::hiddenSwitchClearsStateSilently()
{
    VmDspKnob k;
    k.setMuted(true);
    k.setInverted(true);
    QSignalSpy changed(&k, &VmDspKnob::parametersChanged);
    k.setShowMute(false);
    // The flag takes effect with the paint: the mute box is hidden and the mute state cleared
    // without a signal, while invert, still shown, keeps its state.
    paint(k);
    QVERIFY(!k.Muted());
    QVERIFY(!box(k, 0)->isChecked());
    QVERIFY(box(k, 0)->isHidden());
    QVERIFY(k.Inverted());
    QCOMPARE(changed.count(), 0);

    k.setShowMeter(false);
    k.setShowSpinBox(false);
    k.setShowNotches(false);
    paint(k);
    QVERIFY(k.findChild<VMMeter *>()->isHidden());
    QVERIFY(field(k)->isHidden());
    QVERIFY(!dial(k)->notchesVisible());
}

void tst_VmDspKnob::parameterReset()
{
    VmDspKnob k;
    k.setDefMute(false);
    k.setDefInvert(false);
    k.setDefGain(-10.0);
    QSignalSpy changed(&k, &VmDspKnob::parametersChanged);
    // Both switches and the gain change, yet listeners get a single signal.
    k.parameterReset();
    QVERIFY(!k.Muted() && !k.Inverted());
    QVERIFY(!box(k, 0)->isChecked() && !box(k, 1)->isChecked());
    QCOMPARE(k.Gain(), -10.0);
    QCOMPARE(changed.count(), 1);
}

void tst_VmDspKnob::switchClicksSignal()
{
    VmDspKnob k;
    QSignalSpy changed(&k, &VmDspKnob::parametersChanged);
    // The setter is silent; the click below is a user change and does signal.
    k.setMuted(false);
    QCOMPARE(changed.count(), 0);
    // Aims near the left edge at mid-height, where the check indicator is, since a click elsewhere
    // in the box may not toggle it.
    QTest::mouseClick(box(k, 0), Qt::LeftButton, {}, QPoint(4, box(k, 0)->height() / 2));
    QVERIFY(k.Muted());
    QCOMPARE(changed.count(), 1);
}

QTEST_MAIN(tst_VmDspKnob)
#include "tst_VmDspKnob.moc"
