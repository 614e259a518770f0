/*
 * Builds status and configuration datagrams byte by byte, feeds them to device records and checks
 * what those records read back. The helpers place fields at fixed offsets, high byte first, and
 * tests then overwrite single bytes to reach one edge case at a time. Status datagrams start with
 * 0x80 and carry stream states and the current configuration serial, while configuration blocks 0
 * to 4 start with 0 and fill the device's sections. Once the five blocks carry the serial of the
 * status, the device reports the configuration through the list it belongs to, so tests attach
 * that list before sending blocks.
 */
#include "AES67Devices.h"
#include "OxlenAes67DevData.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using Txt = QMap<QByteArray, QByteArray>;

namespace {

// Stores the high byte first, so 0x83E8 becomes 83 E8. The array must already reach at + 1.
void put16(QByteArray &d, int at, quint16 v)
{
    d[at] = char(v >> 8);
    d[at + 1] = char(v);
}

// Writes the upper half first, giving big-endian order over four bytes: 0xC0000201 becomes C0 00
// 02 01, the address 192.0.2.1.
void put32(QByteArray &d, int at, quint32 v)
{
    put16(d, at, quint16(v >> 16));
    put16(d, at + 2, quint16(v));
}

// Copies the text without a terminator. A shorter text ends at the zero fill already in the array,
// and one that fills its field has no NUL at all.
void putText(QByteArray &d, int at, const QByteArray &text)
{
    for (int i = 0; i < text.size(); ++i)
        d[at + i] = text[i];
}

// Smallest accepted size per block number. Block 1 is an 8-byte head plus 32 names of 32 bytes,
// blocks 2 and 3 are the head plus one 96-byte stream record, and block 4 is 8 + 64 + 64 + 4 =
// 140.
const int BlockSize[] = { 96, 1032, 8 + 96, 8 + 96, 140 };

// A negative size selects the minimum for the block, so number must then be 0 to 4. Byte 0 stays
// zero, which sets a configuration answer apart from a status datagram.
QByteArray block(int number, quint32 serial, int size = -1, quint8 format = 3)
{
    QByteArray d(size < 0 ? BlockSize[number] : size, '\0');
    d[1] = char(format);
    d[2] = 0x02;
    d[3] = char(number);
    put32(d, 4, serial);
    return d;
}

// The count and the states move with the format: count at 7 and states at 25 for format 3, 7 and
// 17 for format 4, 3 and 13 for format 2. The count is independent of the number of states passed,
// so a datagram can claim more streams than it holds.
QByteArray status(
    quint8 format, int countAt, quint8 count, int base, QByteArray states, quint32 serial = 0)
{
    QByteArray d(base + states.size(), '\0');
    d[0] = char(0x80);
    d[1] = char(format);
    // Format 2 carries no serial, and its stream count sits at byte 3, inside the range that newer
    // formats use for the serial.
    if (format >= 3)
        put32(d, 2, serial);
    d[countAt] = char(count);
    putText(d, base, states);
    return d;
}

// A legacy datagram with n receive streams, recognisable bytes in every mapped field.
QByteArray legacy(quint8 n, quint8 format = 2)
{
    // The size ends exactly at the last mapped byte. Without receive streams that is the port at
    // 116 and 117; with two streams the last byte is 128 + 48 + 41 = 217, hence 122 + 96 = 218
    // bytes.
    QByteArray s(n ? 122 + 48 * n : 118, '\0');
    s[1] = char(format);
    s[2] = 0x02;
    s[3] = char(n);
    // Each byte holds 0x40 plus its offset, so a wrong mapping shows at once which byte was read:
    // 0x49 can only come from offset 9.
    for (int i = 4; i <= 12; ++i)
        s[i] = char(0x40 + i);
    putText(s, 16, "legacy text");
    put32(s, 64, 0xC0000201); // meter address
    put16(s, 68, 5004);
    putText(s, 80, "TxStream");
    put32(s, 112, 0xEF010203);
    put16(s, 116, 5005);
    for (int k = 0; k < n; ++k) {
        // Receive records are 48 bytes apart, so stream 1 starts at 176.
        const int b = 128 + 48 * k;
        putText(s, b, "Rx" + QByteArray::number(k));
        put32(s, b + 32, 0xEF000000 + k);
        put16(s, b + 36, 6000 + k);
        s[b + 38] = char(96);
        s[b + 39] = char(24);
        s[b + 40] = char(2);
        // Differs per stream, giving 8 for stream 1, so a parser that reuses the first record
        // would be noticed.
        s[b + 41] = char(7 + k);
    }
    return s;
}

} // namespace

