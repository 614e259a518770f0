/*
 * Tests the mDNS codec without a network. Records and names are written to wire form and read
 * back, and hand-built packets with one defect each must be refused. The table slots supply rows
 * of records, names or packets, and the slot of the same name without _data runs once for each
 * row. The remaining tests cover name compression, the keys made from name and type, and the
 * reading of TXT strings into attributes.
 */
#include <QtTest>

#include "qmdnsengine/dns.h"
#include "qmdnsengine/message.h"

using namespace QMdnsEngine;

class TestMdnsCodec : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void compressionShortensRepeatedNames();
    void names_data();
    void names();
    void nameTypeKeys();
    void malformed_data();
    void malformed();
    void txtAttributes();
};

// Lets packets be written as adjacent literals, one per field, which the compiler joins. fromHex
// skips characters that are not hex digits, so a typing slip shortens the packet without an error.
static QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

void TestMdnsCodec::roundTrip_data()
{
    QTest::addColumn<Record>("record");
    Record ptr;
    ptr.setName("_velmar-ad._udp.local.");
    ptr.setType(PTR);
    // The backslash keeps the dot inside the first label, which is "Amp.1" on the wire.
    ptr.setTarget("Amp\\.1._velmar-ad._udp.local.");
    ptr.setTtl(4500);
    QTest::newRow("ptr, dot in instance") << ptr;
    Record srv;
    srv.setName("Amp\\.1._velmar-ad._udp.local.");
    srv.setType(SRV);
    srv.setPriority(1);
    srv.setWeight(2);
    srv.setPort(49494);
    srv.setTarget("amp-1.local.");
    srv.setTtl(120);
    srv.setFlushCache(true);
    QTest::newRow("srv") << srv;
    Record txt;
    txt.setName("x._velmar-ad._udp.local.");
    txt.setType(TXT);
    // Two length-prefixed strings: 1 + 15 bytes and 1 + 4 bytes make the 21 given. The size is
    // passed so that the data does not depend on a terminating NUL.
    txt.setTxtData(QByteArray("\x0fProductFamily=a\x04safe", 21));
    txt.setTtl(120);
    QTest::newRow("txt") << txt;
    Record a;
    a.setName("amp-1.local.");
    a.setType(A);
    a.setAddress(QHostAddress("192.0.2.2"));
    a.setTtl(120);
    QTest::newRow("a") << a;
    Record aaaa;
    aaaa.setName("amp-1.local.");
    aaaa.setType(AAAA);
    aaaa.setAddress(QHostAddress("fe80::1"));
    aaaa.setTtl(120);
    QTest::newRow("aaaa") << aaaa;
    Record nsec;
    nsec.setName("amp-1.local.");
    nsec.setType(NSEC);
    nsec.setNextDomainName("amp-1.local.");
    // Window 0 with 4 bitmap bytes, which cover types 0 to 31. 0x40 in the first byte is bit 1,
    // type A; AAAA is type 28, so its bit lies inside the bitmap and is clear.
    nsec.setTypeBitmap(hex("000440000000")); // A only
    nsec.setTtl(120);
    QTest::newRow("nsec") << nsec;
    Record other;
    other.setName("amp-1.local.");
    other.setType(99);
    other.setRawData("abc");
    other.setTtl(5);
    QTest::newRow("unknown type kept raw") << other;
}

void TestMdnsCodec::roundTrip()
{
    QFETCH(Record, record);
    Message m;
    m.setResponse(true);
    // The question precedes the record in the packet, so a name in the record that ends in the
    // same labels can be written as a pointer to it. The comparisons below then also check that
    // such names are expanded again.
    m.addQuery(Query("_velmar-ad._udp.local.", PTR));
    m.addRecord(record);
    QByteArray packet;
    toPacket(m, packet);
    Message back;
    QVERIFY(fromPacket(packet, back));
    QVERIFY(back.isResponse());
    QCOMPARE(back.queries().size(), 1);
    QCOMPARE(back.queries().first().name(), QByteArray("_velmar-ad._udp.local."));
    QCOMPARE(back.records().size(), 1);
    const Record r = back.records().first();
    QCOMPARE(r.name(), record.name());
    QCOMPARE(r.type(), record.type());
    QCOMPARE(r.ttl(), record.ttl());
    QCOMPARE(r.flushCache(), record.flushCache());
    QCOMPARE(r.rdata(), record.rdata());
    QVERIFY(r.sameAs(record));
    if (record.type() == NSEC) {
        QVERIFY(r.nsecCovers(A));
        QVERIFY(!r.nsecCovers(AAAA));
    }
}

