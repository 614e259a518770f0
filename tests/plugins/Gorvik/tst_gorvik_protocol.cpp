/*
 * Tests the protocol functions on plain data, without a plugin, widgets or an event loop.
 * parseReply() takes one reply and may write to the caller's model, channel state, status data and
 * mask of pending mute answers, while what the caller should do next comes back in the returned
 * Reply. stripCommand() works the other way: it stores a control's value in the channel state and
 * returns the line to send. Indexes passed to it count from 0, whereas channels in command lines
 * and in the helper below count from 1.
 */
#include <QtTest>

#include <QJsonArray>

#include "DataModel.h"
#include "GorvikProtocol.h"
#include "StatusData.h"

using namespace Gorvik;

namespace {

// A status block with the given bytes set, the rest 0.
QByteArray blockOf(std::initializer_list<std::pair<int, int>> set = {}, int size = 131)
{
    // The size is a parameter so that a block one byte short can be made. Offsets must lie below
    // it, and the cast to char keeps the bit pattern, so 0xF4 is stored as is.
    QByteArray b(size, '\0');
    for (const auto &s : set)
        b[s.first] = char(s.second);
    return b;
}

// Picks channel n, counted from 1, out of the array under "value". The array must have at least n
// entries, as at() does no fallback.
QJsonObject channel(const QJsonObject &state, int n)
{
    return state.value("value").toArray().at(n - 1).toObject();
}

} // namespace

class TestGorvikProtocol : public QObject
{
    Q_OBJECT

private slots:
    void markers_data();
    void markers();
    void statusBlock_data();
    void statusBlock();
    void shortStatusBlockReadsNothing_data();
    void shortStatusBlockReadsNothing();
    void muteAcknowledgements_data();
    void muteAcknowledgements();
    void stripCommands_data();
    void stripCommands();
    void stripCommandOutOfRange_data();
    void stripCommandOutOfRange();
    void meteringBytes_data();
    void meteringBytes();
};

void TestGorvikProtocol::markers_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("advance");
    QTest::addColumn<bool>("reload");
    QTest::addColumn<int>("paramLock"); // -1 untouched
    // A QUERY answer moves the start-up on only with POST=0; the next row has POST=3 and stays
    // put.
    QTest::newRow("QUERY") << QByteArray("ACK QUERY ID=ON POST=0\r") << true << false << -1;
    QTest::newRow("QUERY POST error") << QByteArray("ACK QUERY POST=3\r") << false << false
                                      << -1;
    QTest::newRow("GDT") << QByteArray("ACK GDT 20\r") << true << false << -1;
    // A refused GDT or GSTAT still advances, so a unit that rejects a start-up request does not
    // stall the sequence.
    QTest::newRow("GDT refused") << QByteArray("NACK GDT\r") << true << false << -1;
    QTest::newRow("GSTAT refused") << QByteArray("NACK GSTAT\r") << true << false << -1;
    QTest::newRow("LOCKP") << QByteArray("ACK LOCKP 1\r") << false << false << 1;
    // LOAD and DEFAULTS ask for a reload instead of touching the channel state themselves.
    QTest::newRow("LOAD") << QByteArray("ACK LOAD 3\r") << false << true << -1;
    QTest::newRow("DEFAULTS") << QByteArray("ACK DEFAULTS\r") << false << true << -1;
    // The value was already stored when stripCommand() built the line, so the acknowledgement has
    // nothing to add.
    QTest::newRow("SIG ack changes nothing") << QByteArray("ACK SIG 5 12\r") << false << false
                                             << -1;
    QTest::newRow("SIM ack does not advance")
        << QByteArray("ACK SIM 5 1\r") << false << false << -1;
}

