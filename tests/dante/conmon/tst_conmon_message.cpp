// Conmon message head, Dante vendor bodies and the bounds of every reply accessor.
#include <QtTest>

#include <cstring>

extern "C" {
#include <dante/conmon_message.h>
}

namespace {

// High byte first, whatever the host's byte order: 0x0709 is stored as 07 09.
void putBe16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// Writes the high half first, so 0x01020003 becomes 01 02 00 03.
void putBe32(uint8_t *p, uint32_t v)
{
    putBe16(p, uint16_t(v >> 16));
    putBe16(p + 2, uint16_t(v));
}

// The casts come before the shifts because a uint8_t is promoted to int, and shifting 0x80 or more
// left by 24 would not fit in a signed int.
uint32_t be32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A product-information reply of the given version with both names and every number set.
conmon_message_body_t productBody(uint16_t version)
{
    // The offsets are written out by hand, so the accessors are checked against the layout and not
    // against themselves. The two name fields are 128 bytes apart (52, 180), and the model version
    // follows at 308, so a complete reply is 308 + 4 = 312 bytes long.
    conmon_message_body_t body;
    memset(&body, 0, sizeof body);
    putBe16(body.data, version);
    putBe16(body.data + 2, CONMON_DANTE_OPCODE_PRODUCT_INFO);
    // Seven letters and the terminating zero fill the eight-byte id.
    memcpy(body.data + 16, "VelmarT", 8);
    putBe32(body.data + 32, 0x03060001);
    // The rows expect this value as the firmware version. The neighbouring number at 32 differs
    // from it, so an accessor reading the wrong offset is noticed.
    putBe32(body.data + 36, 0x01020003);
    putBe32(body.data + 40, 0x55);
    strcpy(reinterpret_cast<char *>(body.data + 52), "Velmar Dude");
    strcpy(reinterpret_cast<char *>(body.data + 180), "MARVO");
    putBe32(body.data + 308, 0x02000007);
    return body;
}

} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data is no test itself: it
// fills the table for the slot it is named after, which then runs once per row and fetches the
// columns by name.
class TestConmonMessage : public QObject
{
    Q_OBJECT
private slots:
    void head();
    void productReply_data();
    void productReply();
    void danteInfoReply_data();
    void danteInfoReply();
    void upgradeRequest();
    void interfaceStatus_data();
    void interfaceStatus();
    void metering_data();
    void metering();
    void smallRequests();
};

void TestConmonMessage::head()
{
    conmon_message_t message;
    // The filler is neither zero nor any expected value, so the fields compared below must have
    // been written by the calls under test.
    memset(&message, 0xAA, sizeof message);
    // One byte larger than the limit, so the length of 1449 passed below is backed by real memory.
    uint8_t body[CONMON_MESSAGE_MAX_BODY_SIZE + 1] = {'h', 'i'};
    // The head takes 24 bytes of the 1472-byte message, which leaves 1448 for the body; 1449 is
    // the first length that must be refused.
    QCOMPARE(conmon_message_init(&message, 0xFFFF, &CONMON_VENDOR_ID_DANTE, body, 1449),
             aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(conmon_message_init(&message, 0xFFFF, &CONMON_VENDOR_ID_DANTE, body, 2),
             aud_error_t(AUD_SUCCESS));
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&message);
    // The second pair is the total length, head included: 24 + 2 = 26 = 0x001a, high byte first.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(raw), 4), QByteArray("\xff\xff\x00\x1a", 4));
    // The eight-byte vendor id sits at 16 and the body follows directly at 24.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(raw + 16), 10), QByteArray("DanteLibhi"));
    QCOMPARE(conmon_message_get_body_size(&message), uint16_t(2));
    QCOMPARE(sizeof(conmon_message_t), size_t(1472));

    conmon_source_t source = {{{1, 2, 3, 4, 5, 6, 7, 8}}, 0x1234};
    conmon_message_set_source(&message, &source);
    conmon_source_t back;
    QCOMPARE(conmon_message_get_source(&message, &back), uint16_t(0x1234));
    QCOMPARE(memcmp(back.id.data, source.id.data, 8), 0);
    // The round trip above would also pass with host byte order. This looks at the raw byte to
    // prove that 0x1234 is stored high byte first.
    QCOMPARE(raw[6], uint8_t(0x12));

    QCOMPARE(conmon_channel_type_name(CONMON_CHANNEL_TYPE_VENDOR_BROADCAST), "vendor_broadcast");
    // A value without a name gives null, so callers have to check before printing it.
    QVERIFY(!conmon_channel_type_name(conmon_channel_type_t(9)));
}

