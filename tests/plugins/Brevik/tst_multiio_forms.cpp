/*
 * Checks the analogue input and output gain forms on their own, with JSON objects and hand-made
 * level datagrams in place of a device. The forms keep pointers to the test's QJsonObjects, so a
 * test changes an object and calls onDataChanged to have it shown. Values travel from there into
 * the strips' widgets, and clicks travel back out as uiChanged signals, which a QSignalSpy
 * records. The objects have to outlive the form that reads them, which is why they are declared
 * ahead of it.
 */
#include <QtTest>

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

#include "AnalogInChStrip.h"
#include "AnalogInGainForm.h"
#include "AnalogOutChStrip.h"
#include "AnalogOutGainForm.h"
#include "VmDspGain.h"
#include "VmMeter.h"
#include "ui_AnalogInChStrip.h"
#include "ui_AnalogOutChStrip.h"

using namespace multiio;

namespace {

// Wraps a channel array in the envelope of an answered get. The forms look for the array under
// "value", with one element per channel.
QJsonObject stored(const QJsonArray &value)
{
    return QJsonObject { { "result", "OK" }, { "cmd", "get" }, { "value", value } };
}

// Byte i holds -i from offset 3 on, so a meter showing -15 has read byte 15. The bytes before that
// are a header, of which only the first is set.
QByteArray levelDatagram(int size)
{
    QByteArray d(size, '\0');
    d[0] = char(0x81);
    for (int i = 3; i < size; ++i)
        d[i] = char(-i);
    return d;
}

} // namespace

class TestMultiIoForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The spy keeps signal arguments by registered type, so both types are registered under
        // their qualified names before the first spy is made.
        qRegisterMetaType<ChannelEdit>("multiio::ChannelEdit");
        qRegisterMetaType<StripEdit>("multiio::StripEdit");
    }
    void inputValues_data();
    void inputValues();
    void outputValues_data();
    void outputValues();
    void levels_data();
    void levels();
    void editsAndMuteAll();
    void labelsAndRanges();
};

void TestMultiIoForms::inputValues_data()
{
    QTest::addColumn<QJsonObject>("element");
    QTest::addColumn<bool>("phantom");
    QTest::addColumn<QString>("padText");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<double>("gain");
    QTest::newRow("pad 8dB, gain 12") << QJsonObject { { "phantom_power", true }, { "pad", "8dB" }, { "mute", true }, { "gain", 12 } }
                                      << true << "Line" << true << 12.0;
    QTest::newRow("no pad") << QJsonObject { { "pad", "none" }, { "gain", -3 } } << false << "Mic" << false << -3.0;
    // The comparison with "none" is exact, so "None" counts as a pad and the button reads Line.
    QTest::newRow("pad text in other case counts") << QJsonObject { { "pad", "None" } } << false << "Line" << false << 0.0;
    // Input gain is held to -8 to 34, so 40 shows as 34.
    QTest::newRow("gain clamped") << QJsonObject { { "pad", "none" }, { "gain", 40 } } << false << "Mic" << false << 34.0;
    QTest::newRow("missing gain") << QJsonObject { { "pad", "none" } } << false << "Mic" << false << 0.0;
}

void TestMultiIoForms::inputValues()
{
    QFETCH(QJsonObject, element);
    QFETCH(bool, phantom);
    QFETCH(QString, padText);
    QFETCH(bool, mute);
    QFETCH(double, gain);
    QJsonObject status;
    // Five elements for four strips: the fifth is cut off.
    QJsonObject inputs = stored({ element, element, QJsonObject(), QJsonObject(), element });
    AnalogInGainForm form(4, &status, &inputs, nullptr);
    QSignalSpy edits(&form, &MultiIoGainForm::uiChanged);
    form.onDataChanged();
    auto *strip = static_cast<AnalogInChStrip *>(form.strip(1));
    QCOMPARE(strip->form()->phantom_power_pushButton->isChecked(), phantom);
    QCOMPARE(strip->form()->pad_pushButton->text(), padText);
    QCOMPARE(strip->form()->digital_mute_pushButton->isChecked(), mute);
    QCOMPARE(strip->form()->vmdspgain->Gain(), gain);
    // Showing stored values must not raise uiChanged, or every refresh would come back as a user
    // edit.
    QCOMPARE(edits.count(), 0);
    // A disabled strip keeps what it showed.
    form.onEnableStrip(1, false);
    // The form reads this object through its pointer, so the assignment is all it takes to hand
    // over new data. Strip 1 would show 5 here if it were still enabled.
    inputs = stored({ QJsonObject(), QJsonObject { { "pad", "none" }, { "gain", 5 } } });
    form.onDataChanged();
    QCOMPARE(strip->form()->vmdspgain->Gain(), gain);
    // Strip 0 is enabled and does follow the new data: an element without a pad key is not "none",
    // so it shows Line.
    QCOMPARE(static_cast<AnalogInChStrip *>(form.strip(0))->form()->pad_pushButton->text(), QStringLiteral("Line"));
}

