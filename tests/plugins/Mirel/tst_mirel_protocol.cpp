/*
 * Checks how settings, channel records, text replies and preset XML are encoded and decoded in the
 * Mirel namespace, calling its functions directly with no device attached. Most tests are pairs: a
 * slot ending in _data fills a table of named rows, and Qt Test runs the slot with the matching
 * name once per row, where QFETCH picks each column up by name and type. Expected wire bytes are
 * spelled out as hex, so a change of layout shows up as a failed row. The slots share no state and
 * can run in any order.
 */
#include <QtTest>

#include "MirelProtocol.h"

using namespace Mirel;

// A table column needs a meta type, and this pointer type has none built in. The rows store the
// address of mirel or mirelBt, not a copy of the variant.
Q_DECLARE_METATYPE(const Variant *)

namespace {

// fromHex skips characters that are not hex digits, so the blanks in the tables only group the
// bytes: "810105 03 fe 0f" is the six bytes 81 01 05 03 FE 0F.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Every switch of the model on, radio buttons as given.
int allOn(const Variant &v, bool sink, bool source)
{
    // The array starts uninitialised, so the loop has to fill it before composeMode reads it.
    bool on[SwitchCount];
    for (bool &b : on)
        b = true;
    // The radio buttons are set after the loop, which would otherwise leave both of them on.
    on[BtSink] = sink;
    on[BtSource] = source;
    return composeMode(v, on);
}

// Builds one channel record as it stands on the wire: one enabled byte and three text fields of 32
// bytes, 97 bytes together.
QByteArray record(
    int enabled, const QByteArray &device, const QByteArray &channel, const QByteArray &display)
{
    // The last argument makes leftJustified cut as well as pad, so a field is exactly textSize
    // long. "Amp1" becomes 4 letters and 28 zero bytes.
    auto field = [](QByteArray b) { return b.leftJustified(textSize, '\0', true); };
    return QByteArray(1, char(enabled)) + field(device) + field(channel) + field(display);
}

} // namespace

// Qt Test finds the tests through the meta object, as private slots. A new test therefore has to
// be declared here, and its table slot must carry the same name plus _data, or QFETCH finds no
// data.
class TestMirelProtocol : public QObject
{
    Q_OBJECT

private slots:
    void settingsMessage_data();
    void settingsMessage();
    void settingsReply_data();
    void settingsReply();
    void textFields_data();
    void textFields();
    void channelMessages();
    void channelReply_data();
    void channelReply();
    void replyKinds_data();
    void replyKinds();
    void textReplies_data();
    void textReplies();
    void bluetoothModeFromBits_data();
    void bluetoothModeFromBits();
    void activeIndex_data();
    void activeIndex();
    void rowLabelsFollowStereo();
    void presetRoundTrip();
    void presetRows_data();
    void presetRows();
};

void TestMirelProtocol::settingsMessage_data()
{
    QTest::addColumn<const Variant *>("variant");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("withTimeout");
    QTest::addColumn<QByteArray>("wire");
    // After the head 81 01 come display brightness 05, button brightness 03, the mode and the
    // sleep time 0F. The Mirel has one mode byte.
    QTest::newRow("Mirel, every box")
        << &mirel << allOn(mirel, false, false) << false << hex("810105 03 fe 0f");
    QTest::newRow("Mirel, no box") << &mirel << 0 << false << hex("810105 03 00 0f");
    // The Mirel-BT has two mode bytes, high byte first. With the sink chosen the mode is 01FD: bit
    // 0 is set for the sink and bit 1, the source, is clear.
    QTest::newRow("Mirel-BT, every box and bridge")
        << &mirelBt << allOn(mirelBt, true, false) << true << hex("810105 03 01fd 0f");
    QTest::newRow("Mirel-BT, off and no box") << &mirelBt << 0 << true << hex("810105 03 0000 0f");
    // Without the timeout the message simply ends after the mode, one byte shorter than the row
    // above.
    QTest::newRow("Mirel-BT before 1.2: no timeout byte")
        << &mirelBt << 0 << false << hex("810105 03 0000");
    // With both radio flags on, composeMode drops the sink: 01FE has bit 1 set and bit 0 clear.
    QTest::newRow("Mirel-BT, both radio bits: source only")
        << &mirelBt << allOn(mirelBt, true, true) << true << hex("810105 03 01fe 0f");
}

