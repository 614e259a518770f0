// Body codec, status table and the configuration readers, on messages built in memory.
#include <QtTest>

#include <cstring>

#include "dante/cmm_client.h"
#include "dante/dgcp2.h"

// Checks the codec in both directions: the writers are compared byte for byte with expected
// bodies, and the readers are given short or inconsistent bodies that they must refuse. A body is
// a tree of nodes in which 16-bit array items hold either small values or the byte offsets of
// other nodes, so a test adds nodes, keeps the offsets returned and links them with
// dgcp2_body_set_array_item. Message supplies each test with a fresh message, either filled
// through the writers or overwritten by setBody. CHECK_ERR compares both sides as int and, as
// QCOMPARE returns on failure, belongs in functions returning void.
#define CHECK_ERR(expr, want) QCOMPARE(int(expr), int(want))

namespace {

// Owns one message with its head already written, so a test starts with an empty body and can add
// nodes or replace the body at once.
struct Message {
    dgcp2_message_t m;
    Message()
    {
        dgcp2_message_init(&m, DGCP2_KIND_DGCP2);
        dgcp2_message_write_head(&m, 0x1001, 0x0100);
    }
    // Copies as many bytes as the length in the head allows, so padding counted there shows up in
    // comparisons and stale bytes behind the end do not.
    QByteArray body() const
    {
        return QByteArray(reinterpret_cast<const char *>(m.body), dgcp2_message_get_body_length(&m));
    }
    // Raw body bytes as a peer sent them.
    void setBody(const QByteArray &bytes)
    {
        memcpy(m.body, bytes.constData(), size_t(bytes.size()));
        // The length field counts the head as well as the body and is stored high byte first in
        // bytes 2 and 3. The readers take the end of the body from it, so it has to match the
        // bytes just copied.
        uint16_t length = uint16_t(DGCP2_HEAD_SIZE + bytes.size());
        m.buffer[2] = uint8_t(length >> 8);
        m.buffer[3] = uint8_t(length);
    }
};

// Puts each word out high byte first, as the body stores them: be16({1, 4}) gives 00 01 00 04.
// Only the low 16 bits of a word are kept.
QByteArray be16(std::initializer_list<int> words)
{
    QByteArray out;
    for (int w : words) {
        out.append(char(w >> 8));
        out.append(char(w));
    }
    return out;
}

// Options body: array(1) -> list of n interfaces named "if<i>" with MAC 02:..:i.
void writeOptions(Message &msg, int n, const char16_t *longName = nullptr)
{
    uint16_t top, list;
    CHECK_ERR(dgcp2_body_add_array(&msg.m, 1, &top), AUD_SUCCESS);
    CHECK_ERR(dgcp2_body_add_array(&msg.m, uint16_t(n), &list), AUD_SUCCESS);
    dgcp2_body_set_array_item(&msg.m, top, 0, list);
    for (int i = 0; i < n; i++) {
        uint16_t node, name, mac;
        // The name ends in a letter, not a digit: i = 0 gives "ifa" and i = 2 gives "ifc". The
        // last MAC byte is i itself, so a test can tell which entry it got back.
        char16_t text[8] = {u'i', u'f', char16_t(u'a' + i), 0};
        uint8_t bytes[6] = {2, 0, 0, 0, 0, uint8_t(i)};
        CHECK_ERR(dgcp2_body_add_array(&msg.m, 2, &node), AUD_SUCCESS);
        CHECK_ERR(dgcp2_body_add_wstring(&msg.m, longName && i == 0 ? longName : text, &name), AUD_SUCCESS);
        CHECK_ERR(dgcp2_body_add_bytes(&msg.m, bytes, 6, &mac), AUD_SUCCESS);
        dgcp2_body_set_array_item(&msg.m, node, 0, name);
        dgcp2_body_set_array_item(&msg.m, node, 1, mac);
        dgcp2_body_set_array_item(&msg.m, list, uint16_t(i), node);
    }
}

} // namespace

// QtTest runs the private slots in the order declared here, and calls a test once for each row of
// the slot with the same name plus _data.
class TestDgcp2Codec : public QObject {
    Q_OBJECT
private slots:
    void nodeLayout_data();
    void nodeLayout();
    void wideStringPadding();
    void writerRunsOutOfRoom();
    void readersStayInsideBody_data();
    void readersStayInsideBody();
    void statusTable_data();
    void statusTable();
    void optionsKeepFirstSixteen();
    void malformedOptionsAreRefused_data();
    void malformedOptionsAreRefused();
    void stateRoundTripAndPending();
    void configAddInterface();
};