void TestGorvikProtocol::markers()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, paramLock);
    DataModel model;
    QJsonObject state = initialChannelState();
    const QJsonObject before = state;
    StatusData status;
    // Sixteen answers are outstanding here, so the SIM row is parsed with a mute really pending
    // and still must not advance.
    quint32 pending = 0xFFFF;
    const Reply r = parseReply(reply, model, state, status, pending);
    QTEST(r.effects.advance, "advance");
    QTEST(r.effects.reload, "reload");
    // Flattens the optional to an int, so that "not mentioned" (-1) differs from "unlocked" (0).
    QCOMPARE(r.effects.paramLock ? int(*r.effects.paramLock) : -1, paramLock);
    QCOMPARE(state, before);
}

void TestGorvikProtocol::statusBlock_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("pad");
    QTest::addColumn<bool>("phantom");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<int>("gain");
    // The gain byte is signed: 0xF4 is 244, and 244 - 256 = -12.
    QTest::newRow("byte 96 = 0xF4: channel 1 at -12")
        << blockOf({ { 96, 0xF4 } }) << 1 << false << false << false << -12;
    // The last byte of each run of 32: pad 31, phantom 63, mute 95, gain 127. The 7 shows that a
    // switch byte is on when it is not zero, not just when it is 1.
    QTest::newRow("channel 32 switches and gain")
        << blockOf({ { 31, 1 }, { 63, 7 }, { 95, 1 }, { 127, 51 } }) << 32 << true << true
        << true << 51;
    // Phantom starts at byte 32, so channel 5 is 32 + 4 = 36; the neighbouring runs must stay off.
    QTest::newRow("channel 5 phantom only") << blockOf({ { 36, 1 } }) << 5 << false << true
                                            << false << 0;
}

void TestGorvikProtocol::statusBlock()
{
    QFETCH(QByteArray, block);
    QFETCH(int, channel);
    DataModel model;
    QJsonObject state = initialChannelState();
    StatusData status;
    quint32 pending = 0;
    // The block is full of zero bytes. Appending it as a QByteArray keeps its length, where a C
    // string would end at the first zero.
    const QByteArray reply = "ACK GSTAT\r" + block;
    Reply r = parseReply(reply, model, state, status, pending);
    QVERIFY(r.effects.advance);
    // The leading :: is needed because the fetched int named channel hides the helper function.
    const QJsonObject ch = ::channel(state, channel);
    QTEST(ch.value("pad").toBool(), "pad");
    QTEST(ch.value("phantom_power").toBool(), "phantom");
    QTEST(ch.value("mute").toBool(), "mute");
    QTEST(ch.value("gain").toInt(), "gain");
    // toBool() and toInt() return false and 0 for a wrong type, which would satisfy rows expecting
    // those values, so the stored types are checked as well.
    QVERIFY(ch.value("pad").isBool() && ch.value("gain").isDouble());
    QCOMPARE(status.gain.size(), 32);
    QCOMPARE(state.value("value").toArray().size(), 32);
    // Identify 2 and the front-panel lock.
    r = parseReply("ACK GSTAT\r" + blockOf({ { 128, 2 }, { 129, 1 } }), model, state, status,
        pending);
    // Identify is kept as a number, so 2 must not collapse to a plain on.
    QCOMPARE(model.identify.value, 2);
    QVERIFY(model.identify.changed);
    QCOMPARE(r.effects.panelLock, std::optional<bool>(true));
}

void TestGorvikProtocol::shortStatusBlockReadsNothing_data()
{
    QTest::addColumn<QByteArray>("reply");
    // One byte less than the full 131. Byte 96 is set so that a partial read would show as a gain
    // of -12 on channel 1.
    QTest::newRow("130 bytes") << QByteArray("ACK GSTAT\r" + blockOf({ { 96, 0xF4 } }, 130));
    QTest::newRow("no CR") << QByteArray("ACK GSTAT");
    // The block is complete here, so it is the NACK alone that keeps it from being read.
    QTest::newRow("refused with a block")
        << QByteArray("NACK GSTAT\r" + blockOf({ { 96, 0xF4 } }));
}

