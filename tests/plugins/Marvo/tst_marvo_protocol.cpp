/*
 * Checks the conversion between the Marvo settings model and its wire format in both directions.
 * On the sending side, eventFrame and linkFrame turn settings into binary frames that are compared
 * byte by byte. On the receiving side, parseReply is fed text lines or binary frames, and the
 * tests inspect both the DataModel it fills and the ReplyEffects it returns. Most tests are table
 * driven: a slot ending in _data builds the rows and the slot of the same base name fetches them
 * by column name. A fresh DataModel is made per run, so the changed flags start from their
 * defaults.
 */
#include <QtTest>

#include "DataModel.h"
#include "MarvoProtocol.h"

// Qt Test stores column values as meta types, so addColumn and QFETCH need this declaration before
// EventSettings can be used in a row.
Q_DECLARE_METATYPE(Marvo::EventSettings)

using namespace Marvo;

namespace {

// Takes ints so that values such as 0xC3 can be listed without a narrowing error, and appends one
// at a time so that zero bytes are kept instead of ending the data.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Compares chosen offsets of a frame; every other byte must be zero.
void expectFrame(const QByteArray &frame, const QMap<int, QByteArray> &at)
{
    // A failed QCOMPARE or QFAIL returns from this helper only, not from the calling test, so call
    // it as the last step. The size check also keeps the indexing below within the frame.
    QCOMPARE(frame.size(), eventFrameSize);
    QByteArray want(eventFrameSize, '\0');
    // Replacing as many bytes as are inserted keeps the length fixed. The map is walked in
    // ascending offset order, so where runs overlap the one starting later wins.
    for (auto it = at.begin(); it != at.end(); ++it)
        want.replace(it.key(), it.value().size(), it.value());
    for (int i = 0; i < eventFrameSize; ++i) {
        if (frame.at(i) != want.at(i))
            QFAIL(qPrintable(QStringLiteral("byte %1: 0x%2, expected 0x%3")
                                 .arg(i)
                                 .arg(quint8(frame.at(i)), 2, 16, QLatin1Char('0'))
                                 .arg(quint8(want.at(i)), 2, 16, QLatin1Char('0'))));
    }
}

// Builds an event frame as it arrives in a reply, marked 0xC2 where the sent form has 0xC3. The
// index is zero based. The callback runs last and should replace equal lengths, or the later
// fields shift.
QByteArray c2Frame(int index, std::function<void(QByteArray &)> fill)
{
    QByteArray f(eventFrameSize, '\0');
    f[0] = char(0xC2);
    f[1] = char(index);
    fill(f);
    return f;
}

} // namespace

// Qt Test finds the private slots through the meta object and pairs them with their _data slots by
// name, so renaming one half of a pair separates a test from its rows.
class TestMarvoProtocol : public QObject
{
    Q_OBJECT

private slots:
    void eventFrameLayout_data();
    void eventFrameLayout();
    void eventFrameCutsFields();
    void linkFrame_data();
    void linkFrame();
    void validators_data();
    void validators();
    void levelText_data();
    void levelText();
    void queryReply();
    void replyDispatch_data();
    void replyDispatch();
    void monitorReplies_data();
    void monitorReplies();
    void eventFrameReply_data();
    void eventFrameReply();
    void shortReplies_data();
    void shortReplies();
};

