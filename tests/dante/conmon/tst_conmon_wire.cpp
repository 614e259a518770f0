// Checks the client makes on every local-server datagram and on channel datagrams, and the
// de-duplication of channel messages across networks.
#include <QtTest>

#include "conmon_test_support.h"

extern "C" {
#include "conmon_client_private.h"
#include <dante/conmon_channels.h>
}

using namespace conmontest;

namespace {

// Feeds hand-made datagrams to the library and checks the verdicts, without a peer process or
// event loop. Small builders lay fields at fixed byte offsets on top of a common head, and a data
// table pairs the results with the status the validator must return. The builder test goes the
// other way and compares what the library writes with literal bytes. The channel tests then pass
// datagrams and invented arrival details straight to the handler, with a file-wide counter showing
// which ones got through, and read group memberships back from the kernel.
QByteArray eventOf(uint16_t opcode, int length, uint16_t version = 0x1503)
{
    return localHead(version, length, 1, opcode, 2);
}

// Makes a 72-byte event: the sender name starts at 16 and an embedded 24-byte message at 48. The
// embedded message carries its own length two bytes in, hence offset 50, and in big-endian, unlike
// the little-endian words of the outer head. So inner 24 ends exactly at 72, 25 runs one byte past
// the datagram, and 20 is less than the embedded head.
QByteArray named(int name, int inner)
{
    QByteArray b = eventOf(0x0511, 48 + 24);
    putBytes(b, 16, QByteArray(name, 'n').constData(), name);
    putBe16(b, 50, uint16_t(inner));
    return b;
}

// The count sits at 54 and entries of 88 bytes follow from 56. Count and length are separate
// arguments so that they can contradict each other: 144 bytes hold one entry, and a count of 2
// must be refused.
QByteArray connectResponseOld(int count, int length)
{
    QByteArray b = localHead(0x1100, length, 1, 0x0100, 1);
    putLe16(b, 54, uint16_t(count));
    return b;
}

// Sets just the count at offset 10 and leaves the entries zero, so the table can check a count
// against the datagram's length without filling in real entries.
QByteArray list(uint16_t opcode, uint16_t status, uint16_t version, int count, int length)
{
    QByteArray b = localHead(version, length, 1, opcode, status);
    putLe16(b, 10, uint16_t(count));
    return b;
}

// The event announces its own layout: entry count at 10, entry size at 12 and offset of the first
// entry at 14. A reader has to check offset + count * size against the length; 16 + 1 * 36 = 52
// fits exactly, while 16 + 1 * 48 = 64 does not fit in 52.
QByteArray interfaces(int count, int size, int offset, int length)
{
    QByteArray b = eventOf(0x0500, length);
    putLe16(b, 10, uint16_t(count));
    putLe16(b, 12, uint16_t(size));
    putLe16(b, 14, uint16_t(offset));
    return b;
}

// For both request opcodes used below, the word at 10 is the channel type. Status 0 in the head
// marks a request, where the other builders use 1 for a response and 2 for an event.
QByteArray request(uint16_t opcode, int length, int word10, int word12)
{
    QByteArray b = localHead(0x1503, length, 1, opcode, 0);
    putLe16(b, 10, uint16_t(word10));
    putLe16(b, 12, uint16_t(word12));
    return b;
}

// Incremented by the channel callback and read by the test that installs it. It accumulates over a
// run, so that test sets it to zero before its first datagram.
int handled = 0;

// Whether the loopback interface has joined the group (network order), as the kernel lists it.
bool loopbackJoined(uint32_t group)
{
    // A list that can't be opened counts as "not joined", so a check for absence proves something
    // just when a check for presence has passed before it.
    QFile file("/proc/net/igmp");
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray hex = QByteArray::number(group, 16).toUpper().rightJustified(8, '0');
    bool inLoopback = false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Lines that don't begin with a tab name an interface in their second column; the
        // tab-indented lines below belong to it. The flag carries that interface over to its
        // groups, so a membership of the same group on another interface doesn't count.
        if (!line.startsWith('\t') && !line.isEmpty())
            inLoopback = line.split('\t').value(1).trimmed().startsWith("lo");
        else if (inLoopback && line.trimmed().startsWith(hex))
            return true;
    }
    return false;
}

void countMessage(conmon_channel_t *, conmon_channel_type_t, const conmon_message_t *, uint16_t,
                  void *)
{
    handled++;
}

} // namespace

class TestConmonWire : public QObject
{
    Q_OBJECT
private slots:
    void validate_data();
    void validate();
    void builders();
    void channelDatagrams();
    void multicastMemberships();
};

