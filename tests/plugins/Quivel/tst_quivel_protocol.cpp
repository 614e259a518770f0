/*
 * Checks how replies from a unit are read and how gains, routes and preset elements are converted,
 * with no device and no window involved. The reply cases start from a fresh DataModel and
 * StatusData, pass a raw reply to parseReply and look at both results: the returned Reply, whose
 * effects tell the caller what to do next, and the model, whose changed flags mark the fields that
 * were written. The other cases call parseRouteList, volumeDb, presetGainDb and presetSetting
 * directly. No state is carried from one row to the next.
 */
#include <QtTest>

#include "DataModel.h"
#include "QuivelProtocol.h"
#include "StatusData.h"

using namespace Quivel;

// QtTest stores table cells by their Qt meta type, so these two types are declared before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(QVector<Quivel::Route>)

namespace {

// A status block: every mute 0, every gain -1 dB, with the given bytes set.
QByteArray blockOf(std::initializer_list<std::pair<int, int>> set = {}, int size = 67)
{
    // Layout as the cases use it: bytes 0 to 31 hold the mutes, 32 to 63 the gains, 64 identify
    // and 65 the panel lock.
    QByteArray b(size, '\0');
    // 0xFF is -1 when read as a signed byte. The second bound keeps the loop inside a block made
    // shorter than 64 bytes.
    for (int i = 32; i < 64 && i < size; ++i)
        b[i] = char(0xFF);
    // Applied after the fill, so a pair can replace a gain. The index must be below size.
    for (const auto &s : set)
        b[s.first] = char(s.second);
    return b;
}

} // namespace

// QtTest finds the private slots through the meta object and pairs a test with its table by the
// suffix _data, so the two have to be renamed together.
class TestQuivelProtocol : public QObject
{
    Q_OBJECT

private slots:
    void markers_data();
    void markers();
    void statusBlock_data();
    void statusBlock();
    void statusBlockIgnored_data();
    void statusBlockIgnored();
    void polarityMask_data();
    void polarityMask();
    void routeList_data();
    void routeList();
    void routeSetReply_data();
    void routeSetReply();
    void routeReplyWaitsForTheGrid();
    void roundings_data();
    void roundings();
    void volumeNearHalves_data();
    void volumeNearHalves();
    void presetElements_data();
    void presetElements();
};

// Which handling each reply reaches and whether it ends the current query step.
void TestQuivelProtocol::markers_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("advance");
    QTest::addColumn<int>("panelLock"); // -1 untouched
    QTest::addColumn<std::optional<int>>("displayTimeout");
    QTest::addColumn<bool>("reload");
    QTest::addColumn<bool>("versionAck");
    // A cell must have exactly the type of its column, so the empty value is a typed optional and
    // not std::nullopt.
    const std::optional<int> none;
    QTest::newRow("QUERY") << QByteArray("ACK QUERY ID=OFF POST=0\r") << true << -1 << none
                           << false << false;
    // Same marker as the row above, but a POST value other than 0 keeps the query step open.
    QTest::newRow("QUERY POST error")
        << QByteArray("ACK QUERY ID=OFF POST=12\r") << false << -1 << none << false << false;
    // Unsolicited: the box follows, the query step does not end.
    QTest::newRow("panel lock on")
        << QByteArray("ACK GET_PANEL_LOCK ON\r") << false << 1 << none << false << false;
    // A word other than ON reads as unlocked, while a reply with no word at all, in the next row,
    // leaves the lock untouched.
    QTest::newRow("panel lock other word")
        << QByteArray("ACK GET_PANEL_LOCK OFF\r") << false << 0 << none << false << false;
    QTest::newRow("panel lock short")
        << QByteArray("ACK GET_PANEL_LOCK\r") << false << -1 << none << false << false;
    QTest::newRow("panel lock refused")
        << QByteArray("NACK GET_PANEL_LOCK ON\r") << false << -1 << none << false << false;
    // A refused GSTAT, GCPR or GDT still ends its step, so a query the unit does not support
    // cannot hold up the ones after it.
    QTest::newRow("GSTAT refused") << QByteArray("NACK GSTAT\r") << true << -1 << none << false
                                   << false;
    QTest::newRow("GCPR refused") << QByteArray("NACK GCPR\r") << true << -1 << none << false
                                  << false;
    QTest::newRow("GDT") << QByteArray("ACK GDT 45\r") << true << -1 << std::optional<int>(45)
                         << false << false;
    QTest::newRow("GDT refused") << QByteArray("NACK GDT\r") << true << -1 << none << false
                                 << false;
    QTest::newRow("SCPR does not advance")
        << QByteArray("ACK SCPR 3 7\r") << false << -1 << none << false << false;
    QTest::newRow("LOCKP does not advance")
        << QByteArray("ACK LOCKP 1\r") << false << -1 << none << false << false;
    // A refusal names the lock the unit did not take: the record keeps its own.
    QTest::newRow("LOCKP refused") << QByteArray("NACK LOCKP 1\r") << false << -1 << none << false << false;
    // LOAD and DEFAULTS ask for a reload, because the values held so far may no longer match the
    // unit.
    QTest::newRow("LOAD") << QByteArray("ACK LOAD 2\r") << false << -1 << none << true << false;
    QTest::newRow("DEFAULTS") << QByteArray("ACK DEFAULTS\r") << false << -1 << none << true
                              << false;
    QTest::newRow("VERSION") << QByteArray("ACK VERSION 1.3\r") << false << -1 << none << false
                             << true;
    // The GDT marker stands after a line feed and not at the start of the reply, so neither its
    // timeout nor its advance is taken.
    QTest::newRow("after a line feed") << QByteArray("ACK SPL 1\n ACK GDT 30\r") << false << -1
                                       << none << false << false;
    QTest::newRow("unknown") << QByteArray("HELLO\r") << false << -1 << none << false << false;
}