// Keys are decimal byte offsets kept as text, because QVariantMap has string keys. Rows list only
// bytes that differ from zero or need stressing, so a missing key is itself a check that the byte
// is zero.
void TestMarvoProtocol::eventFrameLayout_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<EventSettings>("settings");
    QTest::addColumn<QVariantMap>("expected");

    EventSettings both;
    both.ip = "192.168.1.20";
    both.port = "5000";
    both.high = "ON";
    both.low = "OFF";
    both.termination = "x";
    both.cr = both.lf = true;
    // Entry 1 is sent as mode 0 at offset 222, which is why that offset is absent from the
    // expected map. Entries 2 and 3 are sent as 1 and 2.
    both.modeEntry = 1;
    both.trigger = 3;
    QVariantMap e1 { { "1", bytes({ 1 }) }, { "2", bytes({ 20, 1, 168, 192 }) },
        { "6", bytes({ 0x13, 0x88 }) }, { "73", bytes({ 2, 0x4F, 0x4E }) },
        { "138", bytes({ 3, 0x4F, 0x46, 0x46 }) }, { "203", bytes({ 0x78, 0x0D, 0x0A }) },
        { "223", bytes({ 3, 1 }) } };
    QTest::newRow("digital both, text") << 1 << both << e1;

    EventSettings timed;
    timed.ip = "10.0.0.1";
    // 65537 is 0x10001, so only 0x0001 remains in the two port bytes. The frame builder accepts
    // this text although isEventPort rejects it.
    timed.port = "65537";
    timed.analog = "A";
    timed.modeEntry = 3;
    timed.time = "250.9";
    timed.trigger = 2; // not sent in the analog modes
    // The run at 222 is mode 2, trigger 0, the fixed 1, then the time 250 as 0x00 0xFA. Trigger 2
    // was set above, so the zero at 223 proves it is left out.
    QVariantMap e2 { { "2", bytes({ 1, 0, 0, 10 }) }, { "6", bytes({ 0, 1 }) },
        { "9", bytes({ 'A' }) }, { "222", bytes({ 2, 0, 1, 0x00, 0xFA }) } };
    QTest::newRow("analog timed, port low bits") << 0 << timed << e2;
    // Any number is truncated and cut to 16 bits, also one past 64 bits; no number gives 0.
    for (const auto &t : { std::make_pair("-250.9", 0xFF06), std::make_pair("1e300", 0),
             std::make_pair("inf", 0) }) {
        timed.time = t.first;
        QVariantMap e = e2;
        e["222"] = bytes({ 2, 0, 1, t.second >> 8, t.second & 0xFF });
        QTest::newRow(qPrintable(QString("analog timed %1").arg(t.first))) << 0 << timed << e;
    }

    EventSettings steps;
    // Three octets give an all-zero address and a port without digits gives 0, so neither offset 2
    // nor offset 6 appears in the expected map.
    steps.ip = "1.2.3";
    steps.port = "abc";
    steps.modeEntry = 2;
    steps.steps = "2048";
    steps.termination = "\t";
    steps.cr = true;
    QVariantMap e3 { { "1", bytes({ 3 }) }, { "203", bytes({ 9, 0x0D }) },
        { "222", bytes({ 1, 0, 1, 0x08, 0x00 }) } };
    QTest::newRow("analog steps, bad address is zero") << 3 << steps << e3;

    EventSettings hex;
    hex.ip = "10.1.168.192";
    hex.port = "1";
    hex.binary = true;
    // Only parts that read as one byte survive: 01, 0a and ff. The double blank adds nothing, zz
    // is not hex and 123 exceeds a byte, so the length byte is 3.
    hex.high = "01 0a  ff zz 123";
    hex.termination = "0d 0a";
    hex.cr = true; // not used in binary mode
    hex.modeEntry = 1;
    hex.trigger = 1;
    // The run at 6 holds port 1 as 0, 1 followed by the binary flag at offset 8. The termination
    // is decoded from hex too, and no extra CR follows it.
    QVariantMap e4 { { "1", bytes({ 2 }) }, { "2", bytes({ 192, 168, 1, 10 }) },
        { "6", bytes({ 0, 1, 1 }) }, { "73", bytes({ 3, 0x01, 0x0A, 0xFF }) },
        { "203", bytes({ 0x0D, 0x0A }) }, { "223", bytes({ 1, 1 }) } };
    QTest::newRow("binary rising, unreadable parts skipped") << 2 << hex << e4;

    EventSettings none;
    none.modeEntry = 0;
    none.trigger = 0;
    QTest::newRow("mode none sends digital without trigger") << 0 << none << QVariantMap { { "224", bytes({ 1 }) } };
}

