/*
 * Checks the Tolm wire code without a device: reply text, the binary status block, the protobuf
 * channel packet, the counting of requests and replies, and two number conversions. Packets are
 * built as Packet values and encoded, then compared with fixed bytes or decoded again; protoc
 * reads one as an independent judge of the encoding. The class has no fields, so no state passes
 * from one slot to the next. The table, reply and counting tests share one layout: 128 rows, sent
 * in groups of up to six.
 */
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

#include "ReplyText.h"
#include "TolmProtocol.h"

using namespace Tolm;

class TolmProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void replyText_data();
    void replyText();
    void statusBlock_data();
    void statusBlock();
    void packetBytes();
    void packetDecodesWithProtoc();
    void missingChannelId();
    void cutPacket();
    void readReply_data();
    void readReply();
    void tableWrite();
    void exchangeCounts();
    void meterBytes_data();
    void meterBytes();
    void rounding_data();
    void rounding();
};

void TolmProtocolTest::replyText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("crlf") << QByteArray("ACK GDT 30\r\n") << "ACK GDT 30";
    QTest::newRow("lf first") << QByteArray("ACK A\nB\rC") << "ACK A";
    // The length 16 is given because the array would otherwise end at the NUL, and the row would
    // no longer test the cut.
    QTest::newRow("nul") << QByteArray("ACK GSTM ON\0junk", 16) << "ACK GSTM ON";
    QTest::newRow("utf8") << QByteArray("ACK \xc3\xa9") << QString::fromUtf8("ACK \xc3\xa9");
}

void TolmProtocolTest::replyText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(ReplyText::line(bytes), text);
    // Missing tokens read empty, which is 0 and not ON.
    const QStringList t = tokens(QStringLiteral("ACK GDT"));
    QCOMPARE(token(t, 2), QString());
    QCOMPARE(number(token(t, 2)), 0);
    QVERIFY(!isOn(QStringLiteral("on")) && isOn(QStringLiteral("ON")));
}

void TolmProtocolTest::statusBlock_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("mute1");
    QTest::addColumn<int>("volume1");
    QTest::addColumn<int>("lock");
    // The length is passed because the block starts with a zero byte. Volumes are signed bytes:
    // 0xf4 is 244 - 256 = -12, while 0x0a and 0x7f stay 10 and 127.
    const QByteArray block("\x00\x00\x01\x00\x00\x00\xf4\x00\x0a\x7f\x01\x00\x05\x00", 14);
    QTest::newRow("after cr") << QByteArray("ACK GSTAT\r") + block << true << 1 << -12 << 5;
    QTest::newRow("no cr") << block << true << 1 << -12 << 5;
    QTest::newRow("13 bytes") << QByteArray("ACK GSTAT\r") + block.left(13) << false << 0 << 0 << 0;
    QTest::newRow("empty") << QByteArray("ACK GSTAT\r") << false << 0 << 0 << 0;
}

void TolmProtocolTest::statusBlock()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    StatusBlock b;
    QCOMPARE(decodeStatusBlock(reply, &b), ok);
    if (!ok) {
        // A rejected block must leave the output unfilled. The zeros in the failing rows only fill
        // the columns and are not compared.
        QVERIFY(b.muteBytes.isEmpty());
        return;
    }
    QFETCH(int, mute1);
    QFETCH(int, volume1);
    QFETCH(int, lock);
    QCOMPARE(b.mute(1), mute1);
    QCOMPARE(b.volume(1), volume1);
    QCOMPARE(b.volume(3), 10);
    QCOMPARE(b.volume(4), 127);
    QCOMPARE(int(b.padByte), 1);
    QCOMPARE(int(b.panelLockByte), lock);
}

void TolmProtocolTest::packetBytes()
{
    Packet p;
    p.index = 126;
    p.count = 2;
    p.groups[0] = { QStringLiteral("Stage-A"), QStringLiteral("Vox"), 3, true, 1 };
    const QByteArray bytes = encodePacket(p);
    // A protobuf tag is field number * 8 + wire type, 0 for a varint and 2 for a string. Field 1
    // is thus 08, followed by 126 as 7e. From field 16 on the tag is 128 or more and takes two
    // bytes: 16 * 8 + 2 = 130 is written 82 01.
    QVERIFY(bytes.startsWith(QByteArray::fromHex("087e1002")));
    // Groups 3 to 6 are present though empty: fields 11-15 two bytes, 16-26 three bytes.
    QVERIFY(bytes.endsWith(QByteArray::fromHex(
        "5a00620068007000" "7a00" "820100880100900100" "9a0100a20100a80100b00100"
        "ba0100c20100c80100d00100")));
    const Packet back = decodePacket(bytes);
    QVERIFY(back.complete);
    QCOMPARE(back.index, 126);
    QCOMPARE(back.groups[0].device, QStringLiteral("Stage-A"));
    QCOMPARE(back.groups[0].channelId, 3u);
    // Names go out and come back as UTF-8.
    p.groups[1].device = QString::fromUtf8("B\xc3\xbchne");
    QCOMPARE(decodePacket(encodePacket(p)).groups[1].device, p.groups[1].device);
    QVERIFY(encodePacket(p).contains("B\xc3\xbchne"));
}