void TestMirelProtocol::settingsMessage()
{
    QFETCH(const Variant *, variant);
    QFETCH(int, mode);
    QFETCH(bool, withTimeout);
    QFETCH(QByteArray, wire);
    Settings s;
    s.displayBrightness = 5;
    s.buttonBrightness = 3;
    s.mode = mode;
    s.sleepTime = 15;
    // Both sides are compared as hex text so that a mismatch prints readable bytes.
    QCOMPARE(writeSettingsMessage(*variant, s, withTimeout).toHex(), wire.toHex());
    // The read request depends on no column. It differs from the write head in its second byte, 00
    // instead of 01.
    QCOMPARE(readSettingsMessage(), hex("8100"));
}

void TestMirelProtocol::settingsReply_data()
{
    QTest::addColumn<const Variant *>("variant");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("withTimeout");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("sleep");
    // The reply head is E1 81, then display 0A (10), button 02, mode FE and sleep 3C (60).
    QTest::newRow("Mirel") << &mirel << hex("e181 0a02 fe 3c") << false << true << 0xFE << 60;
    // The two mode bytes are unsigned: 01 FD is 0x1FD, not a sign-extended -3.
    QTest::newRow("Mirel-BT 1.2") << &mirelBt << hex("e181 0a02 01fd 05") << true << true << 0x1FD
                                  << 5;
    // The reply does carry a fifth value, 05, but with withTimeout false it is ignored and the
    // sleep time keeps the 99 set by the test.
    QTest::newRow("Mirel-BT 1.1 keeps the timeout")
        << &mirelBt << hex("e181 0a02 0002 05") << false << true << 2 << 99;
    // A block that lacks the expected timeout is refused as a whole: even the mode 2 it holds is
    // not stored.
    QTest::newRow("Mirel-BT 1.2, block without timeout")
        << &mirelBt << hex("e181 0a02 0002") << true << false << 0 << 99;
    QTest::newRow("Mirel, short block")
        << &mirel << hex("e181 0a02 fe") << false << false << 0 << 99;
    // Bytes after the expected block, here 77, are ignored and do not make the reply invalid.
    QTest::newRow("Mirel, longer block")
        << &mirel << hex("e181 0a02 10 3c 77") << false << true << 0x10 << 60;
}

void TestMirelProtocol::settingsReply()
{
    QFETCH(const Variant *, variant);
    QFETCH(QByteArray, reply);
    QFETCH(bool, withTimeout);
    QFETCH(bool, taken);
    QFETCH(int, mode);
    QFETCH(int, sleep);
    Settings s;
    // No reply in the table carries 99, so finding it afterwards proves that decodeSettings left
    // the field alone.
    s.sleepTime = 99;
    QCOMPARE(decodeSettings(*variant, reply, withTimeout, &s), taken);
    QCOMPARE(s.mode, mode);
    QCOMPARE(s.sleepTime, sleep);
    // The brightness values are the same in each accepted reply. For a refused one they stay at
    // their defaults, which this test does not fix.
    if (taken) {
        QCOMPARE(s.displayBrightness, 10);
        QCOMPARE(s.buttonBrightness, 2);
    }
}

void TestMirelProtocol::textFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("readBack");
    const QString t31 = QString(31, 'a');
    const QString t32 = QString(32, 'b');
    const QString t33 = QString(33, 'c');
    QTest::newRow("empty") << QString() << QByteArray(32, '\0') << QString();
    QTest::newRow("31 bytes") << t31 << (t31.toUtf8() + '\0') << t31;
    // A text of exactly 32 bytes fills the field with no terminator, so fieldText must stop at the
    // field's size and not rely on finding a zero.
    QTest::newRow("32 bytes, no zero") << t32 << t32.toUtf8() << t32;
    QTest::newRow("33 bytes cut") << t33 << QByteArray(32, 'c') << QString(32, 'c');
    // "é" is two bytes; the 32-byte cut falls between them.
    const QString split = QString(31, 'd') + QString::fromUtf8("\xc3\xa9");
    // The cut leaves the lone lead byte C3 at the end of the field. It reads back as U+FFFD, so
    // such a text does not survive the round trip.
    QTest::newRow("cut inside a character")
        << split << (QByteArray(31, 'd') + '\xc3') << (QString(31, 'd') + QChar(0xFFFD));
}

