/*
 * Pins down the byte layouts and parsing rules of the AES67 configuration code with fixed inputs
 * and expected values. One group of tests compares the messages built for a device, as hex or by
 * offset. Another feeds in status datagrams, slot tables, drop XML, address text and SDP lines,
 * including cut or malformed ones, and checks the fallback values. No device, page or network is
 * involved, since the functions under test are called directly with values.
 */
#include <QtTest>

#include "AESDevConfigSection_2_3.h"
#include "Aes67ConfigMessages.h"
#include "Aes67DropReader.h"
#include "Aes67StatusReaders.h"

using namespace Aes67Config;

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row.
class TestAes67ConfigMessages : public QObject
{
    Q_OBJECT

private slots:
    void messages_data();
    void messages();
    void rxStreamsLayout();
    void rxChannelLayout();
    void txChannelSeries();
    void addressesAndNames_data();
    void addressesAndNames();
    void statusReaders_data();
    void statusReaders();
    void rxChannelSource_data();
    void rxChannelSource();
    void channelReferences_data();
    void channelReferences();
    void sdpFormat_data();
    void sdpFormat();
};

void TestAes67ConfigMessages::messages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("hex");
    const quint32 group = 0xEF450102; // 239.69.1.2
    // After the opcode 09 comes the frequency with the on flag in its top bit, then the level as a
    // signed byte: 1000 is 0x03E8, or 0x83E8 when on, and -6 is 0xFA.
    QTest::newRow("tone on") << pilotToneMessage(1000, true, -6) << QByteArray("0983e8fa");
    QTest::newRow("tone off") << pilotToneMessage(1000, false, -6) << QByteArray("0903e8fa");
    // 20000 is 0x4E20 and becomes 0xCE20 with the flag, so the highest frequency tested still
    // leaves the top bit free; -100 is 0x9C.
    QTest::newRow("tone limits") << pilotToneMessage(20000, true, -100) << QByteArray("09ce209c");
    QTest::newRow("pilot switch") << pilotSwitchMessage(true) << QByteArray("2201");
    // The four numbers go out in argument order, and the last argument selects the closing byte
    // pair: 46 and 56 here, 34 and 46 in the next row.
    QTest::newRow("qos dante") << qosMessage(0, 0, 128, 128, QosDante)
                               << QByteArray("0f000080802e38");
    QTest::newRow("qos aes67") << qosMessage(7, 3, 1, 2, QosAes67) << QByteArray("0f07030102222e");
    // Address and port 5005 (0x138D) are followed by two 32-bit words. Switching off clears just
    // the last one, from 100 to 0, while address, port and the first word stay.
    QTest::newRow("metering on") << meteringMessage(0xEF010101, 5005, true)
                                 << QByteArray("0def010101138d0000006400000064");
    QTest::newRow("metering off") << meteringMessage(0xEF010101, 5005, false)
                                  << QByteArray("0def010101138d0000006400000000");
    QTest::newRow("metering switch") << meteringSwitchMessage(false) << QByteArray("2500");
    QTest::newRow("tx address") << txAddressMessage(group) << QByteArray("12ef450102");
    QTest::newRow("tx enable") << txEnableMessage(group, true) << QByteArray("20ef45010201");
    QTest::newRow("tx disable") << txEnableMessage(group, false) << QByteArray("20ef45010200");
    QTest::newRow("rx address") << rxAddressMessage(group) << QByteArray("21ef45010201");
    // A name takes a fixed 32 bytes: five letters and 27 zeros here.
    const QByteArray name = QByteArray("Stage").toHex() + QByteArray(27, '\0').toHex();
    // The port 5004 (0x138C) is put in by the message itself. The eight map bytes hold 0x80 plus
    // the channel index, then 0x84, then 0xFF as filler, so two channels give 80 81 84 and five
    // times FF.
    QTest::newRow("tx stream, 2 channels") << txStreamMessage("Stage", group,
        txChannelMap(2)) << QByteArray("03" + name + "ef450102138c808184ffffffffff");
    QTest::newRow("tx stream, 4 channels") << txStreamMessage("Stage", group,
        txChannelMap(4)) << QByteArray("03" + name + "ef450102138c8081828384ffffff");
    // Switching off still sends the name and address; what marks it is a map of eight 0xFF bytes.
    QTest::newRow("tx stream off") << txStreamMessage("Stage", group, disabledTxChannelMap())
                                   << QByteArray("03" + name + "ef450102138cffffffffffffffff");
    QTest::newRow("device name") << deviceNameMessage(
        "Desk-2") << QByteArray("07" + QByteArray("Desk-2").toHex() + QByteArray(26, '\0').toHex());
    // A name that fills the field has no closing zero, so a reader must stop at 32 bytes.
    QTest::newRow("name cut to 32")
        << deviceNameMessage(QString(40, 'x')) << QByteArray("07" + QByteArray(32, 'x').toHex());
    // The accented letter must take one byte, E9, where UTF-8 would take two and shift the rest.
    QTest::newRow("latin-1 name") << nameField(QString::fromUtf8("R\u00e9gie")).left(5)
                                  << QByteArray("52e9676965");
}

