/*
 * Tests the six strip dialogs on their own, without a window or a device. A Store holds the
 * replies, make() builds a dialog over pointers into it, and the tests change the replies and call
 * the dialog's slots. Stored values, meter bytes and modes flow into the strips and must never
 * come back as edits, while one user action must come out as one uiChanged with channel, id and
 * value. state() turns a strip into a line of text, so that a data row can spell out everything
 * the strip shows. Since a dialog reads through its pointers, the Store has to outlive it, and a
 * changed reply appears only after the matching slot is called.
 */
#include <QtTest>

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

#include "Overlay.h"
#include "StripDialogs.h"
#include "VmDspGain.h"
#include "VmLED.h"
#include "VmMeter.h"

using namespace DspForms;

namespace {

// The stored replies a dialog reads, as the window keeps them.
struct Store
{
    // Status carries logic_in, power and amp_fault. The analog dialogs read separate replies for
    // the preset and for the DSP, while the network and USB dialogs need only one, which is kept
    // in "single".
    QJsonObject status, logicOut, inputs, dspIn, outputs, dspOut, single;

    // Wraps the JSON text the way a device reply looks: "[1]" becomes an object with result "OK"
    // and value [1].
    static QJsonObject reply(const QString &valueJson)
    {
        // A null string stands for a reply that has not arrived: the object stays empty and has no
        // "value" key at all.
        if (valueJson.isNull())
            return {};
        const QJsonDocument doc = QJsonDocument::fromJson(("{\"result\":\"OK\",\"value\":" + valueJson + "}").toUtf8());
        return doc.object();
    }
};

// The six dialogs by name, built over the store.
std::unique_ptr<StripDialog> make(const QString &kind, Store &s)
{
    // The dialog keeps the addresses passed here. The tests therefore declare the Store before the
    // dialog, so that the dialog is destroyed first.
    if (kind == "analog in")
        return std::make_unique<AnalogInGainForm>(4, &s.status, &s.logicOut, &s.inputs, &s.dspIn);
    if (kind == "net rx")
        return std::make_unique<NetRxForm>(8, &s.single);
    if (kind == "usb in")
        return std::make_unique<UsbInForm>(2, &s.single);
    if (kind == "analog out")
        return std::make_unique<AnalogOutGainForm>(4, &s.status, &s.outputs, &s.dspOut);
    if (kind == "net tx")
        return std::make_unique<NetTxForm>(8, &s.single);
    // Any name not matched above ends up here as well, so the spelling of "kind" in the data rows
    // matters.
    return std::make_unique<UsbOutForm>(2, &s.single);
}

// What a strip shows, control by control, in one line.
QString state(const QWidget *strip)
{
    // A control that the strip does not have is left out, so the line differs by dialog: a USB
    // record strip reads "mute=1 gain=-7 lim=1 thr=-101", a transmit strip only "lim=1 thr=-101".
    QStringList out;
    // QAbstractButton covers the push buttons and the limiter check box. The text is added only
    // for the pad, whose caption changes with its state, as in "pad=1/Line".
    auto button = [&](const char *name, const char *tag, bool withText = false) {
        if (auto *b = strip->findChild<QAbstractButton *>(name))
            out << QString("%1=%2%3").arg(tag).arg(b->isChecked() ? 1 : 0).arg(withText ? "/" + b->text() : QString());
    };
    auto spin = [&](const char *name, const char *tag) {
        if (auto *b = strip->findChild<QSpinBox *>(name))
            out << QString("%1=%2").arg(tag).arg(b->value());
    };
    // The order of these calls is the order of the fields in the expected strings, so changing one
    // means changing the other.
    button("phantom_power_pushButton", "48v");
    button("pad_pushButton", "pad", true);
    spin("analog_gain_spinBox", "pre");
    button("digital_mute_pushButton", "mute");
    button("digital_invert_pushButton", "inv");
    // Transmit strips have a fader object for their meter but show no slider, so their gain must
    // not appear in the line.
    if (auto *g = strip->findChild<VmDspGain *>("vmdspgain"); g && g->ShowSlider())
        out << QString("gain=%1").arg(g->Gain());
    button("limiter_en_checkBox", "lim");
    spin("limiter_thresh_spinBox", "thr");
    for (const char *led : { "logic_i_vmled", "logic_a_vmled", "logic_b_vmled" }) {
        // The tag is the seventh character of the object name: "logic_a_vmled" gives "a".
        if (auto *l = strip->findChild<VmLED *>(led))
            out << QString("%1=%2").arg(QString(led).mid(6, 1)).arg(l->state() ? 1 : 0);
    }
    return out.join(' ');
}

// The type inside the variant matters, because userEdits compares it: a fader gain has to be given
// as -40.0 and not as -40.
ChannelEdit edit(int ch, int id, const QVariant &v)
{
    return { ch, { id, v } };
}

// A mode slot (int, int) of the dialogs that have it.
void call(QObject *dialog, const char *slot, int a, int b)
{
    // The slot is looked up first, so a test can call a mode on all six dialogs and those without
    // it are passed over. The signature has to be in normalized form, with no space after the
    // comma.
    if (dialog->metaObject()->indexOfSlot(qPrintable(QString("%1(int,int)").arg(slot))) >= 0)
        QMetaObject::invokeMethod(dialog, slot, Q_ARG(int, a), Q_ARG(int, b));
}

} // namespace

// Each test builds its own Store and dialog, so no state passes from one test or row to the next.
class TestDspFormsStrips : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void formsAsBuilt_data();
    void formsAsBuilt();
    void dataChanged_data();
    void dataChanged();
    void userEdits_data();
    void userEdits();
    void thresholdSteps_data();
    void thresholdSteps();
    void meterBytes_data();
    void meterBytes();
    void modes_data();
    void modes();
    void logicLeds_data();
    void logicLeds();
    void outsideIndexesChangeNothing_data();
    void outsideIndexesChangeNothing();
    void overlayCoversDisabledStrip_data();
    void overlayCoversDisabledStrip();
    void ampStatusAndHost();
    void closing();
};

// Needed before the first row, since ChannelEdit is a column type and the spies hand the edits
// back through QVariant.
void TestDspFormsStrips::initTestCase()
{
    qRegisterMetaType<StripEdit>();
    qRegisterMetaType<ChannelEdit>();
}