void TestMirelProtocol::textFields()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QFETCH(QString, readBack);
    const QByteArray f = fixedText(text);
    QCOMPARE(f.size(), textSize);
    // The rows already give 32 bytes, so the padding changes nothing now. It would let a row list
    // just its leading bytes.
    QCOMPARE(f.toHex(), field.leftJustified(textSize, '\0').toHex());
    QCOMPARE(fieldText(f), readBack);
}

void TestMirelProtocol::channelMessages()
{
    // The bytes are 82, 00 for read, row 3F (63) and a count of one record.
    QCOMPARE(readChannelMessage(63), hex("82003f01"));
    ChannelConfig c { 0, "Amp1", "Out 3", "Stage" };
    const QByteArray w = writeChannelMessage(7, c);
    // 101 bytes are a 4-byte head and one 97-byte record, which is why the record is compared from
    // offset 4 below.
    QCOMPARE(w.size(), 101);
    QCOMPARE(w.left(5), hex("8201070100"));
    QCOMPARE(w.mid(4), record(0, "Amp1", "Out 3", "Stage"));
    c.enabled = 5;
    // An enabled value of 5 goes out as 1; the number is not copied to the wire as it is.
    QCOMPARE(writeChannelMessage(7, c).at(4), char(1));
}

void TestMirelProtocol::channelReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<int>>("rows");
    const QByteArray r1 = record(1, "Amp1", "Out 3", "Stage");
    const QByteArray r2 = record(0, "Amp2", "Out 4", "Side");
    // The head ends with the start row 0A (10) and the count 01.
    QTest::newRow("one") << hex("e1820a01") + r1 << QList<int> { 10 };
    // The count limits the result even though a whole record follows.
    QTest::newRow("count 0") << hex("e1820a00") + r1 << QList<int> {};
    // Row 63 is the last one, so the second record, which would be row 64, is dropped.
    QTest::newRow("start 63, count 2") << hex("e1823f02") + r1 + r2 << QList<int> { 63 };
    // The head promises five records but the bytes hold two, so decoding ends with rows 3 and 4.
    QTest::newRow("count above the records") << hex("e1820305") + r1 + r2 << QList<int> { 3, 4 };
    // The second record has 96 of its 97 bytes and is dropped whole, not filled up with zeros.
    QTest::newRow("record cut short") << hex("e1820102") + r1 + r2.left(96) << QList<int> { 1 };
    // The start byte is read unsigned: FF is row 255, beyond the last row, and not -1.
    QTest::newRow("start 255") << hex("e182ff01") + r1 << QList<int> {};
    QTest::newRow("head only") << hex("e182") << QList<int> {};
}

void TestMirelProtocol::channelReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QList<int>, rows);
    const QVector<ChannelRecord> got = decodeChannelReply(reply);
    QList<int> gotRows;
    for (const ChannelRecord &r : got)
        gotRows << r.row;
    QCOMPARE(gotRows, rows);
    // Each reply that yields records begins with r1, so these values hold for the first record in
    // all such rows.
    if (!got.isEmpty()) {
        QCOMPARE(got.first().config.enabled, 1);
        QCOMPARE(got.first().config.device, QString("Amp1"));
        QCOMPARE(got.first().config.channel, QString("Out 3"));
        QCOMPARE(got.first().config.display, QString("Stage"));
    }
    if (got.size() > 1)
        QCOMPARE(got.at(1).config.enabled, 0);
}

void TestMirelProtocol::replyKinds_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("kind");
    QTest::newRow("settings") << hex("e181") << int(ReplyKind::Settings);
    QTest::newRow("channel") << hex("e182") << int(ReplyKind::Channel);
    // E0 marks an acknowledgement and E1 data, with the block number in the second byte. The
    // channel ack has a kind of its own, while the settings ack counts as other binary.
    QTest::newRow("write ack") << hex("e082") << int(ReplyKind::ChannelAck);
    QTest::newRow("settings ack") << hex("e081") << int(ReplyKind::OtherBinary);
    QTest::newRow("other data") << hex("e1ff") << int(ReplyKind::OtherBinary);
    // One byte is enough to tell binary from text, so a reply cut after E0 is not taken for text.
    QTest::newRow("lone E0") << hex("e0") << int(ReplyKind::OtherBinary);
    QTest::newRow("text") << QByteArray("ACK QUERY\r") << int(ReplyKind::Text);
}

