/*
 * Checks how the Olvic namespace reads text replies, builds command lines, maps source selectors
 * to mix gains and interprets preset elements. On the reading side a reply is cut to its first
 * line, replyForm classifies it, and a reader for that form fills a DataModel or an output
 * argument. On the sending side each function returns a complete line ending in a carriage return,
 * or an empty array for a number it does not know. Tables in the _data slots feed the slots with
 * the matching names. Each run makes its own model and arrays, so no test depends on another.
 */
#include <QtTest>

#include "OlvicProtocol.h"
#include "ReplyText.h"

using namespace Olvic;

namespace {

// The records a QUERY reply set, as "field=value", in field order.
QStringList setRecords(const DataModel &m)
{
    // The table points into m, so nothing is copied and it is valid just as long as m is. Its
    // order fixes the order of the result: expected lists must follow it, not the order of the
    // keys in the reply. HDMI_IN, for instance, comes late in one reply below but first in its
    // list.
    const struct
    {
        const char *name;
        const ParamValue *p;
    } fields[] = { { "identify", &m.identify }, { "hdmiInSignal", &m.hdmiInSignal },
        { "hdmiOutSignal", &m.hdmiOutSignal }, { "hdcp", &m.hdcp }, { "hpd", &m.hpd },
        { "hdmiAudioOut", &m.hdmiAudioOut }, { "analogIn1Pad", &m.analogIn1Pad },
        { "analogIn2Pad", &m.analogIn2Pad }, { "hdmiOutLMute", &m.hdmiOutLMute },
        { "hdmiOutRMute", &m.hdmiOutRMute }, { "hdmiOutLVolume", &m.hdmiOutLVolume },
        { "hdmiOutRVolume", &m.hdmiOutRVolume }, { "analogOut1Mute", &m.analogOut1Mute },
        { "analogOut2Mute", &m.analogOut2Mute }, { "analogOut1Volume", &m.analogOut1Volume },
        { "analogOut2Volume", &m.analogOut2Volume }, { "danteOut1Mute", &m.danteOut1Mute },
        { "danteOut2Mute", &m.danteOut2Mute }, { "danteOut3Mute", &m.danteOut3Mute },
        { "danteOut4Mute", &m.danteOut4Mute }, { "danteOut1Volume", &m.danteOut1Volume },
        { "danteOut2Volume", &m.danteOut2Volume }, { "danteOut3Volume", &m.danteOut3Volume },
        { "danteOut4Volume", &m.danteOut4Volume }, { "danteOutMonoMix12", &m.danteOutMonoMix12 },
        { "danteOutMonoMix34", &m.danteOutMonoMix34 }, { "danteTx12Delay", &m.danteTx12Delay },
        { "danteTx12Bypass", &m.danteTx12Bypass }, { "advancedRouting", &m.advancedRouting } };
    QStringList out;
    for (const auto &f : fields) {
        // Records that no key touched are left out, so "hpd=0" means a reply really set 0.
        if (f.p->valid)
            out << QStringLiteral("%1=%2").arg(QLatin1String(f.name)).arg(f.p->value);
    }
    return out;
}

} // namespace

class TestOlvicProtocol : public QObject
{
    Q_OBJECT

private slots:
    void olvicModelStartsInvalid();
    void olvicReplyForms_data();
    void olvicReplyForms();
    void olvicQueryKeys_data();
    void olvicQueryKeys();
    void olvicBusReplies_data();
    void olvicBusReplies();
    void olvicShortAndRefusedReplies_data();
    void olvicShortAndRefusedReplies();
    void olvicLevelTokens_data();
    void olvicLevelTokens();
    void olvicCommandSenders_data();
    void olvicCommandSenders();
    void olvicMixTruncatesTowardZero_data();
    void olvicMixTruncatesTowardZero();
    void olvicSourceSelectors_data();
    void olvicSourceSelectors();
    void olvicSelectorFollowsKnobs_data();
    void olvicSelectorFollowsKnobs();
    void olvicPresetElements_data();
    void olvicPresetElements();
    void olvicSnapshotKeysRoundTrip();
};