void TestQuivelProtocol::markers()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, panelLock);
    DataModel model;
    StatusData status;
    const Reply r = parseReply(reply, model, status);
    QTEST(r.effects.advance, "advance");
    // Folds the optional lock into one number: absent is -1, off is 0, on is 1. This keeps "not
    // reported" apart from "off".
    QCOMPARE(r.effects.panelLock ? int(*r.effects.panelLock) : -1, panelLock);
    QTEST(r.effects.displayTimeout, "displayTimeout");
    QTEST(r.effects.reload, "reload");
    QTEST(r.versionAck, "versionAck");
    // Only an accepted LOCKP reaches the record's parameter lock.
    QCOMPARE(r.effects.paramLock.has_value(), reply.startsWith("ACK LOCKP"));
}

void TestQuivelProtocol::statusBlock_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("mute");
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("identify");
    QTest::addColumn<bool>("panelLock");
    // Byte 40 is gain byte 8, counted from 32, hence output 9. 0xF4 is 244, and as a signed byte
    // 244 - 256 = -12.
    QTest::newRow("byte 40 = 0xF4: output 9 at -12 dB")
        << blockOf({ { 40, 0xF4 } }) << 9 << 0 << -12 << 0 << false;
    QTest::newRow("byte 3 = 1 mutes output 4") << blockOf({ { 3, 1 } }) << 4 << 1 << -1 << 0
                                               << false;
    // The two halves differ in sign: 0x80 as a gain is -128, but 0xFF as a mute stays 255 and must
    // not become -1.
    QTest::newRow("output 32 last gain byte")
        << blockOf({ { 63, 0x80 }, { 31, 0xFF } }) << 32 << 255 << -128 << 0 << false;
    QTest::newRow("identify and panel lock")
        << blockOf({ { 64, 1 }, { 65, 1 } }) << 1 << 0 << -1 << 1 << true;
    // The 13 bytes past the 67th are surplus and must not make the block invalid.
    QTest::newRow("longer block read to its 67th byte")
        << blockOf({ { 32, 0x05 } }, 80) << 1 << 0 << 5 << 0 << false;
}