// These are the captions and sizes straight after construction, before any reply or mode has
// arrived.
void TestDspFormsStrips::formsAsBuilt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QSize>("stripSize");
    QTest::addColumn<QString>("heading");
    QTest::newRow("analog in") << "analog in" << QStringList { "In 1", "In 2", "Flex In 3", "Flex In 4" } << QSize(92, 441)
                               << "Analog Inputs";
    QTest::newRow("net rx") << "net rx" << QStringList { "CH 1", "CH 2", "CH 3", "CH 4", "CH 5", "CH 6", "CH 7", "CH 8" }
                            << QSize(92, 324) << "AES Net Rx";
    // The playback form is built with the same heading as the receive form. It keeps that text
    // until someone calls setTitle.
    QTest::newRow("usb in") << "usb in" << QStringList { "CH 1", "CH 2" } << QSize(92, 324) << "AES Net Rx";
    QTest::newRow("analog out") << "analog out" << QStringList { "Spk 1", "Spk 2", "Flex Out 3", "Flex Out 4" }
                                << QSize(93, 370) << "Analog Outputs";
    QTest::newRow("net tx") << "net tx" << QStringList { "CH 1", "CH 2", "CH 3", "CH 4", "CH 5", "CH 6", "CH 7", "CH 8" }
                            << QSize(92, 260) << "AES Net Tx";
    QTest::newRow("usb out") << "usb out" << QStringList { "CH 1", "CH 2" } << QSize(92, 324) << "USB Record";
}

// Labels, fixed sizes, the hidden heading and the ranges the controls clamp to.
void TestDspFormsStrips::formsAsBuilt()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, labels);
    QFETCH(QSize, stripSize);
    QFETCH(QString, heading);
    Store s;
    auto d = make(kind, s);
    QCOMPARE(d->stripCount(), labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(d->strip(i)->label(), labels.at(i));
        // Minimum and maximum are equal, so a layout can neither stretch nor squeeze a strip.
        QCOMPARE(d->strip(i)->minimumSize(), stripSize);
        QCOMPARE(d->strip(i)->maximumSize(), stripSize);
        QVERIFY(d->isAncestorOf(d->strip(i)));
    }
    auto *block = d->findChild<QLabel *>("block_label");
    QVERIFY(block && block->isHidden());
    QCOMPARE(block->text(), heading);
    d->setTitle("Heading");
    QCOMPARE(block->text(), QString("Heading"));
    // setTitle changes the heading only. The window title still has the text the form was built
    // with.
    QCOMPARE(d->windowTitle(), QString("Form"));
    // Only the dialogs whose strips can be switched off by a flex, USB or power mode have overlay
    // filters. For the network dialogs the call returns null.
    QCOMPARE(d->overlayFilter(0) != nullptr, kind == "analog in" || kind == "usb in" || kind == "analog out" || kind == "usb out");
    VmDspGain *g = d->strip(0)->fader();
    // The same fader range holds in every dialog. The slider positions in userEdits depend on it.
    QCOMPARE(g->MaxGain(), 20.0);
    QCOMPARE(g->MinGain(), -100.0);
    QCOMPARE(g->spinBox->decimals(), 0);
    // Only the analog inputs have a preamp gain, so the other kinds skip this block.
    if (auto *spin = d->strip(0)->findChild<QSpinBox *>("analog_gain_spinBox")) {
        QCOMPARE(spin->minimum(), -8);
        QCOMPARE(spin->maximum(), 34);
        QCOMPARE(spin->suffix(), QString(" dB"));
    }
    if (auto *thr = d->strip(0)->findChild<QSpinBox *>("limiter_thresh_spinBox")) {
        // The analog outputs stop at -100, while the transmit and USB record strips go one step
        // lower to -101. The clamping in dataChanged and thresholdSteps follows from this
        // difference.
        QCOMPARE(thr->minimum(), kind == "analog out" ? -100 : -101);
        QCOMPARE(thr->maximum(), 20);
    }
    // Enter can click an auto-default button in a dialog, so finishing a typed number might
    // otherwise switch phantom power or a mute.
    for (auto *b : d->findChildren<QPushButton *>(QRegularExpression("_pushButton$")))
        QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(b->objectName()));
}