void TestOlvicProtocol::olvicModelStartsInvalid()
{
    DataModel m;
    QVERIFY(setRecords(m).isEmpty());
    // mixParams lists the gains of the four buses one after another, five inputs each. Index 19 is
    // therefore the fifth input of the last bus, which is knob 20.
    QCOMPARE(m.mixParams.size(), knobs);
    QCOMPARE(m.mixParams.first(), &m.mixHdmi[0]);
    QCOMPARE(m.mixParams.at(19), &m.mixDante2[4]);
    // An unset gain holds 2 and not 0, and 0 is a gain that a bus reply can carry.
    for (const ParamValue *p : m.mixParams)
        QVERIFY(!p->valid && p->value == 2);
}

void TestOlvicProtocol::olvicReplyForms_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("advances");
    QTest::newRow("query") << QByteArray("ACK QUERY ID=OFF\r\n") << int(ReplyForm::Query) << true;
    // A refused reply has the same form as an accepted one and still advances the query, so one
    // NACK does not stop the sequence. The readers have to look at ACK or NACK themselves.
    QTest::newRow("edid refused") << QByteArray("NACK EDID") << int(ReplyForm::Edid) << true;
    QTest::newRow("source") << QByteArray("ACK HDMIAUDOUT ANA") << int(ReplyForm::HdmiAudioOut) << true;
    QTest::newRow("bus 1 refused") << QByteArray("NACK MIX HDMI") << int(ReplyForm::MixHdmi) << true;
    QTest::newRow("bus 4") << QByteArray("ACK MIX DANTE2 0 0 0 0 0") << int(ReplyForm::MixDante2) << true;
    // Forms from here on are recognised but do not advance the query, so one that arrives in
    // between does not skip a step.
    QTest::newRow("lock") << QByteArray("ACK LOCKP 1") << int(ReplyForm::ParamLock) << false;
    QTest::newRow("levels") << QByteArray("ACK GETAUDIOLEVEL TX1=01") << int(ReplyForm::AudioLevel) << false;
    // LOAD and DEFAULTS share one form, and a refused LOAD has it too.
    QTest::newRow("load refused") << QByteArray("NACK LOAD") << int(ReplyForm::Reload) << false;
    QTest::newRow("defaults") << QByteArray("ACK DEFAULTS") << int(ReplyForm::Reload) << false;
    QTest::newRow("set echo") << QByteArray("ACK DOM2 1 1") << int(ReplyForm::Unknown) << false;
    // Only the first line counts.
    QTest::newRow("second line") << QByteArray("ACK DLY 5\nACK QUERY") << int(ReplyForm::Unknown) << false;
    // A lone CR ends the line as well: what is left is "ACK ID 1", which is no known form, and the
    // EDID part is never looked at.
    QTest::newRow("after CR") << QByteArray("ACK ID 1\rACK EDID 3") << int(ReplyForm::Unknown) << false;
}

void TestOlvicProtocol::olvicReplyForms()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, form);
    QFETCH(bool, advances);
    // The line has to be cut out first, as the raw replies may carry line ends or a second line.
    const ReplyForm f = replyForm(ReplyText::line(reply));
    QCOMPARE(int(f), form);
    QCOMPARE(advancesQuery(f), advances);
}