// Expected values, as the rows use them: 0 accepted, 3 version, 4 too short, 6 wrong kind of
// message for the opcode, 7 contents that contradict each other or are out of range, 9 unknown
// opcode. Many rows sit one byte or one unit beside an accepted one, to pin the exact limit.
void TestConmonWire::validate_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("status");

    // The common head takes 10 bytes, so 9 must be refused before a field is read from it.
    QTest::newRow("9 bytes") << QByteArray(9, '\0') << 4;
    QTest::newRow("version 0x2000") << localHead(0x2000, 10, 1, 0x0300, 1) << 3;
    // An error status is accepted with the bare head, whatever the opcode: 0x0999 passes with
    // status 13, yet gives 9 with status 1 in the next row.
    QTest::newRow("error status is valid as it is") << localHead(0x1503, 10, 1, 0x0999, 13) << 0;
    QTest::newRow("unknown opcode") << localHead(0x1503, 10, 1, 0x0999, 1) << 9;
    QTest::newRow("old connect response") << connectResponseOld(1, 56 + 88) << 0;
    QTest::newRow("old connect response, count too large") << connectResponseOld(2, 56 + 88) << 7;
    QTest::newRow("old connect response, short") << connectResponseOld(0, 55) << 4;
    QTest::newRow("connect response") << connectResponse(0x1503, 1) << 0;
    QTest::newRow("connect response, short") << localHead(0x1503, 323, 1, 0x0100, 1) << 4;
    QTest::newRow("connect as an event") << localHead(0x1503, 10, 1, 0x0100, 2) << 6;
    QTest::newRow("interfaces") << interfaces(1, 36, 16, 52) << 0;
    QTest::newRow("interfaces, larger entries as announced") << interfaces(1, 48, 16, 64) << 0;
    QTest::newRow("interfaces, announced size past the data") << interfaces(1, 48, 16, 52) << 7;
    // 8 + 36 = 44 does fit the length, so this row fails solely because the entries would overlap
    // the 16-byte head.
    QTest::newRow("interfaces, offset inside the head") << interfaces(1, 36, 8, 44) << 7;
    QTest::newRow("interfaces, not an event") << localHead(0x1503, 16, 1, 0x0500, 1) << 6;
    // The lambda is called on the spot, which lets a row patch single fields of a datagram inside
    // the streaming expression. In this older layout the entry starts at 12 and takes 88 bytes,
    // with no announced size or offset.
    QTest::newRow("old interfaces") << [] {
        QByteArray b = eventOf(0x0500, 12 + 88, 0x1100);
        putLe16(b, 10, 1);
        return b;
    }() << 0;
    QTest::newRow("named monitoring message") << named(7, 24) << 0;
    QTest::newRow("sender name not terminated") << named(32, 24) << 7;
    QTest::newRow("embedded message past the datagram") << named(7, 25) << 7;
    QTest::newRow("embedded message shorter than its head") << named(7, 20) << 7;
    QTest::newRow("named monitoring message, short") << eventOf(0x0511, 71) << 4;
    QTest::newRow("monitoring message, short") << eventOf(0x0510, 39) << 4;
    // Without a sender name the embedded message starts at 16, so its length is at 18, and 16 + 24
    // gives the 40 bytes exactly.
    QTest::newRow("monitoring message") << [] {
        QByteArray b = eventOf(0x0510, 40);
        putBe16(b, 18, 24);
        return b;
    }() << 0;
    QTest::newRow("device name event, short") << eventOf(0x0501, 41) << 4;
    QTest::newRow("device text event, short") << eventOf(0x0502, 265) << 4;
    QTest::newRow("status list") << list(0x0521, 2, 0x1503, 1, 16 + 72) << 0;
    QTest::newRow("status list, short") << list(0x0521, 2, 0x1503, 1, 16 + 71) << 4;
    // The version selects the layout: this one has a 12-byte head and 48-byte entries, where
    // 0x1503 has 16 and 72.
    QTest::newRow("old status list") << list(0x0521, 2, 0x1000, 1, 12 + 48) << 0;
    QTest::newRow("subscribe response, list short") << list(0x0310, 1, 0x1503, 2, 100) << 4;
    QTest::newRow("register request, channel type 9") << request(0x0300, 16, 9, 0) << 7;
    QTest::newRow("register request, short") << request(0x0300, 15, 2, 0) << 4;
    QTest::newRow("subscribe request, channel type 0") << request(0x0310, 30, 0, 0) << 7;
    QTest::newRow("subscribe request, name not terminated") << [] {
        QByteArray b = request(0x0310, 46, 1, 0);
        putBytes(b, 14, QByteArray(32, 'x').constData(), 32);
        return b;
    }() << 7;
    QTest::newRow("0x0520 event") << [] {
        QByteArray b = eventOf(0x0520, 20 + 3 * 8);
        putLe16(b, 14, 1);
        putLe16(b, 16, 1);
        return b;
    }() << 0;
}