// The rows fix how incomplete or odd replies are read: a missing key counts as off or 0, a
// fractional number as 0, and a number out of range is clamped by the control.
void TestDspFormsStrips::dataChanged_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("inputs");  // analog in: /preset/inputs; analog out: /preset/outputs
    QTest::addColumn<QString>("dsp");     // the DSP reply of the dialog
    QTest::addColumn<QStringList>("expected");

    // The four gains cover one case each: -6 is taken as it is, 2.5 is not a whole number and
    // reads as 0, 35 is clamped to 20 and -120 to -100.
    const QString dspIn = R"([{"mute":true,"invert":false,"gain":-6},{"mute":false,"invert":true,"gain":2.5},)"
                          R"({"mute":true,"invert":true,"gain":35},{"gain":-120}])";
    // Only the pad text "none" means off with the caption "Mic". "8dB", an empty text and a
    // missing key all give "Line". A phantom_power of 1 is not a boolean and reads as off, and the
    // preamp gains 40 and -20 are clamped to 34 and -8.
    QTest::newRow("analog in") << "analog in"
                               << R"([{"phantom_power":true,"pad":"none","gain":10},{"phantom_power":false,"pad":"8dB","gain":2.5},)"
                                  R"({"pad":"","gain":40},{"phantom_power":1,"gain":-20}])"
                               << dspIn
                               << QStringList { "48v=1 pad=0/Mic pre=10 mute=1 inv=0 gain=-6 i=0 a=0 b=0",
                                      "48v=0 pad=1/Line pre=0 mute=0 inv=1 gain=0 i=0 a=0 b=0",
                                      "48v=0 pad=1/Line pre=34 mute=1 inv=1 gain=20 i=0 a=0 b=0",
                                      "48v=0 pad=1/Line pre=-8 mute=0 inv=0 gain=-100 i=0 a=0 b=0" };
    // The count comes from the inputs reply: the DSP entries past it are not read, the missing
    // ones read as absent.
    QTest::newRow("analog in, two inputs, one dsp entry")
        << "analog in" << R"([{"pad":"none","gain":4},{"pad":"none","gain":5}])" << R"([{"mute":true,"gain":-3}])"
        << QStringList { "48v=0 pad=0/Mic pre=4 mute=1 inv=0 gain=-3 i=0 a=0 b=0",
               "48v=0 pad=0/Mic pre=5 mute=0 inv=0 gain=0 i=0 a=0 b=0",
               "48v=0 pad=0/Line pre=0 mute=0 inv=0 gain=0 i=0 a=0 b=0",
               "48v=0 pad=0/Line pre=0 mute=0 inv=0 gain=0 i=0 a=0 b=0" };
    // An object in place of the list has no entries, so no strip is loaded. The pad keeps its
    // built state, unchecked but captioned "Line", which a loaded strip never shows.
    QTest::newRow("analog in, value of another type") << "analog in" << R"({"0":{"pad":"8dB"}})" << dspIn
                                                      << QStringList(QVector<QString>(4, "48v=0 pad=0/Line pre=0 mute=0 inv=0 gain=0 i=0 a=0 b=0").toList());
    // Null strings make both replies empty objects, and the strips must stay as they were built.
    QTest::newRow("analog in, no value") << "analog in" << QString() << QString()
                                         << QStringList(QVector<QString>(4, "48v=0 pad=0/Line pre=0 mute=0 inv=0 gain=0 i=0 a=0 b=0").toList());
    // Eight strips take the first eight entries and ignore the last two. The entry 7 is not an
    // object and reads as one without keys, but it still takes its place, so the gain of 4 stays
    // on the fourth strip.
    QTest::newRow("net rx, ten entries, one not an object")
        << "net rx" << QString()
        << R"([{"mute":true,"invert":true,"gain":-12},7,{"gain":3.5},{"gain":4},{"gain":5},{"gain":6},{"gain":7},{"gain":8},{"gain":9},{"gain":10}])"
        << QStringList { "mute=1 inv=1 gain=-12", "mute=0 inv=0 gain=0", "mute=0 inv=0 gain=0", "mute=0 inv=0 gain=4",
               "mute=0 inv=0 gain=5", "mute=0 inv=0 gain=6", "mute=0 inv=0 gain=7", "mute=0 inv=0 gain=8" };
    // The second strip has no entry and keeps its built state.
    QTest::newRow("usb in, one entry") << "usb in" << QString() << R"([{"mute":true,"invert":false,"gain":-40}])"
                                       << QStringList { "mute=1 inv=0 gain=-40", "mute=0 inv=0 gain=0" };
    // The threshold -101 is clamped to -100 on an analog output and 25 to 20. A limiter that is no
    // object reads as off with threshold 0, while the mute beside it is still applied.
    const QString dspOut = R"([{"mute":true,"gain":-6,"limiter":{"enable":true,"threshold":-10}},)"
                           R"({"mute":false,"gain":3.5,"limiter":{"enable":false,"threshold":-101}},)"
                           R"({"gain":12,"limiter":{"threshold":25}},{"mute":true,"limiter":7}])";
    QTest::newRow("analog out") << "analog out" << R"([{"pad":"40dB"},{"pad":"40dB"},{"pad":"none"},{"pad":"40dB"}])" << dspOut
                                << QStringList { "mute=1 gain=-6 lim=1 thr=-10", "mute=0 gain=0 lim=0 thr=-100",
                                       "mute=0 gain=12 lim=0 thr=20", "mute=1 gain=0 lim=0 thr=0" };
    // With four outputs but only two DSP entries, the last two strips are loaded as if their
    // entries were empty.
    QTest::newRow("analog out, two dsp entries") << "analog out" << R"([{},{},{},{}])" << R"([{"gain":1},{"gain":2}])"
                                                 << QStringList { "mute=0 gain=1 lim=0 thr=0", "mute=0 gain=2 lim=0 thr=0",
                                                        "mute=0 gain=0 lim=0 thr=0", "mute=0 gain=0 lim=0 thr=0" };
    // The second strip has no entry, so its threshold stays at the built -100. An entry without a
    // limiter would set it to 0 instead, as the second strip of the next row shows. Gain and mute
    // are in the reply, but a transmit strip has no control for them.
    QTest::newRow("net tx, threshold -101") << "net tx" << QString()
                                            << R"([{"gain":5,"mute":true,"limiter":{"enable":true,"threshold":-101}}])"
                                            << QStringList { "lim=1 thr=-101", "lim=0 thr=-100" };
    // The gain -7.5 reads as 0 and not as -7, because a stored number with a fraction is not
    // accepted as an integer.
    QTest::newRow("usb out") << "usb out" << QString()
                             << R"([{"mute":true,"gain":-7,"limiter":{"enable":true,"threshold":-101}},{"gain":-7.5}])"
                             << QStringList { "mute=1 gain=-7 lim=1 thr=-101", "mute=0 gain=0 lim=0 thr=0" };
}

// The stored replies reach the strips through onDataChanged only, and nothing is emitted.
void TestDspFormsStrips::dataChanged()
{
    QFETCH(QString, kind);
    QFETCH(QString, inputs);
    QFETCH(QString, dsp);
    QFETCH(QStringList, expected);
    Store s;
    // Built over an empty store, so what the strips show later can only come from the replies
    // assigned below.
    auto d = make(kind, s);
    QSignalSpy edits(d.get(), &StripDialog::uiChanged);
    // QSignalSpy cannot be copied and QList copies its elements, so the spies are held through
    // shared pointers.
    QList<std::shared_ptr<QSignalSpy>> stripEdits;
    for (int i = 0; i < d->stripCount(); ++i)
        stripEdits << std::make_shared<QSignalSpy>(d->strip(i), &ChStrip::uiChanged);
    (kind == "analog in" ? s.inputs : s.outputs) = Store::reply(inputs);
    (kind == "analog in" ? s.dspIn : kind == "analog out" ? s.dspOut : s.single) = Store::reply(dsp);
    // Called by name through the base pointer, which spares a cast for each kind.
    QMetaObject::invokeMethod(d.get(), "onDataChanged");
    QStringList shown;
    // A row may describe fewer strips than the dialog has. The transmit row lists only two of
    // eight.
    for (int i = 0; i < expected.size(); ++i)
        shown << state(d->strip(i));
    QCOMPARE(shown, expected);
    QCOMPARE(edits.count(), 0);
    // The strips must be silent as well as the dialog. Otherwise each refresh from the store would
    // return to the device as new set commands.
    for (const auto &spy : stripEdits)
        QCOMPARE(spy->count(), 0);
    // Only the first analog output row contains -101, and its pads differ: flex 3 has "none" and
    // flex 4 has "40dB". Here "none" checks the button and reads "Line", the reverse of the input
    // pad.
    if (kind == "analog out" && dsp.contains("-101")) {
        auto *f3 = d->findChild<QPushButton *>("flex_3_pad_pushButton");
        auto *f4 = d->findChild<QPushButton *>("flex_4_pad_pushButton");
        QVERIFY(f3->isChecked());
        QCOMPARE(f3->text(), QString("Line"));
        QVERIFY(!f4->isChecked());
        QCOMPARE(f4->text(), QString("Mic"));
    }
}