void TestOlvicProtocol::olvicQueryKeys_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("records");
    // The pads are stored the other way round from the other switches: PAD1=ON gives 0 and
    // PAD2=OFF gives 1.
    QTest::newRow("switches and levels")
        << "ACK QUERY ID=OFF HDCP=ON HPD=ON HDMIAUDOUT=ANA PAD1=ON PAD2=OFF AOV1=-12"
        << QStringList { "identify=0", "hdcp=1", "hpd=1", "hdmiAudioOut=0", "analogIn1Pad=0", "analogIn2Pad=1",
               "analogOut1Volume=-12" };
    // The digit in a key picks the output: DOM3 is the mute of Dante output 3. For DMOM it picks a
    // pair, so DMOM2 is outputs 3 and 4.
    QTest::newRow("dante pairs and routing")
        << "ACK QUERY DOM3=ON DOV4=-6 DMOM2=ON ADVR=YES DLY=250 DBYPS=ON HDMI_IN=ON HDMI_OUT=OFF"
        << QStringList { "hdmiInSignal=1", "hdmiOutSignal=0", "danteOut3Mute=1", "danteOut4Volume=-6",
               "danteOutMonoMix34=1", "danteTx12Delay=250", "danteTx12Bypass=1", "advancedRouting=0" };
    // ANA is stored as 0, and another source name, here ORG, as 1.
    QTest::newRow("source other than ANA") << "ACK QUERY HDMIAUDOUT=ORG" << QStringList { "hdmiAudioOut=1" };
    // A token counts for every key it contains.
    QTest::newRow("EDID counts as ID") << "ACK QUERY EDID=ON" << QStringList { "identify=1" };
    // A key in the wrong case is skipped, while a value in the wrong case still sets the record:
    // "on" is not "ON" and gives a valid 0.
    QTest::newRow("case-sensitive") << "ACK QUERY hdcp=ON HPD=on" << QStringList { "hpd=0" };
    // Text that is no number sets a valid 0, which cannot be told from a reported 0.
    QTest::newRow("no number is 0") << "ACK QUERY HOV1=loud HOV2=-3" << QStringList { "hdmiOutLVolume=0", "hdmiOutRVolume=-3" };
    // The value is the part between the first and the second equals sign, so the 9 is lost.
    QTest::newRow("second = cuts") << "ACK QUERY DLY=40=9" << QStringList { "danteTx12Delay=40" };
    // "HDCP ON" falls into two tokens without an equals sign, and both are skipped. The double
    // blank does no harm here, unlike in the bus replies.
    QTest::newRow("no = skipped") << "ACK QUERY HDCP ON  AOM2=ON" << QStringList { "analogOut2Mute=1" };
}

void TestOlvicProtocol::olvicQueryKeys()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, records);
    // A new model for each row ensures that the records found come from this reply alone.
    DataModel m;
    readQueryKeys(reply, m);
    QCOMPARE(setRecords(m), records);
}

void TestOlvicProtocol::olvicBusReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QVector<int>>("gains");
    QTest::newRow("analog") << "ACK MIX ANALOG 0 -100 -100 -100 -100" << QVector<int> { 0, -100, -100, -100, -100 };
    QTest::newRow("dante2") << "ACK MIX DANTE2 0 -100 -100 -100 -6" << QVector<int> { 0, -100, -100, -100, -6 };
    // The gains are stored as received: 6 and -120 are not limited, and the x becomes 0 without
    // making the reply fail.
    QTest::newRow("out of range kept") << "ACK MIX HDMI 6 -120 x 0 0" << QVector<int> { 6, -120, 0, 0, 0 };
    // Two blanks make an empty token: everything moves on by one.
    QTest::newRow("double blank") << "ACK MIX HDMI  1 2 3 4 5" << QVector<int> { 0, 1, 2, 3, 4 };
}

void TestOlvicProtocol::olvicBusReplies()
{
    QFETCH(QString, reply);
    QFETCH(QVector<int>, gains);
    int got[busInputs] = {};
    QVERIFY(readBusGains(reply, got));
    QCOMPARE(QVector<int>(got, got + busInputs), gains);
}

void TestOlvicProtocol::olvicShortAndRefusedReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::newRow("edid short") << "ACK EDID";
    QTest::newRow("edid refused") << "NACK EDID 3";
    QTest::newRow("source short") << "ACK HDMIAUDOUT";
    // Four gains instead of five: a short list is refused, not filled up.
    QTest::newRow("bus short") << "ACK MIX HDMI 0 0 0 0";
    QTest::newRow("bus refused") << "NACK MIX HDMI 0 0 0 0 0";
    QTest::newRow("lock short") << "ACK LOCKP";
}