void TestAes67ConfigMessages::messages()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, hex);
    QCOMPARE(message.toHex(), hex);
}

// Each entry takes 42 bytes after the opcode, so two entries give 1 + 2 * 42 = 85. The first
// covers bytes 1 to 42, the second 43 to 84.
void TestAes67ConfigMessages::rxStreamsLayout()
{
    RxEntry a { "Stage", 0xEF450102, 96, 24, 8, 3 };
    RxEntry cleared { "", 0xEF450103, 97, 16, 0, 0 };
    const QByteArray m = rxStreamsMessage({ a, cleared });
    QCOMPARE(m.size(), 85);
    QCOMPARE(quint8(m.at(0)), quint8(RxStreams));
    QCOMPARE(m.mid(1, 32), nameField("Stage"));
    QCOMPARE(m.mid(33, 9).toHex(), QByteArray("ef450102138c601808"));
    // The channel is counted from 1 in the entry and from 0 in the message, so 3 goes out as 2.
    QCOMPARE(quint8(m.at(42)), quint8(2));
    // A cleared row still carries its address; its channel text 0 goes out as 0xFF.
    QCOMPARE(m.mid(43, 32), QByteArray(32, '\0'));
    QCOMPARE(m.mid(75, 10).toHex(), QByteArray("ef450103138c611000ff"));
}

// The message is the opcode, the receive channel, the name, 36 zero bytes and a 14-byte tail. The
// tail holds address, port, payload type, width, the rate as 32 bits (48000 is 0xBB80), the
// channel count and the channel, here 2 sent as 1.
void TestAes67ConfigMessages::rxChannelLayout()
{
    RxEntry e { "Stage", 0xEF450102, 96, 24, 8, 2 };
    const QByteArray m = rxChannelMessage(1, e);
    QCOMPARE(m.size(), 84);
    QCOMPARE(m.left(2).toHex(), QByteArray("1101"));
    QCOMPARE(m.mid(2, 32), nameField("Stage"));
    QCOMPARE(m.mid(34, 36), QByteArray(36, '\0'));
    QCOMPARE(m.mid(70).toHex(), QByteArray("ef450102138c60180000bb800801"));
    // Without a name the address goes out as zero, unlike in rxStreamsMessage, where a cleared row
    // keeps it.
    e.name.clear();
    QCOMPARE(rxChannelMessage(0, e).mid(70, 4).toHex(), QByteArray("00000000"));
}

void TestAes67ConfigMessages::txChannelSeries()
{
    // The old name and address differ from the arguments on purpose: name, address and port must
    // come from the arguments, while the second name, format bytes and rate are carried over from
    // this configuration.
    AESDevStreamConfig tx;
    tx.name = "Old";
    tx.name2 = "Second";
    tx.address = 0xEF000001;
    tx.byte74 = 97;
    tx.byte75 = 24;
    tx.word76 = 96000;
    const QVector<QByteArray> series
        = Aes67Config::txChannelSeries("New", 0xEF450102, 5006, tx, { 9, 15 });
    QCOMPARE(series.size(), 2);
    for (const QByteArray &m : series) {
        QCOMPARE(m.size(), 84);
        QCOMPARE(quint8(m.at(0)), quint8(TxChannel));
        QCOMPARE(m.mid(1, 32), nameField("New"));
        QCOMPARE(m.mid(33, 32), nameField("Second"));
        // Four zero bytes come first, then the new address, port 5006 (0x138E), 97, 24 and the
        // rate, 96000 being 0x17700.
        QCOMPARE(m.mid(65, 16).toHex(), QByteArray("00000000ef450102138e611800017700"));
    }
    // The last three bytes are the position counted from 1, the position counted from 0 and the
    // number from the channel list, so the second message ends in 2, 1, 15.
    QCOMPARE(series.at(0).right(3).toHex(), QByteArray("010009"));
    QCOMPARE(series.at(1).right(3).toHex(), QByteArray("02010f"));
    // An empty channel list yields no messages, and a channel count of 3 yields an empty map, so a
    // caller must be ready for both.
    QVERIFY(Aes67Config::txChannelSeries("New", 0, 5004, tx, {}).isEmpty());
    QVERIFY(txChannelMap(3).isEmpty());
}