// The expected edit holds the strip index, the id within that kind of strip and the value in its
// exact type: bool for buttons, int for the preamp gain and double for the fader.
void TestDspFormsStrips::userEdits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("strip");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("input");  // a click for buttons, a value for spin boxes and sliders
    QTest::addColumn<ChannelEdit>("expected");
    QTest::newRow("+48V on strip 2") << "analog in" << 1 << "phantom_power_pushButton" << QVariant() << edit(1, 0, true);
    QTest::newRow("pad on") << "analog in" << 0 << "pad_pushButton" << QVariant() << edit(0, 1, true);
    QTest::newRow("preamp gain typed") << "analog in" << 3 << "analog_gain_spinBox" << QVariant(12) << edit(3, 2, 12);
    QTest::newRow("digital mute") << "analog in" << 2 << "digital_mute_pushButton" << QVariant() << edit(2, 3, true);
    QTest::newRow("invert") << "analog in" << 0 << "digital_invert_pushButton" << QVariant() << edit(0, 4, true);
    // The slider runs from 0 to 100 over -100 to 20 dB, so position 50 is -100 + 50 * 1.2 = -40
    // dB.
    QTest::newRow("fader by hand") << "analog in" << 1 << "slider" << QVariant(50) << edit(1, 5, -40.0);
    QTest::newRow("mute on the fifth receive strip") << "net rx" << 4 << "digital_mute_pushButton" << QVariant()
                                                     << edit(4, 0, true);
    QTest::newRow("receive invert") << "net rx" << 7 << "digital_invert_pushButton" << QVariant() << edit(7, 1, true);
    // The two ends of the slider give the two ends of the range: 100 is 20 dB here, and 0 in the
    // next row is -100 dB.
    QTest::newRow("receive fader") << "net rx" << 0 << "slider" << QVariant(100) << edit(0, 2, 20.0);
    QTest::newRow("usb in fader") << "usb in" << 1 << "slider" << QVariant(0) << edit(1, 2, -100.0);
    QTest::newRow("output mute") << "analog out" << 0 << "digital_mute_pushButton" << QVariant() << edit(0, 0, true);
    QTest::newRow("output fader") << "analog out" << 3 << "slider" << QVariant(75) << edit(3, 1, -10.0);
    QTest::newRow("output limiter") << "analog out" << 1 << "limiter_en_checkBox" << QVariant() << edit(1, 2, true);
    // A strip of -1 means the button sits on the dialog itself. The dialog still has to report the
    // output it belongs to: flex 3 is channel 2 and flex 4 is channel 3, both with id 1000.
    QTest::newRow("flex 3 level") << "analog out" << -1 << "flex_3_pad_pushButton" << QVariant() << edit(2, 1000, true);
    QTest::newRow("flex 4 level") << "analog out" << -1 << "flex_4_pad_pushButton" << QVariant() << edit(3, 1000, true);
    QTest::newRow("transmit limiter") << "net tx" << 6 << "limiter_en_checkBox" << QVariant() << edit(6, 0, true);
    QTest::newRow("usb out mute") << "usb out" << 1 << "digital_mute_pushButton" << QVariant() << edit(1, 0, true);
    QTest::newRow("usb out limiter") << "usb out" << 0 << "limiter_en_checkBox" << QVariant() << edit(0, 2, true);
}

// One user action, one uiChanged of the dialog with the strip index in front.
void TestDspFormsStrips::userEdits()
{
    QFETCH(QString, kind);
    QFETCH(int, strip);
    QFETCH(QString, control);
    QFETCH(QVariant, input);
    QFETCH(ChannelEdit, expected);
    Store s;
    auto d = make(kind, s);
    QSignalSpy edits(d.get(), &StripDialog::uiChanged);
    // The same object names occur in every strip, so the search starts at the wanted strip and
    // falls back to the dialog only for the flex buttons.
    QWidget *in = strip >= 0 ? static_cast<QWidget *>(d->strip(strip)) : d.get();
    if (control == "slider") {
        d->strip(strip)->fader()->slider->setValue(input.toInt());
    } else if (auto *spin = in->findChild<QSpinBox *>(control)) {
        spin->setValue(input.toInt());
    } else {
        auto *b = in->findChild<QAbstractButton *>(control);
        QVERIFY(b);
        // click() acts like a user and emits clicked, which setChecked would not do.
        b->click();
        if (control.contains("pad"))
            QCOMPARE(b->text(), QString("Line"));
    }
    // A fader or button that reported the same action twice would fail here.
    QCOMPARE(edits.count(), 1);
    const auto got = edits.first().first().value<ChannelEdit>();
    QCOMPARE(got.first, expected.first);
    QCOMPARE(got.second.first, expected.second.first);
    QCOMPARE(got.second.second, expected.second.second);
    // QVariant converts between numbers when it compares them, so 12 would equal 12.0. The type
    // therefore needs a check of its own.
    QCOMPARE(got.second.second.userType(), expected.second.second.userType());
    // A pad that goes off again reads "Mic".
    if (control == "pad_pushButton" || control.startsWith("flex_")) {
        // The first click switched the pad on, so the second one switches it off and must send
        // false.
        auto *b = in->findChild<QAbstractButton *>(control);
        b->click();
        QCOMPARE(b->text(), QString("Mic"));
        QCOMPARE(edits.last().first().value<ChannelEdit>().second.second, QVariant(false));
    }
}