void TestQuivelProtocol::statusBlock()
{
    QFETCH(QByteArray, block);
    QFETCH(int, output);
    DataModel model;
    StatusData status;
    // The block follows the carriage return as raw bytes, zeros included, so the reply has to be
    // handled by its length and not as a zero-terminated string.
    const Reply r = parseReply("ACK GSTAT\r" + block, model, status);
    QVERIFY(r.effects.advance);
    QTEST(model.mutes[output - 1]->value, "mute");
    QTEST(model.gains[output - 1]->value, "gain");
    // Both flags are expected even when the row altered just one of the two bytes: a block marks
    // the mute and the gain of an output together.
    QVERIFY(model.mutes[output - 1]->changed && model.gains[output - 1]->changed);
    QTEST(model.identify.value, "identify");
    QVERIFY(model.identify.changed);
    // An absent lock counts as false here, the same as one reported off.
    QTEST(r.effects.panelLock.value_or(false), "panelLock");
    QCOMPARE(status.muteBytes.size(), 32);
    QCOMPARE(status.gainBytes.size(), 32);
}

// A block cut short, or none at all, leaves the model as it was and still ends the step.
void TestQuivelProtocol::statusBlockIgnored_data()
{
    QTest::addColumn<QByteArray>("reply");
    // One byte short of the 67 needed. Byte 3 is set so that a block read in spite of that would
    // show up as a mute of output 4.
    QTest::newRow("66 bytes") << QByteArray("ACK GSTAT\r" + blockOf({ { 3, 1 } }, 66));
    QTest::newRow("no CR") << QByteArray("ACK GSTAT");
    QTest::newRow("refused with a block") << QByteArray("NACK GSTAT\r" + blockOf({ { 3, 1 } }));
}

void TestQuivelProtocol::statusBlockIgnored()
{
    QFETCH(QByteArray, reply);
    DataModel model;
    // A value no block here contains, written straight to the field without raising changed. It
    // must still be there after the reply.
    model.gains[8]->value = -20;
    StatusData status;
    const Reply r = parseReply(reply, model, status);
    QVERIFY(r.effects.advance);
    QVERIFY(!r.effects.panelLock);
    QCOMPARE(model.gains[8]->value, -20);
    for (int i = 0; i < outputCount; ++i)
        QVERIFY(!model.mutes[i]->changed && !model.gains[i]->changed);
    QVERIFY(!model.identify.changed);
}

void TestQuivelProtocol::polarityMask_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<int>>("inverted"); // empty with set = false: nothing set
    QTest::addColumn<bool>("set");
    QTest::addColumn<bool>("hide");
    // The mask is hexadecimal and bit n - 1 stands for output n: 0x81 has bits 0 and 7 set, which
    // gives outputs 1 and 8.
    QTest::newRow("81: outputs 1 and 8") << QByteArray("ACK GOP 0 81\r") << QList<int> { 1, 8 }
                                         << true << false;
    // Bit 31 is output 32, so the mask needs the full unsigned 32-bit range; a signed 32-bit
    // conversion would reject this number.
    QTest::newRow("with 0x") << QByteArray("ACK GOP 0 0x80000001\r") << QList<int> { 1, 32 }
                             << true << false;
    QTest::newRow("no mask") << QByteArray("ACK GOP 0\r") << QList<int>() << false << false;
    QTest::newRow("mask no hex number")
        << QByteArray("ACK GOP 0 zz\r") << QList<int>() << false << false;
    // A refusal hides the polarity controls, whereas an accepted reply with a missing or
    // unreadable mask merely changes nothing.
    QTest::newRow("refused") << QByteArray("NACK GOP 0\r") << QList<int>() << false << true;
    QTest::newRow("refused without 0") << QByteArray("NACK GOP\r") << QList<int>() << false
                                       << true;
}

void TestQuivelProtocol::polarityMask()
{
    QFETCH(QByteArray, reply);
    QFETCH(QList<int>, inverted);
    QFETCH(bool, set);
    DataModel model;
    StatusData status;
    const Reply r = parseReply(reply, model, status);
    QVERIFY(r.effects.advance);
    QTEST(r.effects.hidePolarity, "hide");
    for (int n = 1; n <= outputCount; ++n) {
        // A good mask marks the whole row of outputs as changed, including those it leaves at 0.
        // Without one, no output may be marked.
        QCOMPARE(model.inverts[n - 1]->changed, set);
        QCOMPARE(model.inverts[n - 1]->value, int(inverted.contains(n)));
    }
}