void TestOlvicProtocol::olvicShortAndRefusedReplies()
{
    QFETCH(QString, reply);
    // The starting values 77, true and 9 occur in no reply of the table, so a reader that writes
    // before it has checked the reply is caught.
    int value = 77;
    bool flag = true;
    int gains[busInputs] = { 9, 9, 9, 9, 9 };
    // replyForm picks the reader, as refused and short replies keep their form. Each reader must
    // return false for them on its own account.
    switch (replyForm(reply)) {
    case ReplyForm::Edid:
        QVERIFY(!readEdid(reply, &value));
        break;
    case ReplyForm::HdmiAudioOut:
        QVERIFY(!readHdmiAudioOut(reply, &flag));
        break;
    case ReplyForm::MixHdmi:
        QVERIFY(!readBusGains(reply, gains));
        break;
    case ReplyForm::ParamLock:
        QVERIFY(!readParamLock(reply, &flag));
        break;
    // A row whose form has no case fails here instead of passing without having called a reader.
    default:
        QFAIL("unexpected form");
    }
    QCOMPARE(value, 77);
    QVERIFY(flag);
    // The first gain is enough. The short and the refused bus reply both begin with 0, so storing
    // gains one by one before the check would have replaced this 9.
    QCOMPARE(gains[0], 9);
}

void TestOlvicProtocol::olvicLevelTokens_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("levels");
    // The names count from 1 and the index from 0, so TX1 becomes index 0.
    QTest::newRow("all six") << "ACK GETAUDIOLEVEL TX1=01 TX2=00 TX3=02 TX4=01 RX1=00 RX2=01"
                             << QStringList { "TX0=1", "TX1=0", "TX2=2", "TX3=1", "RX0=0", "RX1=1" };
    // Values are hex and just the low byte is kept: 1FF becomes FF, which is 255, and 0a is 10.
    QTest::newRow("hex, low byte") << "ACK GETAUDIOLEVEL TX1=1FF RX2=0a" << QStringList { "TX0=255", "RX1=10" };
    QTest::newRow("not hex is 0") << "ACK GETAUDIOLEVEL TX2=zz" << QStringList { "TX1=0" };
    // TX1 has no equals sign, tx2 is in the wrong case and TX5 is beyond the four transmit
    // channels, which leaves RX1.
    QTest::newRow("no = and unknown names") << "ACK GETAUDIOLEVEL TX1 tx2=01 TX5=01 RX1=01"
                                            << QStringList { "RX0=1" };
    // Tokens 0 and 1 are taken to be the ACK and the command word, so a level in front of them is
    // not read.
    QTest::newRow("from token 2 only") << "TX1=01 ACK GETAUDIOLEVEL" << QStringList {};
}

void TestOlvicProtocol::olvicLevelTokens()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, levels);
    QStringList got;
    for (const Level &l : readLevels(reply))
        got << QStringLiteral("%1%2=%3").arg(l.tx ? "TX" : "RX").arg(l.index).arg(l.level);
    QCOMPARE(got, levels);
}