// Each row makes the same step twice, to show that a step at the limit is still sent although the
// value no longer changes.
void TestDspFormsStrips::thresholdSteps_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("step");  // a key name or "wheel <delta>"
    QTest::addColumn<QList<int>>("sent");  // the values of two steps in a row
    QTest::addColumn<int>("id");
    // From 19 the first step reaches 20 and the second stays there, yet both are sent.
    QTest::newRow("Up at 19 clamps at 20") << "analog out" << 19 << "Up" << QList<int> { 20, 20 } << 3;
    // A plain spin box moves ten steps on PageUp. The threshold box moves one, from 0 to 1 and
    // then to 2.
    QTest::newRow("PageUp one step") << "analog out" << 0 << "PageUp" << QList<int> { 1, 2 } << 3;
    // The same key at -100 stays there on an analog output but reaches -101 on the USB strip of
    // the next row, because their minimums differ.
    QTest::newRow("PageDown at -100, analog") << "analog out" << -100 << "PageDown" << QList<int> { -100, -100 } << 3;
    QTest::newRow("PageDown at -100, usb") << "usb out" << -100 << "PageDown" << QList<int> { -101, -101 } << 3;
    QTest::newRow("Down on the network strip") << "net tx" << -100 << "Down" << QList<int> { -101, -101 } << 1;
    QTest::newRow("wheel up") << "net tx" << 0 << "wheel 120" << QList<int> { 1, 2 } << 1;
    // Only a positive delta counts as up, so a zero delta lowers the value: 0, -1, -2.
    QTest::newRow("wheel with zero delta lowers") << "usb out" << 0 << "wheel 0" << QList<int> { -1, -2 } << 3;
}

// Key and wheel steps of the threshold are sent at once, one edit per step.
void TestDspFormsStrips::thresholdSteps()
{
    QFETCH(QString, kind);
    QFETCH(int, start);
    QFETCH(QString, step);
    QFETCH(QList<int>, sent);
    QFETCH(int, id);
    Store s;
    auto d = make(kind, s);
    ChStrip *strip = d->strip(1);
    auto *box = strip->findChild<QSpinBox *>("limiter_thresh_spinBox");
    // The start value is set as if it came from the store, which emits nothing. The spy is created
    // only afterwards in any case.
    strip->onChanged({ id, start });
    QCOMPARE(box->value(), start);
    // The spy sits on the strip and not on the dialog, so the edits are id and value without a
    // channel.
    QSignalSpy edits(strip, &ChStrip::uiChanged);
    for (int n = 0; n < 2; ++n) {
        if (step.startsWith("wheel")) {
            // The number begins after "wheel " at position 6, so "wheel 120" gives 120.
            const int delta = step.mid(6).toInt();
            QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            // The event is delivered directly and handled before the call returns, so the box
            // needs neither focus nor a visible window.
            QApplication::sendEvent(box, &wheel);
        } else {
            // Any name other than the first three is taken as PageDown.
            const Qt::Key key = step == "Up" ? Qt::Key_Up : step == "PageUp" ? Qt::Key_PageUp
                : step == "Down"                           ? Qt::Key_Down
                                                           : Qt::Key_PageDown;
            QTest::keyClick(box, key);
        }
    }
    // Two steps give exactly two edits, so a step is not reported a second time through another
    // signal of the box.
    QCOMPARE(edits.count(), 2);
    for (int n = 0; n < 2; ++n)
        QCOMPARE(edits.at(n).first().value<StripEdit>(), StripEdit(id, sent.at(n)));
    // A typed value goes when editing finishes, also unchanged.
    emit box->editingFinished();
    // The box still holds the value of the last step. Finishing the edit sends it again all the
    // same.
    QCOMPARE(edits.count(), 3);
    QCOMPARE(edits.last().first().value<StripEdit>(), StripEdit(id, box->value()));
    // Other keys are the box's own.
    QTest::keyClick(box, Qt::Key_Home);
    QCOMPARE(edits.count(), 3);
}

// "first" is the byte of the first strip in the datagram and the others follow it directly. Analog
// inputs, for example, use bytes 31 to 34 and the receive strips start right after them at 35.
void TestDspFormsStrips::meterBytes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("size");  // datagram length
    QTest::addColumn<int>("disabled");  // strip disabled, -1 none
    QTest::newRow("analog in 31") << "analog in" << 31 << 131 << -1;
    QTest::newRow("analog in, strip 2 disabled") << "analog in" << 31 << 131 << 1;
    // With 33 bytes the last index is 32, so the first two strips get a level and the other two
    // keep what they had.
    QTest::newRow("analog in, 33 bytes") << "analog in" << 31 << 33 << -1;
    QTest::newRow("net rx 35") << "net rx" << 35 << 131 << -1;
    // The eighth strip would need byte 35 + 7 = 42, but a datagram of 42 bytes ends at index 41.
    QTest::newRow("net rx, byte 42 missing") << "net rx" << 35 << 42 << -1;
    QTest::newRow("usb in 51") << "usb in" << 51 << 131 << -1;
    // Byte 53 exists here, but the two strips take only 51 and 52.
    QTest::newRow("usb in, byte 53 not read") << "usb in" << 51 << 54 << -1;
    QTest::newRow("analog out 127") << "analog out" << 127 << 131 << -1;
    QTest::newRow("analog out, 129 bytes") << "analog out" << 127 << 129 << -1;
    QTest::newRow("net tx 99") << "net tx" << 99 << 131 << 3;
    QTest::newRow("usb out 115") << "usb out" << 115 << 131 << -1;
    // A length of 116 ends at index 115, so just the first strip is fed.
    QTest::newRow("usb out, 116 bytes") << "usb out" << 115 << 116 << -1;
    QTest::newRow("empty datagram") << "usb out" << 115 << 0 << -1;
}