void TestMarvoProtocol::eventFrameLayout()
{
    QFETCH(int, index);
    QFETCH(EventSettings, settings);
    QFETCH(QVariantMap, expected);
    QMap<int, QByteArray> at;
    // These two bytes are common to the rows and are inserted first, so a row naming the same
    // offset would override them.
    at.insert(0, bytes({ 0xC3 }));
    at.insert(224, bytes({ 1 }));
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QByteArray b = it.value().toByteArray();
        at.insert(it.key().toInt(), b);
    }
    // Expected runs may cover byte 224; the fixed byte is then part of them.
    expectFrame(eventFrame(index, settings), at);
}

// Overlong text must be cut at its field end, because one byte more would land in the next field.
// The capacities are 64 bytes for the three messages and 19 for the termination.
void TestMarvoProtocol::eventFrameCutsFields()
{
    EventSettings s;
    s.modeEntry = 1;
    s.trigger = 3;
    s.analog = QString(80, 'a');
    s.high = QString(70, 'h');
    s.low = QString(64, 'l');
    s.termination = QString(18, 't');
    s.cr = s.lf = true;
    const QByteArray f = eventFrame(0, s);
    QCOMPARE(f.mid(9, 64), QByteArray(64, 'a'));
    // This byte directly follows the analog field, so it also shows that the 80-character analog
    // text did not spill over. The length reported is the cut one, 64, not the original 70.
    QCOMPARE(quint8(f.at(73)), quint8(64));
    QCOMPARE(f.mid(74, 64), QByteArray(64, 'h'));
    QCOMPARE(quint8(f.at(138)), quint8(64));
    // 18 characters plus CR and LF make 20 bytes; the LF is dropped, and the mode byte at 222
    // stays 0.
    QCOMPARE(f.mid(203, 19), QByteArray(18, 't') + '\r');
    QCOMPARE(quint8(f.at(222)), quint8(0));
}

void TestMarvoProtocol::linkFrame_data()
{
    QTest::addColumn<QVector<int>>("entries");
    QTest::addColumn<QByteArray>("frame");
    // Entries are one based with 0 for none, while the frame carries zero-based links with 0xFF
    // for none. Entry 3 therefore becomes 2 and entry 0 becomes 0xFF.
    QTest::newRow("none, in 3, none, in 1") << QVector<int> { 0, 3, 0, 1 }
                                           << bytes({ 0xC6, 0xFF, 0x02, 0xFF, 0x00 });
    QTest::newRow("all linked") << QVector<int> { 1, 2, 3, 4 } << bytes({ 0xC6, 0, 1, 2, 3 });
    // Both -1 and 5 lie outside 1 to 4 and are sent as none, while 4 is still accepted as link 3.
    QTest::newRow("no selection is none") << QVector<int> { -1, 5, 4, 0 } << bytes({ 0xC6, 0xFF, 0xFF, 3, 0xFF });
}

void TestMarvoProtocol::linkFrame()
{
    QFETCH(QVector<int>, entries);
    QFETCH(QByteArray, frame);
    // Only a bare pointer is passed, without a length, so a row must supply four entries to match
    // the four link bytes.
    QCOMPARE(Marvo::linkFrame(entries.constData()), frame);
}