void TestAes67ConfigMessages::addressesAndNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("address");
    QTest::addColumn<bool>("netmask");
    QTest::addColumn<bool>("deviceName");
    QTest::newRow("multicast") << "239.1.2.3" << true << false << false;
    QTest::newRow("mask") << "255.255.255.0" << true << true << false;
    // This is a valid address, but its one bits are not contiguous, so it must fail as a netmask.
    QTest::newRow("holey mask") << "255.0.255.0" << true << false << false;
    QTest::newRow("three parts") << "239.1.2" << false << false << false;
    QTest::newRow("five parts") << "300.1.1.1.7" << false << false << false;
    QTest::newRow("part above 255") << "10.0.0.256" << false << false << false;
    QTest::newRow("letters") << "1.a.b.c" << false << false << false;
    // QString::toInt alone would accept "+2", so the parser has to be stricter than a plain number
    // conversion.
    QTest::newRow("signed part") << "1.+2.3.4" << false << false << false;
    QTest::newRow("name") << "Desk-2" << false << false << true;
    QTest::newRow("underscore") << "Desk_2" << false << false << false;
    QTest::newRow("blank") << "Desk 2" << false << false << false;
}

void TestAes67ConfigMessages::addressesAndNames()
{
    QFETCH(QString, text);
    QFETCH(bool, address);
    quint32 a = 0;
    QCOMPARE(parseIpv4(text, &a), address);
    // The address is tested first because a has a meaning only after a successful parse.
    QTEST(address && isNetmask(a), "netmask");
    QTEST(isValidDeviceName(text), "deviceName");
    QCOMPARE(ipv4OrZero(text) != 0, address);
    // The accepted address must print back as the same text, so valid rows have to be written the
    // way ipv4Text prints them.
    if (address)
        QCOMPARE(ipv4Text(a), text);
}

void TestAes67ConfigMessages::statusReaders_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("tx0");
    QTest::addColumn<int>("tx7");
    // Builds a zero-filled datagram with 0x80 and the format in front, then sets single bytes
    // given as {offset, value}. Each offset must lie below size.
    auto status = [](int format, int size, QList<QPair<int, int>> bytes) {
        QByteArray d(size, '\0');
        d[0] = char(0x80);
        d[1] = char(format);
        for (const auto &b : bytes)
            d[b.first] = char(b.second);
        return d;
    };
    // Format 2 has its PTP byte at offset 2 and the status of TX 0 at 12. 0x12 splits into role 2
    // and state 0x10, and TX 7 gives the fallback 3.
    QTest::newRow("format 2 green")
        << status(2, 14, { { 2, 0x12 }, { 12, 0 } }) << true << 2 << 0x10 << 0 << 3;
    QTest::newRow("format 2 red") << status(2, 14, { { 2, 0x20 }, { 12, 1 } }) << true << 0 << 0x20
                                  << 1 << 3;
    QTest::newRow("format 0") << status(0, 13, { { 2, 0x03 }, { 12, 3 } }) << true << 3 << 0 << 3
                              << 3;
    // Format 3 has the PTP byte at offset 6 and one status byte per TX stream from 17 on, so TX 7
    // is at 17 + 7 = 24.
    QTest::newRow("format 3") << status(3, 25, { { 6, 0x12 }, { 17, 0 }, { 24, 1 } }) << true << 2
                              << 0x10 << 0 << 1;
    // Byte 17 is 0, yet 3 is expected: format 4 shares the PTP offset with format 3 but not the TX
    // status bytes.
    QTest::newRow("format 4") << status(4, 25, { { 6, 0x10 }, { 17, 0 } }) << true << 0 << 0x10 << 3
                              << 3;
    // When the state is not known the bytes present are ignored, and the fallbacks are role 1,
    // state 0 and status 3.
    QTest::newRow("unknown state")
        << status(3, 25, { { 6, 0x12 }, { 17, 0 } }) << false << 1 << 0 << 3 << 3;
    // Six bytes end at offset 5, so the PTP byte at 6 is missing and the same fallbacks apply as
    // for an unknown state.
    QTest::newRow("format 3, cut before the PTP byte")
        << status(3, 6, {}) << true << 1 << 0 << 3 << 3;
    QTest::newRow("format 2, cut before TX status")
        << status(2, 12, { { 2, 0x10 } }) << true << 0 << 0x10 << 3 << 3;
    // With 24 bytes the last offset is 23, so TX 0 can still be read while TX 7 falls back to 3.
    QTest::newRow("format 3, TX 7 missing")
        << status(3, 24, { { 17, 1 } }) << true << 0 << 0 << 1 << 3;
    // Status bytes are signed: 0xFF must come back as -1, not 255.
    QTest::newRow("negative status")
        << status(3, 25, { { 17, -1 }, { 24, -2 } }) << true << 0 << 0 << -1 << -2;
}