void TestConmonWire::validate()
{
    QFETCH(QByteArray, datagram);
    QTEST(int(conmon_local_validate(reinterpret_cast<const uint8_t *>(datagram.constData()),
                                    size_t(datagram.size()))),
          "status");
}

void TestConmonWire::builders()
{
    conmon_local_message_t m;
    // Captures the message by reference, so each call shows what the latest build left in it, cut
    // to the length the library reported.
    auto bytes = [&] { return QByteArray(reinterpret_cast<const char *>(m.data), m.length); };

    // Version 0x1000 puts the name at 12, right after the channel type. The length 0x1b = 27 is 12
    // + 5 for "Dev1" with its terminator + 10 zero bytes.
    QCOMPARE(conmon_local_build_subscribe(&m, 0x1000, AUD_TRUE, 1, 0, "Dev1"), aud_error_t(AUD_SUCCESS));
    QCOMPARE(bytes().toHex(), QByteArray("00101b0000001003000001004465763100").append(QByteArray(20, '0')));
    QCOMPARE(conmon_local_build_connect(&m, 0x1300, "ab"), aud_error_t(AUD_SUCCESS));
    QCOMPARE(bytes().toHex(), QByteArray("00130d00000000010000616200"));
    // 32 characters leave no room for the terminator in a 32-byte name, so the builder refuses
    // them; the validator rejects the same case on the receiving side.
    QCOMPARE(conmon_local_build_connect(&m, 0x1503, QByteArray(32, 'x').constData()),
             aud_error_t(AUD_ERR_INVALIDPARAMETER));
    // AUD_FALSE turns opcode 0x0300 into 0x0301. The old layout ends after 14 bytes, and the last
    // argument, 99, does not appear in them.
    conmon_local_build_register(&m, 0x1000, AUD_FALSE, 2, 1, 99);
    QCOMPARE(bytes().toHex(), QByteArray("00100e0000000103000002000100"));
    QCOMPARE(conmon_local_build_control(&m, 0x1503, nullptr, "D", 0xFFFF, nullptr, nullptr, 0),
             aud_error_t(AUD_SUCCESS));
    QCOMPARE(int(m.length), 76);
    // Builder and validator must agree on the layout, so the built message goes back through the
    // checks of the first test.
    QCOMPARE(conmon_local_validate(m.data, m.length), uint16_t(0));
}