void TestOlvicProtocol::olvicCommandSenders_data()
{
    // The commands are built here, while the table is filled; the test slot merely compares two
    // byte arrays. To step into a builder, stop in this slot.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("wire");
    // The second argument says consumer, and the wire carries its opposite: false is sent as 1.
    QTest::newRow("pad pro") << analogInPad(1, false) << QByteArray("PAD 1 1\r");
    QTest::newRow("pad consumer") << analogInPad(2, true) << QByteArray("PAD 2 0\r");
    QTest::newRow("analog mute") << analogOutMute(2, true) << QByteArray("AOM 2 1\r");
    QTest::newRow("analog volume") << analogOutVolume(1, -20) << QByteArray("AOV 1 -20\r");
    QTest::newRow("hdmi floor") << hdmiOutVolume(1, -100) << QByteArray("HOV 1 -100\r");
    QTest::newRow("hdmi top") << hdmiOutVolume(2, 20) << QByteArray("HOV 2 20\r");
    QTest::newRow("hdmi mute") << hdmiOutMute(2, false) << QByteArray("HOM 2 0\r");
    // Dante outputs go out as pair and position: 1 and 2 are DOM1 1 and DOM1 2, while 3 is DOM2 1.
    // The volumes follow the same rule, so output 4 is DOV2 2.
    QTest::newRow("dante 1 mute") << danteOutMute(1, true) << QByteArray("DOM1 1 1\r");
    QTest::newRow("dante 2 mute") << danteOutMute(2, false) << QByteArray("DOM1 2 0\r");
    QTest::newRow("dante 3 mute") << danteOutMute(3, true) << QByteArray("DOM2 1 1\r");
    QTest::newRow("dante 4 volume") << danteOutVolume(4, -6) << QByteArray("DOV2 2 -6\r");
    QTest::newRow("mono mix") << danteOutMonoMix(2, true) << QByteArray("DMOM 2 1\r");
    QTest::newRow("switch") << switchCommand("LOCKP", false) << QByteArray("LOCKP 0\r");
    QTest::newRow("value") << valueCommand("EDID", 15) << QByteArray("EDID 15\r");
    // A number outside the range gives an empty array instead of a command, here and in the three
    // rows below.
    QTest::newRow("pad 3") << analogInPad(3, true) << QByteArray();
    QTest::newRow("dante 0") << danteOutMute(0, true) << QByteArray();
    QTest::newRow("dante 5") << danteOutVolume(5, 0) << QByteArray();
    QTest::newRow("mono 3") << danteOutMonoMix(3, true) << QByteArray();
}

void TestOlvicProtocol::olvicCommandSenders()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, wire);
    QCOMPARE(command, wire);
}

void TestOlvicProtocol::olvicMixTruncatesTowardZero_data()
{
    QTest::addColumn<int>("knob");
    QTest::addColumn<QVector<double>>("gains");
    QTest::addColumn<QByteArray>("wire");
    // Knobs 6 to 10 belong to the second bus, ANALOG. The fraction is dropped, so -12.7 is sent as
    // -12 and not rounded to -13.
    QTest::newRow("knob 8 at -12.7") << 8 << QVector<double> { 0, 0, -12.7, 0, 0 } << QByteArray("MIX ANALOG 0 0 -12 0 0\r");
    // -99.9 becomes -99, so a knob just above the bottom does not send -100. -0.5 becomes a plain
    // 0 with no minus sign.
    QTest::newRow("-0.5 and -0.4 are 0") << 1 << QVector<double> { -0.5, -0.4, -99.9, -100, 0 }
                                         << QByteArray("MIX HDMI 0 0 -99 -100 0\r");
    QTest::newRow("knob 11") << 11 << QVector<double> { -1, -2, -3, -4, -5 } << QByteArray("MIX DANTE1 -1 -2 -3 -4 -5\r");
    QTest::newRow("knob 20") << 20 << QVector<double> { 0, -100, -100, -100, -6 } << QByteArray("MIX DANTE2 0 -100 -100 -100 -6\r");
    // There is no bus beyond knob 20 or below knob 1, and mixCommand answers such a bus with an
    // empty array.
    QTest::newRow("knob 21") << 21 << QVector<double> { 0, 0, 0, 0, 0 } << QByteArray();
    QTest::newRow("knob 0") << 0 << QVector<double> { 0, 0, 0, 0, 0 } << QByteArray();
}

void TestOlvicProtocol::olvicMixTruncatesTowardZero()
{
    QFETCH(int, knob);
    QFETCH(QVector<double>, gains);
    QFETCH(QByteArray, wire);
    // A command carries all five gains of the bus, so turning one knob also needs the current
    // values of its four neighbours.
    QCOMPARE(mixCommand(busOfKnob(knob), gains.constData()), wire);
}