void TestMarvoProtocol::validators_data()
{
    // One table serves three validators, and this column picks which of them sees the text.
    QTest::addColumn<int>("kind"); // 0 address, 1 port, 2 hex message
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("address") << 0 << "10.0.0.1" << true;
    QTest::newRow("address top") << 0 << "255.255.255.255" << true;
    QTest::newRow("octet 300") << 0 << "300.1.1.1" << false;
    QTest::newRow("trailing junk") << 0 << "10.0.0.1 x" << false;
    QTest::newRow("trailing blank") << 0 << "10.0.0.1 " << false;
    QTest::newRow("five parts") << 0 << "1.2.3.4.5" << false;
    QTest::newRow("leading text") << 0 << "ip 10.0.0.1" << false;
    QTest::newRow("three parts") << 0 << "1.2.3" << false;
    QTest::newRow("port") << 1 << "5000" << true;
    QTest::newRow("port max") << 1 << "65535" << true;
    QTest::newRow("port zero") << 1 << "0" << false;
    QTest::newRow("port beyond 16 bits") << 1 << "65537" << false;
    QTest::newRow("port negative") << 1 << "-1" << false;
    QTest::newRow("port decimal") << 1 << "12.5" << false;
    QTest::newRow("port text") << 1 << "abc" << false;
    QTest::newRow("hex pairs") << 2 << "01 0a  FF" << true;
    QTest::newRow("hex bad part") << 2 << "01 zz" << false;
    QTest::newRow("hex too wide") << 2 << "fff" << false;
    QTest::newRow("hex signed") << 2 << "-1" << false;
}

void TestMarvoProtocol::validators()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const bool got = kind == 0 ? isIpv4Address(text) : kind == 1 ? isEventPort(text) : isHexMessage(text);
    QCOMPARE(got, valid);
}

void TestMarvoProtocol::levelText_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("text");
    // The scale reaches 3.30 over about 4096 steps, roughly 0.0008 a step. The pair 6 and 7 pins
    // the rounding: about 0.0048 shows as 0.00 and about 0.0056 as 0.01.
    const QList<QPair<int, QString>> rows { { 0, "0.00" }, { 6, "0.00" }, { 7, "0.01" },
        { 100, "0.08" }, { 1241, "1.00" }, { 2048, "1.65" }, { 4095, "3.30" }, { 4096, "3.30" } };
    for (const auto &r : rows)
        QTest::newRow(qPrintable(QString::number(r.first))) << r.first << r.second;
}

void TestMarvoProtocol::levelText()
{
    QFETCH(int, raw);
    QFETCH(QString, text);
    QCOMPARE(Marvo::levelText(raw), text);
}

void TestMarvoProtocol::queryReply()
{
    DataModel m;
    // The last pair is followed directly by the line ending, so ID=OFF also checks that CR and LF
    // do not become part of the value.
    ReplyEffects fx = parseReply("ACK QUERY IG1=45.0 PP1=ON ID=OFF\r\n", m);
    QVERIFY(fx.advanceQuery);
    QVERIFY(m.inputGain[0].changed && m.phantomPower[0].changed && m.identify.changed);
    // Gains are stored as list positions, not as numbers of the reply: -12.0 is 0, 0.0 is 1, 33.0
    // is 6 and 45.0 is 7.
    QCOMPARE(m.inputGain[0].value, 7);
    QCOMPARE(m.phantomPower[0].value, 1);
    QCOMPARE(m.identify.value, 0);
    // Keys missing from the reply must leave both the changed flag and the default value alone.
    QVERIFY(!m.inputGain[1].changed && !m.mcuIp.changed && !m.eventMsgMethod.changed);
    QCOMPARE(m.inputGain[1].value, 1);
    QCOMPARE(m.mcuIp.value, QStringLiteral("0.0.0.0"));

    // Parsed into the same model, so identify must go from 0 to 1, and the pairs come in another
    // order to show that position does not matter.
    fx = parseReply("ACK QUERY ID=ON IG2=-12.0 IG3=33.0 IG4=0.0 PP4=OFF MCU_STATIC_IP=1 "
                    "MCU_IP=192.168.100.200 MCU_NM=255.255.0.0 MCU_GW=0.0.0.0 EVENT_MSG_METHOD=1\r\n",
        m);
    QCOMPARE(m.identify.value, 1);
    QCOMPARE(m.inputGain[1].value, 0);
    QCOMPARE(m.inputGain[2].value, 6);
    QCOMPARE(m.inputGain[3].value, 1);
    QCOMPARE(m.phantomPower[3].value, 0);
    QCOMPARE(m.mcuStaticIp.value, 1);
    QCOMPARE(m.mcuIp.value, QStringLiteral("192.168.100.200"));
    QCOMPARE(m.mcuNetmask.value, QStringLiteral("255.255.0.0"));
    QCOMPARE(m.mcuGateway.value, QStringLiteral("0.0.0.0"));
    QCOMPARE(m.eventMsgMethod.value, 1);
    QVERIFY(m.eventMsgMethod.changed);
}