// Column kind picks the writer: 0 string, 1 raw bytes, 2 a 32-bit value after an empty array.
void TestDgcp2Codec::nodeLayout_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("want");
    // Strings take a terminator and are then padded to an even size: "abc" is 3 + 1 = 4 bytes,
    // "ab" is 3 padded to 4, and the empty string is 1 padded to 2. The explicit sizes keep the
    // zero bytes in the expected arrays.
    QTest::newRow("string abc") << 0 << QByteArray("abc") << QByteArray("abc\0", 4);
    QTest::newRow("string ab") << 0 << QByteArray("ab") << QByteArray("ab\0\0", 4);
    QTest::newRow("empty string") << 0 << QByteArray("") << QByteArray("\0\0", 2);
    // Raw bytes get no terminator, so the zero here is padding alone.
    QTest::newRow("3 bytes") << 1 << QByteArray("xyz") << QByteArray("xyz\0", 4);
    QTest::newRow("u32 after 2") << 2 << QByteArray() << QByteArray("\0\0\0\0\x12\x34\x56\x78", 8);
}

void TestDgcp2Codec::nodeLayout()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, want);
    Message msg;
    uint16_t off = 0xFFFF;
    if (kind == 0)
        CHECK_ERR(dgcp2_body_add_string(&msg.m, text.constData(), &off), AUD_SUCCESS);
    else if (kind == 1)
        CHECK_ERR(dgcp2_body_add_bytes(&msg.m, text.constData(), uint16_t(text.size()), &off), AUD_SUCCESS);
    else {
        uint16_t arr;
        // The empty array is just its 2-byte count, which leaves the next free byte at 2. The
        // 32-bit value must start on a multiple of 4, so two padding bytes follow and it lands at
        // 4.
        CHECK_ERR(dgcp2_body_add_array(&msg.m, 0, &arr), AUD_SUCCESS);
        CHECK_ERR(dgcp2_body_add_u32(&msg.m, 0x12345678, &off), AUD_SUCCESS);
        QCOMPARE(off, uint16_t(4));
        uint32_t v = 0;
        CHECK_ERR(dgcp2_body_read_u32(&msg.m, off, &v), AUD_SUCCESS);
        QCOMPARE(v, 0x12345678u);
    }
    QCOMPARE(msg.body(), want);
    QCOMPARE(int(dgcp2_message_get_length(&msg.m)), DGCP2_HEAD_SIZE + want.size());
}

void TestDgcp2Codec::wideStringPadding()
{
    Message msg;
    uint16_t off;
    // Six bytes put the end of the body at 6, so the wide string has to be moved up to 8.
    CHECK_ERR(dgcp2_body_add_bytes(&msg.m, nullptr, 6, &off), AUD_SUCCESS);
    CHECK_ERR(dgcp2_body_add_wstring(&msg.m, u"ab", &off), AUD_SUCCESS);
    QCOMPARE(off, uint16_t(8));
    // Two bytes of padding come first, then each character as 4 bytes, high byte first, and a
    // 4-byte terminator: 2 + 3 * 4 = 14.
    QCOMPARE(msg.body().mid(6), QByteArray("\0\0\0\0\0a\0\0\0b\0\0\0\0", 14));
    char16_t back[64];
    CHECK_ERR(dgcp2_body_read_wstring(&msg.m, off, back, 64), AUD_SUCCESS);
    QVERIFY(std::u16string(back) == u"ab");
    // A small capacity truncates and still terminates.
    CHECK_ERR(dgcp2_body_read_wstring(&msg.m, off, back, 2), AUD_SUCCESS);
    QVERIFY(std::u16string(back) == u"a");
}

void TestDgcp2Codec::writerRunsOutOfRoom()
{
    Message msg;
    uint16_t off;
    // Leaves room for just 2 more bytes. The 32-bit value and the array of one item (count plus
    // item, 4 bytes) must both be refused.
    CHECK_ERR(dgcp2_body_add_bytes(&msg.m, nullptr, 1450, &off), AUD_SUCCESS);
    CHECK_ERR(dgcp2_body_add_u32(&msg.m, 1, &off), AUD_ERR_MSGSIZE);
    CHECK_ERR(dgcp2_body_add_array(&msg.m, 1, &off), AUD_ERR_MSGSIZE);
    // An empty array needs only its 2-byte count and fills the message exactly. It fits only if
    // the refused writes before it used up no room, padding included.
    CHECK_ERR(dgcp2_body_add_array(&msg.m, 0, &off), AUD_SUCCESS);
    QCOMPARE(int(dgcp2_message_get_length(&msg.m)), DGCP2_MESSAGE_SIZE);
    CHECK_ERR(dgcp2_body_add_string(&msg.m, "x", &off), AUD_ERR_MSGSIZE);
}

