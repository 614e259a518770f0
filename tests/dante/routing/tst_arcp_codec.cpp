// ARCP builders and readers: range merging, capacity, offset and string resolution, ranges
// read against a maximum and the status word.
#include <QtTest>

#include <cstring>

#include "dante/arcp.h"

namespace {

QByteArray bytesOf(const arcp_packet_t &p)
{
    return QByteArray(reinterpret_cast<const char *>(p.data), arcp_packet_length(&p));
}

} // namespace

// Qt Test runs each test slot once per row of the slot with the same name plus _data. The slots
// share no state, so each builds its own packet or view.
class TestArcpCodec : public QObject {
    Q_OBJECT
private slots:
    void rangeListMerging_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QByteArray>("entries");
        // An entry is two 16-bit words, first and last. The run 3 4 5 merges into 0003 0005, while
        // the lone 9 is written with first 0, as 0000 0009.
        QTest::newRow("3 4 5 9") << QList<int>{3, 4, 5, 9} << QByteArray::fromHex("000300050000" "0009");
        QTest::newRow("single") << QList<int>{7} << QByteArray::fromHex("00000007");
        QTest::newRow("two apart") << QList<int>{1, 3} << QByteArray::fromHex("0000000100000003");
        // A zero id leaves no entry, so only 2 appears.
        QTest::newRow("zero skipped") << QList<int>{0, 2} << QByteArray::fromHex("00000002");
    }
    void rangeListMerging()
    {
        QFETCH(QList<int>, ids);
        QFETCH(QByteArray, entries);
        arcp_packet_t p = {};
        QVERIFY(arcp_write_head(&p, 0x2801, 0, 0x2010));
        QVERIFY(arcp_range_list_start(&p));
        for (int id : ids)
            arcp_range_append_id(&p, uint16_t(id));
        QByteArray m = bytesOf(p);
        // Ten head bytes and a two-byte count come before the entries, hence offset 12.
        QCOMPARE(m.mid(12), entries);
        // The count is in entries, not ids: four ids giving 8 bytes of entries must read 2.
        QCOMPARE(int(uint8_t(m[11])), entries.size() / 4);
        QCOMPARE(int(uint8_t(m[10])), 0);
        QCOMPARE((uint8_t(m[2]) << 8) | uint8_t(m[3]), m.size());
    }

    void appendsRespectCapacity()
    {
        arcp_packet_t p = {};
        // Exactly enough room for the head (10), the count (2), one 4-byte slot and "abc" with its
        // terminator (4).
        p.capacity = 20;
        arcp_write_head(&p, 0x2801, 0, 0x3001);
        QVERIFY(arcp_list_start(&p, 1, 4));
        QVERIFY(arcp_list_next(&p, 4));
        QVERIFY(!arcp_list_next(&p, 4)); // one slot reserved
        // The result is the offset where the string starts, so 0 can stand for no room.
        QCOMPARE(int(arcp_append_string(&p, "abc")), 16);
        QCOMPARE(int(arcp_append_string(&p, "x")), 0); // 20 + 2 > 20
        QCOMPARE(int(arcp_packet_length(&p)), 20);
        QCOMPARE(int(arcp_range_append(&p, 0, 0)), 0);
        // Capacity stays 0 here and the appends are still expected to succeed, so 0 does not mean
        // a full packet.
        arcp_packet_t q = {};
        arcp_write_head(&q, 0x2801, 0, 0x2011);
        arcp_append_string(&q, "a");                       // ends at 12
        QCOMPARE(int(arcp_append_record(&q, "\1\2", 2, 2)), 12);
        arcp_append_string(&q, "b");                       // ends at 16
        QCOMPARE(int(arcp_append_record(&q, nullptr, 4, 3)), 16);
        arcp_append_string(&q, "c");
        // The string before it ends short of 24, so this start has been rounded up; the two
        // earlier records already began on a suitable offset.
        QCOMPARE(int(arcp_append_record(&q, nullptr, 4, 3)), 24);
    }

    void offsetResolution_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("align");
        QTest::addColumn<int>("minSize");
        QTest::addColumn<int>("avail"); // -1: no result
        // A 40-byte message.
        QTest::newRow("zero") << 0 << 12 << 0 << 0 << 1 << -1;
        // An upper of 0 sets no extra bound, so 40 - 20 leaves 20 bytes.
        QTest::newRow("inside") << 20 << 12 << 0 << 2 << 4 << 20;
        QTest::newRow("at length") << 40 << 12 << 0 << 0 << 1 << -1;
        QTest::newRow("below lower") << 11 << 12 << 0 << 0 << 1 << -1;
        // Offset 9 is still inside the ten-byte head, so it is refused even though the caller's
        // lower bound of 0 would admit it.
        QTest::newRow("lower raised to head") << 9 << 0 << 0 << 0 << 1 << -1;
        // Only 4 bytes remain after offset 36, fewer than the 8 asked for.
        QTest::newRow("too small") << 36 << 12 << 0 << 0 << 8 << -1;
        // The align argument is not a plain divisor: 22 is even yet refused with 2, while 20, a
        // multiple of 4, passes above.
        QTest::newRow("misaligned") << 22 << 12 << 0 << 2 << 1 << -1;
        // The upper bound replaces the message end: 30 - 20 leaves 10.
        QTest::newRow("upper cuts") << 20 << 12 << 30 << 0 << 1 << 10;
        QTest::newRow("upper below lower") << 20 << 12 << 12 << 0 << 1 << -1;
    }
    void offsetResolution()
    {
        QFETCH(int, offset);
        QFETCH(int, lower);
        QFETCH(int, upper);
        QFETCH(int, align);
        QFETCH(int, minSize);
        QFETCH(int, avail);
        uint8_t buf[40] = {};
        arcp_view_t v = {buf, sizeof buf};
        unsigned got = 0;
        const uint8_t *p = dgcp_offset_resolve_sized(&v, uint16_t(offset), unsigned(lower), unsigned(upper),
                                                     unsigned(align), unsigned(minSize), &got);
        if (avail < 0) {
            QVERIFY(!p);
        } else {
            // The result must point into the caller's buffer, so it is valid only as long as that
            // buffer.
            QCOMPARE(p, buf + offset);
            QCOMPARE(int(got), avail);
        }
    }

    void stringsNeedTheirTerminator()
    {
        // "name" fills 12 to 15 with its terminator at 16; "open" starts at 17 and runs to the end
        // of the message. QByteArray keeps a zero just after its data, outside size(), so a reader
        // that ignored the view's length would wrongly accept "open".
        QByteArray m = QByteArray(12, '\0') + "name" + '\0' + "open";
        arcp_view_t v = {reinterpret_cast<const uint8_t *>(m.constData()), uint16_t(m.size())};
        size_t len = 0;
        QCOMPARE(QByteArray(arcp_resolve_string(&v, 12, 12, &len)), QByteArray("name"));
        QCOMPARE(int(len), 4);
        QVERIFY(!arcp_resolve_string(&v, 17, 12, &len));
    }

    void entriesBoundedByBytes()
    {
        // The length field says 0x14, or 20 bytes, and byte 11 holds the count 3. The 8 bytes from
        // offset 12 have room for four 2-byte values, one more than the count.
        QByteArray m = QByteArray::fromHex("28010014000110000001" "0303" "0001000200030004");
        arcp_view_t v = {reinterpret_cast<const uint8_t *>(m.constData()), uint16_t(m.size())};
        QVERIFY(arcp_entries_fit(&v, 2));
        QVERIFY(!arcp_entries_fit(&v, 4)); // 12 + 3 × 4 > 20
        // A count that does not fit is reported as 0, not cut down to the two entries that would.
        QCOMPARE(int(arcp_entry_count(&v, 4)), 0);
        // Indexes start at 0, so 3 is past the count although bytes for it exist. Index 2 lies at
        // 12 + 2 × 2 = 16 and holds 3.
        QVERIFY(!arcp_entry(&v, 3, 2));
        QCOMPARE(int(arcp_get_u16(arcp_entry(&v, 2, 2))), 3);
    }

    void rangeRead_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // The maximum is 8 in every row. A last of 0 leaves the range open, so 5 to 0 reads as 5
        // to 8.
        QTest::newRow("open to max") << 5 << 0 << true << 5 << 8;
        QTest::newRow("past max") << 2 << 20 << true << 2 << 8;
        QTest::newRow("single") << 0 << 8 << true << 8 << 8;
        // A range running past the maximum is clipped, but a single id past it is refused.
        QTest::newRow("single past max") << 0 << 9 << false << 0 << 0;
        QTest::newRow("single zero") << 0 << 0 << false << 0 << 0;
        QTest::newRow("first past max") << 9 << 0 << false << 0 << 0;
    }
    void rangeRead()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(bool, valid);
        uint16_t from = 0, to = 0;
        QCOMPARE(bool(arcp_range_read(uint16_t(first), uint16_t(last), 8, &from, &to)), valid);
        // The zeros in the invalid rows are only fillers, so the outputs are not compared there.
        if (valid) {
            QTEST(int(from), "from");
            QTEST(int(to), "to");
        }
    }

    void statusWord_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("more");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<int>("error");
        QTest::newRow("ok") << 0x0001 << true << false << false << int(AUD_SUCCESS);
        // The three predicates are not opposites: this status is a success with more to come and
        // also counts as a failure with an error code.
        QTest::newRow("more") << 0x8112 << true << true << true << int(AUD_ERR_MSGSIZE);
        QTest::newRow("not supported") << 0x0031 << false << false << true << int(AUD_ERR_NOTSUPPORTED);
        QTest::newRow("invalid data") << 0x0100 << false << false << true << int(AUD_ERR_INVALIDDATA);
        QTest::newRow("policy") << 0x0601 << false << false << true << int(AUD_ERR_POLICY);
        // Neither success nor failure, yet it still maps to an error, so testing only for failure
        // would miss it.
        QTest::newRow("version") << 0x0010 << false << false << false << int(AUD_ERR_VERSION);
        QTest::newRow("other") << 0x0250 << false << false << true << int(AUD_ERR_FAULT);
    }
    void statusWord()
    {
        QFETCH(int, status);
        QTEST(bool(arcp_status_is_success(uint16_t(status))), "success");
        QTEST(bool(arcp_status_is_more(uint16_t(status))), "more");
        QTEST(bool(arcp_status_is_failure(uint16_t(status))), "failure");
        QTEST(int(arcp_status_to_error(uint16_t(status))), "error");
    }
};

// No application object is created; the slots call the codec directly and need no event loop.
QTEST_APPLESS_MAIN(TestArcpCodec)
#include "tst_arcp_codec.moc"