void TestAes67ConfigMessages::statusReaders()
{
    QFETCH(QByteArray, status);
    QFETCH(bool, known);
    const quint8 format = quint8(status.at(1));
    const quint8 ptp = ptpByteOf(status, format, known);
    QTEST(int(ptp & 0x0F), "role");
    QTEST(int(ptp & 0xF0), "state");
    QTEST(txStreamStatusOf(status, format, known, 0), "tx0");
    QTEST(txStreamStatusOf(status, format, known, 7), "tx7");
    // Stream 8 is past the last one, so each row must give the fallback 3, whatever its bytes
    // hold.
    QCOMPARE(txStreamStatusOf(status, format, known, 8), 3);
}

void TestAes67ConfigMessages::rxChannelSource_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QVector<quint8>>("slotTable");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("inStream");
    const QVector<quint8> slotBytes { 2, 0xFF, 31, 40 };
    // For format 1 the expected second value equals the slot byte, 0xFF; for format 3 the same
    // byte counts as negative and gives 0 and 0.
    QTest::newRow("format 1") << 1 << slotBytes << 1 << 1 << 0xFF;
    // The lookup takes two steps: channel 0 holds slot 2, and source word 2 is 0x0105, whose high
    // byte is stream 1 and low byte channel 5.
    QTest::newRow("format 3") << 3 << slotBytes << 0 << 1 << 5;
    QTest::newRow("negative slot") << 3 << slotBytes << 1 << 0 << 0;
    QTest::newRow("last slot") << 3 << slotBytes << 2 << 3 << 7;
    // Slot 40 is beyond the 32 source words, so the result is 0 and 0 instead of a read past the
    // end.
    QTest::newRow("slot past the table") << 3 << slotBytes << 3 << 0 << 0;
    QTest::newRow("channel past the slotBytes") << 4 << slotBytes << 4 << 0 << 0;
    QTest::newRow("block 4 unset") << 3 << QVector<quint8>() << 0 << 0 << 0;
}

void TestAes67ConfigMessages::rxChannelSource()
{
    QFETCH(int, format);
    QFETCH(QVector<quint8>, slotTable);
    QFETCH(int, channel);
    QVector<quint16> sources(32, 0);
    sources[2] = 0x0105;
    sources[31] = 0x0307;
    // Both tables come from block 4, so a row without slots is also run without source words.
    const auto got = rxChannelSourceOf(quint8(format), slotTable,
        slotTable.isEmpty() ? QVector<quint16>() : sources, quint8(channel));
    QTEST(int(got.first), "stream");
    QTEST(int(got.second), "inStream");
}

void TestAes67ConfigMessages::channelReferences_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("refs");
    const QByteArray head = "<?xml version=\"1.0\"?>\n<MIME_DATA>\n";
    QTest::newRow("two channels") << head
            + "  <AES67Stream_Channel>Stage@1</AES67Stream_Channel>\n"
              "  <AES67Stream_Channel>Stage@3</AES67Stream_Channel>\n</MIME_DATA>\n"
                                  << QStringList { "Stage@1", "Stage@3" };
    // Dropping a whole stream uses another element, which must not show up as a channel reference.
    QTest::newRow("whole stream") << head
            + "  <AES67Stream_dev>Stage</AES67Stream_dev>\n</MIME_DATA>\n"
                                  << QStringList();
    // The second element is closed by the wrong tag. The reference read before the error is kept
    // and the unfinished one is dropped.
    QTest::newRow("broken after one")
        << head + "<AES67Stream_Channel>A@0</AES67Stream_Channel><AES67Stream_Channel>B@1</x>"
        << QStringList { "A@0" };
    QTest::newRow("outside MIME_DATA")
        << QByteArray("<other><AES67Stream_Channel>A@0</AES67Stream_Channel></other>")
        << QStringList();
    QTest::newRow("empty") << QByteArray() << QStringList();
}

