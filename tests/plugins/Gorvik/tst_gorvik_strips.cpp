/*
 * Checks the strip and the form in both directions: user actions must leave as uiChanged messages,
 * while messages, channel state and levels coming in must reach the controls without being
 * reported back. A strip's message is a pair of key and value, and the form wraps it in a second
 * pair with the strip's index from 0. The form reads the channel state through a pointer to an
 * object the test owns, so a test changes that object and then calls onDataChanged().
 */
#include <QtTest>

#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "AnalogInChStrip.h"
#include "AnalogInGainForm.h"
#include "VmDspGain.h"
#include "VmMeter.h"

using namespace Gorvik;

using Message = QPair<int, QVariant>;
using FormMessage = QPair<int, Message>;

namespace {

// Puts the channels under "value", the key the form reads. An empty array is a valid state that
// describes no channel.
QJsonObject stateOf(const QJsonArray &channels)
{
    QJsonObject state;
    state.insert("value", channels);
    return state;
}

// Takes raw JSON values rather than bool and int, so that rows can pass numbers, text or fractions
// where another type is expected.
QJsonObject channelObject(QJsonValue phantom, QJsonValue pad, QJsonValue mute, QJsonValue gain)
{
    QJsonObject ch;
    ch.insert("phantom_power", phantom);
    ch.insert("pad", pad);
    ch.insert("mute", mute);
    ch.insert("gain", gain);
    return ch;
}

VmDspGain *faderOf(QWidget *strip)
{
    return strip->findChild<VmDspGain *>("vmdspgain");
}

QPushButton *buttonOf(QWidget *strip, const char *name)
{
    return strip->findChild<QPushButton *>(name);
}

} // namespace

// The input strip and the 32-strip form on their own, without a window.
class TestGorvikStrips : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void userActionsReportOnce_data();
    void userActionsReportOnce();
    void appliedMessagesEmitNothing_data();
    void appliedMessagesEmitNothing();
    void muteAllGivesThirtyTwoMessages();
    void channelStateShown_data();
    void channelStateShown();
    void disabledStripKeepsItsControls();
    void formIndexesOutOfRange();
    void levelsReachTheMeters();
    void rowsSplitInHalves();
};

void TestGorvikStrips::initTestCase()
{
    // Both pair types travel as signal arguments, and QSignalSpy can only record arguments whose
    // types are known to Qt.
    qRegisterMetaType<Message>();
    qRegisterMetaType<FormMessage>();
}

void TestGorvikStrips::userActionsReportOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("+48V") << "phantom_power_pushButton" << 0;
    QTest::newRow("Mic/Line") << "pad_pushButton" << 1;
    QTest::newRow("mute") << "digital_mute_pushButton" << 2;
}

// A click turns into exactly one message (key, new state); the pad button reads Line when on
// and Mic when off.
void TestGorvikStrips::userActionsReportOnce()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    // Declared before the form, so it is destroyed after it; the form keeps the pointer.
    QJsonObject state = stateOf(QJsonArray());
    AnalogInGainForm form(32, &state);
    QSignalSpy spy(&form, &AnalogInGainForm::uiChanged);
    auto *b = form.strips().at(6)->findChild<QPushButton *>(button);
    b->click();
    QCOMPARE(spy.size(), 1);
    auto m = spy.takeFirst().first().value<FormMessage>();
    // The message carries the state after the click. Index 6 is the seventh strip.
    QCOMPARE(m, FormMessage(6, Message(key, true)));
    auto *pad = form.strips().at(6)->findChild<QPushButton *>("pad_pushButton");
    // In the phantom and mute rows the pad has not been touched: its label starts as Line and
    // changes only with the pad itself.
    QCOMPARE(pad->text(), QString("Line"));
    b->click();
    // takeFirst() emptied the spy, so this counts the second click alone.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().value<FormMessage>(), FormMessage(6, Message(key, false)));
    QCOMPARE(pad->text(), key == 1 ? QString("Mic") : QString("Line"));
    // The fader reports its gain as a real number.
    spy.clear();
    faderOf(form.strips().at(6))->setGain(14.0);
    QCOMPARE(spy.size(), 1);
    // The form reports 14.0 as it stands. Stepping it down to 12 is left to stripCommand().
    QCOMPARE(spy.first().first().value<FormMessage>(), FormMessage(6, Message(3, 14.0)));
}