void TolmProtocolTest::packetDecodesWithProtoc()
{
    Packet p;
    p.index = 6;
    p.count = 6;
    p.groups[2] = { QStringLiteral("Desk"), QStringLiteral("Lead"), 12, true, 1 };
    QTemporaryFile f;
    QVERIFY(f.open());
    f.write(encodePacket(p));
    // Closing flushes the bytes to disk before protoc reads them; the file stays until f is
    // destroyed.
    f.close();
    QProcess protoc;
    protoc.setStandardInputFile(f.fileName());
    // protoc must be on the PATH, and TOLM_PROTO_DIR must be a string literal, as it is joined to
    // -I at compile time. If protoc can't start, the wait below returns false and the test fails.
    protoc.start(QStringLiteral("protoc"),
        { QStringLiteral("--decode=DanteDeviceChannelPacket"), QStringLiteral("-I" TOLM_PROTO_DIR),
            QStringLiteral("extended.proto") });
    QVERIFY(protoc.waitForFinished(10000));
    QCOMPARE(protoc.exitCode(), 0);
    const QByteArray out = protoc.readAllStandardOutput();
    QVERIFY2(out.contains("m_index: 6\nm_count: 6\n"), out.constData());
    QVERIFY(out.contains("m_device3: \"Desk\"\nm_channel3: \"Lead\"\nm_channelid3: 12\nm_enabled3: 1"));
    QVERIFY(out.contains("m_enabled6: 0"));
}

void TolmProtocolTest::missingChannelId()
{
    Packet p;
    p.count = 1;
    p.groups[0] = { QStringLiteral("X"), QStringLiteral("Y"), 9, false, 1 };
    const QByteArray bytes = encodePacket(p);
    // 28 is the tag of field 5 as a varint (5 * 8 + 0 = 40) and 09 the id. With hasChannelId false
    // the pair must be gone, even though channelId holds 9.
    QVERIFY(!bytes.contains(QByteArray::fromHex("2809")));
    const Packet back = decodePacket(bytes);
    QVERIFY(!back.complete);
    QVERIFY(!back.groups[0].hasChannelId);
    QCOMPARE(back.groups[0].displayName, QStringLiteral("Y"));
    QCOMPARE(back.groups[5].enabled, 0u);
}

void TolmProtocolTest::cutPacket()
{
    Packet p;
    p.index = 12;
    p.count = 6;
    p.groups[0].device = QStringLiteral("Longer-Name");
    const QByteArray bytes = encodePacket(p);
    // The 8 bytes are 08 0c, 10 06, then 1a 0b and two letters of an 11-letter name. Index and
    // count stand before the cut, so they survive, and complete reports the loss.
    const Packet back = decodePacket(bytes.left(8)); // in the middle of m_device1
    QVERIFY(!back.complete);
    QCOMPARE(back.index, 12);
    QCOMPARE(back.count, 6);
}

void TolmProtocolTest::readReply_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QList<int>>("rows");
    auto packet = [](int index, int count) {
        Packet p;
        p.index = index;
        p.count = count;
        for (int n = 0; n < packetSlots; ++n)
            p.groups[n] = { QStringLiteral("Dev%1").arg(n), QStringLiteral("Ch"), quint32(n), true, 1 };
        // The text says 0 in every row while the packet's own index varies, so the expected rows
        // show that the index is taken from the packet and not from the text.
        return QByteArray("ACK GPPKT 0 ") + encodePacket(p);
    };
    QTest::newRow("six") << packet(120, 6) << false << QList<int> { 125, 124, 123, 122, 121, 120 };
    QTest::newRow("last two") << packet(126, 2) << false << QList<int> { 127, 126 };
    QTest::newRow("past the end") << packet(125, 6) << false << QList<int> { 127, 126, 125 };
    // Groups 0 and 1 would land on rows -2 and -1 and are dropped; groups 2 and 3 land on 0 and 1.
    QTest::newRow("negative index") << packet(-2, 4) << false << QList<int> { 1, 0 };
    // A packet has six groups, so a count of 7 yields no rows at all instead of the first six.
    // That is not a refusal, unlike the NACK row.
    QTest::newRow("count 7") << packet(0, 7) << false << QList<int> {};
    QTest::newRow("count 0") << packet(0, 0) << false << QList<int> {};
    QTest::newRow("nack") << QByteArray("NACK GPPKT 0 6\r") << true << QList<int> {};
    QTest::newRow("two tokens") << QByteArray("ACK GPPKT") << false << QList<int> {};
    QTest::newRow("cut") << packet(0, 6).left(16) << false << QList<int> { 5, 4, 3, 2, 1, 0 };
}

