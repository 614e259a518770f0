// The Fensil's channel strips and block dialogs on their own, over block replies made here.
#include <QtTest>

#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <functional>
#include <memory>

#include "FensilDialogs.h"
#include "Overlay.h"
#include "VmDspGain.h"
#include "VmMeter.h"

using namespace Fensil;
using DspForms::ChStrip;
using DspForms::StripDialog;

namespace {

// Turns a class name from a data row into a strip, so one test body can run over both families. A
// name that matches none of the five tests falls through to BtOutChStrip, so a misspelt row still
// gets a strip, just not the one it names.
std::unique_ptr<ChStrip> makeStrip(const QString &kind)
{
    if (kind == "NetRxChStrip")
        return std::make_unique<Fensil::NetRxChStrip>();
    if (kind == "UsbInChStrip")
        return std::make_unique<Fensil::UsbInChStrip>();
    if (kind == "BtInChStrip")
        return std::make_unique<BtInChStrip>();
    if (kind == "NetTxChStrip")
        return std::make_unique<Fensil::NetTxChStrip>();
    if (kind == "UsbOutChStrip")
        return std::make_unique<Fensil::UsbOutChStrip>();
    return std::make_unique<BtOutChStrip>();
}

// Goes by a case-sensitive substring: NetRx, UsbIn and BtIn match, while NetTx, UsbOut and BtOut
// hold neither "In" nor "Rx". A new kind has to keep to that naming or stripAsBuilt checks it for
// the wrong controls.
bool isInput(const QString &kind)
{
    return kind.contains("In") || kind.contains("Rx");
}

// The dialog gets a pointer to the reply, not a copy, and loading() relies on it reading that
// object again later. Callers therefore declare the reply before the dialog, so that it is
// destroyed after it. The count is narrowed to uchar, so it must stay within 0 to 255, and an
// unmatched kind gives a BtOutForm.
std::unique_ptr<BlockDialog> makeDialog(const QString &kind, int count, const QJsonObject *stored)
{
    const uchar n = uchar(count);
    if (kind == "NetRxForm")
        return std::make_unique<Fensil::NetRxForm>(n, stored);
    if (kind == "UsbInForm")
        return std::make_unique<Fensil::UsbInForm>(n, stored);
    if (kind == "BtInForm")
        return std::make_unique<BtInForm>(n, stored);
    if (kind == "NetTxForm")
        return std::make_unique<Fensil::NetTxForm>(n, stored);
    if (kind == "UsbOutForm")
        return std::make_unique<Fensil::UsbOutForm>(n, stored);
    return std::make_unique<BtOutForm>(n, stored);
}

// Wraps the text by plain concatenation. If valueJson is malformed the parse gives a null document
// and so an empty object, which a dialog sees as a reply with no value at all, not as an error.
QJsonObject reply(const QByteArray &valueJson)
{
    return QJsonDocument::fromJson("{\"result\":\"OK\",\"value\":" + valueJson + "}").object();
}

// What a strip shows, hidden controls included, in one line.
QString state(const QWidget *strip)
{
    // Controls the strip lacks are left out of the line, so an input gives "mute=0 inv=0 gain=0"
    // and an output "mute=0 gain=0 lim=0 thr=-100". The fader is dereferenced without a check
    // because both families have one. The order here is what the expected strings in the data rows
    // are matched against.
    QStringList out;
    auto button = [&](const char *name, const char *tag) {
        if (auto *b = strip->findChild<QAbstractButton *>(name))
            out << QString("%1=%2").arg(tag).arg(b->isChecked() ? 1 : 0);
    };
    button("digital_mute_pushButton", "mute");
    button("digital_invert_pushButton", "inv");
    out << QString("gain=%1").arg(strip->findChild<VmDspGain *>("vmdspgain")->Gain());
    button("limiter_en_checkBox", "lim");
    if (auto *b = strip->findChild<QSpinBox *>("limiter_thresh_spinBox"))
        out << QString("thr=%1").arg(b->value());
    return out.join(' ');
}

// Joins the strips in dialog order with " | ", so one comparison also catches a value that landed
// on the wrong channel.
QString states(const StripDialog &d)
{
    QStringList out;
    for (int i = 0; i < d.stripCount(); ++i)
        out << state(d.strip(i));
    return out.join(" | ");
}

double meter(const ChStrip *strip)
{
    return strip->fader()->getMeter()->dbValuePort1();
}

} // namespace

// Qt Test runs initTestCase first, then the test slots in the order declared here. A slot ending
// in _data fills the table for the slot of the same name, which then runs once per row. Each run
// builds its own widgets, so no state passes from one row to the next.
class TestFensilDspDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stripAsBuilt_data();
    void stripAsBuilt();
    void stripShowsWithoutReporting_data();
    void stripShowsWithoutReporting();
    void stripUserEdits_data();
    void stripUserEdits();
    void thresholdKeysAndWheel_data();
    void thresholdKeysAndWheel();
    void stripLevelsOnlyWhileEnabled();
    void dialogAsBuilt_data();
    void dialogAsBuilt();
    void loading_data();
    void loading();
    void levels_data();
    void levels();
    void dialogEdits_data();
    void dialogEdits();
    void usbMode_data();
    void usbMode();
    void outsideIndexesChangeNothing();
    void closing();
};