void TestConmonMessage::productReply_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<uint>("capabilities");
    QTest::addColumn<uint>("modelVersion");
    QTest::addColumn<uint>("firmware");

    // Fields depend on the version in the reply as well as on its length. All these rows use the
    // same bytes from productBody(), so an empty or zero column means that the accessor held the
    // value back: capabilities are absent at 0x0605 and present at 0x0700, names start at 0x0701,
    // and the model version is there at 0x0704.
    QTest::newRow("0x0700 has no names") << 0x0700 << 312 << "" << "" << 0x55u << 0u << 0x01020003u;
    QTest::newRow("0x0701 has both") << 0x0701 << 312 << "Velmar Dude" << "MARVO" << 0x55u << 0u
                                     << 0x01020003u;
    QTest::newRow("0x0605 has no capabilities") << 0x0605 << 312 << "" << "" << 0u << 0u << 0x01020003u;
    QTest::newRow("0x0704 has its model version") << 0x0704 << 312 << "Velmar Dude" << "MARVO" << 0x55u
                                                  << 0x02000007u << 0x01020003u;
    // A short reply: nothing past its end is read.
    QTest::newRow("cut before the model version") << 0x0709 << 311 << "Velmar Dude" << "MARVO" << 0x55u
                                                  << 0u << 0x01020003u;
    // The model name starts at 180, so 183 bytes hold only "MAR" with no terminator. The result is
    // an empty name, not a shortened one.
    QTest::newRow("cut inside the model name") << 0x0709 << 183 << "Velmar Dude" << "" << 0x55u << 0u
                                               << 0x01020003u;
    // The firmware version occupies bytes 36 to 39 and needs a length of 40. At 39 it reads as 0
    // and not as a value made of three bytes.
    QTest::newRow("cut before the firmware") << 0x0709 << 39 << "" << "" << 0u << 0u << 0u;
}

void TestConmonMessage::productReply()
{
    QFETCH(int, version);
    QFETCH(int, size);
    conmon_message_body_t body = productBody(uint16_t(version));
    const uint16_t n = uint16_t(size);
    // QTEST compares with the column of the given name. A null QString equals an empty one, so
    // this accepts either a null pointer or an empty string for a missing name.
    QTEST(QString::fromLatin1(conmon_product_body_get_manufacturer_name(&body, n)), "manufacturer");
    QTEST(QString::fromLatin1(conmon_product_body_get_model_name(&body, n)), "model");
    QTEST(uint(conmon_product_body_get_capabilities(&body, n)), "capabilities");
    QTEST(uint(conmon_product_body_get_model_version(&body, n)), "modelVersion");
    QTEST(uint(conmon_product_body_get_firmware_version(&body, n)), "firmware");
    // Checked for every row without a column: the id ends at byte 24, inside even the shortest
    // reply of 39 bytes, and none of the versions used hides it.
    const conmon_vendor_id_t *id = conmon_product_body_get_manufacturer_id(&body, n);
    QVERIFY(id && memcmp(id->data, "VelmarT", 8) == 0);
}

void TestConmonMessage::danteInfoReply_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("terminated");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("model");
    QTest::addColumn<uint>("capabilities");
    QTest::addColumn<int>("upgradeType");

    // One version below 0x0200 the capabilities are held back although their bytes are present.
    // The upgrade type is still 0 at 0x0200 and is read at 0x0709.
    QTest::newRow("0x01FF") << 0x01FF << true << 60 << "DIAUD" << 0u << 0;
    QTest::newRow("0x0200") << 0x0200 << true << 60 << "DIAUD" << 0x11u << 0;
    QTest::newRow("0x0709") << 0x0709 << true << 60 << "DIAUD" << 0x11u << 3;
    // The upgrade type is the 16-bit number at 58, so it needs all 60 bytes.
    QTest::newRow("0x0709 cut before the upgrade type") << 0x0709 << true << 59 << "DIAUD" << 0x11u << 0;
    // Only 28 bytes arrived: the name must not be read past them.
    QTest::newRow("unterminated name") << 0x0709 << false << 28 << "" << 0u << 0;
}

void TestConmonMessage::danteInfoReply()
{
    QFETCH(int, version);
    QFETCH(bool, terminated);
    conmon_message_body_t body;
    memset(&body, terminated ? 0 : 'x', sizeof body);
    putBe16(body.data, uint16_t(version));
    putBe16(body.data + 2, CONMON_DANTE_OPCODE_DANTE_INFO);
    // In the unterminated case all eight bytes are letters and the reply ends right behind them,
    // at 20 + 8 = 28. The number written next starts with a zero byte, so an accessor that ran
    // past the end would return "DIAUDXYZ" and fail against the expected empty name.
    memcpy(body.data + 20, terminated ? "DIAUD\0\0\0" : "DIAUDXYZ", 8);
    putBe32(body.data + 28, 0x11);
    putBe16(body.data + 58, 3);
    QFETCH(int, size);
    const uint16_t n = uint16_t(size);
    QTEST(QString::fromLatin1(conmon_dante_info_body_get_model_name(&body, n)), "model");
    QTEST(uint(conmon_dante_info_body_get_capabilities(&body, n)), "capabilities");
    QTEST(int(conmon_dante_info_body_get_upgrade_type(&body, n)), "upgradeType");
}