void TestOlvicProtocol::olvicSourceSelectors_data()
{
    QTest::addColumn<int>("selector");
    QTest::addColumn<int>("index");
    QTest::addColumn<QVector<int>>("gains"); // empty: nothing
    const QVector<int> none;
    // Index 0 is the "n/a" choice. It routes nothing, so selectorGains returns false.
    QTest::newRow("hdmi n/a") << int(Selector::HdmiOut) << 0 << none;
    // The chosen input gets 0 and the other four get -100. The rows show the order of the inputs:
    // analog is first, Dante 3/4 third, HDMI fourth and S/PDIF last.
    QTest::newRow("hdmi input") << int(Selector::HdmiOut) << 1 << QVector<int> { -100, -100, -100, 0, -100 };
    QTest::newRow("hdmi dante") << int(Selector::HdmiOut) << 2 << QVector<int> { -100, 0, -100, -100, -100 };
    QTest::newRow("hdmi analog") << int(Selector::HdmiOut) << 3 << QVector<int> { 0, -100, -100, -100, -100 };
    QTest::newRow("hdmi 4") << int(Selector::HdmiOut) << 4 << none;
    QTest::newRow("dante spdif") << int(Selector::DanteTx12) << 2 << QVector<int> { -100, -100, -100, -100, 0 };
    // The number of choices differs per selector: 3 is valid for HdmiOut but already too high for
    // DanteTx12.
    QTest::newRow("dante 3") << int(Selector::DanteTx12) << 3 << none;
    QTest::newRow("analog dante 3/4") << int(Selector::AnalogOut12) << 2 << QVector<int> { -100, -100, 0, -100, -100 };
    QTest::newRow("analog -1") << int(Selector::AnalogOut12) << -1 << none;
}

void TestOlvicProtocol::olvicSourceSelectors()
{
    QFETCH(int, selector);
    QFETCH(int, index);
    QFETCH(QVector<int>, gains);
    int got[busInputs] = {};
    // An empty list in the row stands for a false return, so the result is compared with whether
    // gains are expected.
    QCOMPARE(selectorGains(Selector(selector), index, got), !gains.isEmpty());
    if (!gains.isEmpty())
        QCOMPARE(QVector<int>(got, got + busInputs), gains);
}

void TestOlvicProtocol::olvicSelectorFollowsKnobs_data()
{
    QTest::addColumn<int>("selector");
    QTest::addColumn<QVector<double>>("gains");
    QTest::addColumn<int>("index");
    // The reverse of selectorGains: the gains are truncated as for sending and then matched. -0.5
    // counts as 0, so this is the analog pattern, index 3.
    QTest::newRow("analog by truncation") << int(Selector::HdmiOut) << QVector<double> { -0.5, -100, -100, -100, -100 } << 3;
    // Truncation gives -99, not -100, so the pattern does not match and the selector falls back to
    // 0.
    QTest::newRow("-99.9 is not -100") << int(Selector::HdmiOut) << QVector<double> { 0, -99.9, -100, -100, -100 } << 0;
    // With five inputs open no single source is selected, which also gives 0.
    QTest::newRow("all 0") << int(Selector::HdmiOut) << QVector<double> { 0, 0, 0, 0, 0 } << 0;
    QTest::newRow("dante hdmi") << int(Selector::DanteTx12) << QVector<double> { -100, -100, -100, 0, -100 } << 1;
    // The analog input alone is a choice for HdmiOut but not for AnalogOut12, so the same gains
    // yield 0 here.
    QTest::newRow("analog input 1 unknown") << int(Selector::AnalogOut12) << QVector<double> { 0, -100, -100, -100, -100 } << 0;
}

void TestOlvicProtocol::olvicSelectorFollowsKnobs()
{
    QFETCH(int, selector);
    QFETCH(QVector<double>, gains);
    QFETCH(int, index);
    QCOMPARE(selectorIndex(Selector(selector), gains.constData()), index);
}