void TestFensilDspDialogs::initTestCase()
{
    // QSignalSpy can only record argument types the meta-object system knows by name. The names
    // are the spelled-out pair types, down to the space in "> >", because that is the normalized
    // form Qt looks up; without them the spies could count signals but not hand back the edits.
    qRegisterMetaType<StripEdit>("QPair<int,QVariant>");
    qRegisterMetaType<ChannelEdit>("QPair<int,QPair<int,QVariant> >");
}

void TestFensilDspDialogs::stripAsBuilt_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *k : { "NetRxChStrip", "UsbInChStrip", "BtInChStrip", "NetTxChStrip", "UsbOutChStrip", "BtOutChStrip" })
        QTest::newRow(k) << QString(k);
}

// Both shapes: the size, the fader's -100 to +20 dB in whole dB, buttons Enter never presses,
// and the controls that never show.
void TestFensilDspDialogs::stripAsBuilt()
{
    QFETCH(QString, kind);
    auto strip = makeStrip(kind);
    QCOMPARE(strip->objectName(), kind);
    // className() includes the namespace, and it names the real class even through a ChStrip
    // pointer, so this also shows that makeStrip picked the class the row asked for.
    QCOMPARE(QString(strip->metaObject()->className()), "Fensil::" + kind);
    // Equal minimum and maximum sizes fix the strip at 92 by 324, whatever layout it is put in.
    QCOMPARE(strip->minimumSize(), QSize(92, 324));
    QCOMPARE(strip->maximumSize(), QSize(92, 324));
    QCOMPARE(strip->label(), QString("CH 1"));
    strip->setLabel("BT 1");
    QCOMPARE(strip->findChild<QLabel *>("strip_label")->text(), QString("BT 1"));
    VmDspGain *fader = strip->fader();
    QCOMPARE(fader->objectName(), QString("vmdspgain"));
    QCOMPARE(fader->MinGain(), -100.0);
    QCOMPARE(fader->property("maxgain").toDouble(), 20.0);
    QCOMPARE(fader->spinBox->decimals(), 0);
    QCOMPARE(fader->spinBox->singleStep(), 1.0);
    auto *mute = strip->findChild<QPushButton *>("digital_mute_pushButton");
    QVERIFY(mute->isCheckable());
    QVERIFY(!mute->isDefault() && !mute->autoDefault());
    // isVisible() is false for any child of an unshown window, so the strip has to be on screen
    // before the hidden controls are checked. The visible mute button proves that the later "not
    // visible" results come from the controls themselves.
    strip->show();
    QVERIFY(QTest::qWaitForWindowExposed(strip.get()));
    QVERIFY(mute->isVisible());
    if (isInput(kind)) {
        auto *invert = strip->findChild<QPushButton *>("digital_invert_pushButton");
        QVERIFY(invert->isCheckable() && !invert->autoDefault() && !invert->isDefault());
        QVERIFY(!invert->isVisible());
        QVERIFY(!strip->findChild<QWidget *>("limiter_widget"));
    } else {
        QVERIFY(!strip->findChild<QWidget *>("digital_invert_pushButton"));
        QVERIFY(!strip->findChild<QWidget *>("limiter_widget")->isVisible());
        auto *thr = strip->findChild<QSpinBox *>("limiter_thresh_spinBox");
        // The threshold reaches one step lower than the fader, to -101, yet starts at -100.
        // Clamped thresholds in the other tables therefore end at -101, where clamped gains end at
        // -100.
        QCOMPARE(thr->minimum(), -101);
        QCOMPARE(thr->maximum(), 20);
        QCOMPARE(thr->value(), -100);
        QCOMPARE(thr->suffix(), QString(" dB"));
        QVERIFY(!strip->findChild<QCheckBox *>("limiter_en_checkBox")->isChecked());
    }
}