void TestMarvoProtocol::replyDispatch_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("advance");
    QTest::addColumn<QString>("mac");
    // -1 means the reply said nothing about the lock, which keeps it apart from a reported 0.
    QTest::addColumn<int>("lock");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<bool>("poll");
    QTest::newRow("control port") << QByteArray("ACK GET_CTRLPORT 2\r\n") << true << "" << -1 << false << false;
    // A refused port or MAC request still advances the query sequence, so a refusal does not stall
    // it. A refused QUERY does not advance it.
    QTest::newRow("control port refused") << QByteArray("NACK GET_CTRLPORT\r\n") << true << "" << -1 << false << false;
    QTest::newRow("mac refused") << QByteArray("NACK GETMCUMAC\r\n") << true << "" << -1 << false << false;
    QTest::newRow("query refused") << QByteArray("NACK QUERY\r\n") << false << "" << -1 << false << false;
    QTest::newRow("mac") << QByteArray("ACK GETMCUMAC 0011AABBCCDD\r\n") << true << "00:11:AA:BB:CC:DD" << -1 << false << false;
    QTest::newRow("lock on") << QByteArray("ACK LOCKP 1\r\n") << false << "" << 1 << false << false;
    // A lock value that is not a number counts as 0, not as the -1 of no lock reply.
    QTest::newRow("lock garbage") << QByteArray("ACK LOCKP x\r\n") << false << "" << 0 << false << false;
    QTest::newRow("load") << QByteArray("ACK LOAD 3\r\n") << false << "" << -1 << true << false;
    QTest::newRow("defaults") << QByteArray("ACK DEFAULTS\r\n") << false << "" << -1 << true << false;
    QTest::newRow("load refused") << QByteArray("NACK LOAD 3\r\n") << false << "" << -1 << false << false;
    QTest::newRow("set ack polls") << QByteArray("ACK IG 2 -12.0\r\n") << false << "" << -1 << false << true;
    QTest::newRow("events ack ignored") << QByteArray("\xCC") << false << "" << -1 << false << false;
}

void TestMarvoProtocol::replyDispatch()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, advance);
    QFETCH(QString, mac);
    QFETCH(int, lock);
    QFETCH(bool, refresh);
    QFETCH(bool, poll);
    DataModel m;
    const ReplyEffects fx = parseReply(reply, m);
    QCOMPARE(fx.advanceQuery, advance);
    // Derived from the expected text, so a row with an empty MAC also demands that the flag is
    // off.
    QCOMPARE(fx.hasMac, !mac.isEmpty());
    QCOMPARE(fx.mac, mac);
    QCOMPARE(fx.paramLock, lock);
    QCOMPARE(fx.refresh, refresh);
    QCOMPARE(fx.schedulePoll, poll);
    // True for just the accepted control port row; the refused one carries no value to compare.
    if (reply.contains("GET_CTRLPORT 2"))
        QCOMPARE(m.controlPortMode.value, 2);
}

