/*
 * Checks the message format and the parsing rules without a window, a device or an event loop.
 * Settings and requests are built by a Kerro_Data_Model and compared byte for byte, and replies
 * are fed back into one to see which record they fill. The remaining tests call free functions
 * that classify replies and read addresses, ports, datagrams, colours and preset values. Each test
 * function creates the model it needs and keeps no state in the class, so rows can run in any
 * order.
 */
#include <QtTest>

#include "KerroLink.h"
#include "Kerro_Data_Model.h"

#include <functional>

using namespace Kerro;

namespace {

// Takes bytes as spaced hexadecimal text: "08 02" gives 0x08 and 0x02.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

using Build = std::function<QByteArray(Kerro_Data_Model &)>;

} // namespace

// Needed for the Build column, since QtTest keeps row values in QVariant. It has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Build)

class TestKerroProtocol : public QObject
{
    Q_OBJECT

private slots:
    void builders_data();
    void builders();
    void settingsDecode();
    void replies_data();
    void replies();
    void mappedControlServer();
    void replyKinds_data();
    void replyKinds();
    void storeRefusal_data();
    void storeRefusal();
    void paramLockReply_data();
    void paramLockReply();
    void ipText_data();
    void ipText();
    void portText_data();
    void portText();
    void controlDatagram_data();
    void controlDatagram();
    void statusColours_data();
    void statusColours();
    void presetValues_data();
    void presetValues();
};

void TestKerroProtocol::builders_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("bytes");
    // A request is its id followed by the length 2 and nothing else, so these differ only in the
    // member function and the first byte and fit in one table.
    const struct
    {
        const char *name;
        QByteArray (Kerro_Data_Model::*request)() const;
        const char *bytes;
    } requests[] = {
        { "status", &Kerro_Data_Model::statusRequest, "02 02" },
        { "control server", &Kerro_Data_Model::asyncResponseRequest, "04 02" },
        { "version", &Kerro_Data_Model::versionRequest, "08 02" },
        { "vendor id", &Kerro_Data_Model::vendorIdRequest, "09 02" },
        { "product id", &Kerro_Data_Model::productIdRequest, "0a 02" },
        { "mac", &Kerro_Data_Model::macAddressRequest, "0b 02" },
        { "tx label", &Kerro_Data_Model::txChannelLabelRequest, "0c 02" },
        { "device name", &Kerro_Data_Model::deviceNameRequest, "0d 02" },
        { "backlight", &Kerro_Data_Model::backlightIntensityRequest, "0f 02" },
        { "red green", &Kerro_Data_Model::redGrnIntensityRequest, "11 02" },
        { "mic led", &Kerro_Data_Model::micLedIntensityRequest, "13 02" },
        { "timeout", &Kerro_Data_Model::securityTimeoutRequest, "16 02" },
        { "lock mode", &Kerro_Data_Model::securityLockoutModeRequest, "1a 02" },
        { "code", &Kerro_Data_Model::securityCodeRequest, "1c 02" },
        { "paging mode", &Kerro_Data_Model::pagingModeRequest, "1e 02" },
    };
    for (const auto &r : requests) {
        // The pointer is copied into the lambda because the table is gone by the time builders()
        // runs the row.
        const auto request = r.request;
        QTest::newRow(r.name) << Build([request](Kerro_Data_Model &m) { return (m.*request)(); })
                              << hex(r.bytes);
    }
    // The word goes out with its highest byte first: bit 22 is 0x00400000, so 40 lands in the
    // second data byte.
    QTest::newRow("status bit 22") << Build([](Kerro_Data_Model &m) { return m.setStatus(1u << 22); })
                                   << hex("01 06 00 40 00 00");
    QTest::newRow("control server") << Build([](Kerro_Data_Model &m) {
        return m.setAsyncResponse(0xC0A80114u, 49494, false);
    }) << hex("03 08 c0 a8 01 14 c1 56");
    QTest::newRow("control server mapped") << Build([](Kerro_Data_Model &m) {
        return m.setAsyncResponse(0xEF010203u, 5000, true);
    }) << hex("03 08 ef 01 02 03 13 88");
    QTest::newRow("identify on") << Build([](Kerro_Data_Model &m) { return m.identify(true); }) << hex("06 03 01");
    QTest::newRow("identify off") << Build([](Kerro_Data_Model &m) { return m.identify(false); }) << hex("06 03 00");
    // The enable byte comes first, then the intensity: 200 is c8.
    QTest::newRow("backlight") << Build([](Kerro_Data_Model &m) { return m.setBacklight(1, 200); })
                               << hex("0e 04 01 c8");
    QTest::newRow("red 128 green 0") << Build([](Kerro_Data_Model &m) { return m.setRedGreen(128, 0); })
                                     << hex("10 04 80 00");
    QTest::newRow("timeout 5") << Build([](Kerro_Data_Model &m) { return m.setSecurityTimeout(5); })
                               << hex("15 03 05");
    QTest::newRow("force unlocked") << Build([](Kerro_Data_Model &m) { return m.setLockoutMode(2); })
                                    << hex("19 03 02");
    // The digits keep the order of the arguments, 4, 1 and 3.
    QTest::newRow("code") << Build([](Kerro_Data_Model &m) { return m.setSecurityCode(4, 1, 3); })
                          << hex("1b 05 04 01 03");
    QTest::newRow("keypadless") << Build([](Kerro_Data_Model &m) { return m.setPagingMode(2); })
                                << hex("1d 03 02");
}