// The id depends on the family. Inputs use 0 mute, 1 invert, 2 gain; outputs use 0 mute, 1 gain, 2
// limiter on, 3 threshold. So id 1 with -6.0 moves an output's fader, while on an input id 1 is
// the invert button.
void TestFensilDspDialogs::stripShowsWithoutReporting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("id");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    // What a strip shows when nothing has been set. Rows with an unknown id expect exactly this,
    // meaning the value was dropped and not applied to some neighbouring control.
    const QString in0 = "mute=0 inv=0 gain=0";
    const QString out0 = "mute=0 gain=0 lim=0 thr=-100";
    QTest::newRow("in mute") << "NetRxChStrip" << 0 << QVariant(true) << "mute=1 inv=0 gain=0";
    QTest::newRow("in hidden invert") << "UsbInChStrip" << 1 << QVariant(true) << "mute=0 inv=1 gain=0";
    QTest::newRow("in gain int") << "BtInChStrip" << 2 << QVariant(-12) << "mute=0 inv=0 gain=-12";
    QTest::newRow("in gain 35 clamped") << "NetRxChStrip" << 2 << QVariant(35) << "mute=0 inv=0 gain=20";
    QTest::newRow("in gain -150 clamped") << "NetRxChStrip" << 2 << QVariant(-150.0) << "mute=0 inv=0 gain=-100";
    QTest::newRow("in id 3 unknown") << "UsbInChStrip" << 3 << QVariant(5) << in0;
    QTest::newRow("out mute") << "BtOutChStrip" << 0 << QVariant(true) << "mute=1 gain=0 lim=0 thr=-100";
    QTest::newRow("out gain double") << "NetTxChStrip" << 1 << QVariant(-6.0) << "mute=0 gain=-6 lim=0 thr=-100";
    QTest::newRow("out hidden limiter") << "UsbOutChStrip" << 2 << QVariant(true) << "mute=0 gain=0 lim=1 thr=-100";
    QTest::newRow("out threshold") << "UsbOutChStrip" << 3 << QVariant(-20) << "mute=0 gain=0 lim=0 thr=-20";
    QTest::newRow("out threshold clamped") << "NetTxChStrip" << 3 << QVariant(-300) << "mute=0 gain=0 lim=0 thr=-101";
    QTest::newRow("out id 4 unknown") << "BtOutChStrip" << 4 << QVariant(true) << out0;
}

// onChanged shows a value with every signal blocked; onUiChanged shows it and reports it once,
// even an id the strip does not know.
void TestFensilDspDialogs::stripShowsWithoutReporting()
{
    QFETCH(QString, kind);
    QFETCH(int, id);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    auto strip = makeStrip(kind);
    QSignalSpy edits(strip.get(), &ChStrip::uiChanged);
    // The fader's own signal is watched as well as the strip's. A strip that merely kept quiet
    // while its fader still emitted would pass the first count but fail this one.
    QSignalSpy fader(strip->fader(), &VmDspGain::parametersChanged);
    strip->onChanged({ id, value });
    QCOMPARE(state(strip.get()), shown);
    QCOMPARE(edits.count(), 0);
    QCOMPARE(fader.count(), 0);
    // A second, untouched strip is used so that what it shows can only come from onUiChanged, not
    // from the onChanged call before it.
    auto again = makeStrip(kind);
    QSignalSpy reported(again.get(), &ChStrip::uiChanged);
    again->onUiChanged({ id, value });
    QCOMPARE(state(again.get()), shown);
    QCOMPARE(reported.count(), 1);
    // The report carries the value as it was passed in, not as it is shown: a gain of 35 shows as
    // 20 but is still reported as 35.
    QCOMPARE(reported.first().first().value<StripEdit>(), StripEdit(id, value));
}

// The variant types matter here as well as the numbers: the fader rows expect a double, -7.0, and
// the threshold row an int, -30.
void TestFensilDspDialogs::stripUserEdits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("id");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("in mute") << "NetRxChStrip" << "mute" << 0 << QVariant(true);
    QTest::newRow("in fader") << "BtInChStrip" << "fader" << 2 << QVariant(-7.0);
    QTest::newRow("in invert slot") << "UsbInChStrip" << "invert" << 1 << QVariant(true);
    QTest::newRow("out mute") << "UsbOutChStrip" << "mute" << 0 << QVariant(true);
    QTest::newRow("out fader") << "NetTxChStrip" << "fader" << 1 << QVariant(-7.0);
    QTest::newRow("out limiter") << "BtOutChStrip" << "limiter" << 2 << QVariant(true);
    QTest::newRow("out threshold typed") << "NetTxChStrip" << "threshold" << 3 << QVariant(-30);
}