void TestMirelProtocol::replyKinds()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, kind);
    QCOMPARE(int(replyKind(reply)), kind);
}

void TestMirelProtocol::textReplies_data()
{
    QTest::addColumn<const Variant *>("variant");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<int>("value");
    // The first word after ACK decides the key. ID=1 further on does not turn this into an
    // Identify reply.
    QTest::newRow("query") << &mirel << QByteArray("ACK QUERY ID=1\r") << int(TextKey::Query)
                           << false << 0;
    QTest::newRow("GSLM 2") << &mirel << QByteArray("ACK GSLM 2\r\n") << int(TextKey::SecurityMode)
                            << true << 2;
    QTest::newRow("GSLM without value")
        << &mirel << QByteArray("ACK GSLM\r") << int(TextKey::SecurityMode) << false << 0;
    // A NACK still reports which key it answers, but its 3 is not handed on as a value.
    QTest::newRow("refused GSLM still advances")
        << &mirel << QByteArray("NACK GSLM 3\r") << int(TextKey::SecurityMode) << false << 0;
    QTest::newRow("GSLT 12") << &mirelBt << QByteArray("ACK GSLT 12\r")
                             << int(TextKey::SecurityTimeout) << true << 12;
    // The signal strength is the fourth word, after RSSI. The next row has it in third place and
    // therefore yields no value.
    QTest::newRow("signal") << &mirelBt << QByteArray("ACK BTSIGNAL RSSI -71\r")
                            << int(TextKey::BtSignal) << true << -71;
    QTest::newRow("signal in three words")
        << &mirelBt << QByteArray("ACK BTSIGNAL -71\r") << int(TextKey::BtSignal) << false << 0;
    // Which words are known depends on the variant: BTSIGNAL means nothing on the Mirel, just as
    // ID means nothing on the Mirel-BT below.
    QTest::newRow("no signal on the Mirel")
        << &mirel << QByteArray("ACK BTSIGNAL RSSI -71\r") << int(TextKey::None) << false << 0;
    QTest::newRow("lock") << &mirel << QByteArray("ACK LOCKP 1\r") << int(TextKey::ParamLock)
                          << true << 1;
    QTest::newRow("lock without value")
        << &mirel << QByteArray("ACK LOCKP\r") << int(TextKey::ParamLock) << false << 0;
    QTest::newRow("identify on the Mirel")
        << &mirel << QByteArray("ACK ID 0\r") << int(TextKey::Identify) << true << 0;
    QTest::newRow("no identify on the Mirel-BT")
        << &mirelBt << QByteArray("ACK ID 0\r") << int(TextKey::None) << false << 0;
    // A word that is no number still counts as a value and reads as 0, so a caller cannot tell it
    // from a real 0.
    QTest::newRow("not a number") << &mirel << QByteArray("ACK GSLT x\r")
                                  << int(TextKey::SecurityTimeout) << true << 0;
    QTest::newRow("other") << &mirel << QByteArray("ACK SSLM 3\r") << int(TextKey::None) << false
                           << 0;
}

void TestMirelProtocol::textReplies()
{
    QFETCH(const Variant *, variant);
    QFETCH(QByteArray, reply);
    QFETCH(int, key);
    QFETCH(bool, hasValue);
    QFETCH(int, value);
    const TextReply r = readTextReply(*variant, reply);
    QCOMPARE(int(r.key), key);
    QCOMPARE(r.hasValue, hasValue);
    QCOMPARE(r.value, value);
}

void TestMirelProtocol::bluetoothModeFromBits_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("bt");
    QTest::addColumn<bool>("stereo");
    QTest::newRow("0 off") << 0 << int(BtMode::Off) << false;
    QTest::newRow("1 bridge") << 1 << int(BtMode::Sink) << false;
    // 3 has both radio bits set and the source wins, the same precedence composeMode applies.
    QTest::newRow("3 headset") << 3 << int(BtMode::Source) << false;
    QTest::newRow("0x1FD bridge, every box") << 0x1FD << int(BtMode::Sink) << true;
}

void TestMirelProtocol::bluetoothModeFromBits()
{
    QFETCH(int, mode);
    QFETCH(int, bt);
    QFETCH(bool, stereo);
    QCOMPARE(int(btModeOf(mirelBt, mode)), bt);
    QCOMPARE(switchOn(mirelBt, mode, Stereo), stereo);
    // The Mirel reads the same switch one bit lower and has no Bluetooth bits.
    QCOMPARE(switchOn(mirel, mode >> 1, Stereo), stereo);
    // A switch the variant lacks reads as off even with all eight bits set.
    QVERIFY(!switchOn(mirel, 0xFF, BtSink));
}