void TestQuivelProtocol::routeList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QVector<Route>>("routes");
    QTest::newRow("two") << "1:2 2:1" << QVector<Route> { { 1, 2 }, { 2, 1 } };
    // A bad piece is dropped by itself and the reading goes on. In 5:40 the second number lies
    // above 32.
    QTest::newRow("bad pieces skipped")
        << "1:3 2:2 x 5:40" << QVector<Route> { { 1, 3 }, { 2, 2 } };
    // Covers 0 and 33 on the left, 0 on the right, a missing side, a third part and letters. The
    // good pair at the end proves that none of them stops the scan.
    QTest::newRow("out of range and malformed")
        << "0:1 33:1 4:0 4: :4 4:5:6 a:b 7:7" << QVector<Route> { { 7, 7 } };
    QTest::newRow("empty") << "" << QVector<Route>();
    // Both ends of the range are valid, and the routes keep the order of the text instead of being
    // sorted.
    QTest::newRow("edges") << "32:32 1:1" << QVector<Route> { { 32, 32 }, { 1, 1 } };
}

void TestQuivelProtocol::routeList()
{
    QFETCH(QString, list);
    QTEST(parseRouteList(list), "routes");
}

void TestQuivelProtocol::routeSetReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("output"); // 0: no route change
    QTest::addColumn<int>("input");
    QTest::newRow("3 from 7") << QByteArray("ACK SCPR 3 7\r") << 3 << 7;
    QTest::newRow("reset acknowledged") << QByteArray("ACK SCPR 0 0\r") << 0 << 0;
    // The row then shows no input.
    QTest::newRow("input out of range") << QByteArray("ACK SCPR 3 33\r") << 3 << 33;
    // A text that is no number gives input 0. Unlike parseRouteList, this reply keeps a route with
    // an unusable input, as long as the output is within 1 to 32.
    QTest::newRow("input no number") << QByteArray("ACK SCPR 3 x\r") << 3 << 0;
    QTest::newRow("output out of range") << QByteArray("ACK SCPR 40 1\r") << 0 << 0;
    QTest::newRow("short") << QByteArray("ACK SCPR 3\r") << 0 << 0;
    QTest::newRow("refused") << QByteArray("NACK SCPR 3 7\r") << 0 << 0;
}

void TestQuivelProtocol::routeSetReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, output);
    QFETCH(int, input);
    DataModel model;
    StatusData status;
    const Reply r = parseReply(reply, model, status);
    QVERIFY(!r.effects.advance);
    // Output 0 in the table means that no route may be reported, so the pair is compared only when
    // one is present.
    QCOMPARE(bool(r.routeSet), output != 0);
    if (r.routeSet)
        QCOMPARE(*r.routeSet, Route(output, input));
}

void TestQuivelProtocol::routeReplyWaitsForTheGrid()
{
    DataModel model;
    StatusData status;
    Reply r = parseReply("ACK GCPR 1:2 2:1\r", model, status);
    QVERIFY(r.effects.advance);
    // The reply stores the route text without marker and carriage return and raises a flag; the
    // routes are not handed over in the Reply.
    QVERIFY(model.routesChanged);
    QCOMPARE(model.routeString, QString("1:2 2:1"));
    // Lowered by hand, so that the check after the refusal can tell whether the flag was raised
    // again.
    model.routesChanged = false;
    r = parseReply("NACK GCPR\r", model, status);
    QVERIFY(r.effects.advance);
    QVERIFY(!model.routesChanged);
    QCOMPARE(model.routeString, QString("1:2 2:1"));
}