void TestFensilDspDialogs::stripUserEdits()
{
    QFETCH(QString, kind);
    QFETCH(QString, control);
    QFETCH(int, id);
    QFETCH(QVariant, value);
    auto strip = makeStrip(kind);
    QSignalSpy edits(strip.get(), &ChStrip::uiChanged);
    if (control == "mute") {
        strip->findChild<QPushButton *>("digital_mute_pushButton")->click();
    } else if (control == "fader") {
        // Setting the gain from code counts as a user move, because the fader's signals are not
        // blocked on this path. To show a value silently, code has to go through onChanged.
        strip->fader()->setGain(value.toDouble());
    } else if (control == "invert") {
        // The invert and limiter controls never show, so their slots are called by name. The names
        // are looked up at run time: after a rename this still compiles, but no edit arrives and
        // the count below fails.
        QMetaObject::invokeMethod(strip.get(), "on_digital_invert_pushButton_clicked", Q_ARG(bool, true));
    } else if (control == "limiter") {
        QMetaObject::invokeMethod(strip.get(), "on_limiter_en_checkBox_clicked", Q_ARG(bool, true));
    } else {
        auto *box = strip->findChild<QSpinBox *>("limiter_thresh_spinBox");
        // setValue does not emit editingFinished, which normally follows Enter or loss of focus,
        // so it is raised by hand. The two steps together must give exactly one edit.
        box->setValue(value.toInt());
        emit box->editingFinished();
    }
    QCOMPARE(edits.count(), 1);
    const StripEdit e = edits.first().first().value<StripEdit>();
    QCOMPARE(e.first, id);
    QCOMPARE(e.second, value);
    // QVariant compares numbers by value, so an int -7 would equal a double -7.0 in the check
    // above. Only this line pins down the type that is sent.
    QCOMPARE(int(e.second.userType()), int(value.userType()));
}

// The page keys move by 1, where a plain QSpinBox moves by 10: PageUp from -10 must send -9, not
// 0. At either end of the range the value stays put but is still sent, as with PageDown at -101.
void TestFensilDspDialogs::thresholdKeysAndWheel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("sent");
    QTest::newRow("Up") << "UsbOutChStrip" << -10 << "Up" << -9;
    QTest::newRow("PageUp") << "NetTxChStrip" << -10 << "PageUp" << -9;
    QTest::newRow("Down") << "BtOutChStrip" << -10 << "Down" << -11;
    QTest::newRow("PageDown at -101 stays") << "UsbOutChStrip" << -101 << "PageDown" << -101;
    QTest::newRow("Up at 20 stays") << "NetTxChStrip" << 20 << "Up" << 20;
    QTest::newRow("wheel away") << "BtOutChStrip" << 0 << "wheel 120" << 1;
    QTest::newRow("wheel toward") << "UsbOutChStrip" << 0 << "wheel -120" << -1;
    QTest::newRow("wheel 0 counts as toward") << "UsbOutChStrip" << 0 << "wheel 0" << -1;
}

// Each key or wheel step is reported at once as id 3 and consumed; other keys are the box's.
void TestFensilDspDialogs::thresholdKeysAndWheel()
{
    QFETCH(QString, kind);
    QFETCH(int, start);
    QFETCH(QString, step);
    QFETCH(int, sent);
    auto strip = makeStrip(kind);
    auto *box = strip->findChild<QSpinBox *>("limiter_thresh_spinBox");
    // Sets the start value through the silent path and before the spies exist, so the counts below
    // cover only the key or wheel step.
    strip->onChanged({ 3, start });
    QSignalSpy edits(strip.get(), &ChStrip::uiChanged);
    QSignalSpy boxChanges(box, QOverload<int>::of(&QSpinBox::valueChanged));
    if (step.startsWith("wheel")) {
        // mid(6) drops "wheel " and leaves the signed angle, 120 or -120, which is one notch of an
        // ordinary wheel. The event is sent straight to the box, so no mouse pointer has to be
        // over it, and the result says whether it was handled.
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, step.mid(6).toInt()), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QVERIFY(QApplication::sendEvent(box, &wheel));
    } else {
        const Qt::Key key = step == "Up" ? Qt::Key_Up
            : step == "PageUp"          ? Qt::Key_PageUp
            : step == "Down"            ? Qt::Key_Down
                                        : Qt::Key_PageDown;
        QTest::keyClick(box, key);
    }
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.first().first().value<StripEdit>(), StripEdit(3, sent));
    QCOMPARE(box->value(), sent);
    // A key step is consumed by the strip: the box itself stepped nothing more.
    if (!step.startsWith("wheel"))
        QCOMPARE(boxChanges.count(), 0);
    // End only moves the text cursor, so it must not add a second edit to the one already counted.
    QTest::keyClick(box, Qt::Key_End);
    QCOMPARE(edits.count(), 1);
}

void TestFensilDspDialogs::stripLevelsOnlyWhileEnabled()
{
    auto strip = makeStrip("BtInChStrip");
    strip->onLevelChange(-12);
    QCOMPARE(meter(strip.get()), -12.0);
    // Disabling freezes the meter at its last reading: the -30 sent meanwhile is dropped and -12
    // stays, with no fall to the bottom of the scale.
    strip->onEnable(false);
    strip->onLevelChange(-30);
    QCOMPARE(meter(strip.get()), -12.0);
    strip->onEnable(true);
    strip->onLevelChange(-30);
    QCOMPARE(meter(strip.get()), -30.0);
}