// Strip i reads byte first + i as signed dB, only while enabled and only when the byte exists.
void TestDspFormsStrips::meterBytes()
{
    QFETCH(QString, kind);
    QFETCH(int, first);
    QFETCH(int, size);
    QFETCH(int, disabled);
    Store s;
    auto d = make(kind, s);
    // The strip is disabled before the datagram arrives, because a strip decides whether to take a
    // level when the datagram is handed out.
    if (disabled >= 0)
        d->onEnableStrip(uchar(disabled), false);
    QByteArray datagram(size, '\0');
    if (size > 0)
        datagram[0] = char(0x81);
    // The values are all negative: byte 36 holds -36 / 4 - 1 = -10. A byte read as unsigned would
    // show 246 instead.
    for (int i = 1; i < size; ++i)
        datagram[i] = char(-i / 4 - 1);  // 0xF6 (-10 dB) near byte 37, every byte its own value
    // The level of an untouched meter. All strips start alike, so the value of strip 0 serves for
    // each one that is not fed.
    const double before = d->strip(0)->fader()->getMeter()->dbValuePort1();
    QMetaObject::invokeMethod(d.get(), "onLevels", Q_ARG(QByteArray, datagram));
    for (int i = 0; i < d->stripCount(); ++i) {
        const double shown = d->strip(i)->fader()->getMeter()->dbValuePort1();
        const bool fed = i != disabled && first + i < size;
        QCOMPARE(shown, fed ? double(qint8(datagram.at(first + i))) : before);
    }
}

// For flex and USB, "a" is the channel index and "b" the mode. For PoE, "a" is the on/off flag and
// "b" is unused. A prior mode puts the strip into the opposite state first, so that a change back
// can be seen.
void TestDspFormsStrips::modes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("strip");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");  // the strip after the call; empty = unchanged
    QTest::addColumn<int>("prior");  // the mode set before the call, -1 none

    // A reset input strip is not the same as a freshly built one: the pad is off in both, but its
    // caption is "Mic" here and "Line" after construction.
    const QString in3 = "48v=0 pad=0/Mic pre=0 mute=0 inv=0 gain=0 i=0 a=0 b=0";
    const QString stored3 = "48v=1 pad=1/Line pre=30 mute=1 inv=1 gain=-5 i=0 a=0 b=0";
    // Mode 1 makes the channel an output, so the input strip is disabled, cleared and renamed to
    // show where the channel went.
    QTest::newRow("flex 3 output resets the input strip") << "analog in" << "onFlexIO" << 2 << 1 << 2 << false << "Flex Out 3" << in3 << -1;
    // The prior mode 1 has cleared the strip, so the stored values seen afterwards must have been
    // loaded again.
    QTest::newRow("flex 3 input loads it again") << "analog in" << "onFlexIO" << 2 << 0 << 2 << true << "Flex In 3" << stored3 << 1;
    QTest::newRow("flex (5, 1) nothing") << "analog in" << "onFlexIO" << 5 << 1 << 2 << true << "Flex In 3" << stored3 << -1;
    QTest::newRow("flex (2, 7) nothing") << "analog in" << "onFlexIO" << 2 << 7 << 2 << true << "Flex In 3" << stored3 << -1;
    // A negative index must not reach any strip. Strip 4 is checked here.
    QTest::newRow("flex (-1, 1) nothing") << "analog in" << "onFlexIO" << -1 << 1 << 3 << true << "Flex In 4" << QString() << -1;
    // For the output dialog the modes work the other way round: mode 0 turns the channel into an
    // input and takes the output strip away.
    QTest::newRow("flex 4 input on the outputs") << "analog out" << "onFlexIO" << 3 << 0 << 3 << false << "Flex In 4"
                                                << "mute=0 gain=0 lim=0 thr=0" << -1;
    QTest::newRow("flex 4 output on the outputs") << "analog out" << "onFlexIO" << 3 << 1 << 3 << true << "Flex Out 4"
                                                 << "mute=1 gain=-6 lim=1 thr=-9" << 0;
    QTest::newRow("usb in (1, 0)") << "usb in" << "onUsbMode" << 1 << 0 << 1 << false << "CH 2" << "mute=0 inv=0 gain=0" << -1;
    QTest::newRow("usb in (1, 1)") << "usb in" << "onUsbMode" << 1 << 1 << 1 << true << "CH 2" << "mute=1 inv=1 gain=-5" << 0;
    QTest::newRow("usb in (1, 2) nothing") << "usb in" << "onUsbMode" << 1 << 2 << 1 << true << "CH 2" << "mute=1 inv=1 gain=-5" << -1;
    // Switching off the second USB record strip clears mute and gain but leaves the limiter at its
    // stored values, unlike the analog outputs, where the limiter is cleared too.
    QTest::newRow("usb out (1, 0) keeps the limiter") << "usb out" << "onUsbMode" << 1 << 0 << 1 << false << "CH 2"
                                                     << "mute=0 gain=0 lim=1 thr=-9" << -1;
    QTest::newRow("usb out (5, 0) nothing") << "usb out" << "onUsbMode" << 5 << 0 << 1 << true << "CH 2"
                                           << "mute=1 gain=-6 lim=1 thr=-9" << -1;
    // Power changes only enable or disable the speaker strips. Their values stay, so "shown" is
    // empty and the state is compared with the one before the call.
    QTest::newRow("PoE off greys the speakers") << "analog out" << "onPoePlus" << 0 << 0 << 1 << false << "Spk 2" << QString() << -1;
    QTest::newRow("PoE+ enables them") << "analog out" << "onPoePlus" << 1 << 0 << 0 << true << "Spk 1" << QString() << 0;
    // The power signal reaches the transmit dialog too, but its strips must take no notice.
    QTest::newRow("PoE on the network outputs nothing") << "net tx" << "onPoePlus" << 0 << 0 << 0 << true << "CH 1" << QString() << -1;
}