void TestMdnsCodec::compressionShortensRepeatedNames()
{
    // With pointers, a record after the first takes 2 bytes for the owner, 10 for the fixed fields
    // and 8 for the target ("dev-1" with its length byte, plus a pointer), 20 in all. Written in
    // full it would take 23 + 10 + 29 = 62, so ten records would come to 632 bytes with the
    // header, far over the limit of 292 below.
    Message m;
    m.setResponse(true);
    for (int i = 0; i < 10; ++i) {
        Record r;
        r.setName("_velmar-ad._udp.local.");
        r.setType(PTR);
        r.setTarget(QByteArray("dev-") + QByteArray::number(i) + "._velmar-ad._udp.local.");
        r.setTtl(4500);
        m.addRecord(r);
    }
    QByteArray packet;
    toPacket(m, packet);
    // header + first owner and target in full, then a pointer owner and one label plus pointer
    QVERIFY2(packet.size() < 12 + 10 * 24 + 40, QByteArray::number(packet.size()));
    Message back;
    QVERIFY(fromPacket(packet, back));
    QCOMPARE(back.records().at(9).target(), QByteArray("dev-9._velmar-ad._udp.local."));

    // a name that differs only in case is not replaced by a pointer to the other one
    Message cased;
    for (const char *target : {"amp-1.local.", "AMP-1.local."}) {
        Record r;
        r.setName("x.local.");
        r.setType(PTR);
        r.setTarget(target);
        cased.addRecord(r);
    }
    toPacket(cased, packet);
    // back is replaced by an empty message first, so that record 1 cannot be one left from the
    // packet above.
    QVERIFY(fromPacket(packet, back = Message()));
    QCOMPARE(back.records().at(1).target(), QByteArray("AMP-1.local."));
}

void TestMdnsCodec::names_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("valid");
    // For a bad name the count is a filler: names() returns before comparing it.
    QTest::addColumn<int>("labels");
    QTest::newRow("plain") << QByteArray("a.local.") << true << 2;
    QTest::newRow("no trailing dot") << QByteArray("a.local") << true << 2;
    QTest::newRow("escaped dot") << QByteArray("a\\.b.local.") << true << 2;
    QTest::newRow("escaped backslash") << QByteArray("a\\\\b.local.") << true << 2;
    // Decimal 046 is the dot's code. Escaped, it belongs to the label "a.b" and does not split it.
    QTest::newRow("decimal escape") << QByteArray("a\\046b.local.") << true << 2;
    QTest::newRow("decimal over 255") << QByteArray("a\\300.local.") << false << 0;
    QTest::newRow("short decimal") << QByteArray("a\\04") << false << 0;
    QTest::newRow("empty label") << QByteArray("a..local.") << false << 0;
    QTest::newRow("label of 63") << QByteArray(63, 'x') + ".local." << true << 2;
    QTest::newRow("label of 64") << QByteArray(64, 'x') + ".local." << false << 0;
    // wire length: each label with its length byte, then the root byte
    QTest::newRow("name of 256") << (QByteArray(63, 'a') + '.').repeated(3) + QByteArray(62, 'b') + '.' << false << 0;
    // Three labels of 63 take 3 * 64 = 192 bytes, the one of 61 takes 62, and the root byte makes
    // 255, the longest name allowed. One more letter gives the 256 of the row above.
    QTest::newRow("name of 255") << (QByteArray(63, 'a') + '.').repeated(3) + QByteArray(61, 'b') + '.' << true << 4;
    QTest::newRow("root") << QByteArray(".") << true << 0;
    // An empty name counts as the root: no labels, and a wire form of one zero byte.
    QTest::newRow("empty") << QByteArray() << true << 0;
    QTest::newRow("one label") << QByteArray("Amp-1") << true << 1;
    // Decimal 065 is "A", so the first label is "Amp".
    QTest::newRow("decimal escape of a letter") << QByteArray("\\065mp.Local.") << true << 2;
    QTest::newRow("escape at the end") << QByteArray("a\\") << false << 0;
    QTest::newRow("decimal escape with a letter") << QByteArray("a\\0x1.local") << false << 0;
    QTest::newRow("leading dot") << QByteArray(".a.local.") << false << 0;
}