// Only NetRxForm has no covers. The height goes with the kind and not with the channel count,
// which is why BtInForm appears with one channel as well as two and expects 357 both times.
void TestFensilDspDialogs::dialogAsBuilt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("strip");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("covered");
    QTest::addColumn<int>("height");
    QTest::newRow("net rx") << "NetRxForm" << 4 << "NetRxChStrip" << QStringList { "CH 1", "CH 2", "CH 3", "CH 4" }
                            << false << 274;
    QTest::newRow("usb in") << "UsbInForm" << 2 << "UsbInChStrip" << QStringList { "CH 1", "CH 2" } << true << 357;
    QTest::newRow("bt in") << "BtInForm" << 2 << "BtInChStrip" << QStringList { "BT 1", "BT 2" } << true << 357;
    QTest::newRow("bt in, one channel") << "BtInForm" << 1 << "BtInChStrip" << QStringList { "BT 1" } << true << 357;
    QTest::newRow("net tx") << "NetTxForm" << 4 << "NetTxChStrip" << QStringList { "CH 1", "CH 2", "CH 3", "CH 4" }
                            << true << 274;
    QTest::newRow("usb out") << "UsbOutForm" << 2 << "UsbOutChStrip" << QStringList { "CH 1", "CH 2" } << true << 274;
    QTest::newRow("bt out") << "BtOutForm" << 1 << "BtOutChStrip" << QStringList { "BT Out 1" } << true << 274;
}

void TestFensilDspDialogs::dialogAsBuilt()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(QString, strip);
    QFETCH(QStringList, labels);
    QFETCH(bool, covered);
    QFETCH(int, height);
    const QJsonObject none;
    auto d = makeDialog(kind, count, &none);
    QCOMPARE(d->objectName(), kind);
    QCOMPARE(QString(d->metaObject()->className()), "Fensil::" + kind);
    QCOMPARE(d->size(), QSize(320, height));
    QCOMPARE(d->stripCount(), count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(d->strip(i)->objectName(), strip);
        QCOMPARE(d->strip(i)->label(), labels.at(i));
        QCOMPARE(d->overlayFilter(i) != nullptr, covered);
    }
    // Asking for the index just past the last strip must give null, not read beyond the list.
    QVERIFY(!d->overlayFilter(count));
    // The title is kept in a label that stays hidden even once the dialog is up, so its text is
    // read from the label and its visibility is checked separately after show().
    d->setTitle("Bluetooth In");
    QCOMPARE(d->findChild<QLabel *>("block_label")->text(), QString("Bluetooth In"));
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(!d->findChild<QLabel *>("block_label")->isVisible());
    if (auto *host = d->findChild<QWidget *>("usb_host_widget"))
        QVERIFY(!host->isVisible());
    QCOMPARE(d->findChild<QWidget *>("usb_host_widget") != nullptr, kind == "UsbInForm");
    // A disabled strip is covered in red where the dialog has covers, only greyed elsewhere.
    d->onEnableStrip(0, false);
    QVERIFY(!d->strip(0)->isEnabled());
    // Forces a paint now. Where there are covers, the check then polls until one exists and is
    // visible; where there are none, the paint gives a cover its chance to appear before its
    // absence is checked.
    d->strip(0)->repaint();
    if (covered)
        QTRY_VERIFY(d->strip(0)->findChild<Overlay *>() && d->strip(0)->findChild<Overlay *>()->isVisible());
    else
        QVERIFY(!d->strip(0)->findChild<Overlay *>());
}