// Flex, USB and power modes enable, relabel and reset strips on screen without any edit.
void TestDspFormsStrips::modes()
{
    QFETCH(QString, kind);
    QFETCH(QString, slot);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, strip);
    QFETCH(bool, enabled);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    QFETCH(int, prior);
    Store s;
    s.inputs = Store::reply(R"([{},{},{"phantom_power":true,"pad":"8dB","gain":30},{}])");
    s.dspIn = Store::reply(R"([{},{},{"mute":true,"invert":true,"gain":-5},{}])");
    s.outputs = Store::reply(R"([{},{},{"pad":"none"},{"pad":"none"}])");
    // One entry serves for all output strips. It has an "invert" key that the output strips do not
    // show, so it also checks that an extra key does no harm.
    const QString out = R"({"mute":true,"invert":true,"gain":-6,"limiter":{"enable":true,"threshold":-9}})";
    s.dspOut = Store::reply("[" + out + "," + out + "," + out + "," + out + "]");
    s.single = Store::reply(kind == "usb in" ? R"([{},{"mute":true,"invert":true,"gain":-5}])" : "[" + out + "," + out + "]");
    // The store is filled before the dialog is built and the dialog loads it during construction.
    // The rows whose call does nothing therefore already show the stored values.
    auto d = make(kind, s);
    if (kind == "analog in")
        d->strip(3)->setLabel("Flex In 4");
    // onPoePlus takes a bool, so call() cannot be used, since it looks only for slots with two
    // integers.
    if (prior >= 0 && slot == "onPoePlus")
        QMetaObject::invokeMethod(d.get(), "onPoePlus", Q_ARG(bool, prior != 0));
    else if (prior >= 0)
        call(d.get(), qPrintable(slot), a, prior);
    // Both the spy and the snapshot come after the prior mode, so that only the call under test is
    // measured.
    QSignalSpy edits(d.get(), &StripDialog::uiChanged);
    const QString before = state(d->strip(strip));
    if (slot == "onPoePlus")
        QMetaObject::invokeMethod(d.get(), "onPoePlus", Q_ARG(bool, a != 0));
    else
        call(d.get(), qPrintable(slot), a, b);
    QCOMPARE(d->strip(strip)->isEnabled(), enabled);
    QCOMPARE(d->strip(strip)->label(), label);
    QCOMPARE(state(d->strip(strip)), shown.isEmpty() ? before : shown);
    QCOMPARE(edits.count(), 0);
    // The level button of flex 4 can be used only while that channel is an output. The flex rows
    // for the output dialog all use index 3, so b alone decides.
    if (kind == "analog out" && slot == "onFlexIO")
        QCOMPARE(d->findChild<QPushButton *>("flex_4_pad_pushButton")->isEnabled(), b == 1);
    if (kind == "analog out" && slot == "onPoePlus")
        QCOMPARE(static_cast<AnalogOutGainForm *>(d.get())->poePlusState(), a != 0);
    // Back and forth: the stored values come back on enabling.
    if (slot == "onUsbMode" && a == 1 && b == 0) {
        // The strip has just been reset to mute=0, so a line starting with "mute=1" can only come
        // from the store.
        QMetaObject::invokeMethod(d.get(), "onUsbMode", Q_ARG(int, 1), Q_ARG(int, 1));
        QVERIFY(d->strip(1)->isEnabled());
        QVERIFY(state(d->strip(1)).startsWith("mute=1"));
    }
}

// Strip i shows logic input i and the outputs 2i and 2i+1. In the first row the third strip has
// input 2 and outputs 4 and 5, all true, which gives "111".
void TestDspFormsStrips::logicLeds_data()
{
    QTest::addColumn<QString>("logicIn");
    QTest::addColumn<QString>("logicOut");
    QTest::addColumn<int>("disabled");
    QTest::addColumn<QString>("expected");  // "iab" of the four strips
    QTest::newRow("all enabled: outputs 2i and 2i+1") << "[true,false,true,false]"
                                                      << "[true,false,false,true,true,true,false,true]" << -1
                                                      << "110 001 111 001";
    // The outputs of a strip stay its own while the one before it is disabled.
    QTest::newRow("strip 3 disabled") << "[true,true,true,true]" << "[false,true,true,false,true,true,false,true]" << 2
                                      << "101 110 000 101";
    // Output 2 exists but is false and output 3 is missing. Both look the same on the second
    // strip, so a lamp without an entry is simply off.
    QTest::newRow("short lists reach the strips that have entries") << "[true]" << "[true,true,false]" << -1
                                                                    << "111 000 000 000";
    // An object and a number in place of the lists must leave all lamps dark.
    QTest::newRow("not lists") << "{}" << "7" << -1 << "000 000 000 000";
}

void TestDspFormsStrips::logicLeds()
{
    QFETCH(QString, logicIn);
    QFETCH(QString, logicOut);
    QFETCH(int, disabled);
    QFETCH(QString, expected);
    Store s;
    // The inputs are one key inside the status reply, while the outputs are a reply of their own.
    s.status = Store::reply(R"({"logic_in":)" + logicIn + "}");
    s.logicOut = Store::reply(logicOut);
    AnalogInGainForm d(4, &s.status, &s.logicOut, &s.inputs, &s.dspIn);
    if (disabled >= 0)
        d.onFlexIO(disabled, 1);
    // The two slots feed different lamps: the first only the "i" lamp, the second only "a" and
    // "b". Both are needed for a full picture.
    d.onStatusLogicInChanged();
    d.onStatusLogicOutChanged();
    QStringList shown;
    for (int i = 0; i < 4; ++i) {
        QString leds;
        for (const char *name : { "logic_i_vmled", "logic_a_vmled", "logic_b_vmled" })
            leds += d.strip(i)->findChild<VmLED *>(name)->state() ? '1' : '0';
        shown << leds;
    }
    QCOMPARE(shown.join(' '), expected);
}

void TestDspFormsStrips::outsideIndexesChangeNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("analog in") << "analog in";
    QTest::newRow("net rx") << "net rx";
    QTest::newRow("usb in") << "usb in";
    QTest::newRow("analog out") << "analog out";
    QTest::newRow("net tx") << "net tx";
    QTest::newRow("usb out") << "usb out";
}