void TestMdnsCodec::names()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, valid);
    QFETCH(int, labels);
    QList<QByteArray> parts;
    QCOMPARE(splitName(name, parts), valid);
    // wire form: each label after its length, then the root byte; nothing for a bad name
    QByteArray expected;
    if (valid) {
        for (const QByteArray &l : qAsConst(parts))
            expected += char(l.size()) + l;
        expected += '\0';
    }
    // Compared before the early return, so that bad names are checked too: their wire form must be
    // empty.
    QCOMPARE(nameToWire(name), expected);
    if (!valid)
        return;
    QCOMPARE(parts.size(), labels);
    // wire form read back gives the same labels
    const QByteArray wire = nameToWire(name);
    int offset = 0;
    QByteArray back;
    QVERIFY(parseName(wire, offset, back));
    // The offset must end just past the root byte, where a packet's next field would begin.
    QCOMPARE(offset, wire.size());
    QList<QByteArray> again;
    QVERIFY(splitName(back, again));
    // Labels are compared, not the text, because one name has several spellings: "a\046b" and
    // "a\.b" are the same label, and the trailing dot may be left out.
    QCOMPARE(again, parts);
}

void TestMdnsCodec::nameTypeKeys()
{
    // Neither letter case nor the trailing dot may make a different key.
    QCOMPARE(nameTypeKey("Amp-1.LOCAL.", SRV), nameTypeKey("amp-1.local", SRV));
    QCOMPARE(nameTypeKey("", PTR), nameTypeKey(".", PTR));
    QVERIFY(nameTypeKey("amp-1.local.", SRV) != nameTypeKey("amp-1.local.", TXT));
    QVERIFY(nameTypeKey("amp-1.local.", SRV) != nameTypeKey("amp-2.local.", SRV));
    // 0x100 | PTR has the same low byte as PTR, so a key that kept only 8 bits of the type would
    // mix the two up.
    QVERIFY(nameTypeKey("a.", 0x100 | PTR) != nameTypeKey("a.", PTR));
    // only ASCII letters fold
    QVERIFY(nameTypeKey("\xc3\x84.local.", A) != nameTypeKey("\xc3\xa4.local.", A));
}