void TolmProtocolTest::readReply()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, refused);
    QFETCH(QList<int>, rows);
    // Both forms are passed because the line ends at the first NUL, CR or LF, and such bytes occur
    // inside the packet, like the 00 of channel id 0.
    const ReadReply r = parseReadReply(raw, ReplyText::line(raw));
    QCOMPARE(r.refused, refused);
    QList<int> got;
    for (const auto &row : r.rows)
        got.append(row.first);
    QCOMPARE(got, rows);
}

void TolmProtocolTest::tableWrite()
{
    QVector<Slot> rows(channelCount);
    // 21 full packets cover rows 0 to 125, and the 22nd starts at 126 with 2 rows, so row 127 is
    // its second group, groups[1].
    rows[127] = { QStringLiteral("Tail"), QStringLiteral("Last"), 2, true, 1 };
    const QVector<Packet> packets = tablePackets(rows);
    QCOMPARE(packets.size(), 22);
    QCOMPARE(packets.at(20).index, 120);
    QCOMPARE(packets.last().index, 126);
    QCOMPARE(packets.last().count, 2);
    QCOMPARE(packets.last().groups[1].device, QStringLiteral("Tail"));
    QVERIFY(packets.last().groups[2].device.isEmpty());
    const QByteArray enc = encodePacket(packets.last());
    const QByteArray cmd = setPacketCommand(enc);
    QCOMPARE(cmd.left(cmd.indexOf(' ', 6) + 1), "SPPKT " + QByteArray::number(enc.size()) + ' ');
    QVERIFY(cmd.endsWith(enc));
    QCOMPARE(getPacketCommand(126, 2), QByteArray("GPPKT 126 2\r"));
    QCOMPARE(tableRequests().first(), qMakePair(0, 6));
}

void TolmProtocolTest::exchangeCounts()
{
    Exchange e;
    e.start(Exchange::Read);
    for (const auto &r : tableRequests())
        e.ask(r.second);
    QCOMPARE(e.requested(), 128);
    // answer() returns true just for the reply that ends the exchange, so the first 21 of the 22
    // replies must return false.
    for (int i = 0; i < 21; ++i)
        QVERIFY(!e.answer(Exchange::Read));
    QVERIFY(e.answer(Exchange::Read));
    QCOMPARE(e.done(), 128);
    QVERIFY(!e.running());
    QVERIFY(!e.answer(Exchange::Read)); // a late reply ends nothing
    // A late read reply during a write counts nothing, so the write's own last reply ends it.
    e.start(Exchange::Write);
    e.ask(6);
    e.ask(2);
    QVERIFY(!e.answer(Exchange::Read));
    QCOMPARE(e.done(), 0);
    QVERIFY(!e.answer(Exchange::Write));
    QVERIFY(!e.answer(Exchange::Read));
    QVERIFY(e.answer(Exchange::Write));
    QCOMPARE(e.done(), 8);
    e.start(Exchange::Write);
    e.ask(6);
    e.abort();
    QVERIFY(!e.running());
    QCOMPARE(e.open(), 0);
}

void TolmProtocolTest::meterBytes_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<double>("dB");
    // From 1 to 253 the level falls by half a dB per step: (1 - 141) / 2 = -70 and (1 - 253) / 2 =
    // -126. Bytes 0, 254 and 255 don't follow that rule and need their own cases.
    const int bytes[] = { 0, 1, 2, 3, 141, 200, 253, 254, 255 };
    const double levels[] = { 1.0, 0.0, -0.5, -1.0, -70.0, -99.5, -126.0, -70.0, -70.0 };
    for (int i = 0; i < 9; ++i)
        QTest::addRow("%d", bytes[i]) << bytes[i] << levels[i];
}

void TolmProtocolTest::meterBytes()
{
    QFETCH(int, byte);
    QFETCH(double, dB);
    QCOMPARE(meterDb(quint8(byte)), dB);
}

void TolmProtocolTest::rounding_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("whole");
    // Halves go away from zero, -12.5 to -13 and 0.5 to 1. Adding 0.5 and flooring would give -12
    // here.
    QTest::newRow("-12.5") << -12.5 << -13;
    QTest::newRow("-12.4") << -12.4 << -12;
    QTest::newRow("-0.4") << -0.4 << 0;
    QTest::newRow("-100") << -100.0 << -100;
    QTest::newRow("0.5") << 0.5 << 1;
}

void TolmProtocolTest::rounding()
{
    QFETCH(double, gain);
    QFETCH(int, whole);
    QCOMPARE(roundedGain(gain), whole);
}

// Creates a QCoreApplication but no GUI, so no display is needed. The moc include must follow
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TolmProtocolTest)
#include "tst_tolm_protocol.moc"