void TestGorvikProtocol::shortStatusBlockReadsNothing()
{
    QFETCH(QByteArray, reply);
    DataModel model;
    QJsonObject state = initialChannelState();
    const QJsonObject before = state;
    StatusData status;
    quint32 pending = 0;
    const Reply r = parseReply(reply, model, state, status, pending);
    // Even without usable data the start-up goes on; only the contents are ignored.
    QVERIFY(r.effects.advance);
    QCOMPARE(state, before);
    QVERIFY(!model.identify.changed);
    QVERIFY(!r.effects.panelLock);
}

// Channel n clears bit n - 1; channel 0 or no number is bit 31; a refusal answers too.
void TestGorvikProtocol::muteAcknowledgements_data()
{
    QTest::addColumn<quint32>("pending");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint32>("left");
    QTest::addColumn<bool>("done");
    // Channel 16 is bit 15, and 0xFFFF without 0x8000 leaves 0x7FFF.
    QTest::newRow("16 clears bit 15") << quint32(0xFFFF) << QByteArray("ACK SIM 16 1\r")
                                      << quint32(0x7FFF) << false;
    // Channel 0 maps to bit 31, which is not set in 0xFFFF. That is how the group command's own
    // answer avoids being counted as one of the sixteen.
    QTest::newRow("group answer leaves the mask")
        << quint32(0xFFFF) << QByteArray("ACK SIM 0 0xFFFF\r") << quint32(0xFFFF) << false;
    // Text that is no number reads as 0 and so clears bit 31: 0x80000001 becomes 1.
    QTest::newRow("no number is bit 31")
        << quint32(0x80000001) << QByteArray("ACK SIM x 1\r") << quint32(1) << false;
    QTest::newRow("short is bit 31") << quint32(0x80000000) << QByteArray("ACK SIM\r")
                                     << quint32(0) << true;
    QTest::newRow("last one") << quint32(0x1) << QByteArray("ACK SIM 1 1\r") << quint32(0)
                              << true;
    QTest::newRow("refused still answers")
        << quint32(0x4) << QByteArray("NACK SIM 3 1\r") << quint32(0) << true;
    // The bit number wraps at 32: 33 - 1 = 32 becomes bit 0, and 0x3 becomes 0x2.
    QTest::newRow("33 wraps to bit 0") << quint32(0x3) << QByteArray("ACK SIM 33 1\r")
                                       << quint32(0x2) << false;
    // Done means the mask is empty after the reply, even if it was empty before. The plugin test
    // for a mute answer with nothing pending rests on this.
    QTest::newRow("none pending") << quint32(0) << QByteArray("ACK SIM 20 0\r") << quint32(0)
                                  << true;
}

void TestGorvikProtocol::muteAcknowledgements()
{
    QFETCH(quint32, pending);
    QFETCH(QByteArray, reply);
    DataModel model;
    QJsonObject state = initialChannelState();
    StatusData status;
    const Reply r = parseReply(reply, model, state, status, pending);
    // parseReply() changes pending in place, so the fetched variable now holds what is left.
    QTEST(pending, "left");
    QTEST(r.muteAcksDone, "done");
    QVERIFY(!r.effects.advance);
}