void TestMultiIoForms::outputValues_data()
{
    QTest::addColumn<QJsonArray>("value");
    QTest::addColumn<QStringList>("pads");
    QTest::addColumn<double>("gain0");
    // Outputs read the pad the other way round from inputs: "none" shows as Line and "40dB" as
    // Mic. Their gain is held to -127 to 0, so -130 shows as -127.
    const QJsonObject none { { "pad", "none" }, { "gain", -130 } };
    const QJsonObject pad { { "pad", "40dB" }, { "gain", 5 } };
    QTest::newRow("four") << QJsonArray { none, pad, pad, none } << QStringList { "Line", "Mic" } << -127.0;
    // Two elements for four strips leave the pad buttons alone, so the "40dB" is not shown as Mic.
    // The gain is still taken, with 5 held to 0.
    QTest::newRow("two elements keep the pads") << QJsonArray { pad, none } << QStringList { "Line", "Line" } << 0.0;
}

void TestMultiIoForms::outputValues()
{
    QFETCH(QJsonArray, value);
    QFETCH(QStringList, pads);
    QFETCH(double, gain0);
    QJsonObject status;
    QJsonObject outputs = stored(value);
    // There is no onDataChanged call here, since the constructor already shows the stored data.
    AnalogOutGainForm form(4, &status, &outputs, nullptr);
    QStringList seen;
    for (int i = 0; i < 2; ++i)
        seen << static_cast<AnalogOutChStrip *>(form.strip(i))->form()->pad_pushButton->text();
    QCOMPARE(seen, pads);
    QCOMPARE(static_cast<AnalogOutChStrip *>(form.strip(0))->form()->vmdspgain->Gain(), gain0);
    // isHidden is asked because the form is never shown, and isVisible would be false for every
    // button.
    QVERIFY(static_cast<AnalogOutChStrip *>(form.strip(2))->form()->pad_pushButton->isHidden());
    QVERIFY(!static_cast<AnalogOutChStrip *>(form.strip(1))->form()->pad_pushButton->isHidden());
}

void TestMultiIoForms::levels_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("meterType");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("inputs");
    QTest::addColumn<QList<int>>("outputs");
    // Datagram bytes give -3 and below, so a 1 can only be the value set beforehand.
    const int keep = 1; // a level the datagram did not reach
    // The levels lie in groups of one byte per channel from offset 3. For four channels the inputs
    // start at 3, the pre outputs at 3 + 4 = 7 and the post outputs at 3 + 3 * 4 = 15.
    QTest::newRow("4 post") << 4 << 1 << 19 << QList<int> { -3, -4, -5, -6 } << QList<int> { -15, -16, -17, -18 };
    QTest::newRow("4 pre") << 4 << 0 << 19 << QList<int> { -3, -4, -5, -6 } << QList<int> { -7, -8, -9, -10 };
    // Five bytes reach offsets 3 and 4 only, so two inputs change and the rest keep their level.
    QTest::newRow("4 short") << 4 << 1 << 5 << QList<int> { -3, -4, keep, keep } << QList<int> { keep, keep, keep, keep };
    // With eight channels the post outputs start at 3 + 3 * 8 = 27.
    QTest::newRow("8 post") << 8 << 1 << 35 << QList<int> { -3, -4, -5, -6, -7, -8, -9, -10 }
                            << QList<int> { -27, -28, -29, -30, -31, -32, -33, -34 };
    QTest::newRow("8 pre") << 8 << 0 << 35 << QList<int> { -3, -4, -5, -6, -7, -8, -9, -10 }
                           << QList<int> { -11, -12, -13, -14, -15, -16, -17, -18 };
}