void TestAes67ConfigMessages::channelReferences()
{
    QFETCH(QByteArray, xml);
    QTEST(Aes67Config::channelReferences(xml), "refs");
    // These checks do not depend on the row and simply repeat for each one.
    const ChannelReference r = parseChannelReference("Stage@1");
    QVERIFY(r.valid);
    QCOMPARE(r.stream, QStringLiteral("Stage"));
    QCOMPARE(r.channel, 1);
    QVERIFY(!parseChannelReference("Stage").valid);
    // A channel that is not a number reads as 0, so the channel alone cannot tell "S@x" from
    // "S@0".
    QCOMPARE(parseChannelReference("S@x").channel, 0);
    // The stream name ends at the first @, even when another follows.
    QCOMPARE(parseChannelReference("S@@2").stream, QStringLiteral("S"));
}

void TestAes67ConfigMessages::sdpFormat_data()
{
    QTest::addColumn<QStringList>("c");
    QTest::addColumn<QStringList>("a");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("format"); // a full first rtpmap line
    QTest::addColumn<int>("payload");
    QTest::addColumn<int>("width"); // -1: the encoding name holds no digit
    QTest::addColumn<int>("channels");
    // The part from the slash on must not end up in the address.
    const QStringList c { "IN IP4 239.69.1.10/32" };
    // Other attribute lines are skipped and the first rtpmap line wins, so the L16 line with 8
    // channels has no effect.
    QTest::newRow("L24") << c
                         << QStringList { "recvonly", "rtpmap:96 L24/48000/2",
                                "rtpmap:97 L16/48000/8" }
                         << true << "239.69.1.10" << true << 96 << 24 << 2;
    QTest::newRow("L16") << c << QStringList { "rtpmap:98 L16/48000/8" } << true << "239.69.1.10"
                         << true << 98 << 16 << 8;
    // The digits of the encoding name read as 824, and the expected width 56 is what eight bits
    // keep of it: 824 - 3 * 256.
    QTest::newRow("AM824") << c << QStringList { "rtpmap:100 AM824/48000/4" } << true
                           << "239.69.1.10" << true << 100 << 56 << 4;
    QTest::newRow("no digits") << c << QStringList { "rtpmap:96 PCM/48000/2" } << true
                               << "239.69.1.10" << true << 96 << -1 << 2;
    // Without a usable c line the result is invalid even though the rtpmap line is complete. The
    // remaining columns are placeholders that sdpFormat does not reach.
    QTest::newRow("no c line") << QStringList() << QStringList { "rtpmap:96 L24/48000/2" } << false
                               << "" << false << 0 << -1 << 0;
    QTest::newRow("short c line") << QStringList { "IN IP4" }
                                  << QStringList { "rtpmap:96 L24/48000/2" } << false << ""
                                  << false << 0 << -1 << 0;
    // The address alone makes the result valid; an absent or incomplete rtpmap line just leaves
    // the format unset.
    QTest::newRow("no rtpmap") << c << QStringList { "ptime:1" } << true << "239.69.1.10" << false
                               << 0 << -1 << 0;
    QTest::newRow("rtpmap without channels") << c << QStringList { "rtpmap:96 L24/48000" } << true
                                             << "239.69.1.10" << false << 0 << -1 << 0;
    QTest::newRow("rtpmap without blank") << c << QStringList { "rtpmap:L24/48000/2" } << true
                                          << "239.69.1.10" << false << 0 << -1 << 0;
}

void TestAes67ConfigMessages::sdpFormat()
{
    QFETCH(QStringList, c);
    QFETCH(QStringList, a);
    QMap<char, QStringList> sdp;
    // The key is left out altogether for a row without c lines, so the reader meets a missing
    // entry, not an empty list.
    if (!c.isEmpty())
        sdp['c'] = c;
    sdp['a'] = a;
    const SdpFormat f = readSdpFormat(sdp);
    QTEST(f.valid, "valid");
    // QTEST returns only on a mismatch, so a row that is expected to be invalid has to stop here
    // before its unset fields are compared.
    if (!f.valid)
        return;
    QTEST(f.address.toString(), "address");
    QTEST(f.hasFormat, "format");
    if (!f.hasFormat)
        return;
    QTEST(int(f.payloadType), "payload");
    // The bit depth has its own flag, since a complete rtpmap line may name an encoding without
    // digits; -1 stands for that case in the table.
    QTEST(f.hasBitDepth ? int(f.bitDepth) : -1, "width");
    QTEST(int(f.channelCount), "channels");
}

QTEST_APPLESS_MAIN(TestAes67ConfigMessages)
#include "tst_aes67config_messages.moc"