// Channels and indexes without a strip, negative ones too, and unknown ids change nothing.
void TestDspFormsStrips::outsideIndexesChangeNothing()
{
    QFETCH(QString, kind);
    Store s;
    auto d = make(kind, s);
    QStringList before;
    // Label and enabled state are part of the snapshot, since a mode sent to the wrong channel
    // could change these without touching a value.
    for (int i = 0; i < d->stripCount(); ++i)
        before << state(d->strip(i)) + d->strip(i)->label() + (d->strip(i)->isEnabled() ? "+" : "-");
    QSignalSpy edits(d.get(), &StripDialog::uiChanged);
    // 257 and -255 both become 1 when cut to eight bits. A range check made only after such a cut
    // would let them through to the second strip.
    for (int ch : { -1, d->stripCount(), 255, 256 + 1, -255 }) {
        // The ids include ones that are valid for a strip of each kind, so it has to be the
        // channel that causes the edit to be dropped.
        for (int id : { 0, 1, 2, 3, 5, 1000 })
            d->onChanged(edit(ch, id, true));
        call(d.get(), "onFlexIO", ch, 1);
        call(d.get(), "onUsbMode", ch, 0);
    }
    // The strip count is the first index without a strip and 255 the largest that fits into the
    // argument.
    d->onEnableStrip(uchar(d->stripCount()), false);
    d->onEnableStrip(255, false);
    d->onSetStripLabel(uchar(d->stripCount()), "X");
    // Now the channel exists but the id does not. 1000 belongs here as well, since only the flex
    // outputs have a level button and channel 0 is not one of them.
    for (int id : { -1, 9, 42, 1000 })
        d->onChanged(edit(0, id, true));
    QStringList after;
    for (int i = 0; i < d->stripCount(); ++i)
        after << state(d->strip(i)) + d->strip(i)->label() + (d->strip(i)->isEnabled() ? "+" : "-");
    QCOMPARE(after, before);
    QCOMPARE(edits.count(), 0);
    // A strip's own edit coming from a widget that is not one of the strips is dropped.
    d->onUiChanged(StripEdit(0, true));
    QCOMPARE(edits.count(), 0);
    // A value in range applied without echo.
    d->onChanged(edit(0, 0, true));
    QCOMPARE(edits.count(), 0);
}

void TestDspFormsStrips::overlayCoversDisabledStrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("strip");
    QTest::newRow("analog in") << "analog in" << 2;
    QTest::newRow("usb in") << "usb in" << 1;
    QTest::newRow("analog out") << "analog out" << 0;
    QTest::newRow("usb out") << "usb out" << 1;
}

// A disabled strip is covered in translucent red at its next paint and uncovered once enabled.
void TestDspFormsStrips::overlayCoversDisabledStrip()
{
    QFETCH(QString, kind);
    QFETCH(int, strip);
    Store s;
    auto d = make(kind, s);
    // The overlay is created when a disabled strip is painted, so the dialog must really be on
    // screen before anything can be checked.
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    OverlayFactoryFilter *filter = d->overlayFilter(strip);
    QVERIFY(filter);
    // An enabled strip has been painted by now and still must not have an overlay.
    QVERIFY(!filter->overlay());
    d->onEnableStrip(uchar(strip), false);
    QTRY_VERIFY(filter->overlay() && filter->overlay()->isVisible());
    // As a child of the strip the overlay moves along with it, and having the same size it covers
    // the strip completely.
    QCOMPARE(filter->overlay()->parentWidget(), d->strip(strip));
    QCOMPARE(filter->overlay()->size(), d->strip(strip)->size());
    // An alpha of 76 out of 255 is about 30 percent, so the controls remain readable beneath the
    // red.
    QCOMPARE(filter->overlay()->color(), QColor(255, 0, 0, 76));
    for (int i = 0; i < d->stripCount(); ++i) {
        if (i != strip)
            QVERIFY(!d->overlayFilter(i)->overlay());
    }
    d->onEnableStrip(uchar(strip), true);
    // The overlay object stays after the strip is enabled again and is merely hidden, which is why
    // it can still be asked here.
    QTRY_VERIFY(!filter->overlay()->isVisible());
}

void TestDspFormsStrips::ampStatusAndHost()
{
    Store s;
    AnalogOutGainForm out(4, &s.status, &s.outputs, &s.dspOut);
    auto *lamp = out.findChild<VmLED *>("amp_fault_vmled");
    auto *power = out.findChild<QLineEdit *>("power_status_lineEdit");
    QVERIFY(!lamp->state());
    // Built with a default text that the first status replaces.
    QCOMPARE(power->text(), QString("auxiliary"));
    QVERIFY(!power->isEnabled());
    QCOMPARE(power->maxLength(), 10);
    s.status = Store::reply(R"({"amp_fault":true,"power":"PoE+"})");
    out.onAmpStatusChanged();
    QVERIFY(lamp->state());
    QCOMPARE(power->text(), QString("PoE+"));
    // The number 1 is not a boolean and leaves the lamp off, and the missing power key empties the
    // field instead of keeping "PoE+".
    s.status = Store::reply(R"({"amp_fault":1})");
    out.onAmpStatusChanged();
    QVERIFY(!lamp->state());
    QCOMPARE(power->text(), QString());
    // Before any data the signal-level buttons read "Line" unchecked.
    auto *f3 = out.findChild<QPushButton *>("flex_3_pad_pushButton");
    QVERIFY(!f3->isChecked());
    // Once loaded, an unchecked level button reads "Mic", so this caption exists only before the
    // first data.
    QCOMPARE(f3->text(), QString("Line"));

    UsbInForm in(2, &s.single);
    // The host's volume and mute come as texts and are shown unchanged, so no number is parsed on
    // the way.
    in.onUsbHostStatus("-12", "true");
    QCOMPARE(in.findChild<QLineEdit *>("usb_host_vol_lineEdit")->text(), QString("-12"));
    QCOMPARE(in.findChild<QLineEdit *>("usb_host_mute_lineEdit")->text(), QString("true"));
    QVERIFY(in.findChild<QLineEdit *>("usb_host_vol_lineEdit")->isReadOnly());
}

// Escape only emits close; the close button emits it and hides; the owner deletes.
void TestDspFormsStrips::closing()
{
    Store s;
    // A plain pointer, because the dialog is handed to deleteLater below and a smart pointer would
    // delete it a second time.
    auto *d = new NetRxForm(8, &s.single);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    // This is the signal named close, which StripDialog declares and which hides the QWidget
    // function of the same name.
    QSignalSpy closed(d, &StripDialog::close);
    QTest::keyClick(d, Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    // Escape leaves the dialog on screen. Hiding and deleting it is up to whoever listens to the
    // signal.
    QVERIFY(d->isVisible());
    // The cast picks QWidget's close(), the path that the title-bar button takes.
    static_cast<QWidget *>(d)->close();
    QCOMPARE(closed.count(), 2);
    QVERIFY(!d->isVisible());
    // Watches a strip instead of the dialog, to show that the strips are destroyed together with
    // their dialog.
    QPointer<QWidget> strip = d->strip(0);
    d->deleteLater();
    // deleteLater takes effect only when events are processed, and the retrying check does that.
    QTRY_VERIFY(!strip);
}

// Supplies the QApplication for the widgets. The .moc include is needed since the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(TestDspFormsStrips)
#include "tst_dspforms_strips.moc"