void TestConmonMessage::upgradeRequest()
{
    struct Case {
        uint16_t protocol;
        uint32_t kind;
    } cases[] = {{2, 3}, {1, 1}};
    for (const Case &c : cases) {
        conmon_message_body_t body;
        // Filled with 0xEE so that bytes the request must hold as zero show up if they are left
        // unwritten.
        memset(&body, 0xEE, sizeof body);
        conmon_body_allocator_t allocator = {0, 0};
        conmon_body_init_upgrade(&body, &allocator, 0);
        uint32_t address = 0x0100007F;
        conmon_upgrade_source_t source = {c.protocol, 69, address, 0, "a.bin"};
        QCOMPARE(conmon_body_upgrade_set_source(&body, &allocator, &source),
                 aud_error_t(AUD_SUCCESS));
        QCOMPARE(conmon_body_get_opcode(&body, allocator.next), uint16_t(0x0075));
        QCOMPARE(be32(body.data + 8), 8u);
        QCOMPARE(be32(body.data + 12), 3u);
        QCOMPARE(be32(body.data + 16), c.kind);
        // The 16-bit values at 40 and 66 are offsets from the start of the body: 48 leads to the
        // source record and 72 to the file name.
        QCOMPARE(int(body.data[40] << 8 | body.data[41]), 48);
        QCOMPARE(be32(body.data + 48), 30u);
        QCOMPARE(int(body.data[56] << 8 | body.data[57]), int(c.protocol));
        QCOMPARE(int(body.data[58] << 8 | body.data[59]), 69);
        QCOMPARE(memcmp(body.data + 60, &address, 4), 0);
        QCOMPARE(int(body.data[66] << 8 | body.data[67]), 72);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(body.data + 72)), QByteArray("a.bin"));
        // The name starts at 72 and takes five letters and a terminator, so the next free byte is
        // 72 + 6 = 78. The same number serves above as the body size.
        QCOMPARE(allocator.next, uint16_t(78));
        // Joining the bytes with OR gives 0 only if all three are 0, so one leftover 0xEE fails
        // the check.
        QCOMPARE(body.data[20] | body.data[44] | body.data[47], 0);
    }
    QCOMPARE(conmon_body_upgrade_set_source(nullptr, nullptr, nullptr),
             aud_error_t(AUD_ERR_INVALIDPARAMETER));

    // The variable part never grows past the body.
    conmon_message_body_t body;
    conmon_body_allocator_t allocator = {0, 0};
    conmon_body_init_upgrade(&body, &allocator, 0);
    uint8_t *p = nullptr;
    // The variable part starts at 48, so 1400 bytes end exactly at 1448 and fill the body. One
    // more byte must then be refused.
    QCOMPARE(conmon_body_alloc(&body, &allocator, 3, 1400, nullptr, &p), aud_error_t(AUD_SUCCESS));
    QCOMPARE(conmon_body_alloc(&body, &allocator, 3, 1, nullptr, &p), aud_error_t(AUD_ERR_NOMEMORY));
}

void TestConmonMessage::interfaceStatus_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("found");

    // Entries start at 12 and take 28 bytes each, so a single entry needs 12 + 28 = 40 bytes.
    QTest::newRow("first entry") << 1 << 40 << 0 << true;
    QTest::newRow("index not below the count") << 1 << 40 << 1 << false;
    // The body claims three entries, but 68 = 12 + 2 * 28 holds two. The index passes the check
    // against the count and must fail the one against the size.
    QTest::newRow("count beyond the body") << 3 << 68 << 2 << false;
    QTest::newRow("entry cut short") << 1 << 39 << 0 << false;
    // Index 60 is below the count, but the entry would start at 12 + 60 * 28 = 1692, past the
    // largest body.
    QTest::newRow("huge count") << 0xFFFF << 1448 << 60 << false;
}