// Qt Test runs the private slots in turn, and a slot ending in _data supplies the rows for the
// slot named before the suffix. Each test builds its own devices, so no record state passes from
// one row to the next.
class tst_AES67Records : public QObject
{
    Q_OBJECT
private slots:
    // The id comes from parts five to eight, high byte first, so 00:01:02:0f gives 0x0001020f. The
    // first four parts do not enter the value.
    void productId_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint32>("id");
        QTest::newRow("low parts") << QByteArray("00:00:00:00:00:01:02:0f") << quint32(0x0001020f);
        QTest::newRow("full 32 bits") << QByteArray("11:22:33:44:aa:bb:cc:dd") << 0xaabbccddu;
        QTest::newRow("seven parts") << QByteArray("00:00:00:00:00:01:02") << 0u;
        QTest::newRow("empty") << QByteArray() << 0u;
        // One unreadable part makes the whole id 0, even though the other three are valid.
        QTest::newRow("not hex") << QByteArray("0:0:0:0:zz:00:00:01") << 0u;
        // 100 is valid hex but does not fit in one byte, so it must not spill into the
        // neighbouring part.
        QTest::newRow("too wide") << QByteArray("0:0:0:0:100:00:00:01") << 0u;
        // The result is 2a, which is 42. A ninth part must not shift the window of four parts to
        // the right.
        QTest::newRow("extra parts ignored") << QByteArray("0:0:0:0:00:00:00:2a:ff") << 42u;
    }

    void productId()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint32, id);
        AES67Device d;
        // Starts from a non-zero id, so an expected 0 proves that the parser wrote it and did not
        // merely leave the old value.
        d.setProductId(99);
        d.parseTxtRecord({ { "ProductID", text } });
        QCOMPARE(d.productId(), id);
    }

    // The text is hexadecimal with or without 0x. Longer input keeps its low 32 bits, so
    // 1234567800000005 gives 5, and unreadable text gives 0.
    void capabilities_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint32>("caps");
        QTest::newRow("all bits") << QByteArray("ffffffff") << 0xFFFFFFFFu;
        QTest::newRow("low 32 of 64") << QByteArray("1234567800000005") << 5u;
        QTest::newRow("not hex") << QByteArray("xyz") << 0u;
        QTest::newRow("0x prefix") << QByteArray("0x10") << 16u;
    }

    void capabilities()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint32, caps);
        AES67Device d;
        QSignalSpy data(&d, &taDevice::DataChanged);
        d.parseTxtRecord({ { "Capabilities", text } });
        QCOMPARE(d.capabilities(), caps);
        // Parsing announces the change once per record, also when the text was unreadable and the
        // value is 0.
        QCOMPARE(data.count(), 1);
    }

    void txtRecordFields()
    {
        AES67Device d;
        // The two manufacturer keys differ only in case and are separate map entries. The
        // upper-case one must not replace the real value.
        const Txt txt { { "Manufacturer", "Velmar Dude" }, { "MANUFACTURER", "ignored" },
            { "ProductFamily", "taAES67" }, { "Model", "Tessik" }, { "ProductVersion", "1.2.3" },
            { "MCUVersion", "2.0.7" }, { "comm_rel_ver", "1.0.0" },
            { "mac_addr", "00:1d:c1:00:00:01" }, { "Other", "x" } };
        d.parseTxtRecord(txt);
        QCOMPARE(d.txtRecord(), txt);
        QCOMPARE(d.manufacturer(), QString("Velmar Dude"));
        QCOMPARE(d.productFamily(), 0);
        // Family 0 gets no Oxlen data object, so callers have to check the pointer before using
        // it.
        QVERIFY(!d.oxlenDevData());
        QCOMPARE(d.model(), QString("Tessik"));
        // Versions pack the first number in the top byte, the second in the next and the third in
        // the low 16 bits, so 1.2.3 becomes 0x01020003.
        QCOMPARE(d.firmwareVersion(), 0x01020003u);
        QCOMPARE(d.mcuVersion(), 0x02000007u);
        QCOMPARE(d.commRelVersion(), QString("1.0.0"));
        QCOMPARE(d.macAddress(), QString("00:1d:c1:00:00:01"));
    }

    void oxlenFamilyCreatesDataOnce()
    {
        AES67Device d;
        d.parseTxtRecord({ { "ProductFamily", "Oxlen-AES67" } });
        OxlenAes67DevData *data = d.oxlenDevData();
        QVERIFY(data);
        // Being a child of the device, the data object is destroyed together with it.
        QCOMPARE(data->parent(), &d);
        // A repeated announcement must keep the same object, otherwise pointers taken earlier
        // would dangle and the collected data would be lost.
        d.parseTxtRecord({ { "ProductFamily", "Oxlen-AES67" } });
        QCOMPARE(d.oxlenDevData(), data);
        QCOMPARE(d.productFamily(), 1);
        // An unknown family leaves the known one in place and does not reset it to 0.
        d.parseTxtRecord({ { "ProductFamily", "Something" } });
        QCOMPARE(d.productFamily(), 1);
    }

    // The value 3 is the answer when no state can be given: no datagram, a stream beyond the count
    // or the end, or a family 0 device that has not yet received block 0.
    void streamStatus_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("block0");
        QTest::addColumn<int>("stream");
        QTest::addColumn<int>("expected");
        // The explicit length is needed because the first state is a zero byte, at which a plain
        // literal would end.
        const QByteArray f3 = status(3, 7, 2, 25, QByteArray("\x00\x01", 2));
        QTest::newRow("none") << QByteArray() << 1 << true << 0 << 3;
        QTest::newRow("f3 stream 0") << f3 << 1 << false << 0 << 0;
        QTest::newRow("f3 stream 1") << f3 << 1 << false << 1 << 1;
        QTest::newRow("f3 beyond count") << f3 << 1 << false << 2 << 3;
        QTest::newRow("family 0 before block 0") << f3 << 0 << false << 0 << 3;
        QTest::newRow("family 0 with block 0") << f3 << 0 << true << 1 << 1;
        QTest::newRow("f4") << status(4, 7, 4, 17, "\x02\x00\x01\x00") << 1 << false << 0 << 2;
        QTest::newRow("f2") << status(2, 3, 1, 13, "\x01") << 1 << false << 0 << 1;
        // States are signed bytes, so 0xff reads as -1 and not as 255.
        QTest::newRow("signed byte") << status(2, 3, 1, 13, "\xff") << 1 << false << 0 << -1;
        // The count claims four streams, but the state of stream 3 would lie at 25 + 3 = 28, past
        // the end. The length has to be checked as well as the count.
        QByteArray cut = status(3, 7, 4, 25, "\x00\x00");
        QTest::newRow("count past end of datagram") << cut << 1 << false << 3 << 3;
        QTest::newRow("short datagram") << QByteArray("\x80\x03\x00", 3) << 1 << false << 0 << 3;
        // Index -1 would point at byte 24, which is inside the datagram, so a check against the
        // end alone would not catch it.
        QTest::newRow("negative stream") << f3 << 1 << false << -1 << 3;
    }

    void streamStatus()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, family);
        QFETCH(bool, block0);
        QFETCH(int, stream);
        QFETCH(int, expected);
        AES67Device d;
        // Without a TXT record the device stays in family 0, so the family 0 rows need no call
        // here.
        if (family == 1)
            d.parseTxtRecord({ { "ProductFamily", "Oxlen-AES67" } });
        if (block0)
            d.handleConfigData(block(0, 0));
        d.setStatusData(bytes);
        QCOMPARE(d.streamStatus(stream), expected);
    }

    void currentConfigSerial_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("serial");
        QTest::newRow("none") << QByteArray() << 0u;
        QTest::newRow("f3") << status(3, 7, 0, 25, {}, 0x01020304) << 0x01020304u;
        QTest::newRow("f4") << status(4, 7, 0, 17, {}, 9) << 9u;
        // Bytes 2 to 5 are filled with a pattern that would come back as the serial if the format
        // were not checked first.
        QByteArray f2 = status(2, 3, 0, 13, {});
        put32(f2, 2, 0x55555555);
        QTest::newRow("f2 ignores bytes 2-5") << f2 << 0u;
        // Five bytes stop at index 4, one short of the last serial byte at index 5.
        QTest::newRow("f3 too short") << QByteArray("\x80\x03\x00\x00\x01", 5) << 0u;
    }

    void currentConfigSerial()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, serial);
        AES67Device d;
        d.setStatusData(bytes);
        QCOMPARE(d.currentConfigSerial(), serial);
    }

    void blockAdoptedOncePerSerial_data()
    {
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("in order") << QList<int> { 0, 1, 2, 3, 4 };
        QTest::newRow("reversed") << QList<int> { 4, 3, 2, 1, 0 };
        QTest::newRow("mixed") << QList<int> { 2, 0, 4, 1, 3 };
    }

    // Whatever the order of arrival, the fifth block completes the set and triggers exactly one
    // application; the four before it only fill their sections.
    void blockAdoptedOncePerSerial()
    {
        QFETCH(QList<int>, order);
        AES67Devices list;
        AES67Device d;
        d.setName("Dev");
        d.setAes67Devices(&list);
        QSignalSpy apply(&list, &AES67Devices::AES67DeviceApplyConfig);
        QSignalSpy changed(&list, &AES67Devices::AES67DevicesDataChanged);
        // The status comes first because it makes serial 7 the current one and the device out of
        // date.
        d.setStatusData(status(3, 7, 0, 25, {}, 7));
        for (int i = 0; i < order.size(); ++i) {
            QVERIFY(d.configOutOfDate());
            d.handleConfigData(block(order[i], 7));
            QCOMPARE(apply.count(), i == order.size() - 1 ? 1 : 0);
        }
        QCOMPARE(apply.at(0).at(0).toString(), QString("Dev"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(d.lastAppliedSerial(), 7u);
        QVERIFY(!d.configOutOfDate());

        // A repeated block with the serial already applied must not apply the configuration a
        // second time.
        d.handleConfigData(block(3, 7));
        QCOMPARE(apply.count(), 1);

        // The configuration changes half-way: nothing until all five agree again.
        d.setStatusData(status(3, 7, 0, 25, {}, 8));
        QVERIFY(d.configOutOfDate());
        // Sections 0 to 2 now hold serial 8 while 3 and 4 still hold 7. Applying at this point
        // would mix two configurations.
        for (int n : { 0, 1, 2 })
            d.handleConfigData(block(n, 8));
        QCOMPARE(apply.count(), 1);
        d.handleConfigData(block(3, 8));
        d.handleConfigData(block(4, 8));
        QCOMPARE(apply.count(), 2);
        QVERIFY(!d.configOutOfDate());

        // Lowering the applied serial has the configuration read and applied again.
        d.setLastAppliedSerial(7);
        QVERIFY(d.configOutOfDate());
        // All five sections already carry serial 8, so a single block of any number is enough to
        // complete the set again.
        d.handleConfigData(block(2, 8));
        QCOMPARE(apply.count(), 3);
    }

    void malformedBlocksChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QByteArray wrongMarker = block(0, 5);
        wrongMarker[0] = 1;
        QByteArray notAnswer = block(0, 5);
        notAnswer[2] = 0x03;
        QTest::newRow("marker byte") << wrongMarker;
        QTest::newRow("not a config answer") << notAnswer;
        // The size is right for block 4 and only the number is out of range, so the rejection must
        // come from the number check.
        QTest::newRow("block number 5") << block(4, 5, 140).replace(3, 1, "\x05", 1);
        // One byte below the minimum, as in the next two rows, which pins the size check to the
        // exact limit.
        QTest::newRow("short block 0") << block(0, 5, 95);
        QTest::newRow("short block 1") << block(1, 5, 1031);
        QTest::newRow("short block 4") << block(4, 5, 139);
        QTest::newRow("head only") << QByteArray("\x00\x03\x02", 3);
        // Format 4 exists for status datagrams but is refused for configuration blocks.
        QTest::newRow("format 4") << block(0, 5, 96, 4);
        QTest::newRow("format 0") << legacy(0, 0);
        // Cuts 218 bytes to 217 and so removes only the last mapped byte of stream 1. The datagram
        // is refused as a whole, and stream 0 is not kept either.
        QTest::newRow("short legacy") << legacy(2).left(121 + 48 * 2);
    }

    void malformedBlocksChangeNothing()
    {
        QFETCH(QByteArray, datagram);
        AES67Devices list;
        AES67Device d;
        d.setAes67Devices(&list);
        QSignalSpy apply(&list, &AES67Devices::AES67DeviceApplyConfig);
        d.handleConfigData(datagram);
        QVERIFY(d.configSection0().isUnset());
        QVERIFY(d.configSection1().isUnset());
        QVERIFY(d.configSection3().isUnset());
        QVERIFY(d.configSection4().isUnset());
        QCOMPARE(apply.count(), 0);
    }

    // Datagrams of every length with plausible heads: nothing may be read past their end.
    void arbitraryDatagramsStayInBounds()
    {
        // One device takes the whole series, so sections left by earlier datagrams also meet the
        // later ones.
        AES67Device d;
        quint32 seed = 12345;
        // The fixed seed makes a failure repeatable. The generator wraps at 32 bits, and the shift
        // drops the low bits, which repeat after short periods.
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int len = 0; len < 1200; len += 7) {
            for (quint8 format : { 1, 2, 3, 4 }) {
                QByteArray bytes(len, '\0');
                for (char &c : bytes)
                    c = char(next());
                // Lengths are multiples of seven, so only the empty datagram skips the head. The
                // block number len % 6 runs through 0 to 5, where 5 is not a valid block.
                if (len > 3) {
                    bytes[0] = 0;
                    bytes[1] = char(format);
                    bytes[2] = 2;
                    bytes[3] = char(len % 6);
                }
                d.handleConfigData(bytes);
                if (len > 1)
                    bytes[0] = char(0x80);
                d.setStatusData(bytes);
                // The comparison holds for any signed byte; the point is to make the reads happen.
                // Index 255 lies beyond anything a one-byte count can cover.
                for (int n : { 0, 1, 31, 255 })
                    QVERIFY(d.streamStatus(n) >= -128);
                d.currentConfigSerial();
                d.configOutOfDate();
            }
        }
        for (const AESDevStreamConfig &s : d.configSection3().streams())
            QVERIFY(s.name.size() <= 32);
    }

    // Bytes 8 to 16 hold their own offsets, so the expected value 11 means the field is read from
    // byte 11. The other fields get distinct patterns, which exposes swapped or overlapping reads.
    void block0Fields()
    {
        QByteArray b = block(0, 0x0A0B0C0D);
        for (int i = 8; i <= 16; ++i)
            b[i] = char(i);
        // This field starts at an odd offset, as do the 32-bit ones at 71 and 87, so the layout
        // has no padding for alignment.
        put16(b, 17, 0x83E8);
        b[19] = char(-12);
        put32(b, 64, 0x11111111);
        put16(b, 68, 0x2222);
        b[70] = 0x33;
        put32(b, 71, 0x44444444);
        put32(b, 80, 0xC0000205);
        put16(b, 84, 5004);
        b[86] = 0x55;
        put32(b, 87, 0x66666666);
        b[91] = 0x77;
        // Occupies bytes 92 to 95, which is why block 0 needs 96 bytes.
        put32(b, 92, 1);
        AESDevConfigSection_0 s;
        QVERIFY(s.parse(b));
        QCOMPARE(s.serial(), 0x0A0B0C0Du);
        QCOMPARE(s.rxStreamCount(), quint8(8));
        QCOMPARE(s.txStreamCount(), quint8(9));
        QCOMPARE(s.ptpDomain(), quint8(11));
        QCOMPARE(s.clockDscp(), quint8(15));
        QCOMPARE(s.byte16(), quint8(16));
        QCOMPARE(s.toneSetting(), quint16(0x83E8));
        QCOMPARE(s.toneLevel(), qint8(-12));
        QCOMPARE(s.word64(), 0x11111111u);
        QCOMPARE(s.short68(), quint16(0x2222));
        QCOMPARE(s.byte70(), quint8(0x33));
        QCOMPARE(s.word71(), 0x44444444u);
        QCOMPARE(s.meterAddress(), 0xC0000205u);
        QCOMPARE(s.meterPort(), quint16(5004));
        QCOMPARE(s.byte86(), quint8(0x55));
        QCOMPARE(s.word87(), 0x66666666u);
        QCOMPARE(s.byte91(), quint8(0x77));
        QCOMPARE(s.meterSetting(), 1u);
    }

    void namesAndStreams()
    {
        QByteArray b1 = block(1, 1);
        putText(b1, 8, QByteArray(32, 'A')); // no NUL: all 32 characters
        putText(b1, 40, "Input 1");
        // Name 31 starts at 8 + 31 * 32 = 1000 and ends with the block.
        putText(b1, 1000, "Last");
        AESDevConfigSection_1 names;
        QVERIFY(names.parse(b1));
        QCOMPARE(names.names().size(), 32);
        QCOMPARE(names.names().at(0), QString(32, 'A'));
        QCOMPARE(names.names().at(1), QString("Input 1"));
        QCOMPARE(names.names().at(31), QString("Last"));

        // Two whole records and a partial one, which is dropped.
        QByteArray b2 = block(2, 1, 8 + 96 * 2 + 50);
        putText(b2, 8, "S0");
        putText(b2, 8 + 32, "Second");
        // Offsets within a record count from its start at 8: the second name at 32, the address at
        // 68, the port at 72.
        put32(b2, 8 + 68, 0xEF000001);
        put16(b2, 8 + 72, 5004);
        b2[8 + 82] = 4;
        putText(b2, 104, "S1");
        AESDevConfigSection_2_3 streams;
        QVERIFY(streams.parse(b2));
        QCOMPARE(streams.streams().size(), 2);
        const AESDevStreamConfig s0 = streams.streams().at(0);
        QCOMPARE(s0.name, QString("S0"));
        QCOMPARE(s0.name2, QString("Second"));
        QCOMPARE(s0.address, 0xEF000001u);
        QCOMPARE(s0.port, quint16(5004));
        // The datagram holds 4 here, yet the record reads 255: this format does not pass the byte
        // through.
        QCOMPARE(s0.byte82, quint8(255));
        QCOMPARE(streams.streams().at(1).name, QString("S1"));

        QByteArray b4 = block(4, 1);
        put16(b4, 8, 0x0102);
        // Byte 135 is the last cell of the 8 by 8 map that starts at 72. The four extra bytes
        // follow at 136 to 139.
        b4[72 + 8 * 7 + 7] = char(-1);
        b4[139] = 9;
        AESDevConfigSection_4 map;
        QVERIFY(map.parse(b4));
        QCOMPARE(map.channelTable().size(), 32);
        QCOMPARE(map.channelTable().at(0), quint16(0x0102));
        QCOMPARE(map.channelMaps().size(), 8);
        QCOMPARE(map.channelMaps().at(7).at(7), qint8(-1));
        QCOMPARE(map.extraBytes(), (QVector<quint8> { 0, 0, 0, 9 }));
    }

    void legacyConfiguration()
    {
        AES67Devices list;
        AES67Device d;
        d.setAes67Devices(&list);
        QSignalSpy apply(&list, &AES67Devices::AES67DeviceApplyConfig);
        d.handleConfigData(legacy(2));
        QCOMPARE(d.format(), quint8(2));
        // A single legacy datagram fills the sections at once, so there is no wait for five
        // blocks.
        QCOMPARE(apply.count(), 1);
        d.handleConfigData(legacy(2));
        QCOMPARE(apply.count(), 2); // serial 0 every time: adopted on every datagram

        const AESDevConfigSection_0 b0 = d.configSection0();
        QCOMPARE(b0.rxStreamCount(), quint8(2));
        QCOMPARE(b0.txStreamCount(), quint8(1));
        QCOMPARE(b0.ptpSetting(), quint8(0x44));
        QCOMPARE(b0.clockDscp(), quint8(0x49));
        // Joins bytes 10 and 11, high byte first.
        QCOMPARE(b0.toneSetting(), quint16(0x4A4B));
        QCOMPARE(b0.toneLevel(), qint8(0x4C));
        QCOMPARE(b0.meterAddress(), 0xC0000201u);
        QCOMPARE(b0.meterPort(), quint16(5004));

        const QStringList names = d.configSection1().names();
        // The legacy datagram built here contains no channel names, so the 32 entries are fixed
        // defaults, with outputs from 0 and inputs from 8.
        QCOMPARE(names.size(), 32);
        QCOMPARE(names.at(0), QString("Output 1"));
        QCOMPARE(names.at(8), QString("Input 1"));
        QCOMPARE(names.at(16), QString("Tone Generator"));
        QCOMPARE(names.at(19), QString("Mix 1+2+3+4"));
        QCOMPARE(names.at(31), QString("Reserved"));

        const auto tx = d.configSection2().streams();
        QCOMPARE(tx.size(), 1);
        QCOMPARE(tx.at(0).name, QString("TxStream"));
        QCOMPARE(tx.at(0).address, 0xEF010203u);
        QCOMPARE(tx.at(0).port, quint16(5005));

        const auto rx = d.configSection3().streams();
        QCOMPARE(rx.size(), 2);
        QCOMPARE(rx.at(1).name, QString("Rx1"));
        QCOMPARE(rx.at(1).address, 0xEF000001u);
        QCOMPARE(rx.at(1).port, quint16(6001));
        QCOMPARE(rx.at(1).byte74, quint8(96));
        QCOMPARE(rx.at(1).byte75, quint8(24));
        QCOMPARE(rx.at(1).byte80, quint8(2));
        QCOMPARE(rx.at(1).byte82, quint8(8)); // legacy keeps its own byte

        const AESDevConfigSection_4 b4 = d.configSection4();
        QVERIFY(!b4.isUnset());
        QCOMPARE(b4.channelTable(), QVector<quint16>(32, 0));
        for (const AESDevConfigSection_2_3 &s : { d.configSection2(), d.configSection3() })
            QCOMPARE(s.serial(), 0u);
        // No status datagram came, so the current serial is 0 and equals the serial 0 of the
        // legacy blocks.
        QVERIFY(!d.configOutOfDate());
    }

    void copyKeepsBlocksButNotTxtOrDiscovery()
    {
        AES67Device src;
        src.parseTxtRecord({ { "ProductFamily", "Oxlen-AES67" }, { "Model", "M" } });
        src.setDiscoveryMachine(new QObject);
        src.setDiscoveryState(8);
        src.setPendingControlRequests(4);
        src.setStatusData(status(3, 7, 1, 25, "\x00"));
        src.handleConfigData(block(0, 3));
        src.oxlenDevData()->updateInputChannels({ "In 1" });
        src.setRxUris(QJsonArray { "uri" });

        AES67Device copy(src, nullptr);
        // The TXT record stays behind, but values already parsed from it, such as model and
        // family, are copied.
        QVERIFY(copy.txtRecord().isEmpty());
        QVERIFY(!copy.discoveryMachine());
        QCOMPARE(copy.discoveryState(), 0);
        QCOMPARE(copy.model(), QString("M"));
        QCOMPARE(copy.productFamily(), 1);
        QCOMPARE(copy.pendingControlRequests(), quint8(4));
        QCOMPARE(copy.statusData(), src.statusData());
        QCOMPARE(copy.configSection0().serial(), 3u);
        // The Oxlen data is copied into an object of its own. Sharing it would leave one device
        // with a dangling pointer after the other is destroyed.
        QVERIFY(copy.oxlenDevData() && copy.oxlenDevData() != src.oxlenDevData());
        QCOMPARE(copy.oxlenDevData()->parent(), &copy);
        QCOMPARE(copy.oxlenDevData()->inputChannels(), QStringList { "In 1" });
        QCOMPARE(copy.rxUris(), QJsonArray { "uri" });
    }

    void oxlenStreams()
    {
        OxlenAes67TxStream s;
        s.onChannel(QVector<quint8> { 9, 9, 9 });
        // Setting the number of channels rebuilds the list with zeros, so the three nines are gone
        // afterwards.
        s.onNumChannels(4);
        QCOMPARE(s.numChannels(), quint8(4));
        QCOMPARE(s.channels(), QVector<quint8>(4, 0));
        s.onChannel(5, 3);
        s.onChannel(6, 4); // outside the vector
        QCOMPARE(s.channels(), (QVector<quint8> { 0, 0, 0, 5 }));
        // Replacing the vector changes its size but not the channel number, so the two can differ:
        // size 2 against 4.
        s.onChannel(QVector<quint8> { 1, 2 });
        QCOMPARE(s.channels().size(), 2);
        QCOMPARE(s.numChannels(), quint8(4));

        OxlenAes67TxStreams list;
        QSignalSpy changed(&list, &OxlenAes67TxStreams::dataChanged);
        list.clear();
        // Clearing an empty list still emits the signal.
        QCOMPARE(changed.count(), 1);
        OxlenAes67TxStream *a = list.streamByName("A");
        QCOMPARE(list.streamByName("A"), a);
        list.streamByName("B");
        QCOMPARE(list.count(), quint8(2));
        // One signal came from clear and three from the three streamByName calls.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(list.at(1)->name(), QString("B"));
        QVERIFY(!list.at(2));
        QVERIFY(!list.at(-1));
        for (int i = 0; i < 300; ++i)
            list.streamByName(QString::number(i));
        const int before = list.streams().size();
        list.streamByName("299"); // found beyond the first 256 entries
        QCOMPARE(list.streams().size(), before);
        // The list holds 302 streams, but the count is one byte wide and stops at 255; plain
        // truncation would give 46.
        QCOMPARE(list.count(), quint8(255));
    }

    void oxlenDeviceData()
    {
        OxlenAes67DevData d;
        const QVector<int> defaults { 0, 34, 46, 0, 254, 128, 1 };
        for (int i = 0; i < defaults.size(); ++i)
            QCOMPARE(int(d.streamDefault(i)), defaults[i]);
        QCOMPARE(d.streamDefaultValue(), 1000u);
        QCOMPARE(d.streamDefaultFlag(), quint8(0));
        QSignalSpy changed(&d, &OxlenAes67DevData::dataChanged);
        d.updateOutputChannels({ { "1", "A" } });
        d.txStreams()->streamByName("T")->onNumChannels(2);
        // The channel update and the new stream together raise one signal on the device data.
        QCOMPARE(changed.count(), 1);

        OxlenAes67DevData copy;
        copy = d;
        QCOMPARE(copy.outputChannels(), d.outputChannels());
        QCOMPARE(copy.txStreams()->count(), quint8(1));
        // Assignment creates separate stream objects with equal contents, so a later change to one
        // side does not reach the other.
        QVERIFY(copy.txStreams()->at(0) != d.txStreams()->at(0));
        QCOMPARE(copy.txStreams()->at(0)->numChannels(), quint8(2));
        QCOMPARE(copy.streamDefault(4), quint8(254));
    }
};

QTEST_GUILESS_MAIN(tst_AES67Records)
#include "tst_aes67records.moc"