void TestMdnsCodec::malformed_data()
{
    QTest::addColumn<QByteArray>("packet");
    // Both headers are 12 bytes long, so the body starts at offset 12 and the pointer c00c leads
    // to its first byte.
    const QByteArray oneAnswer = hex("000084000000000100000000");
    const QByteArray oneQuestion = hex("000000000001000000000000");
    QTest::newRow("short header") << hex("0000840000");
    QTest::newRow("pointer to itself") << oneQuestion + hex("c00c" "000c0001");
    // Offset 14 holds a zero byte, which would read as the root name with enough bytes after it
    // for type and class. Only the rule that pointers lead backwards refuses this packet.
    QTest::newRow("pointer forwards") << oneQuestion + hex("c00e" "0000" "01610000" "0c0001");
    // The pointer at offset 14 does lead backwards, to the label at 12, but reading on from there
    // reaches the same pointer again. Checking the direction against the pointer's own position is
    // therefore not enough to end the loop.
    QTest::newRow("pointer loop through a label") << oneQuestion + hex("0161c00c" "000c0001");
    QTest::newRow("pointer past the end") << oneQuestion + hex("c0ff" "000c0001");
    QTest::newRow("half a pointer") << oneQuestion + hex("c0");
    QTest::newRow("reserved label type") << oneQuestion + hex("4161" "00" "000c0001");
    QTest::newRow("label past the end") << oneQuestion + hex("05616263");
    // 0x40 has the top bits 01, which are reserved, so a length byte cannot express 64 at all.
    QTest::newRow("label of 64") << oneQuestion + hex("40") + QByteArray(64, 'a') + hex("00000c0001");
    QByteArray longName;
    // Each label is within its own limit; the sum is not: 5 * 61 bytes and the root byte make 306.
    for (int i = 0; i < 5; ++i)
        longName += char(60) + QByteArray(60, 'a');
    QTest::newRow("name over 255") << oneQuestion + longName + hex("00000c0001");
    QTest::newRow("counts larger than the packet") << hex("0000840000ff00ff00ff00ff");
    QTest::newRow("question without type") << oneQuestion + hex("0161" "00" "00");
    QTest::newRow("rdata past the end") << oneAnswer + hex("016100" "0001" "0001" "00000078" "0004" "c000");
    QTest::newRow("a of 3 bytes") << oneAnswer + hex("016100" "0001" "0001" "00000078" "0003" "c00002");
    QTest::newRow("aaaa of 4 bytes") << oneAnswer + hex("016100" "001c" "0001" "00000078" "0004" "c0000202");
    QTest::newRow("srv too short") << oneAnswer + hex("016100" "0021" "0001" "00000078" "0005" "0000000001");
    // The rdata length of 7 ends after the target's length byte. The rest of the label is present
    // in the packet, so the name has to be bounded by the rdata and not by the packet's end.
    QTest::newRow("srv target past rdata") << oneAnswer + hex("016100" "0021" "0001" "00000078" "0007" "000000000001" "6100");
    QTest::newRow("ptr target past rdata") << oneAnswer + hex("016100" "000c" "0001" "00000078" "0001" "01" "6100");
    // The pointer is good and fills 2 of the 3 bytes; rdata must be used up exactly.
    QTest::newRow("ptr with trailing bytes") << oneAnswer + hex("016100" "000c" "0001" "00000078" "0003" "c00c" "00");
    QTest::newRow("txt string past rdata") << oneAnswer + hex("016100" "0010" "0001" "00000078" "0002" "05" "61" "626364");
    QTest::newRow("nsec name past rdata") << oneAnswer + hex("016100" "002f" "0001" "00000078" "0001" "01" "6100");
}

void TestMdnsCodec::malformed()
{
    QFETCH(QByteArray, packet);
    Message m;
    QVERIFY(!fromPacket(packet, m));
}

void TestMdnsCodec::txtAttributes()
{
    Record r;
    r.setType(TXT);
    // key=value, key without "=", empty value, a duplicate (first wins), an empty string, "=x"
    r.setTxtData(QByteArray("\x07" "a=first" "\x04" "safe" "\x02" "e=" "\x08" "a=second" "\x00" "\x02" "=x", 27));
    const QMap<QByteArray, QByteArray> attrs = r.attributes();
    QCOMPARE(attrs.value("a"), QByteArray("first"));
    // contains comes first because value() returns a null array for a missing key as well. A key
    // without "=" has a null value, while "e=" has an empty one that is not null.
    QVERIFY(attrs.contains("safe"));
    QVERIFY(attrs.value("safe").isNull());
    QVERIFY(attrs.contains("e"));
    QVERIFY(!attrs.value("e").isNull());
    QCOMPARE(attrs.size(), 3);
    Record empty;
    empty.setType(TXT);
    // A TXT record without strings is still written as one empty string, a single zero length
    // byte, since its rdata may not be empty.
    QCOMPARE(empty.rdata(), QByteArray(1, '\0'));
}

QTEST_GUILESS_MAIN(TestMdnsCodec)
#include "tst_mdns_codec.moc"