void TestOlvicProtocol::olvicPresetElements_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("flag");
    using K = PresetValue::Kind;
    // Where an element carries a number, the flag tells whether it is non-zero: 4 and -30 give
    // true, 0 gives false.
    QTest::newRow("edid") << "EDID" << "4" << int(K::Edid) << 0 << 4 << true;
    // Values 5 and -1 are out of range and the element is ignored, not clamped to the nearest
    // valid one.
    QTest::newRow("edid 5 ignored") << "EDID" << "5" << int(K::Ignored) << 0 << 0 << false;
    QTest::newRow("edid -1 ignored") << "EDID" << "-1" << int(K::Ignored) << 0 << 0 << false;
    // For a pad the flag means Pro and the number stays 0. analogInPad takes true for consumer, so
    // the flag has to be negated on its way there.
    QTest::newRow("pad Pro") << "PAD1" << "Pro" << int(K::Pad) << 1 << 0 << true;
    QTest::newRow("pad pro is consumer") << "PAD2" << "pro" << int(K::Pad) << 2 << 0 << false;
    QTest::newRow("dante mute") << "DOM4" << "1" << int(K::DanteOutMute) << 4 << 1 << true;
    QTest::newRow("mono mix") << "DMOM2" << "1" << int(K::MonoMix) << 2 << 1 << true;
    QTest::newRow("volume") << "HOV2" << "-30" << int(K::HdmiOutVolume) << 2 << -30 << true;
    // An empty switch reads as 0 and is applied, whereas an empty knob further down is ignored.
    QTest::newRow("empty hdcp is 0") << "HDCP" << "" << int(K::Hdcp) << 0 << 0 << false;
    QTest::newRow("hdmi source") << "HDMIAUDOUT" << "1" << int(K::HdmiAudioOut) << 0 << 1 << true;
    QTest::newRow("knob") << "Knob_20" << "-12" << int(K::Knob) << 20 << -12 << true;
    // A knob accepts whole numbers alone. -12.5 is not cut to -12 as mixCommand would do; the
    // element is ignored.
    QTest::newRow("knob with decimals left") << "Knob_3" << "-12.5" << int(K::Ignored) << 0 << 0 << false;
    QTest::newRow("empty knob left") << "Knob_3" << "" << int(K::Ignored) << 0 << 0 << false;
    QTest::newRow("knob 21") << "Knob_21" << "0" << int(K::Ignored) << 0 << 0 << false;
    // The key must match exactly, so a leading zero makes it unknown even though the number is in
    // range.
    QTest::newRow("knob 01") << "Knob_01" << "0" << int(K::Ignored) << 0 << 0 << false;
    QTest::newRow("case") << "hdcp" << "1" << int(K::Ignored) << 0 << 0 << false;
    QTest::newRow("DOM5") << "DOM5" << "1" << int(K::Ignored) << 0 << 0 << false;
    QTest::newRow("frame") << "SNAPSHOT_DATA" << "" << int(K::Ignored) << 0 << 0 << false;
}

void TestOlvicProtocol::olvicPresetElements()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(int, number);
    QFETCH(bool, flag);
    const PresetValue v = presetValue(key, text);
    QCOMPARE(int(v.kind), kind);
    // For an ignored element the kind is the whole result. The remaining columns of such rows are
    // fillers and must not be compared.
    if (kind == int(PresetValue::Ignored))
        return;
    QCOMPARE(v.index, index);
    QCOMPARE(v.number, number);
    QCOMPARE(v.flag, flag);
}

// Every element the window writes is one the loader applies.
void TestOlvicProtocol::olvicSnapshotKeysRoundTrip()
{
    const QStringList &keys = snapshotKeys();
    QCOMPARE(keys.size(), 47);
    QCOMPARE(keys.first(), QString("EDID"));
    // HDMIAUDOUT at index 26 leaves 47 - 27 = 20 places after it, as many as there are knobs, with
    // Knob_20 at the end.
    QCOMPARE(keys.at(26), QString("HDMIAUDOUT"));
    QCOMPARE(keys.last(), QString("Knob_20"));
    // "0" is a valid value for the numeric elements, including the knobs, which would reject an
    // empty text. The pads get "Pro". On failure the message names the key, as the loop has no
    // table row to show.
    for (const QString &key : keys)
        QVERIFY2(presetValue(key, key.startsWith("PAD") ? "Pro" : "0").kind != PresetValue::Ignored, qPrintable(key));
}

// No window is created, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestOlvicProtocol)
#include "tst_olvic_protocol.moc"