void TestKerroProtocol::builders()
{
    QFETCH(Build, build);
    QFETCH(QByteArray, bytes);
    Kerro_Data_Model model;
    // Both sides are turned into text so that a failure prints the bytes in readable form.
    QCOMPARE(build(model).toHex(' '), bytes.toHex(' '));
}

// A setting fills its record and decodes as sent; identify and requests store nothing.
void TestKerroProtocol::settingsDecode()
{
    Kerro_Data_Model m;
    // Before any setting or reply the paging mode reads 0.
    QCOMPARE(m.pagingMode(), quint8(0));
    // Four different bytes, so a decoder with another byte order than the encoder would be
    // noticed. The port 65535 and the intensity 250 likewise probe the upper end of their fields.
    m.setStatus(0x01020304u);
    m.setAsyncResponse(0x0A000001u, 65535, false);
    m.setBacklight(1, 7);
    m.setRedGreen(9, 250);
    m.setSecurityTimeout(30);
    m.setLockoutMode(3);
    m.setSecurityCode(1, 2, 4);
    m.setPagingMode(3);
    // Taken after the settings, so the comparison at the end covers just the identify message and
    // the status request.
    const QByteArray before = m.receiveBuffer();
    m.identify(true);
    m.statusRequest();
    QCOMPARE(m.status(), 0x01020304u);
    // The getters with several values write through reference arguments; the zeros only make sure
    // that a getter which writes nothing is caught.
    quint32 a = 0;
    quint16 p = 0;
    m.asyncResponse(a, p);
    QCOMPARE(a, 0x0A000001u);
    QCOMPARE(p, quint16(65535));
    quint8 x = 0, y = 0, z = 0;
    m.backlight(x, y);
    // The bytes are gathered in a vector so that one comparison covers the whole record in order.
    QCOMPARE(QVector<int>({ x, y }), QVector<int>({ 1, 7 }));
    m.redGreen(x, y);
    QCOMPARE(QVector<int>({ x, y }), QVector<int>({ 9, 250 }));
    m.securityCode(x, y, z);
    QCOMPARE(QVector<int>({ x, y, z }), QVector<int>({ 1, 2, 4 }));
    QCOMPARE(m.securityTimeout(), quint8(30));
    QCOMPARE(m.lockoutMode(), quint8(3));
    QCOMPARE(m.pagingMode(), quint8(3));
    QCOMPARE(m.receiveBuffer(), before);
}