void TestDgcp2Codec::readersStayInsideBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("offset");
    // A count of 3 needs 2 + 3 * 2 = 8 bytes, but the body has 4.
    QTest::newRow("array past end") << be16({3, 1}) << 0 << 0;
    QTest::newRow("array odd offset") << be16({0, 0}) << 0 << 1;
    QTest::newRow("array offset beyond") << be16({0}) << 0 << 2;
    // Bytes 2 to 5 lie inside this 8-byte body, so only the alignment can be the reason to refuse.
    QTest::newRow("u32 misaligned") << be16({0, 0, 0, 0}) << 1 << 2;
    // Offset 4 is aligned, but the value would end at 8 in a body of 6 bytes.
    QTest::newRow("u32 past end") << be16({0, 0, 0}) << 1 << 4;
    QTest::newRow("bytes past end") << be16({0, 0}) << 2 << 0;
    // An offset equal to the body's length is already outside it, for text as for arrays.
    QTest::newRow("string beyond") << be16({0x4142}) << 3 << 2;
    QTest::newRow("wide past end") << be16({0, 0}) << 4 << 4;
}

void TestDgcp2Codec::readersStayInsideBody()
{
    QFETCH(QByteArray, body);
    QFETCH(int, read);
    QFETCH(int, offset);
    Message msg;
    msg.setBody(body);
    uint16_t count;
    uint32_t v;
    uint8_t bytes[6];
    char text[8];
    char16_t wide[8];
    aud_error_t r = AUD_SUCCESS;
    uint16_t off = uint16_t(offset);
    switch (read) {
    case 0: r = dgcp2_body_read_array(&msg.m, off, &count); break;
    case 1: r = dgcp2_body_read_u32(&msg.m, off, &v); break;
    case 2: r = dgcp2_body_read_bytes(&msg.m, off, bytes, 6); break;
    case 3: r = dgcp2_body_read_string(&msg.m, off, text, sizeof text); break;
    default: r = dgcp2_body_read_wstring(&msg.m, off, wide, 8); break;
    }
    CHECK_ERR(r, AUD_ERR_INVALIDPARAMETER);
}

void TestDgcp2Codec::statusTable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("error");
    QTest::newRow("response") << 0x01 << "Response" << int(AUD_SUCCESS);
    QTest::newRow("unsupported") << 0x32 << "Unsupported opcode" << int(AUD_ERR_NOTSUPPORTED);
    QTest::newRow("server error") << 0x80 << "Server error" << int(AUD_ERR_SYSTEM);
    QTest::newRow("not connected") << 0x81 << "Not connected" << int(AUD_ERR_NOTCONN);
    QTest::newRow("too many") << 0x82 << "Too many clients" << int(AUD_ERR_NOBUFS);
    // The one code above 0xFF: cut down to a byte it would be 0x02, so both lookups must use all
    // 16 bits.
    QTest::newRow("invalid state") << 0x102 << "Invalid State" << int(AUD_ERR_INVALIDSTATE);
    // This code and the two after it have an error of their own but no text. An unknown code such
    // as 0x99 gets "?" and the general system error.
    QTest::newRow("version") << 0x15 << "?" << int(AUD_ERR_VERSION);
    QTest::newRow("msgsize") << 0x23 << "?" << int(AUD_ERR_MSGSIZE);
    QTest::newRow("0x40") << 0x40 << "?" << int(AUD_ERR_INVALIDDATA);
    QTest::newRow("unknown") << 0x99 << "?" << int(AUD_ERR_SYSTEM);
}

void TestDgcp2Codec::statusTable()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(int, error);
    QCOMPARE(QString(dgcp2_status_to_string(uint16_t(type))), text);
    QCOMPARE(int(dgcp2_status_to_error(uint16_t(type))), error);
}