void TestGorvikProtocol::stripCommands_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QJsonValue>("storedValue");
    QTest::addColumn<bool>("gainShown");
    // Keys are 0 for phantom, 1 for pad, 2 for mute and 3 for gain. The line carries index + 1, so
    // strip 4 is sent as channel 5.
    QTest::newRow("+48V on strip 4") << 4 << 0 << QVariant(true) << QByteArray("SPP 5 1\r")
                                     << "phantom_power" << QJsonValue(true) << false;
    QTest::newRow("Line on strip 0") << 0 << 1 << QVariant(true) << QByteArray("SPAD 1 1\r")
                                     << "pad" << QJsonValue(true) << false;
    QTest::newRow("mute off strip 31") << 31 << 2 << QVariant(false)
                                       << QByteArray("SIM 32 0\r") << "mute" << QJsonValue(false)
                                       << false;
    // Only the gain rows set gainShown, which tells the caller that the fader has to take over the
    // stored value: 14 went in, 12 was stored.
    QTest::newRow("gain 14 to 12") << 4 << 3 << QVariant(14.0) << QByteArray("SIG 5 12\r")
                                   << "gain" << QJsonValue(12) << true;
    QTest::newRow("gain 2 to 0") << 4 << 3 << QVariant(2.0) << QByteArray("SIG 5 0\r") << "gain"
                                 << QJsonValue(0) << true;
    QTest::newRow("gain 50 to 48") << 4 << 3 << QVariant(50.0) << QByteArray("SIG 5 48\r")
                                   << "gain" << QJsonValue(48) << true;
    // 51 is 17 * 3, so the top of the fader's range can be reached exactly.
    QTest::newRow("gain 51 stays") << 4 << 3 << QVariant(51.0) << QByteArray("SIG 5 51\r")
                                   << "gain" << QJsonValue(51) << true;
    // Rounding comes before the step down to a multiple of 3: 14.6 becomes 15 and stays there.
    // Stepping down first would give 12.
    QTest::newRow("gain 14.6 rounds to 15") << 4 << 3 << QVariant(14.6)
                                            << QByteArray("SIG 5 15\r") << "gain"
                                            << QJsonValue(15) << true;
}

void TestGorvikProtocol::stripCommands()
{
    QFETCH(int, index);
    QFETCH(int, key);
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    QJsonObject state = initialChannelState();
    // Starts false because a switch must leave it that way.
    bool shown = false;
    QTEST(stripCommand(index, key, value, state, &shown), "line");
    QTEST(shown, "gainShown");
    QTEST(channel(state, index + 1).value(stored), "storedValue");
    // The other channels keep their initial state.
    QCOMPARE(channel(state, index == 0 ? 2 : 1), channel(initialChannelState(), 1));
}

void TestGorvikProtocol::stripCommandOutOfRange_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("key");
    QTest::newRow("index -1") << -1 << 0;
    QTest::newRow("index 32") << 32 << 0;
    // Key 3 is the last valid one, so 4 and -1 lie just outside on either side, as 32 and -1 do
    // for the index.
    QTest::newRow("key 4") << 3 << 4;
    QTest::newRow("key -1") << 3 << -1;
}

void TestGorvikProtocol::stripCommandOutOfRange()
{
    QFETCH(int, index);
    QFETCH(int, key);
    QJsonObject state = initialChannelState();
    // An empty line means there is nothing to send. The last argument can be left out when the
    // caller does not need to know about the gain.
    QVERIFY(stripCommand(index, key, QVariant(true), state).isEmpty());
    QCOMPARE(state, initialChannelState());
    // A state without its array sends nothing either.
    QJsonObject empty;
    QVERIFY(stripCommand(0, 0, QVariant(true), empty).isEmpty());
}

void TestGorvikProtocol::meteringBytes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("level");
    QTest::newRow("0") << 0 << 1;
    // Codes 1 and 2 share a level because (code - 1) / 2 is 0 for both; 3 is the first to give -1.
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("2") << 2 << 0;
    QTest::newRow("3") << 3 << -1;
    // The lowest level of the linear part: (253 - 1) / 2 = 126. From 254 on the result is a fixed
    // -70.
    QTest::newRow("253") << 253 << -126;
    QTest::newRow("254") << 254 << -70;
    QTest::newRow("255") << 255 << -70;
}

void TestGorvikProtocol::meteringBytes()
{
    QFETCH(int, code);
    // The byte has to be read as signed: -70 travels as 0xBA, which would otherwise be 186.
    QTEST(int(static_cast<qint8>(meterByte(quint8(code)))), "level");
}

QTEST_MAIN(TestGorvikProtocol)
#include "tst_gorvik_protocol.moc"