void TestKerroProtocol::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint8>("id");
    QTest::addColumn<QByteArray>("record"); // empty: the id fills none

    QTest::newRow("status") << hex("02 06 80 00 20 01") << quint8(0x02) << hex("02 06 80 00 20 01");
    QTest::newRow("control server") << hex("04 08 ef 01 02 03 13 88") << quint8(0x04)
                                    << hex("04 08 ef 01 02 03 13 88");
    QTest::newRow("mac") << hex("0b 08 00 1d c1 00 00 60") << quint8(0x0B) << hex("0b 08 00 1d c1 00 00 60");
    QTest::newRow("paging mode") << hex("1e 03 03") << quint8(0x1E) << hex("1e 03 03");
    QTest::newRow("lock mode") << hex("1a 03 01") << quint8(0x1A) << hex("1a 03 01");
    // Longer than its record: cut to the record, length byte not compared.
    QTest::newRow("long red green") << hex("11 09 10 20 30 40") << quint8(0x11) << hex("11 09 10 20");
    // Shorter than its record: only the received bytes are copied, the rest reads 0.
    QTest::newRow("short status") << hex("02 06 ff") << quint8(0x02) << hex("02 06 ff 00 00 00");
    // With a single byte received even the length byte of the record reads 0, so it cannot be used
    // to tell how much arrived.
    QTest::newRow("bare id") << hex("1c") << quint8(0x1C) << hex("1c 00 00 00 00");
    QTest::newRow("unknown id") << hex("05 03 09") << quint8(0x05) << QByteArray();
    // Id 01 belongs to the setting, not to a reply. Receiving it must not overwrite the status
    // word.
    QTest::newRow("setting id") << hex("01 06 00 00 00 01") << quint8(0x01) << QByteArray();
}

void TestKerroProtocol::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(quint8, id);
    QFETCH(QByteArray, record);
    Kerro_Data_Model m;
    // A known pattern is stored first. For ids without a record it must survive, and for the short
    // status none of its 0x11 bytes may remain behind the received ff.
    m.setStatus(0x11111111u);
    m.recieveMsg(reply);
    // The receive buffer always has its full size: a longer reply is cut, a shorter one is
    // followed by zeros. The three-byte paging reply leaves receiveBufferSize - 3 of them.
    QByteArray buffer = reply.left(Kerro_Data_Model::receiveBufferSize);
    buffer.append(QByteArray(Kerro_Data_Model::receiveBufferSize - buffer.size(), '\0'));
    QCOMPARE(m.receiveBuffer().toHex(' '), buffer.toHex(' '));
    const QByteArray *kept = m.recordFor(id);
    if (record.isEmpty()) {
        // recordFor() gives null for an id without a record. For 0x01 either result is accepted,
        // because what matters there is the status word checked next.
        QVERIFY(!kept || id == 0x01);
        QCOMPARE(m.status(), 0x11111111u);
    } else {
        QVERIFY(kept);
        QCOMPARE(kept->toHex(' '), record.toHex(' '));
    }
}

// While the control server points at this PC the stored one stays, and a 0x04 reply is ignored.
void TestKerroProtocol::mappedControlServer()
{
    Kerro_Data_Model m;
    m.setAsyncResponse(0xC0A80114u, 49494, false);
    const QByteArray sent = m.setAsyncResponse(0xC0000201u, 59595, true);
    QCOMPARE(sent.toHex(' '), hex("03 08 c0 00 02 01 e8 cb").toHex(' '));
    QVERIFY(m.isMapped());
    // The station now reports the mapped address. Taking this reply would lose the server that has
    // to be restored later.
    m.recieveMsg(hex("04 08 c0 00 02 01 e8 cb"));
    quint32 a = 0;
    quint16 p = 0;
    m.asyncResponse(a, p);
    QCOMPARE(a, 0xC0A80114u);
    QCOMPARE(p, quint16(49494));
    // Sending the stored pair with the flag off ends the mapping, after which replies with id 04
    // are accepted again.
    m.setAsyncResponse(a, p, false);
    m.recieveMsg(hex("04 08 ef 01 02 03 13 88"));
    m.asyncResponse(a, p);
    QCOMPARE(a, 0xEF010203u);
    QCOMPARE(p, quint16(5000));
}