// The command rounds halves away from zero, the preset file halves upward.
void TestQuivelProtocol::roundings_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("preset");
    // The two results part here: away from zero gives -3, while floor(-2.5 + 0.5) gives -2. For
    // 2.5 both give 3.
    QTest::newRow("-2.5") << -2.5 << -3 << -2;
    QTest::newRow("2.5") << 2.5 << 3 << 3;
    QTest::newRow("-12.6 (slider 79)") << -12.6 << -13 << -13;
    QTest::newRow("-12.4") << -12.4 << -12 << -12;
    QTest::newRow("-0.5") << -0.5 << -1 << 0;
    QTest::newRow("-60") << -60.0 << -60 << -60;
    QTest::newRow("0") << 0.0 << 0 << 0;
}

void TestQuivelProtocol::roundings()
{
    QFETCH(double, gain);
    QTEST(volumeDb(gain), "volume");
    QTEST(presetGainDb(gain), "preset");
}

// The sum gain + 0.5 rounds up to the next whole number for a gain just below a half, so
// rounding by floor(gain + 0.5) sends one dB too many.
void TestQuivelProtocol::volumeNearHalves_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("volume");
    // The largest double below 0.5. Adding 0.5 gives exactly 1.0 in double arithmetic, so a floor
    // of the sum would return 1 instead of 0.
    QTest::newRow("just below 0.5") << 0.49999999999999994 << 0;
    QTest::newRow("just above -0.5") << -0.49999999999999994 << 0;
    QTest::newRow("0.5") << 0.5 << 1;
}

void TestQuivelProtocol::volumeNearHalves()
{
    QFETCH(double, gain);
    QTEST(volumeDb(gain), "volume");
}

void TestQuivelProtocol::presetElements_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("applies");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("value");
    // Settings that belong to the whole unit carry output 0; real outputs start at 1.
    QTest::newRow("GDT") << "GDT" << "45" << true << int(PresetSetting::DisplayTimeout) << 0 << 45;
    QTest::newRow("PANEL_LOCK") << "PANEL_LOCK" << "2" << true << int(PresetSetting::PanelLock)
                                << 0 << 2;
    QTest::newRow("MUTE_7") << "MUTE_7" << "1" << true << int(PresetSetting::Mute) << 7 << 1;
    QTest::newRow("INVERT_32") << "INVERT_32" << "1" << true << int(PresetSetting::Invert) << 32
                               << 1;
    QTest::newRow("GAIN_5") << "GAIN_5" << "-30" << true << int(PresetSetting::Gain) << 5 << -30;
    QTest::newRow("FPGA_ROUTE_4") << "FPGA_ROUTE_4" << "9" << true << int(PresetSetting::Route)
                                  << 4 << 9;
    // The output in the key is checked against the range but the input is not: 40 is passed on as
    // it stands.
    QTest::newRow("route input out of range clears the row")
        << "FPGA_ROUTE_4" << "40" << true << int(PresetSetting::Route) << 4 << 40;
    // A text that is no number would read as 0 dB, the top of the range: skipped.
    QTest::newRow("gain no number") << "GAIN_5" << "loud" << false << 0 << 0 << 0;
    QTest::newRow("gain empty") << "GAIN_5" << "" << false << 0 << 0 << 0;
    QTest::newRow("output 0") << "MUTE_0" << "1" << false << 0 << 0 << 0;
    QTest::newRow("output 33") << "GAIN_33" << "-3" << false << 0 << 0 << 0;
    QTest::newRow("output no number") << "MUTE_x" << "1" << false << 0 << 0 << 0;
    QTest::newRow("unknown") << "VOLUME_3" << "1" << false << 0 << 0 << 0;
    // Keys are matched with their case.
    QTest::newRow("case") << "gdt" << "45" << false << 0 << 0 << 0;
    QTest::newRow("frame tag") << "SNAPSHOT_DATA" << "" << false << 0 << 0 << 0;
}

void TestQuivelProtocol::presetElements()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, applies);
    const std::optional<PresetSetting> s = presetSetting(key, text);
    QCOMPARE(bool(s), applies);
    // For a skipped element the last three cells are mere fillers and there is no setting to
    // compare them with.
    if (!s)
        return;
    QTEST(int(s->kind), "kind");
    QTEST(s->output, "output");
    QTEST(s->value, "value");
}

// The moc output is included below because a class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(TestQuivelProtocol)
#include "tst_quivel_protocol.moc"