void TestFensilDspDialogs::loading_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("value");  // the stored "value"; empty = a reply without it
    QTest::addColumn<QString>("shown");
    const QString in0 = "mute=0 inv=0 gain=0";
    const QString out0 = "mute=0 gain=0 lim=0 thr=-100";
    QTest::newRow("inputs") << "UsbInForm"
                            << QByteArray("[{\"mute\":true,\"invert\":true,\"gain\":-12},"
                                          "{\"mute\":false,\"invert\":false,\"gain\":6}]")
                            << "mute=1 inv=1 gain=-12 | mute=0 inv=0 gain=6";
    QTest::newRow("three of four") << "NetRxForm" << QByteArray("[{\"gain\":-1},{\"gain\":-2},{\"gain\":-3}]")
                                   << "mute=0 inv=0 gain=-1 | mute=0 inv=0 gain=-2 | mute=0 inv=0 gain=-3 | " + in0;
    QTest::newRow("extra elements ignored")
        << "BtInForm" << QByteArray("[{\"gain\":-1},{\"gain\":-2},{\"gain\":-3}]")
        << "mute=0 inv=0 gain=-1 | mute=0 inv=0 gain=-2";
    // A gain must be a whole number. 2.5 falls back to 0 and is not rounded, while the mute beside
    // it is still taken, so one bad field does not discard the channel.
    QTest::newRow("gain 2.5 reads 0") << "BtInForm" << QByteArray("[{\"gain\":2.5,\"mute\":true},{\"gain\":-12}]")
                                      << "mute=1 inv=0 gain=0 | mute=0 inv=0 gain=-12";
    // 35 and -1000 are valid integers and are clamped to 20 and -100. 1e300 fits no int, so it
    // reads as 0 like a missing gain and never reaches the clamp.
    QTest::newRow("out of range clamped") << "NetRxForm"
                                          << QByteArray("[{\"gain\":35},{\"gain\":-1000},{\"gain\":1e300},{\"gain\":20}]")
                                          << "mute=0 inv=0 gain=20 | mute=0 inv=0 gain=-100 | " + in0
                                                 + " | mute=0 inv=0 gain=20";
    // Nothing is converted: "yes", 1 and "-6" are the wrong JSON types for their fields and leave
    // the defaults, and the bare 7 is treated like an empty channel.
    QTest::newRow("wrong types") << "UsbInForm" << QByteArray("[{\"mute\":\"yes\",\"invert\":1,\"gain\":\"-6\"},7]")
                                 << in0 + " | " + in0;
    QTest::newRow("no value") << "NetRxForm" << QByteArray() << QStringList({ in0, in0, in0, in0 }).join(" | ");
    QTest::newRow("value not an array") << "BtOutForm" << QByteArray("{\"0\":{\"mute\":true}}") << out0;
    QTest::newRow("outputs") << "UsbOutForm"
                             << QByteArray("[{\"mute\":true,\"gain\":-3,\"limiter\":{\"enable\":true,\"threshold\":-20}},"
                                           "{\"mute\":false,\"gain\":2,\"limiter\":{\"enable\":false,\"threshold\":-400}}]")
                             << "mute=1 gain=-3 lim=1 thr=-20 | mute=0 gain=2 lim=0 thr=-101";
    // Two defaults meet here. A channel that is present but whose limiter is no object reads a
    // threshold of 0, while the third and fourth strips lie past the end of the array and keep the
    // -100 they were built with.
    QTest::newRow("limiter not an object") << "NetTxForm"
                                           << QByteArray("[{\"mute\":true,\"limiter\":true},{\"limiter\":[1,2]}]")
                                           << "mute=1 gain=0 lim=0 thr=0 | mute=0 gain=0 lim=0 thr=0 | " + out0 + " | " + out0;
    QTest::newRow("bt out") << "BtOutForm" << QByteArray("[{\"gain\":-9.0,\"limiter\":{\"threshold\":-6}}]")
                            << "mute=0 gain=-9 lim=0 thr=-6";
}

// Built over the reply, and again after the reply changes: the enabled strips show what the
// reply holds as far as it goes, and nothing is ever reported.
void TestFensilDspDialogs::loading()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    // The channel count is not in the table: the two network forms get four strips, BtOutForm one
    // and the rest two. The shown string needs that many parts.
    const int count = kind == "NetRxForm" || kind == "NetTxForm" ? 4 : kind == "BtOutForm" ? 1 : 2;
    QJsonObject stored = value.isEmpty() ? QJsonObject { { "result", "OK" } } : reply(value);
    auto built = makeDialog(kind, count, &stored);
    QCOMPARE(states(*built), shown);

    QJsonObject later;
    auto d = makeDialog(kind, count, &later);
    QSignalSpy edits(d.get(), &StripDialog::uiChanged);
    // Assigns into the object the dialog already points to, so onDataChanged finds the new
    // contents at the same address. The spy was attached before this, which is possible only here,
    // since nothing can be connected while a constructor runs.
    later = stored;
    d->onDataChanged();
    QCOMPARE(states(*d), shown);
    QCOMPARE(edits.count(), 0);
}

// In the 19-byte datagram the forms read separate ranges, from 3-6 for NetRxForm up to 18 for
// BtOutForm. The short rows cut into a range: with 5 bytes only bytes 3 and 4 exist, so two of the
// four network strips are fed, and 18 bytes leave BtOutForm none. A disabled value of -1 means no
// strip is disabled.
void TestFensilDspDialogs::levels_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("disabled");
    QTest::newRow("net rx 3-6") << "NetRxForm" << 4 << 3 << 19 << -1;
    QTest::newRow("net rx, 5 bytes") << "NetRxForm" << 4 << 3 << 5 << -1;
    QTest::newRow("usb in 7-8") << "UsbInForm" << 2 << 7 << 19 << -1;
    QTest::newRow("usb in, second disabled") << "UsbInForm" << 2 << 7 << 19 << 1;
    QTest::newRow("bt in 9-10") << "BtInForm" << 2 << 9 << 19 << -1;
    QTest::newRow("bt in, 10 bytes") << "BtInForm" << 2 << 9 << 10 << -1;
    QTest::newRow("net tx 12-15") << "NetTxForm" << 4 << 12 << 19 << -1;
    QTest::newRow("usb out 16-17") << "UsbOutForm" << 2 << 16 << 19 << -1;
    QTest::newRow("bt out 18") << "BtOutForm" << 1 << 18 << 19 << -1;
    QTest::newRow("bt out, 18 bytes") << "BtOutForm" << 1 << 18 << 18 << -1;
    QTest::newRow("empty") << "NetTxForm" << 4 << 12 << 0 << -1;
}