void TestKerroProtocol::storeRefusal_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("inFlight");
    QTest::addColumn<bool>("refused");
    // A refusal that names SAVE is enough on its own, even with no command waiting.
    QTest::newRow("NACK SAVE") << QByteArray("NACK SAVE\r\n") << QByteArray() << true;
    QTest::newRow("NACK SAVE 0") << QByteArray("NACK SAVE 0\r") << QByteArray("SAVE 0\r") << true;
    // A bare NACK does not say what it refuses, so the command in flight decides: SAVE makes it a
    // store refusal, LOAD does not.
    QTest::newRow("bare NACK to SAVE") << QByteArray("NACK\r\n") << QByteArray("SAVE 0\r") << true;
    QTest::newRow("bare NACK to LOAD") << QByteArray("NACK\r\n") << QByteArray("LOAD 3\r") << false;
    // A word named in the reply wins over the command in flight.
    QTest::newRow("NACK of another word while SAVE waits") << QByteArray("NACK LOCKP\r\n") << QByteArray("SAVE 0\r") << false;
    // The whole word has to match, not just its beginning.
    QTest::newRow("NACK SAVEX") << QByteArray("NACK SAVEX\r\n") << QByteArray() << false;
    QTest::newRow("ACK SAVE") << QByteArray("ACK SAVE 3\r\n") << QByteArray("SAVE 3\r") << false;
}

void TestKerroProtocol::storeRefusal()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, inFlight);
    QFETCH(bool, refused);
    QCOMPARE(refusesStore(reply, inFlight), refused);
}

void TestKerroProtocol::replyKinds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Held as int, so the enum needs no metatype declaration of its own.
    QTest::addColumn<int>("kind");
    QTest::newRow("status reply") << hex("02 06 00 00 00 00") << int(ReplyKind::Binary);
    // Byte 0 NUL: binary, although its text is empty.
    QTest::newRow("NUL first") << hex("00 ff 41") << int(ReplyKind::Binary);
    // 0x1e is the highest first byte that counts as binary; from 0x1f on the reply is treated as
    // text.
    QTest::newRow("0x1e") << hex("1e 03 01") << int(ReplyKind::Binary);
    QTest::newRow("0x1f is text") << hex("1f 41 43 4b") << int(ReplyKind::Other);
    // There is no first byte to look at, so an empty reply has to be handled before the binary
    // test.
    QTest::newRow("empty") << QByteArray() << int(ReplyKind::Other);
    QTest::newRow("query") << QByteArray("ACK QUERY\r\n") << int(ReplyKind::QueryAck);
    QTest::newRow("lockp") << QByteArray("ACK LOCKP 1\r\n") << int(ReplyKind::ParamLock);
    QTest::newRow("levels") << QByteArray("ACK GETAUDIOLEVEL 0\r") << int(ReplyKind::AudioLevel);
    QTest::newRow("load") << QByteArray("ACK LOAD 3\r\n") << int(ReplyKind::Reload);
    // A refused load counts as a reload just like an accepted one, while a save does not, since it
    // leaves the current settings as they are.
    QTest::newRow("refused load") << QByteArray("NACK LOAD\r\n") << int(ReplyKind::Reload);
    QTest::newRow("defaults") << QByteArray("ACK DEFAULTS\r\n") << int(ReplyKind::Reload);
    QTest::newRow("save") << QByteArray("ACK SAVE 3\r\n") << int(ReplyKind::Other);
}

void TestKerroProtocol::replyKinds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QCOMPARE(int(replyKind(bytes)), kind);
}

void TestKerroProtocol::paramLockReply_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << QByteArray("ACK LOCKP 1\r\n") << true << true;
    QTest::newRow("off") << QByteArray("ACK LOCKP 0\r\n") << true << false;
    // Runs of blanks count as one separator, and any value other than 0 means on, here 2.
    QTest::newRow("blanks") << QByteArray("ACK  LOCKP   2") << true << true;
    // Without a value the function reports failure, and the caller must not use the output.
    QTest::newRow("no value") << QByteArray("ACK LOCKP") << false << false;
}

void TestKerroProtocol::paramLockReply()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    QFETCH(bool, on);
    bool got = false;
    QCOMPARE(readParamLock(bytes, &got), read);
    // The output is compared only after a successful read; for a failed one no value is promised.
    if (read)
        QCOMPARE(got, on);
}