void TestConmonMessage::interfaceStatus()
{
    QFETCH(int, count);
    QFETCH(int, size);
    QFETCH(int, index);
    conmon_message_body_t body;
    memset(&body, 0, sizeof body);
    putBe16(body.data + 2, CONMON_DANTE_OPCODE_INTERFACE_STATUS);
    putBe16(body.data + 8, uint16_t(count));
    const uint8_t mac[6] = {0x00, 0x1d, 0xc1, 1, 2, 3};
    // Offsets within the entry: the MAC address is at 6 and the IPv4 address at 12 to 15.
    memcpy(body.data + 12 + 6, mac, 6);
    body.data[12 + 12] = 192;
    body.data[12 + 15] = 7;
    const uint8_t *entry = conmon_body_get_interface(&body, uint16_t(size), unsigned(index));
    QFETCH(bool, found);
    QCOMPARE(entry != nullptr, found);
    if (found) {
        QCOMPARE(memcmp(conmon_interface_get_mac_address(entry), mac, 6), 0);
        const uint32_t address = conmon_interface_get_address(entry);
        // The address is returned in network order, so its bytes are compared as they lie in
        // memory; comparing the number itself would depend on the host.
        QCOMPARE(reinterpret_cast<const uint8_t *>(&address)[0], uint8_t(192));
        QCOMPARE(reinterpret_cast<const uint8_t *>(&address)[3], uint8_t(7));
    }

    conmon_message_body_t query;
    conmon_body_init_interface_query(&query, 0);
    QCOMPARE(conmon_body_get_interface_status_size(&query), uint16_t(16));
}

void TestConmonMessage::metering_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");

    // Format 1 has one-byte counts at 1 and 2 and its levels from 3. The explicit lengths matter
    // in this table, since a literal with zero bytes would otherwise be cut at the first one.
    QTest::newRow("format 1") << QByteArray("\x01\x02\x01\x0a\x0b\x0c", 6) << true
                              << QByteArray("\x0a\x0b") << QByteArray("\x0c");
    // Format 3 has 16-bit counts at 2 and 4 and its levels from 6. With a first count of 2 the
    // second array starts at 6 + 2 = 8.
    QTest::newRow("format 3, second array at 8")
        << QByteArray("\x03\x00\x00\x02\x00\x03\x01\x02\x03\x04\x05", 11) << true
        << QByteArray("\x01\x02") << QByteArray("\x03\x04\x05");
    QTest::newRow("format 0") << QByteArray("\x00\x00\x00", 3) << false << QByteArray() << QByteArray();
    QTest::newRow("format 4") << QByteArray("\x04\x00\x00", 3) << false << QByteArray() << QByteArray();
    QTest::newRow("counts beyond the body") << QByteArray("\x03\x00\xff\xff\xff\xff\x01", 7) << false
                                            << QByteArray() << QByteArray();
    QTest::newRow("short head") << QByteArray("\x01\x02", 2) << false << QByteArray() << QByteArray();
}

void TestConmonMessage::metering()
{
    QFETCH(QByteArray, body);
    conmon_message_body_t b;
    memset(&b, 0x7F, sizeof b);
    memcpy(b.data, body.constData(), size_t(body.size()));
    const uint16_t n = uint16_t(body.size());
    uint8_t format = 0;
    uint16_t first = 0, second = 0;
    QFETCH(bool, valid);
    QCOMPARE(conmon_metering_body_get_info(&b, n, &format, &first, &second) == AUD_SUCCESS, valid);
    const uint8_t *a = conmon_metering_body_get_levels(&b, n, 0);
    const uint8_t *c = conmon_metering_body_get_levels(&b, n, 1);
    // The levels are refused whenever the head is, so a caller may test the pointer alone.
    // Contents are compared only for valid rows, where both counts have been filled in.
    QCOMPARE(a != nullptr, valid);
    if (valid) {
        QTEST(QByteArray(reinterpret_cast<const char *>(a), first), "first");
        QTEST(QByteArray(reinterpret_cast<const char *>(c), second), "second");
    }
}

void TestConmonMessage::smallRequests()
{
    conmon_message_body_t body;
    conmon_body_init_request(&body, CONMON_DANTE_OPCODE_PRODUCT_INFO_QUERY, 1000000);
    // 1000000 is 0x000F4240, stored in the last four bytes; the opcode 0x00C1 is in bytes 2 and 3.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(body.data), conmon_body_request_size()),
             QByteArray("\x07\x2a\x00\xc1\x00\x0f\x42\x40", 8));
    // The opcode itself ends at byte 4, yet a body shorter than the eight-byte head reports 0.
    QCOMPARE(conmon_body_get_opcode(&body, 7), uint16_t(0));
    conmon_body_init_reboot(&body, 1000000);
    // The mode goes into the last two of the twelve bytes, so it has to be set after the init call
    // that builds the body.
    conmon_body_reboot_set_mode(&body, 5);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(body.data), conmon_body_reboot_size()),
             QByteArray("\x07\x2a\x00\x90\x00\x0f\x42\x40\x00\x01\x00\x05", 12));
    memset(&body, 0, sizeof body);
    putBe16(body.data + 8, 1);
    // The flag is the 16-bit number at 8: ten bytes cover it, nine do not, and a body that is too
    // short counts as unlocked.
    QVERIFY(conmon_lock_body_get_locked(&body, 10));
    QVERIFY(!conmon_lock_body_get_locked(&body, 9));
}

// No application object is created, as the tests need no event loop. The include below is required
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestConmonMessage)
#include "tst_conmon_message.moc"