// Strip i shows byte first + i as signed dB (0xF6 is -10 dB) while enabled and present.
void TestFensilDspDialogs::levels()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(int, first);
    QFETCH(int, size);
    QFETCH(int, disabled);
    const QJsonObject none;
    auto d = makeDialog(kind, count, &none);
    QCOMPARE(d->firstLevelByte(), first);
    if (disabled >= 0)
        d->onEnableStrip(uchar(disabled), false);
    QByteArray datagram(size, '\0');
    for (int i = 0; i < size; ++i)
        datagram[i] = char(0xF6 - i);  // byte i reads -10 - i
    // One reading stands for the idle value of the whole dialog, since its strips are built alike
    // and none has had a level yet.
    const double before = meter(d->strip(0));
    d->onLevels(datagram);
    for (int i = 0; i < count; ++i) {
        const bool fed = i != disabled && first + i < size;
        QCOMPARE(meter(d->strip(i)), fed ? double(-10 - first - i) : before);
    }
}

// The expected id again follows the family: a fader is 1 on an output and 2 on an input.
void TestFensilDspDialogs::dialogEdits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("strip");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("id");
    QTest::newRow("net tx third fader") << "NetTxForm" << 2 << "fader" << 1;
    QTest::newRow("bt in first mute") << "BtInForm" << 0 << "mute" << 0;
    QTest::newRow("usb in second fader") << "UsbInForm" << 1 << "fader" << 2;
    QTest::newRow("bt out mute") << "BtOutForm" << 0 << "mute" << 0;
    QTest::newRow("net rx fourth mute") << "NetRxForm" << 3 << "mute" << 0;
    QTest::newRow("usb out second fader") << "UsbOutForm" << 1 << "fader" << 1;
}

// A user change leaves tagged with the strip's position in the dialog.
void TestFensilDspDialogs::dialogEdits()
{
    QFETCH(QString, kind);
    QFETCH(int, strip);
    QFETCH(QString, control);
    QFETCH(int, id);
    const QJsonObject none;
    const int count = kind == "NetRxForm" || kind == "NetTxForm" ? 4 : kind == "BtOutForm" ? 1 : 2;
    auto d = makeDialog(kind, count, &none);
    QSignalSpy edits(d.get(), &StripDialog::uiChanged);
    if (control == "mute")
        d->strip(strip)->findChild<QPushButton *>("digital_mute_pushButton")->click();
    else
        d->strip(strip)->fader()->setGain(-8);
    QCOMPARE(edits.count(), 1);
    const QVariant value = control == "mute" ? QVariant(true) : QVariant(-8.0);
    // The outer number is the strip's position and the inner pair is the strip's own edit, so the
    // third network output's fader gives {2, {1, -8.0}}.
    QCOMPARE(edits.first().first().value<ChannelEdit>(), ChannelEdit(strip, { id, value }));
}

// The neutral state does not clear everything. Mute, invert and gain go back to their defaults,
// but an output's limiter keeps its stored setting, so lim=1 thr=-20 stays.
void TestFensilDspDialogs::usbMode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("neutral");
    QTest::newRow("usb in") << "UsbInForm" << "mute=1 inv=1 gain=-12" << "mute=0 inv=0 gain=0";
    QTest::newRow("usb out") << "UsbOutForm" << "mute=1 gain=-12 lim=1 thr=-20" << "mute=0 gain=0 lim=1 thr=-20";
}