void TestMirelProtocol::activeIndex_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("stereo");
    QTest::addColumn<QList<QByteArray>>("commands");
    // Two commands are sent, a neighbouring index first and the wanted one last. With nothing
    // checked (-1) the wanted index is 1, reached by way of 2.
    QTest::newRow("none checked") << -1 << false
                                  << QList<QByteArray> { "SET_ACT_CH_IDX 2\r",
                                         "SET_ACT_CH_IDX 1\r" };
    // Row 63 is index 64, counted from 1. It has no upper neighbour, so the detour goes through
    // 63.
    QTest::newRow("row 63, stereo off")
        << 63 << false << QList<QByteArray> { "SET_ACT_CH_IDX 63\r", "SET_ACT_CH_IDX 64\r" };
    // In stereo two rows share an index: row 5 gives 5 / 2 + 1 = 3.
    QTest::newRow("row 5, stereo on")
        << 5 << true << QList<QByteArray> { "SET_ACT_CH_IDX 4\r", "SET_ACT_CH_IDX 3\r" };
}

void TestMirelProtocol::activeIndex()
{
    QFETCH(int, first);
    QFETCH(bool, stereo);
    QFETCH(QList<QByteArray>, commands);
    QCOMPARE(activeIndexCommands(first, stereo), commands);
}

void TestMirelProtocol::rowLabelsFollowStereo()
{
    const QStringList mono = rowLabels(false);
    QCOMPARE(mono.size(), 64);
    QCOMPARE(mono.first(), QString("1"));
    QCOMPARE(mono.last(), QString("64"));
    const QStringList stereo = rowLabels(true);
    // Row r belongs to pair r / 2 + 1, left when r is even. Row 63 is thus 32-R, the last label
    // checked below.
    QCOMPARE(stereo.mid(0, 3), (QStringList { "1-L", "1-R", "2-L" }));
    QCOMPARE(stereo.last(), QString("32-R"));
}

void TestMirelProtocol::presetRoundTrip()
{
    PresetValues v;
    // The order is display brightness, button brightness, mode and sleep time.
    v.settings = { 7, 3, 0x1FD, 20 };
    v.withSecurity = true;
    v.securityEnabled = true;
    v.securityTimeout = 9;
    // Texts go into row 4 alone, so a row shifted by one would show. They hold <, >, & and an
    // umlaut to exercise XML escaping and UTF-8.
    for (int i = 0; i < channelCount; ++i)
        v.rows.append(
            { i % 2, i == 4 ? "Amp1" : "", i == 4 ? "Out <3>" : "", i == 4 ? "Ä & B" : "" });
    // The buffer starts with junk to show that writePreset replaces its content instead of
    // appending.
    QByteArray out = "junk";
    writePreset(&out, { "1.0", "17", "MIREL-BT", "V1.4" }, v);
    QVERIFY(out.startsWith("<?xml"));
    QVERIFY(out.contains("<PRODUCT_ID>17</PRODUCT_ID>"));
    // The mode is written in decimal: 0x1FD is 509.
    QVERIFY(out.contains("<MODE>509</MODE>"));
    QVERIFY(out.contains("<SECURITY_EN>1</SECURITY_EN>"));
    QCOMPARE(out.count("<CHANNEL_CONFIG>"), 64);
    const PresetData back = readPreset(out);
    QVERIFY(back.hasData);
    QVERIFY(back.complete);
    QStringList head;
    for (int i = 0; i < 6; ++i)
        head << back.entries.at(i).key + "=" + back.entries.at(i).value;
    QCOMPARE(head,
        (QStringList { "DISPLAY_BRIGHTNESS=7", "BUTTON_BRIGHTNESS=3", "MODE=509", "SLEEP=20",
            "SECURITY_EN=1", "SECURITY_TIMEOUT=9" }));
    QCOMPARE(
        back.entries.size(), 6 + 64 * 5 + 2); // and the ends of SNAPSHOT_DATA and SNAPSHOT_FILE
    // Six settings come first, then five entries per row, so row 4 starts at 6 + 4 * 5 = 26. Its
    // display name is entry 30 and its channel name entry 29.
    const PresetEntry &display4 = back.entries.at(6 + 4 * 5 + 4);
    QCOMPARE(display4.key, QString("DISPLAY"));
    QCOMPARE(display4.value, QString::fromUtf8("Ä & B"));
    QCOMPARE(display4.row, 4);
    QCOMPARE(back.entries.at(6 + 4 * 5 + 3).value, QString("Out <3>"));

    // securityEnabled and the timeout keep their values, so this shows that withSecurity alone
    // decides whether the elements are written.
    v.withSecurity = false;
    writePreset(&out, { "1.0", "12", "MIREL", "V2.2" }, v);
    QVERIFY(!out.contains("SECURITY"));
}