void TestMarvoProtocol::monitorReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("levels"); // four levels, "-" = unchanged
    QTest::addColumn<QString>("inputs"); // four states, "-" = unchanged
    QTest::addColumn<QString>("outputs");
    // The first number selects the channel, and 0 means four values follow: 5000 is limited to
    // 4096 and -3 to 0. A nonzero channel is one based, so channel 2 in the next row fills index
    // 1.
    QTest::newRow("levels clamped") << QByteArray("ACK RAC 0 0 1000 5000 -3\r\n") << "0,1000,4096,0" << "----" << "----";
    QTest::newRow("one level") << QByteArray("ACK RAC 2 2048\r\n") << "-,2048,-,-" << "----" << "----";
    // The mask is read from the lowest bit: 5 is binary 0101, so inputs 1 and 3 are on, written
    // 1010 from left to right. Mask 8 likewise sets only output 4.
    QTest::newRow("input mask") << QByteArray("ACK RLI 0 5\r\n") << "-,-,-,-" << "1010" << "----";
    QTest::newRow("output mask") << QByteArray("ACK RLO 0 8\r\n") << "-,-,-,-" << "----" << "0001";
    // A state reply for a single channel leaves the states untouched but must still schedule a
    // poll.
    QTest::newRow("other channel") << QByteArray("ACK RLI 2 5\r\n") << "-,-,-,-" << "----" << "----";
    QTest::newRow("not a number") << QByteArray("ACK RAC 0 x\r\n") << "0,-,-,-" << "----" << "----";
}

void TestMarvoProtocol::monitorReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, levels);
    QFETCH(QString, inputs);
    QFETCH(QString, outputs);
    DataModel m;
    QVERIFY(parseReply(reply, m).schedulePoll);
    const QStringList l = levels.split(',');
    for (int i = 0; i < 4; ++i) {
        // A zero level or a cleared bit still has to be marked as changed; only a dash expects an
        // untouched field.
        QCOMPARE(m.logicInLevel[i].changed, l[i] != "-");
        if (l[i] != "-")
            QCOMPARE(m.logicInLevel[i].value, l[i].toInt());
        QCOMPARE(m.logicInState[i].changed, inputs[i] != '-');
        if (inputs[i] != '-')
            QCOMPARE(m.logicInState[i].value, inputs[i] == '1');
        QCOMPARE(m.logicOutState[i].changed, outputs[i] != '-');
        if (outputs[i] != '-')
            QCOMPARE(m.logicOutState[i].value, outputs[i] == '1');
    }
}

void TestMarvoProtocol::eventFrameReply_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("input");
    QTest::addColumn<QStringList>("texts"); // ip, analog, high, low, termination
    QTest::addColumn<QVector<int>>("numbers"); // port, binary, mode, trigger, flag, analog value

    // Index 1 on the wire is input 2 in the row. In text mode the strings end at the first zero
    // byte, so the 9 at offset 73 must not lengthen ON.
    QTest::newRow("text mode") << c2Frame(1, [](QByteArray &f) {
        f.replace(2, 4, bytes({ 10, 1, 168, 192 }));
        f.replace(6, 2, bytes({ 0x13, 0x88 }));
        f.replace(9, 3, "ana");
        f.replace(74, 2, "ON");
        f[73] = 9; // only read in binary mode
        f.replace(139, 3, "OFF");
        f.replace(203, 3, "x\r\n");
        f[222] = 1;
        f[224] = 1;
        f.replace(225, 2, bytes({ 0x01, 0x00 }));
    }) << 2 << QStringList { "192.168.1.10", "ana", "ON", "OFF", "x\r\n" }
                               << QVector<int> { 5000, 0, 1, 0, 1, 256 };

    // In binary mode the length byte limits the message: three of the four bytes appear as hex
    // pairs, each followed by a blank. The analog text and the termination come back empty
    // although the frame fills them.
    QTest::newRow("binary mode") << c2Frame(0, [](QByteArray &f) {
        f[8] = 1;
        f.replace(9, 2, "zz");
        f[73] = 3;
        f.replace(74, 4, bytes({ 0x41, 0x42, 0x0A, 0x55 }));
        f[138] = 200; // beyond the field: read no further than 64 bytes
        f.replace(203, 2, "tt");
        f[223] = 3;
    }) << 1 << QStringList { "0.0.0.0", "", "41 42 0a ", QString("00 ").repeated(64), "" }
                                 << QVector<int> { 0, 1, 0, 3, 0, 0 };

    // With all 64 bytes used there is no zero to stop at, so the field width must end the text
    // before the b at offset 73.
    QTest::newRow("text runs to the field end") << c2Frame(3, [](QByteArray &f) {
        f.replace(9, 64, QByteArray(64, 'a'));
        f.replace(73, 1, "b"); // the next field, not part of the message
    }) << 4 << QStringList { "0.0.0.0", QString(64, 'a'), "", "", "" }
                                               << QVector<int> { 0, 0, 0, 0, 0, 0 };
}