void TestDgcp2Codec::optionsKeepFirstSixteen()
{
    Message msg;
    // More interfaces than the list holds is no error: the reader keeps the first 16 in order and
    // drops the other four.
    writeOptions(msg, 20);
    cmm_interface_list_t options;
    CHECK_ERR(cmm_read_options(&msg.m, &options), AUD_SUCCESS);
    QCOMPARE(cmm_interfaces_get_count(&options), uint16_t(16));
    const cmm_interface_t *last = cmm_interfaces_get_item(&options, 15);
    QVERIFY(last);
    QCOMPARE(int(cmm_interface_get_mac_address(last)[5]), 15);
    QVERIFY(!cmm_interfaces_get_item(&options, 16));
    QCOMPARE(cmm_interfaces_find_by_name(&options, u"ifc"), cmm_interfaces_get_item(&options, 2));
    // "if" is a prefix of every name in the list, so this fails if names are not compared whole.
    QVERIFY(!cmm_interfaces_find_by_name(&options, u"if"));
}

void TestDgcp2Codec::malformedOptionsAreRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("error");
    // array(1) at 0 -> list(1) at 4 -> node(2) at 8 -> wide "a" at 16, MAC at 24
    QByteArray good = be16({1, 4, 1, 8, 2, 16, 24, 0}) + QByteArray("\0\0\0a\0\0\0\0", 8)
        + QByteArray("\2\0\0\0\0\1", 6);
    // An array with too few items gives AUD_ERR_NODATA, while an offset or a node reaching past
    // the body gives AUD_ERR_INVALIDPARAMETER.
    QTest::newRow("empty top") << be16({0}) << int(AUD_ERR_NODATA);
    QTest::newRow("list offset past body") << be16({1, 40}) << int(AUD_ERR_INVALIDPARAMETER);
    QTest::newRow("node with one item") << be16({1, 4, 1, 8, 1, 12}) << int(AUD_ERR_NODATA);
    // Keeps 26 of the 30 bytes, so just 2 of the 6 MAC bytes at offset 24 are left.
    QTest::newRow("mac cut short") << good.left(good.size() - 4) << int(AUD_ERR_INVALIDPARAMETER);
    QTest::newRow("well formed") << good << int(AUD_SUCCESS);
}

void TestDgcp2Codec::malformedOptionsAreRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(int, error);
    Message msg;
    msg.setBody(body);
    cmm_interface_list_t options;
    QCOMPARE(int(cmm_read_options(&msg.m, &options)), error);
    if (error == AUD_SUCCESS) {
        QCOMPARE(options.count, uint16_t(1));
        QVERIFY(std::u16string(options.entries[0].name) == u"a");
        QCOMPARE(int(options.entries[0].mac_address[5]), 1);
    }
}