void TestMirelProtocol::presetRows_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>("entries");
    // The row is the number of CHANNEL_CONFIG elements already closed; the ID text does not
    // matter. That is also why the two end entries carry row 1.
    QTest::newRow("first CHANNEL_CONFIG with ID 5 is row 0")
        << QByteArray("<SNAPSHOT_DATA><CHANNEL_CONFIG><ID>5</ID><DEVICE>A</DEVICE></CHANNEL_CONFIG>"
                      "</SNAPSHOT_DATA></SNAPSHOT_FILE>")
        << true << QStringList { "ID=5@0", "DEVICE=A@0", "SNAPSHOT_DATA=@1", "SNAPSHOT_FILE=@1" };
    QByteArray many("<SNAPSHOT_DATA>");
    for (int i = 0; i < 65; ++i)
        many += "<CHANNEL_CONFIG><DEVICE>D</DEVICE></CHANNEL_CONFIG>";
    many += "</SNAPSHOT_DATA></SNAPSHOT_FILE>";
    QStringList manyRows;
    for (int i = 0; i < 65; ++i)
        manyRows << QStringLiteral("DEVICE=D@%1").arg(i);
    manyRows << "SNAPSHOT_DATA=@65"
             << "SNAPSHOT_FILE=@65";
    // readPreset does not limit the row, so code that uses it as an index must check it against
    // channelCount itself.
    QTest::newRow("a 65th CHANNEL_CONFIG is row 64") << many << true << manyRows;
    // An entry appears once its element is closed. SLEEP is therefore kept, while DEVICE, cut
    // inside its end tag, is missing although its text A was there.
    QTest::newRow("broken inside SNAPSHOT_DATA")
        << QByteArray("<SNAPSHOT_DATA><SLEEP>4</SLEEP><CHANNEL_CONFIG><DEVICE>A</DEV") << false
        << QStringList { "SLEEP=4@0" };
    // An empty element still gives an entry, with an empty value, so it differs from an absent
    // one.
    QTest::newRow("empty DEVICE") << QByteArray(
        "<SNAPSHOT_DATA><CHANNEL_CONFIG><DEVICE/></CHANNEL_CONFIG></SNAPSHOT_DATA>"
        "</SNAPSHOT_FILE>") << true
                                  << QStringList { "DEVICE=@0", "SNAPSHOT_DATA=@1",
                                         "SNAPSHOT_FILE=@1" };
}

void TestMirelProtocol::presetRows()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, complete);
    QFETCH(QStringList, entries);
    // The common opening leaves SNAPSHOT_FILE unclosed; each row brings its own end, or breaks
    // off.
    const QByteArray file = "<?xml version=\"1.0\"?><SNAPSHOT_FILE><SNAPSHOT_INFO><FILE_VER>1.0"
                            "</FILE_VER></SNAPSHOT_INFO>"
        + data;
    const PresetData p = readPreset(file);
    QVERIFY(p.hasData);
    QCOMPARE(p.complete, complete);
    QStringList got;
    // Each entry is flattened to key=value@row, so one list comparison checks content, order and
    // row together.
    for (const PresetEntry &e : p.entries)
        got << QStringLiteral("%1=%2@%3").arg(e.key, e.value).arg(e.row);
    QCOMPARE(got, entries);
    // hasData needs a SNAPSHOT_DATA element; a well-formed file without one reports false.
    QVERIFY(!readPreset("<SNAPSHOT_FILE><SNAPSHOT_INFO/></SNAPSHOT_FILE>").hasData);
}

// The tests need no GUI, so they also run where there is no display. The moc include below
// supplies the meta object for a Q_OBJECT class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestMirelProtocol)
#include "tst_mirel_protocol.moc"