void TestMarvoProtocol::eventFrameReply()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, input);
    QFETCH(QStringList, texts);
    QFETCH(QVector<int>, numbers);
    DataModel m;
    // Extra bytes after the frame must not disturb parsing or turn a frame reply into one that
    // polls or advances.
    const ReplyEffects fx = parseReply(frame + QByteArray("trailing"), m);
    QVERIFY(!fx.schedulePoll && !fx.advanceQuery);
    const int i = input - 1;
    QCOMPARE(m.eventIp[i].value, texts[0]);
    QCOMPARE(m.eventAnalogMsg[i].value, texts[1]);
    QCOMPARE(m.eventDigitalHighMsg[i].value, texts[2]);
    QCOMPARE(m.eventDigitalLowMsg[i].value, texts[3]);
    QCOMPARE(m.eventTermination[i].value, texts[4]);
    QCOMPARE(m.eventPort[i].value, numbers[0]);
    QCOMPARE(int(m.eventBinaryMode[i].value), numbers[1]);
    QCOMPARE(m.logicMode[i].value, numbers[2]);
    QCOMPARE(m.digitalTrigger[i].value, numbers[3]);
    QCOMPARE(m.eventFlag[i].value, numbers[4]);
    QCOMPARE(m.analogValue[i].value, numbers[5]);
    QVERIFY(m.eventIp[i].changed && m.analogValue[i].changed && m.eventFlag[i].changed);
    // Just the input named by the frame may change, which would expose an index that is off by
    // one.
    for (int other = 0; other < 4; ++other)
        QCOMPARE(m.eventIp[other].changed, other == i);
}

// Replies too short for their form change nothing and are never read past their end.
void TestMarvoProtocol::shortReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    // This frame has its full length, but index 4 lies past the four inputs and must not be used
    // to address the model.
    QTest::newRow("event frame, input 5") << c2Frame(4, [](QByteArray &) {});
    QTest::newRow("short event frame") << c2Frame(1, [](QByteArray &) {}).left(100);
    QTest::newRow("short link frame") << bytes({ 0xC5, 1, 2 });
    QTest::newRow("control port without value") << QByteArray("ACK GET_CTRLPORT");
    QTest::newRow("empty") << QByteArray();
}

void TestMarvoProtocol::shortReplies()
{
    QFETCH(QByteArray, reply);
    DataModel m;
    parseReply(reply, m);
    // The arrays stand for the event and link frames, and the control port check below covers the
    // text form.
    for (int i = 0; i < 4; ++i)
        QVERIFY(!m.eventIp[i].changed && !m.logicOutLink[i].changed);
    QVERIFY(!m.controlPortMode.changed);
}

// Runs without an application object, which suffices because the tests make direct calls and need
// no event loop. The moc include after it is required because the Q_OBJECT class is defined in a
// source file.
QTEST_APPLESS_MAIN(TestMarvoProtocol)
#include "tst_marvo_protocol.moc"