void TestGorvikStrips::appliedMessagesEmitNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("padText");
    QTest::addColumn<double>("gain");
    QTest::newRow("Mic") << 1 << QVariant(false) << "Mic" << 0.0;
    QTest::newRow("Line") << 1 << QVariant(true) << "Line" << 0.0;
    // Gains outside 0 to 51 are pulled to the nearer end: 60 shows 51 and, in the next row, -6
    // shows 0.
    QTest::newRow("gain clamped") << 3 << QVariant(60) << "Line" << 51.0;
    QTest::newRow("gain below") << 3 << QVariant(-6) << "Line" << 0.0;
    // A key outside 0 to 3 is ignored and leaves the controls as they were.
    QTest::newRow("unknown key") << 7 << QVariant(true) << "Line" << 0.0;
}

void TestGorvikStrips::appliedMessagesEmitNothing()
{
    QFETCH(int, key);
    QFETCH(QVariant, value);
    AnalogInChStrip strip;
    QSignalSpy spy(&strip, &AnalogInChStrip::uiChanged);
    strip.onChanged(Message(key, value));
    QTEST(buttonOf(&strip, "pad_pushButton")->text(), "padText");
    QTEST(faderOf(&strip)->Gain(), "gain");
    QCOMPARE(spy.size(), 0);
    // If applying a message blocks signals to avoid an echo, the block must be lifted again;
    // otherwise later clicks and fader moves would go unreported.
    QVERIFY(!strip.signalsBlocked());
    QVERIFY(!faderOf(&strip)->signalsBlocked());
}

void TestGorvikStrips::muteAllGivesThirtyTwoMessages()
{
    QJsonObject state = stateOf(QJsonArray());
    AnalogInGainForm form(32, &state);
    QSignalSpy spy(&form, &AnalogInGainForm::uiChanged);
    // Emitting the form's own signal stands in for the button: every strip switches its mute and
    // reports it, in strip order.
    emit form.muteAll(true);
    QCOMPARE(spy.size(), 32);
    for (int i = 0; i < 32; ++i) {
        QCOMPARE(spy.at(i).first().value<FormMessage>(), FormMessage(i, Message(2, true)));
        QVERIFY(buttonOf(form.strips().at(i), "digital_mute_pushButton")->isChecked());
    }
}

// Switches read 0/false and 1/true alike; defects read as off and 0 dB.
void TestGorvikStrips::channelStateShown_data()
{
    QTest::addColumn<QJsonArray>("channels");
    QTest::addColumn<bool>("phantom");
    QTest::addColumn<bool>("pad");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<double>("gain");
    QTest::newRow("booleans") << QJsonArray { channelObject(true, false, true, 30) } << true
                              << false << true << 30.0;
    QTest::newRow("integers") << QJsonArray { channelObject(1, 1, 0, 12) } << true << true
                              << false << 12.0;
    QTest::newRow("initial zeros") << QJsonArray { channelObject(0, 0, 0, 0) } << false << false
                                   << false << 0.0;
    QTest::newRow("missing keys") << QJsonArray { QJsonObject() } << false << false << false
                                  << 0.0;
    // Only whole numbers count as a gain, so 12.5 becomes 0 rather than 12.
    QTest::newRow("gain no whole number")
        << QJsonArray { channelObject(0, 0, 0, 12.5) } << false << false << false << 0.0;
    QTest::newRow("gain text") << QJsonArray { channelObject(0, 0, 0, "12") } << false << false
                               << false << 0.0;
    // An entry that is not an object is treated like one with every key missing.
    QTest::newRow("not an object") << QJsonArray { 5 } << false << false << false << 0.0;
}

void TestGorvikStrips::channelStateShown()
{
    QFETCH(QJsonArray, channels);
    // Strip 0 starts with everything on and 45 dB, so an expected off or 0 proves that the control
    // was rewritten and not just left alone.
    QJsonObject state = stateOf(QJsonArray { channelObject(true, true, true, 45) });
    AnalogInGainForm form(32, &state);
    // No call to onDataChanged() yet: the constructor already shows the state it is given.
    QCOMPARE(faderOf(form.strips().at(0))->Gain(), 45.0);
    QSignalSpy spy(&form, &AnalogInGainForm::uiChanged);
    // The form sees the new contents through its pointer, but shows them only once onDataChanged()
    // is called.
    state = stateOf(channels);
    form.onDataChanged();
    QWidget *s = form.strips().at(0);
    QTEST(buttonOf(s, "phantom_power_pushButton")->isChecked(), "phantom");
    QTEST(buttonOf(s, "pad_pushButton")->isChecked(), "pad");
    QTEST(buttonOf(s, "digital_mute_pushButton")->isChecked(), "mute");
    QTEST(faderOf(s)->Gain(), "gain");
    QCOMPARE(spy.size(), 0);
    // A state without its array changes nothing.
    state = QJsonObject();
    form.onDataChanged();
    QTEST(faderOf(s)->Gain(), "gain");
}