void TestKerroProtocol::ipText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("address");
    QTest::newRow("zero octets inside") << "10.0.0.1" << true << 0x0A000001u;
    QTest::newRow("multicast with 0") << "239.0.0.1" << true << 0xEF000001u;
    QTest::newRow("plain") << "10.1.1.1" << true << 0x0A010101u;
    QTest::newRow("broadcast") << "255.255.255.255" << true << 0xFFFFFFFFu;
    QTest::newRow("first octet 0") << "0.1.2.3" << false << 0u;
    QTest::newRow("octet 256") << "192.168.1.256" << false << 0u;
    QTest::newRow("three parts") << "10.1.1" << false << 0u;
    QTest::newRow("five parts") << "10.1.1.1.1" << false << 0u;
    QTest::newRow("empty part") << "10..1.1" << false << 0u;
    // QString::toInt() would accept a leading plus, and surrounding blanks as well. Octets have to
    // be plain digits, so both of these rows are refused.
    QTest::newRow("sign") << "+10.1.1.1" << false << 0u;
    QTest::newRow("blank") << "10.1.1.1 " << false << 0u;
    QTest::newRow("letters") << "ten.1.1.1" << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
}

void TestKerroProtocol::ipText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(quint32, address);
    // Stays out of the comparison for refused texts, where only the return value counts.
    quint32 got = 0;
    QCOMPARE(parseIpText(text, &got), ok);
    if (ok)
        QCOMPARE(got, address);
}

void TestKerroProtocol::portText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port"); // 0: refused
    QTest::newRow("default") << "49494" << 49494;
    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("highest") << "65535" << 65535;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("65536") << "65536" << 0;
    // Cut to 16 bits, 65537 would become 1. The range has to be checked before the value is
    // narrowed.
    QTest::newRow("65537 is not port 1") << "65537" << 0;
    QTest::newRow("negative") << "-1" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letters") << "50a" << 0;
}

void TestKerroProtocol::portText()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    quint16 got = 0;
    // The expected result follows from the column: 0 is not a valid port, so it can stand for a
    // refusal.
    QCOMPARE(parsePortText(text, &got), port != 0);
    if (port)
        QCOMPARE(int(got), port);
}

void TestKerroProtocol::controlDatagram_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("active");
    // Four address bytes, then the control in byte 5 and the active value in byte 7, counted from
    // 0.
    QTest::newRow("zone 3 on") << hex("c0 00 02 32 00 03 00 01") << "192.0.2.50" << true << true << 3 << 1;
    // The ff in bytes 4 and 6 is ignored, as is whatever follows the eighth byte: the control is
    // 5, not 0xff05.
    QTest::newRow("ptt off, tail") << hex("c0 00 02 32 ff 05 ff 00 99") << "192.0.2.50" << true << true << 5 << 0;
    QTest::newRow("control 9") << hex("c0 00 02 32 00 09 00 01") << "192.0.2.50" << true << true << 9 << 1;
    QTest::newRow("seven bytes") << hex("c0 00 02 32 00 03 00") << "192.0.2.50" << false << false << 0 << 0;
    QTest::newRow("names another") << hex("c0 00 02 33 00 03 00 01") << "192.0.2.50" << true << false << 3 << 1;
    // The address inside the datagram fits, yet the sender does not. Both have to equal the
    // device's address.
    QTest::newRow("spoofed sender") << hex("c0 00 02 32 00 03 00 01") << "192.0.2.51" << true << false << 3 << 1;
}

void TestKerroProtocol::controlDatagram()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, sender);
    QFETCH(bool, parsed);
    QFETCH(bool, taken);
    QFETCH(int, control);
    QFETCH(int, active);
    ControlEvent e;
    QCOMPARE(parseControlDatagram(datagram, &e), parsed);
    // Without a successful parse the event holds nothing to compare.
    if (!parsed)
        return;
    QCOMPARE(e.control, control);
    QCOMPARE(e.active, active);
    QCOMPARE(isFromDevice(e, QHostAddress(sender), QHostAddress("192.0.2.50")), taken);
}