void TestConmonWire::channelDatagrams()
{
    aud_env_t *env = nullptr;
    QCOMPARE(aud_env_new(AUD_ENV_OWN_LOG | AUD_ENV_OWN_EVENT_LOOP, &env), aud_error_t(AUD_SUCCESS));
    aud_interface_t interfaces[CONMON_MAX_NETWORKS] = {};
    conmon_server_interfaces_t table = {};
    table.count = 2;
    table.entries[0].index = 5;
    table.entries[0].address = htonl(0x0A000001);
    table.entries[1].index = 7;
    table.entries[1].address = htonl(0x0A000101);
    conmon_channels_t *set = conmon_channels_new(env, interfaces, &table, 1u << 1, AUD_FALSE);
    QVERIFY(set);
    conmon_channel_t *channel = conmon_channels_get(set, CONMON_CHANNEL_TYPE_METERING);
    QVERIFY(channel);
    // Port 0 leaves the choice to the system, so the real one has to be read back. Both networks
    // must then advertise that same port, each with its own address.
    QCOMPARE(conmon_channel_initialise_remote_unicast(channel, 0, nullptr, nullptr),
             aud_error_t(AUD_SUCCESS));
    const uint16_t port = conmon_channel_get_port(channel);
    QVERIFY(port != 0);
    const conmon_address_list_t *addresses = conmon_channel_get_addresses(channel);
    QCOMPARE(int(addresses->count), 2);
    QCOMPARE(addresses->addresses[1].address, htonl(0x0A000101));
    QCOMPARE(addresses->addresses[1].port, port);
    conmon_channel_set_handler(channel, countMessage, nullptr);

    aud_interface_t loopback;
    QCOMPARE(aud_interface_get_loopback(&loopback), aud_error_t(AUD_SUCCESS));
    // The expected count is a running total, so the order of the rows matters. Sequence number 1
    // arrives at 100 s and counts, its copy at 101 s is a duplicate, and at 103 s it counts as new
    // again. The later rows use fresh numbers, so a drop there can't be put down to
    // de-duplication.
    struct Case {
        const char *what;
        uint16_t seq;
        uint32_t index;
        int seconds;
        int lengthField; // 0: the real length
        uint32_t destination;
        uint32_t flags;
        int handled;
    } cases[] = {
        {"new message on network 0", 1, 5, 0, 0, 0x0A000001, 15, 1},
        {"the same message on network 1", 1, 7, 1, 0, 0x0A000101, 15, 1},
        {"the same message 3 s later", 1, 5, 3, 0, 0x0A000001, 15, 2},
        {"length field 100, 90 bytes", 2, 5, 3, 100, 0x0A000001, 15, 2},
        {"unknown arrival interface", 3, 99, 3, 0, 0x0A000001, 15, 2},
        {"multicast on a unicast channel", 4, 5, 3, 0, 0xE00000E8, 15, 2},
        {"no arrival interface", 5, 5, 3, 0, 0x0A000001, 3, 2},
        {"loopback maps to network 0", 6, loopback.index, 3, 0, 0x7F000001, 15, 3},
    };
    handled = 0;
    for (const Case &c : cases) {
        QByteArray m = conmonMessage(1, c.seq, QByteArray("\x01\x02\x03\x04\x05\x06\x00\x00", 8), 1,
                                     "DanteLib", QByteArray(66, '\x01'));
        // The message is really 90 bytes long, so a claimed 100 points past the end of the
        // datagram.
        if (c.lengthField)
            putBe16(m, 2, uint16_t(c.lengthField));
        aud_msginfo_t info = {};
        info.flags = c.flags;
        aud_socket_address_init(&info.source, htonl(0x0A000009), 1000);
        aud_socket_address_init(&info.destination, htonl(c.destination), port);
        info.interface_index = c.index;
        // The arrival time is an argument, so the gap between copies is simulated and nothing
        // waits.
        const aud_time_t now = {100 + c.seconds, 0};
        conmon_channel_handle_datagram(channel, reinterpret_cast<const uint8_t *>(m.constData()),
                                       size_t(m.size()), &info, &now);
        QVERIFY2(handled == c.handled, c.what);
    }
    conmon_channels_delete(set);
    aud_env_delete(env);
}

void TestConmonWire::multicastMemberships()
{
    aud_env_t *env = nullptr;
    QCOMPARE(aud_env_new(AUD_ENV_OWN_LOG | AUD_ENV_OWN_EVENT_LOOP, &env), aud_error_t(AUD_SUCCESS));
    aud_interface_t interfaces[CONMON_MAX_NETWORKS] = {};
    QCOMPARE(aud_interface_get_loopback(&interfaces[0]), aud_error_t(AUD_SUCCESS));
    interfaces[0].up = 1;
    conmon_server_interfaces_t table = {};
    table.count = 1;
    table.entries[0].index = interfaces[0].index;
    // The set keeps using the caller's interface array: the update calls below pass nothing but
    // the set and still pick up edits to it. The array must therefore outlive the set.
    conmon_channels_t *set = conmon_channels_new(env, interfaces, &table, 1u << 5, AUD_FALSE);
    QVERIFY(set);
    // A group of its own, so that nothing else on the host shares the membership.
    const uint32_t group = htonl(0xEFFF4D4D);
    QCOMPARE(conmon_channel_initialise_remote_multicast(
                 conmon_channels_get(set, CONMON_CHANNEL_TYPE_SERIAL), freeUdpPort(), group),
             aud_error_t(AUD_SUCCESS));
    QVERIFY(loopbackJoined(group));

    // An interface that goes down must give up its membership on the next update, without the
    // channel being set up again.
    interfaces[0].up = 0;
    conmon_channels_update(set);
    QVERIFY(!loopbackJoined(group));

    interfaces[0].up = 1;
    interfaces[0].address.inet.sin_addr.s_addr = htonl(0x7F000002);
    conmon_channels_update(set);
    QVERIFY(loopbackJoined(group));
    conmon_channels_delete(set);
    QVERIFY(!loopbackJoined(group));
    aud_env_delete(env);
}

QTEST_APPLESS_MAIN(TestConmonWire)
#include "tst_conmon_wire.moc"