// A disabled strip is passed over by both bulk updates, channel state and levels, while a message
// addressed to it still gets through.
void TestGorvikStrips::disabledStripKeepsItsControls()
{
    QJsonObject state = stateOf(QJsonArray());
    AnalogInGainForm form(32, &state);
    form.onEnableStrip(2, false);
    state = stateOf(QJsonArray { QJsonObject(), QJsonObject(), channelObject(1, 1, 1, 30) });
    form.onDataChanged();
    QWidget *s = form.strips().at(2);
    // Channel 3 has every switch on in the new state, so an unchecked mute shows that the strip
    // was skipped.
    QVERIFY(!buttonOf(s, "digital_mute_pushButton")->isChecked());
    // A marker differing from the -5 sent to all strips below.
    faderOf(s)->getMeter()->setDbValuePort1(-20);
    form.onLevels(QByteArray(32, char(-5)));
    QCOMPARE(faderOf(s)->getMeter()->dbValuePort1(), -20.0);
    // The form's own message still reaches a disabled strip.
    form.onChanged(FormMessage(2, Message(2, true)));
    QVERIFY(buttonOf(s, "digital_mute_pushButton")->isChecked());
}

void TestGorvikStrips::formIndexesOutOfRange()
{
    QJsonObject state = stateOf(QJsonArray());
    AnalogInGainForm form(32, &state);
    // -1 and 32 lie just outside the valid 0 to 31; both must be dropped without touching any
    // strip.
    form.onChanged(FormMessage(-1, Message(2, true)));
    form.onChanged(FormMessage(32, Message(2, true)));
    form.onSetStripLabel(32, "x");
    form.onEnableStrip(40, false);
    for (AnalogInChStrip *s : form.strips()) {
        QVERIFY(!buttonOf(s, "digital_mute_pushButton")->isChecked());
        QVERIFY(s->isEnabled());
    }
    // 31 is the last valid index. The default label counts from 1, so strip 0 keeps "In 1".
    form.onSetStripLabel(31, "Lectern");
    QCOMPARE(form.strips().at(31)->findChild<QLabel *>("strip_label")->text(), QString("Lectern"));
    QCOMPARE(form.strips().at(0)->findChild<QLabel *>("strip_label")->text(), QString("In 1"));
}

// One signed byte per strip; a short array leaves the strips past its end.
void TestGorvikStrips::levelsReachTheMeters()
{
    QJsonObject state = stateOf(QJsonArray());
    AnalogInGainForm form(32, &state);
    // The marker shows later which meters were left unwritten.
    for (AnalogInChStrip *s : form.strips())
        faderOf(s)->getMeter()->setDbValuePort1(-30);
    QByteArray levels;
    // As signed bytes these are 0xBA = 186 - 256 = -70, then 1 and -12. With three bytes, strip
    // index 3 is the first past the end and keeps -30.
    levels.append(char(0xBA)).append(char(0x01)).append(char(-12));
    form.onLevels(levels);
    QCOMPARE(faderOf(form.strips().at(0))->getMeter()->dbValuePort1(), -70.0);
    QCOMPARE(faderOf(form.strips().at(1))->getMeter()->dbValuePort1(), 1.0);
    QCOMPARE(faderOf(form.strips().at(2))->getMeter()->dbValuePort1(), -12.0);
    QCOMPARE(faderOf(form.strips().at(3))->getMeter()->dbValuePort1(), -30.0);
}

void TestGorvikStrips::rowsSplitInHalves()
{
    QJsonObject state = stateOf(QJsonArray());
    // An odd count shows where the extra strip goes: 5 / 2 = 2, so indexes 0 and 1 fill the first
    // bank and 2 to 4 the second.
    AnalogInGainForm five(5, &state);
    // A strip's parent is its bank widget, so the parent's name tells which row it landed in.
    const auto rowOf = [&five](int i) { return five.strips().at(i)->parentWidget(); };
    QCOMPARE(rowOf(0)->objectName(), QString("bank_1_widget"));
    QCOMPARE(rowOf(1)->objectName(), QString("bank_1_widget"));
    QCOMPARE(rowOf(2)->objectName(), QString("bank_2_widget"));
    QCOMPARE(rowOf(4)->objectName(), QString("bank_2_widget"));
    QCOMPARE(rowOf(0)->layout()->indexOf(five.strips().at(1)), 1);
    AnalogInGainForm full(32, &state);
    // 32 / 2 = 16, so index 15 closes the first bank and 16 opens the second.
    QCOMPARE(full.strips().at(15)->parentWidget()->objectName(), QString("bank_1_widget"));
    QCOMPARE(full.strips().at(16)->parentWidget()->objectName(), QString("bank_2_widget"));
    QVERIFY(full.findChild<QLabel *>("block_label")->isHidden());
}

QTEST_MAIN(TestGorvikStrips)
#include "tst_gorvik_strips.moc"