void TestKerroProtocol::statusColours_data()
{
    QTest::addColumn<quint32>("word");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("colour");
    QTest::addColumn<quint32>("after"); // the word with that colour set again from white
    // Colours are 0 for white, 1 for green and 2 for red. Zone 1 green is bit 0, while zone 4 red
    // in the next row is 0x800, bit 11.
    QTest::newRow("zone 1 green") << 0x1u << zoneGreenBit(1) << zoneRedBit(1) << 1 << 0x1u;
    QTest::newRow("zone 4 red") << 0x800u << zoneGreenBit(4) << zoneRedBit(4) << 2 << 0x800u;
    // When both bits are set green wins, and setting green again removes the red bit: 0x202
    // becomes 0x2.
    QTest::newRow("both set reads green") << 0x202u << zoneGreenBit(2) << zoneRedBit(2) << 1 << 0x2u;
    // The top bit belongs to neither colour and must come through unchanged.
    QTest::newRow("busy red, others kept") << (0x2000u | 0x80000000u) << busyGreenBit << busyRedBit << 2
                                          << (0x2000u | 0x80000000u);
    // Bit 22 is none of the ready bits, so the LED reads white and the word stays as it was.
    QTest::newRow("ready white") << 0x400000u << readyGreenBit << readyRedBit << 0 << 0x400000u;
}

void TestKerroProtocol::statusColours()
{
    QFETCH(quint32, word);
    QFETCH(int, green);
    QFETCH(int, red);
    QFETCH(int, colour);
    QFETCH(quint32, after);
    QCOMPARE(colourFromWord(word, green, red), colour);
    QCOMPARE(wordWithColour(word, green, red, colour), after);
    // White has no bit of its own: both colour bits are cleared and the rest of the word is kept.
    QCOMPARE(wordWithColour(word, green, red, 0), word & ~((1u << green) | (1u << red)));
}

void TestKerroProtocol::presetValues_data()
{
    using K = PresetValue::Kind;
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("red") << "RED_INTENSITY" << "128" << int(K::Red) << "128";
    QTest::newRow("paging") << "PAGING_MODE" << "3" << int(K::PagingMode) << "3";
    // Text that is no number is ignored instead of being read as 0, so a damaged element cannot
    // change a setting.
    QTest::newRow("not a number") << "SEC_TIMEOUT" << "five" << int(K::Ignored) << "";
    // The colon splits the value into address and port, which stay text here; this test does not
    // check their ranges.
    QTest::newRow("server") << "CONTROL_SERVER" << "239.1.2.3:5000" << int(K::ControlServer) << "239.1.2.3|5000";
    QTest::newRow("server without colon") << "CONTROL_SERVER" << "239.1.2.3" << int(K::Ignored) << "";
    QTest::newRow("code") << "SEC_CODE" << "4.1.3" << int(K::SecurityCode) << "4 1 3";
    // A code needs all three parts, otherwise nothing of it is used.
    QTest::newRow("short code") << "SEC_CODE" << "4.1" << int(K::Ignored) << "";
    QTest::newRow("frame element") << "SNAPSHOT_DATA" << "" << int(K::Ignored) << "";
}

void TestKerroProtocol::presetValues()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, kind);
    QFETCH(QString, shown);
    using K = PresetValue::Kind;
    const PresetValue v = presetValue(key, value);
    QCOMPARE(int(v.kind), kind);
    // Which members of the result carry data depends on its kind: two texts for the server, three
    // numbers for the code, one number for the rest. An ignored value has none to compare.
    if (v.kind == K::ControlServer)
        QCOMPARE(v.text + "|" + v.text2, shown);
    else if (v.kind == K::SecurityCode)
        QCOMPARE(QString("%1 %2 %3").arg(v.numbers[0]).arg(v.numbers[1]).arg(v.numbers[2]), shown);
    else if (v.kind != K::Ignored)
        QCOMPARE(QString::number(v.number), shown);
}

// No application object is created, as nothing here uses widgets or an event loop.
QTEST_APPLESS_MAIN(TestKerroProtocol)
#include "tst_kerro_protocol.moc"