void TestMultiIoForms::levels()
{
    QFETCH(int, channels);
    QFETCH(int, meterType);
    QFETCH(int, size);
    QFETCH(QList<int>, inputs);
    QFETCH(QList<int>, outputs);
    QJsonObject status, data;
    AnalogInGainForm in(quint8(channels), &status, &data, nullptr);
    AnalogOutGainForm out(quint8(channels), &status, &data, nullptr);
    auto meter = [](MultiIoStrip *s) { return s->findChild<VMMeter *>(); };
    for (int i = 0; i < channels; ++i) {
        meter(in.strip(i))->setDbValuePort1(1);
        meter(out.strip(i))->setDbValuePort1(1);
    }
    // The meter type goes in before the levels because it selects the group the outputs read. The
    // inputs read the same bytes either way.
    in.onMeterType(e_meter_type(meterType));
    out.onMeterType(e_meter_type(meterType));
    in.onLevels(levelDatagram(size));
    out.onLevels(levelDatagram(size));
    QList<int> gotIn, gotOut;
    for (int i = 0; i < channels; ++i) {
        gotIn << qRound(meter(in.strip(i))->dbValuePort1());
        gotOut << qRound(meter(out.strip(i))->dbValuePort1());
    }
    QCOMPARE(gotIn, inputs);
    QCOMPARE(gotOut, outputs);
}

void TestMultiIoForms::editsAndMuteAll()
{
    QJsonObject status, data;
    AnalogInGainForm in(4, &status, &data, nullptr);
    AnalogOutGainForm out(4, &status, &data, nullptr);
    QSignalSpy inEdits(&in, &MultiIoGainForm::uiChanged);
    QSignalSpy outEdits(&out, &MultiIoGainForm::uiChanged);
    static_cast<AnalogInChStrip *>(in.strip(2))->form()->phantom_power_pushButton->click();
    static_cast<AnalogOutChStrip *>(out.strip(1))->form()->pad_pushButton->click();
    QCOMPARE(inEdits.count(), 1);
    QCOMPARE(inEdits.at(0).at(0).value<ChannelEdit>(), ChannelEdit(2, StripEdit(0, true)));
    // An edit is the channel with a pair of control number and value. The numbers belong to the
    // kind of strip: 2 is the pad on an output but the mute on an input.
    QCOMPARE(outEdits.at(0).at(0).value<ChannelEdit>(), ChannelEdit(1, StripEdit(2, true)));
    QCOMPARE(static_cast<AnalogOutChStrip *>(out.strip(1))->form()->pad_pushButton->text(), QStringLiteral("Line"));

    // Mute all reaches every strip, a disabled one too, as one edit per channel in order.
    in.onEnableStrip(3, false);
    // Drops the phantom power edit recorded above, so that the index below equals the channel.
    inEdits.clear();
    emit in.muteAll(true);
    QCOMPARE(inEdits.count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(inEdits.at(i).at(0).value<ChannelEdit>(), ChannelEdit(i, StripEdit(2, true)));
    QVERIFY(static_cast<AnalogInChStrip *>(in.strip(3))->form()->digital_mute_pushButton->isChecked());

    // Whole-dB steps: one slider step from -8 dB is -4 dB.
    VmDspGain *fader = static_cast<AnalogInChStrip *>(in.strip(0))->form()->vmdspgain;
    inEdits.clear();
    fader->slider->setValue(fader->slider->minimum() + 10);
    QVERIFY(!inEdits.isEmpty());
    // Only the last edit is compared, so further signals during the slider move are allowed.
    QCOMPARE(inEdits.last().at(0).value<ChannelEdit>().second.second.toDouble(), -4.0);
}

void TestMultiIoForms::labelsAndRanges()
{
    QJsonObject status, data;
    AnalogInGainForm in(4, &status, &data, nullptr);
    AnalogOutGainForm out(8, &status, &data, nullptr);
    // Index 4 is one past the last of four strips and must be ignored. Strip 3 keeping its default
    // label below shows that it does not land on a neighbour.
    in.onSetStripLabel(4, "ignored");
    in.onSetStripLabel(1, "Vox");
    QCOMPARE(static_cast<AnalogInChStrip *>(in.strip(1))->form()->strip_label->text(), QStringLiteral("Vox"));
    QCOMPARE(static_cast<AnalogInChStrip *>(in.strip(3))->form()->strip_label->text(), QStringLiteral("In 4"));
    QCOMPARE(static_cast<AnalogOutChStrip *>(out.strip(7))->form()->strip_label->text(), QStringLiteral("Out 8"));
    // These lower ends match the clamping in the value tests: -8 for inputs and -127 for outputs.
    QCOMPARE(static_cast<AnalogInChStrip *>(in.strip(0))->form()->vmdspgain->MinGain(), -8.0);
    QCOMPARE(static_cast<AnalogOutChStrip *>(out.strip(0))->form()->vmdspgain->MinGain(), -127.0);
    QCOMPARE(static_cast<AnalogOutChStrip *>(out.strip(0))->form()->vmdspgain->minimumSize(), QSize(57, 140));
}

QTEST_MAIN(TestMultiIoForms)
#include "tst_multiio_forms.moc"