// Type 0 greys out a channel under its cover with neutral values shown, nothing reported; a
// reload leaves it; type 1 brings it back with the stored values; other types and channels
// change nothing.
void TestFensilDspDialogs::usbMode()
{
    QFETCH(QString, kind);
    QFETCH(QString, loaded);
    QFETCH(QString, neutral);
    // One reply serves both kinds, each reading only the fields it has controls for. The first
    // channel is empty, so a change that hits the wrong strip is easy to tell from the second
    // channel's values.
    QJsonObject stored = reply("[{},{\"mute\":true,\"invert\":true,\"gain\":-12,"
                               "\"limiter\":{\"enable\":true,\"threshold\":-20}}]");
    auto d = makeDialog(kind, 2, &stored);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QCOMPARE(state(d->strip(1)), loaded);
    QSignalSpy edits(d.get(), &StripDialog::uiChanged);
    // onUsbMode is called by name because d is only a BlockDialog pointer. A failing QVERIFY in
    // here returns from the lambda alone: the failure is recorded, but the test body carries on.
    auto mode = [&](int ch, int type) {
        QVERIFY(QMetaObject::invokeMethod(d.get(), "onUsbMode", Q_ARG(int, ch), Q_ARG(int, type)));
    };
    mode(1, 0);
    QVERIFY(!d->strip(1)->isEnabled());
    QVERIFY(d->strip(0)->isEnabled());
    QCOMPARE(state(d->strip(1)), neutral);
    QTRY_VERIFY(d->strip(1)->findChild<Overlay *>() && d->strip(1)->findChild<Overlay *>()->isVisible());
    // The reply still holds mute and -12 for this channel, so a reload that did not skip disabled
    // strips would overwrite the neutral values.
    d->onDataChanged();
    QCOMPARE(state(d->strip(1)), neutral);
    // Type 2 is neither on nor off, and channels 5 and -1 do not exist. The checks after them make
    // sure that strip 1 was not enabled and strip 0 was not disabled by mistake.
    mode(1, 2);
    mode(5, 1);
    mode(-1, 0);
    QVERIFY(!d->strip(1)->isEnabled());
    QVERIFY(d->strip(0)->isEnabled());
    mode(1, 1);
    QVERIFY(d->strip(1)->isEnabled());
    // The neutral values had replaced what the strip showed, so the old settings can only come
    // back by being read from the reply again.
    QCOMPARE(state(d->strip(1)), loaded);
    QTRY_VERIFY(!d->strip(1)->findChild<Overlay *>()->isVisible());
    QCOMPARE(edits.count(), 0);
}

void TestFensilDspDialogs::outsideIndexesChangeNothing()
{
    QJsonObject stored = reply("[{\"gain\":-3},{\"gain\":-4}]");
    BtInForm d(2, &stored);
    const QString before = states(d);
    QSignalSpy edits(&d, &StripDialog::uiChanged);
    // With two strips, index 2 is the first one outside and -1 lies before the start. The inner 2
    // is the gain id, so a missing bounds check would try to move a fader.
    d.onChanged({ 2, { 2, -50 } });
    d.onChanged({ -1, { 2, -50 } });
    d.onEnableStrip(2, false);
    d.onSetStripLabel(2, "X");
    QCOMPARE(states(d), before);
    QCOMPARE(d.strip(0)->label(), QString("BT 1"));
    QCOMPARE(d.strip(1)->label(), QString("BT 2"));
    // The same edit with a valid index does take effect, which shows that the calls above were
    // refused for their index and not because onChanged does nothing.
    d.onChanged({ 1, { 2, -50 } });
    QCOMPARE(state(d.strip(1)), QString("mute=0 inv=0 gain=-50"));
    d.onSetStripLabel(1, "Phone");
    QCOMPARE(d.strip(1)->label(), QString("Phone"));
    QCOMPARE(edits.count(), 0);
    // Something that is not one of its strips reports nothing through it.
    Fensil::NetRxChStrip stranger;
    // The signal carries an id and a value but no strip position, so the dialog has to work out
    // the position from the sender. A sender it does not own has none, and its edit is dropped.
    connect(&stranger, &ChStrip::uiChanged, &d, &StripDialog::onUiChanged);
    stranger.onUiChanged({ 0, true });
    QCOMPARE(edits.count(), 0);

    UsbOutForm out(2, &stored);
    QVERIFY(!out.poePlusState());
    // The PoE+ state is only remembered, and switching it on must not disable either output strip.
    out.onPoePlus(true);
    QVERIFY(out.poePlusState());
    QVERIFY(out.strip(0)->isEnabled() && out.strip(1)->isEnabled());
    UsbInForm in(2, &stored);
    // The first text goes to the volume field and the second to the mute field. Both are filled in
    // although the dialog is never shown here.
    in.onUsbHostStatus("42", "off");
    QCOMPARE(in.findChild<QLineEdit *>("usb_host_vol_lineEdit")->text(), QString("42"));
    QCOMPARE(in.findChild<QLineEdit *>("usb_host_mute_lineEdit")->text(), QString("off"));
}

// Escape emits close once and leaves the dialog up for its owner; the title-bar close emits
// close and hides it.
void TestFensilDspDialogs::closing()
{
    const QJsonObject none;
    Fensil::NetTxForm d(4, &none);
    QSignalSpy closed(&d, &StripDialog::close);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::keyClick(&d, Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    // A plain QDialog hides itself on Escape. This one only emits close, so whoever owns the
    // dialog has to hide it.
    QVERIFY(d.isVisible());
    // The qualifier is needed because StripDialog declares a signal named close, which hides the
    // inherited function; a bare d.close() would emit the signal and leave the window open. The
    // spy's count runs on, so 2 means one more emission.
    d.QDialog::close();
    QCOMPARE(closed.count(), 2);
    QVERIFY(!d.isVisible());
}

// Supplies main() with the application object that the widgets need. The moc output is included
// below it because the Q_OBJECT class is declared in a .cpp file and not in a header.
QTEST_MAIN(TestFensilDspDialogs)
#include "tst_fensil_dsp_dialogs.moc"