void TestDgcp2Codec::stateRoundTripAndPending()
{
    // State body as the service builds it: Changing, "pc", current empty, pending {ifa}, 1 proc.
    Message msg;
    uint16_t top, name, cur, curList, pend, pendList, node, wname, mac, procs, proc, pname, pid;
    uint8_t bytes[6] = {2, 0, 0, 0, 0, 9};
    // The five items are status, device name, current configuration, pending configuration and
    // processes. The status is stored in its item directly, the others as offsets.
    dgcp2_body_add_array(&msg.m, 5, &top);
    dgcp2_body_add_string(&msg.m, "pc", &name);
    // A configuration has the same shape as an options body: an array of one item that leads to
    // the interface list.
    dgcp2_body_add_array(&msg.m, 1, &cur);
    dgcp2_body_add_array(&msg.m, 0, &curList);
    dgcp2_body_set_array_item(&msg.m, cur, 0, curList);
    dgcp2_body_add_array(&msg.m, 1, &pend);
    dgcp2_body_add_array(&msg.m, 1, &pendList);
    dgcp2_body_add_array(&msg.m, 2, &node);
    dgcp2_body_add_wstring(&msg.m, u"eth0", &wname);
    dgcp2_body_add_bytes(&msg.m, bytes, 6, &mac);
    dgcp2_body_set_array_item(&msg.m, node, 0, wname);
    dgcp2_body_set_array_item(&msg.m, node, 1, mac);
    dgcp2_body_set_array_item(&msg.m, pendList, 0, node);
    dgcp2_body_set_array_item(&msg.m, pend, 0, pendList);
    dgcp2_body_add_array(&msg.m, 1, &procs);
    dgcp2_body_add_array(&msg.m, 3, &proc);
    dgcp2_body_add_string(&msg.m, "VelmarCmm", &pname);
    dgcp2_body_add_u32(&msg.m, 4242, &pid);
    dgcp2_body_set_array_item(&msg.m, proc, 0, pname);
    dgcp2_body_set_array_item(&msg.m, proc, 1, pid);
    // The third item is a plain value, not an offset. It goes in as 7 and is read back as 1.
    dgcp2_body_set_array_item(&msg.m, proc, 2, 7);
    dgcp2_body_set_array_item(&msg.m, procs, 0, proc);
    dgcp2_body_set_array_item(&msg.m, top, 0, CMM_SYSTEM_STATUS_CHANGING);
    dgcp2_body_set_array_item(&msg.m, top, 1, name);
    dgcp2_body_set_array_item(&msg.m, top, 2, cur);
    dgcp2_body_set_array_item(&msg.m, top, 3, pend);
    dgcp2_body_set_array_item(&msg.m, top, 4, procs);

    cmm_system_state_t state;
    CHECK_ERR(cmm_read_state(&msg.m, &state), AUD_SUCCESS);
    QCOMPARE(QString(state.device_name), QString("pc"));
    QCOMPARE(cmm_interfaces_get_count(cmm_state_get_current_config(&state)), uint16_t(0));
    const cmm_interface_list_t *pending = cmm_state_get_pending_config(&state);
    QVERIFY(pending);
    QVERIFY(cmm_interfaces_find_by_name(pending, u"eth0"));
    QCOMPARE(cmm_state_get_num_processes(&state), uint16_t(1));
    const cmm_process_t *p = cmm_state_get_process(&state, 0);
    QCOMPARE(QString(p->name), QString("VelmarCmm"));
    QCOMPARE(p->process_id, 4242u);
    QCOMPARE(p->active, 1u);
    QVERIFY(!cmm_state_get_process(&state, 1));

    // The record still holds both lists; only its status changes here, and the getters go by that
    // to decide whether a list is handed out.
    state.status = CMM_SYSTEM_STATUS_READY;
    QVERIFY(!cmm_state_get_pending_config(&state));
    state.status = CMM_SYSTEM_STATUS_UNKNOWN;
    QVERIFY(!cmm_state_get_current_config(&state));
    QCOMPARE(QString(cmm_system_status_to_string(3)), QString("Invalid Config"));
    QCOMPARE(QString(cmm_system_status_to_string(9)), QString("???"));

    // Fewer than 5 items: no data, and the record is left zeroed.
    msg.m.body[1] = 4;
    CHECK_ERR(cmm_read_state(&msg.m, &state), AUD_ERR_NODATA);
    QCOMPARE(state.status, uint16_t(0));
}

void TestDgcp2Codec::configAddInterface()
{
    Message msg;
    writeOptions(msg, 3);
    cmm_interface_list_t options, config;
    CHECK_ERR(cmm_read_options(&msg.m, &options), AUD_SUCCESS);
    // Fills the record with junk first, so a count left over by cmm_config_clear would show.
    memset(&config, 0xAB, sizeof config);
    cmm_config_clear(&config);
    const uint8_t mac0[6] = {2, 0, 0, 0, 0, 0}, mac2[6] = {2, 0, 0, 0, 0, 2},
                  other[6] = {2, 0, 0, 0, 0, 7};
    // An address missing from the options is refused as invalid data, whereas adding one twice is
    // an invalid parameter.
    CHECK_ERR(cmm_config_add_interface(&config, &options, other), AUD_ERR_INVALIDDATA);
    CHECK_ERR(cmm_config_add_interface(&config, &options, mac2), AUD_SUCCESS);
    CHECK_ERR(cmm_config_add_interface(&config, &options, mac0), AUD_SUCCESS);
    CHECK_ERR(cmm_config_add_interface(&config, &options, mac0), AUD_ERR_INVALIDPARAMETER);
    QCOMPARE(cmm_interfaces_get_count(&config), uint16_t(2));
    // Entries stay in the order they were added, not that of the options, and the name comes from
    // the option with the same MAC: mac2 was first, hence "ifc".
    QVERIFY(std::u16string(config.entries[0].name) == u"ifc");
    CHECK_ERR(cmm_config_add_interface(nullptr, &options, mac0), AUD_ERR_INVALIDPARAMETER);
}

QTEST_GUILESS_MAIN(TestDgcp2Codec)
#include "tst_dgcp2_codec.moc"
