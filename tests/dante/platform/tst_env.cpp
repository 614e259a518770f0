/*
 * Drives the environment object, its loggers, the interface list and the wide text conversions
 * through their C functions and compares the results with exact values. Log text is caught on its
 * way out: on a redirected stderr, in a tmpfile, on a loopback UDP socket, or by captureLog, which
 * writes to whatever g_captured points at. The interface tests fill g_fakeAdapters and install
 * fakeSource, which copies that vector whenever it is called, so a test changes the set of
 * adapters by changing the vector.
 */
#include <QtTest>
#include <arpa/inet.h>
#include <cstdio>

#include "support.h"
#include "tst_dante_platform.h"

extern "C" {
#include "aud_env_priv.h"
#include "aud_interface_priv.h"
}

// Covers two kinds of ownership: aud_env_setup shares one counted environment that callers
// release, while aud_env_new makes separate ones that must be deleted.
void TestDantePlatform::envLifecycle()
{
    QVERIFY(!aud_platform_is_started());
    aud_env_t *a = nullptr, *b = nullptr;
    QCOMPARE(aud_env_setup(nullptr), aud_error_t(AUD_ERR_INVALIDPARAMETER));
    QCOMPARE(aud_env_setup(&a), aud_error_t(AUD_SUCCESS));
    QCOMPARE(aud_env_setup(&b), aud_error_t(AUD_SUCCESS));
    // Both calls return the same object, so the count is 2 and two releases are owed.
    QCOMPARE(a, b);
    QCOMPARE(aud_env_get_refcount(a), 2u);
    QVERIFY(aud_platform_is_started());
    QVERIFY(aud_env_get_log(a));
    // Takes the count from 2 to 1, which must leave the platform started; the second release stops
    // it.
    aud_env_release(a);
    QVERIFY(aud_platform_is_started());
    aud_env_release(b);
    QVERIFY(!aud_platform_is_started());
    QVERIFY(!aud_env_get_log(b));

    aud_env_t *own = nullptr;
    QCOMPARE(aud_env_new(AUD_ENV_OWN_LOG | AUD_ENV_OWN_EVENT_LOOP, &own), aud_error_t(AUD_SUCCESS));
    QCOMPARE(aud_env_get_flags(own), uint32_t(1 | 2 | 4 | 8));
    QVERIFY(aud_env_get_log(own) && aud_env_get_event_loop(own));
    int data = 0;
    // The callback would set data to 1. Both later checks expect 0, so neither the refused release
    // nor the delete may run it.
    aud_env_set_user_data(own, &data, [](void *p) { *static_cast<int *>(p) = 1; });
    {
        // The refusal is reported on stderr, so that is redirected for this block; take() restores
        // it before the text is compared.
        StreamCapture err(stderr);
        aud_env_release(own); // refused: this one is deleted, not released
        QCOMPARE(err.take(), QByteArray("Error: This env cannot be cleaned up using aud_env_release!\n"));
    }
    // Still readable because the refused release left the environment intact.
    QCOMPARE(aud_env_get_user_data(own), static_cast<void *>(&data));
    QCOMPARE(data, 0);
    aud_env_delete(own); // leaves the user data alone
    QCOMPARE(data, 0);

    // With no flags the environment has neither a log nor an event loop, and both getters return
    // null.
    aud_env_t *bare = nullptr;
    QCOMPARE(aud_env_new(0, &bare), aud_error_t(AUD_SUCCESS));
    QVERIFY(!aud_env_get_log(bare) && !aud_env_get_event_loop(bare));
    aud_env_delete(bare);

    uint32_t pid = 0;
    QCOMPARE(aud_get_process_id(&pid), aud_error_t(AUD_SUCCESS));
    // applicationPid() is static, so it works without an application object.
    QCOMPARE(pid, uint32_t(QCoreApplication::applicationPid()));
    QCOMPARE(aud_power_get_state(), AUD_POWER_AWAKE);
}

namespace {
struct Captured {
    QList<QByteArray> messages;
    QList<int> levels;
    bool stamped = false;
};
// captureLog uses this pointer without a check, so it must point at a live Captured as long as a
// logger can call back. The tests reset it before their Captured goes out of scope.
Captured *g_captured = nullptr;

void captureLog(aud_log_t *, const char *stamp, aud_log_level_t level, const char *message, size_t length)
{
    // Copies the bytes, so the stored message does not depend on the logger's buffer, which later
    // messages reuse.
    g_captured->messages << QByteArray(message, int(length));
    g_captured->levels << level;
    // Overwritten on each call: it tells about the latest message, not about all of them.
    g_captured->stamped = stamp != nullptr;
}
} // namespace

// A message has to pass the logger's threshold and then the level of each output. The test moves
// one of these at a time and looks at what comes out.
void TestDantePlatform::logOutputs()
{
    QCOMPARE(QString(aud_log_level_name(AUD_LOG_NOTICE)), QString("Notice"));
    QCOMPARE(QString(aud_log_level_name(aud_log_level_t(9))), QString("Undef"));

    aud_log_t *log = aud_log_new();
    QVERIFY(log);
    // New loggers are silent: everything at None.
    aud_log_printf(log, AUD_LOG_CRITICAL, "%s", "nobody hears this");
    // Equal levels do not count as a match at None. The buffer checked next is still unallocated,
    // which shows the message was dropped before formatting.
    aud_log_printf(log, AUD_LOG_NONE, "%s", "nor this, though every output is at None too");
    QVERIFY(!log->buffer);

    aud_log_set_threshold(log, AUD_LOG_WARNING);
    FILE *file = tmpfile();
    aud_log_set_file(log, file);
    // The file output accepts everything down to Verbose, so it is the logger's Warning threshold
    // that drops the Info message below.
    aud_log_set_output_level(log, AUD_LOG_OUTPUT_FILE, AUD_LOG_VERBOSE);
    aud_log_set_time_stamps(log, 0);
    aud_log_printf(log, AUD_LOG_INFO, "below threshold %d", 1);
    QVERIFY(!log->buffer); // nothing formatted, nothing allocated
    aud_log_printf(log, AUD_LOG_WARNING, "%s: starting", "conmon_client_connect");
    // The message brings its own line feed. If the logger added another, the split below would
    // give five parts instead of four.
    aud_log_printf(log, AUD_LOG_ERROR, "ends in a line feed\n");
    // Stamps are turned on only for the third line, so the first two can be compared as exact
    // text.
    aud_log_set_time_stamps(log, AUD_LOG_STAMP_FILE);
    aud_log_printf(log, AUD_LOG_CRITICAL, "stamped");
    // C requires a reposition between writing and reading the same stream; rewind also flushes
    // what was written.
    rewind(file);
    char text[512] = {};
    size_t n = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    // The logger holds the closed stream until this call, so nothing may be logged between the two
    // lines.
    aud_log_set_file(log, nullptr);
    QList<QByteArray> lines = QByteArray(text, int(n)).split('\n');
    QCOMPARE(lines.size(), 4); // three lines and the empty rest
    QCOMPARE(lines[0], QByteArray("Warning conmon_client_connect: starting"));
    QCOMPARE(lines[1], QByteArray("Error ends in a line feed"));
    // "Mmm dd hh:mm:ss Critical stamped"
    QVERIFY2(QRegularExpression("^[A-Z][a-z]{2} [ 0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] Critical stamped$")
                 .match(QString::fromLatin1(lines[2])).hasMatch(),
             lines[2].constData());

    Captured captured;
    g_captured = &captured;
    aud_log_set_callback(log, captureLog);
    // The Warning that follows passes the logger's threshold but not this output's level, so the
    // callback must see only the Error.
    aud_log_set_output_level(log, AUD_LOG_OUTPUT_CALLBACK, AUD_LOG_ERROR);
    aud_log_printf(log, AUD_LOG_WARNING, "not for the callback");
    aud_log_printf(log, AUD_LOG_ERROR, "%s failed: %s", "op", "reason");
    QCOMPARE(captured.messages, QList<QByteArray>({"op failed: reason"}));
    QCOMPARE(captured.levels, QList<int>({AUD_LOG_ERROR}));
    // Stamps are still on for the file, so a null stamp here shows that stamping is chosen per
    // output.
    QVERIFY(!captured.stamped);
    // A message longer than the buffer is cut, never overrun.
    QByteArray huge(AUD_LOG_BUFFER_SIZE + 100, 'h');
    aud_log_printf(log, AUD_LOG_ERROR, "%s", huge.constData());
    // One byte of the buffer is kept for the terminating zero, so 101 of the message's bytes are
    // lost.
    QCOMPARE(captured.messages.last().size(), AUD_LOG_BUFFER_SIZE - 1);
    g_captured = nullptr;
    aud_log_delete(log);
}

// Sends log messages to a UDP socket on loopback and checks the datagrams, including how a long
// message is split.
void TestDantePlatform::logNetwork()
{
    aud_socket_t rx = AUD_SOCKET_INVALID;
    aud_socket_open_udp(&rx, AUD_FAMILY_IPV4);
    aud_socket_address_t where;
    // Port 0 lets the kernel pick a free port. The local address is read back into the same
    // variable, which then serves as the log's destination.
    aud_socket_address_init(&where, htonl(INADDR_LOOPBACK), 0);
    aud_socket_bind(rx, &where);
    aud_socket_get_local_address(rx, &where);

    aud_log_t *log = aud_log_new();
    aud_log_set_threshold(log, AUD_LOG_VERBOSE);
    aud_log_set_output_level(log, AUD_LOG_OUTPUT_NETWORK, AUD_LOG_VERBOSE);
    aud_log_set_time_stamps(log, 0);
    QCOMPARE(aud_log_add_network_destination(log, &where), aud_error_t(AUD_SUCCESS));
    aud_log_printf(log, AUD_LOG_WARNING, "hello");
    QByteArray longText(2000, 'z');
    aud_log_printf(log, AUD_LOG_INFO, "%s", longText.constData());

    QList<QByteArray> got;
    // Three datagrams are due: one for the short message and two for the 2000-byte one.
    for (int i = 0; i < 3; ++i) {
        char buf[2048];
        size_t n = sizeof buf;
        QCOMPARE(aud_socket_recv(rx, buf, &n), aud_error_t(AUD_SUCCESS));
        got << QByteArray(buf, int(n));
    }
    QCOMPARE(got[0], QByteArray(" W hello"));
    // 1458 bytes are the 3-byte prefix " I " and 1455 bytes of text. The remaining 2000 - 1455 =
    // 545 bytes follow in a second datagram that repeats the prefix.
    QCOMPARE(got[1].size(), 1458);
    QVERIFY(got[1].startsWith(" I zzz"));
    QCOMPARE(got[2], " I " + QByteArray(2000 - (1458 - 3), 'z'));
    aud_log_delete(log);
    aud_socket_close(&rx);
}

// The default logger takes plain numbers as levels: 3 prints nothing, 5 prints as Error, and 12,
// which has no name, prints as Undefined error.
void TestDantePlatform::defaultLogger()
{
    FILE *file = tmpfile();
    aud_log_default_set_stream(file);
    aud_log_default(3, "%s", "a notice stays quiet");
    aud_log_default(5, "%s %d", "bad thing", 7);
    aud_log_default(12, "%s", "beyond the scale\n");
    // Takes the file away from the default logger before it is closed, so later messages cannot
    // reach a closed stream.
    aud_log_default_set_stream(nullptr);
    rewind(file);
    char text[512] = {};
    size_t n = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    QList<QByteArray> lines = QByteArray(text, int(n)).split('\n');
    // Two lines and the empty rest after the last line feed, so the quiet notice left nothing
    // behind.
    QCOMPARE(lines.size(), 3);
    // Skips the first 15 characters, the length of a stamp such as "Mmm dd hh:mm:ss" (3 + 1 + 2 +
    // 1 + 8), because they change from run to run.
    QVERIFY2(lines[0].mid(15) == " Error: bad thing 7", lines[0].constData());
    QVERIFY2(lines[1].mid(15) == " Undefined error: beyond the scale", lines[1].constData());
}

namespace {
// Shared by the interface tests and kept between them, so each one clears it before adding its own
// adapters.
QVector<aud_if_raw_t> g_fakeAdapters;

// Builds an adapter that is up, multicast capable and runs at 1000 Mbps; callers then change the
// fields their case is about. A null address leaves the address field zeroed.
aud_if_raw_t adapter(const char *name, uint32_t index, const char *address, int prefix)
{
    aud_if_raw_t a;
    memset(&a, 0, sizeof a);
    aud_strlcpy(a.name, name, sizeof a.name);
    aud_strlcpy(a.friendly_name, name, sizeof a.friendly_name);
    a.index = index;
    a.up = AUD_TRUE;
    a.multicast = AUD_TRUE;
    a.prefix_length = prefix;
    a.speed_mbps = 1000;
    a.arp_type = 1;
    if (address)
        inet_pton(AF_INET, address, &a.address);
    return a;
}

// Returns a malloc'd copy of the vector that the caller then owns. An empty vector gives a null
// array, a count of 0 and success, not an error.
aud_error_t fakeSource(aud_if_raw_t **out, size_t *count)
{
    *count = size_t(g_fakeAdapters.size());
    *out = nullptr;
    if (*count == 0)
        return AUD_SUCCESS;
    *out = static_cast<aud_if_raw_t *>(malloc(sizeof(aud_if_raw_t) * *count));
    memcpy(*out, g_fakeAdapters.constData(), sizeof(aud_if_raw_t) * *count);
    return AUD_SUCCESS;
}

// Leaves both outputs untouched, so the caller has nothing but the error code to go by.
aud_error_t failingSource(aud_if_raw_t **, size_t *)
{
    return AUD_ERR_NOMEMORY;
}

// No length is passed, so the name must end in a zero unit.
QString name16(const char16_t *n)
{
    return QString::fromUtf16(n);
}

QString addr(const aud_socket_address_t &a)
{
    char text[16];
    return QString(aud_socket_address_to_string(&a, text, sizeof text));
}
} // namespace

// Feeds seven unsorted adapters, most with some peculiarity, and checks the order, the derived
// fields and the single warning that results.
void TestDantePlatform::interfaceListFromFakeSource()
{
    g_fakeAdapters.clear();
    aud_if_raw_t wifi = adapter("wlan0", 2, "10.1.0.5", 16);
    wifi.wireless = AUD_TRUE;
    aud_if_raw_t wired = adapter("eth0", 7, "192.0.2.10", 24);
    inet_pton(AF_INET, "192.0.2.1", &wired.gateway);
    const uint8_t mac[6] = {0, 0x1d, 0xc1, 1, 2, 3};
    memcpy(wired.mac, mac, 6);
    aud_if_raw_t lo = adapter("lo", 1, "127.0.0.1", 8);
    lo.loopback = AUD_TRUE;
    // 0x10005 is 65541, which does not fit in 16 bits. The list must keep it as the index, use the
    // low half, 5, as pktinfo_index, and log a warning.
    aud_if_raw_t host32 = adapter("tun0", 0x10005, "198.51.100.9", 32);
    host32.friendly_name[0] = '\0'; // named by its adapter name
    host32.virtual_device = AUD_TRUE;
    aud_if_raw_t bt = adapter("bnep0", 4, nullptr, -1);
    bt.bluetooth = AUD_TRUE;
    bt.up = AUD_FALSE;
    aud_if_raw_t fw = adapter("firewire0", 3, nullptr, -1);
    fw.arp_type = AUD_ARPHRD_IEEE1394;
    fw.multicast = AUD_FALSE;
    aud_if_raw_t longName = adapter("x", 9, nullptr, -1);
    // 100 characters are longer than an interface name may be, which tests the cut.
    memset(longName.friendly_name, 'n', 100);
    longName.friendly_name[100] = '\0';
    g_fakeAdapters << wifi << wired << lo << host32 << bt << fw << longName;
    aud_interface_set_source(fakeSource);

    aud_env_t *env = nullptr;
    aud_env_new(AUD_ENV_OWN_LOG, &env);
    aud_log_t *log = aud_env_get_log(env);
    Captured captured;
    g_captured = &captured;
    aud_log_set_threshold(log, AUD_LOG_WARNING);
    aud_log_set_callback(log, captureLog);
    aud_log_set_output_level(log, AUD_LOG_OUTPUT_CALLBACK, AUD_LOG_WARNING);

    aud_interface_t *list = nullptr;
    size_t count = 0;
    QCOMPARE(aud_interface_list_with_env(env, &list, &count), aud_error_t(AUD_SUCCESS));
    QCOMPARE(count, size_t(7));
    struct Expect { const char *name; uint32_t index; uint32_t kind; };
    // The list is sorted by kind and then by index: eth0 (1, 7) comes before the long name (1, 9),
    // and wlan0 follows lo although its kind, not its index, puts it there. A null name stands for
    // the cut one.
    const Expect order[] = {{"eth0", 7, 1}, {nullptr, 9, 1},
                            {"lo", 1, 2}, {"wlan0", 2, 3}, {"tun0", 0x10005, 4},
                            {"firewire0", 3, 5}, {"bnep0", 4, 6}};
    for (size_t i = 0; i < count; ++i) {
        // An over-long name is cut to 62 units.
        QCOMPARE(name16(list[i].name), order[i].name ? QString(order[i].name) : QString(62, 'n'));
        QCOMPARE(list[i].index, order[i].index);
        QCOMPARE(list[i].kind, order[i].kind);
    }
    const aud_interface_t &eth = list[0];
    QCOMPARE(addr(eth.address), QString("192.0.2.10"));
    // The size of an IPv4 sockaddr_in.
    QCOMPARE(eth.address.length, 16u);
    QCOMPARE(addr(eth.netmask), QString("255.255.255.0"));
    QCOMPARE(addr(eth.gateway), QString("192.0.2.1"));
    QVERIFY(memcmp(eth.mac, mac, 6) == 0);
    QCOMPARE(eth.link_speed_mbps, 1000u);
    QCOMPARE(eth.up, 1u);
    QCOMPARE(eth.multicast, 1u);
    QCOMPARE(eth.pktinfo_index, 7u);
    QCOMPARE(QString(eth.adapter_name), QString("eth0"));
    QCOMPARE(list[2].loopback, 1u);
    QCOMPARE(addr(list[2].netmask), QString("255.0.0.0"));
    // A /32 prefix is a full mask.
    QCOMPARE(addr(list[4].netmask), QString("255.255.255.255"));
    QCOMPARE(list[4].pktinfo_index, 5u);
    QCOMPARE(list[5].multicast, 0u);
    QCOMPARE(list[6].up, 0u);
    // The adapter was given 1000 Mbps but is down, and the expected speed is then 0.
    QCOMPARE(list[6].link_speed_mbps, 0u);
    QCOMPARE(list[6].address.length, 0u);

    QCOMPARE(captured.messages.size(), 1);
    QCOMPARE(captured.messages[0],
             QByteArray("aud_interface_list_with_env: Possible windows interface index corruption: interface tun0 "
                        "claims to have index 65541.Setting pktinfo_index to 5.\n"));
    g_captured = nullptr;
    // The list belongs to the caller and is given back with aud_free.
    aud_free(list);
    aud_env_delete(env);

    // Prefix 0 is the edge case: shifting a 32-bit mask by 32 is undefined in C, so it cannot come
    // from a plain shift. The masks are in network byte order.
    QCOMPARE(aud_interface_netmask_from_prefix(0), 0u);
    QCOMPARE(aud_interface_netmask_from_prefix(1), htonl(0x80000000u));
    QCOMPARE(aud_interface_netmask_from_prefix(31), htonl(0xFFFFFFFEu));

    g_fakeAdapters.clear();
    // A non-null start value shows that an empty result really writes null to the list.
    list = reinterpret_cast<aud_interface_t *>(1);
    QCOMPARE(aud_interface_list(&list, &count), aud_error_t(AUD_SUCCESS));
    QCOMPARE(count, size_t(0));
    QVERIFY(!list);
    // The source's own error must come back unchanged.
    aud_interface_set_source(failingSource);
    QCOMPARE(aud_interface_list(&list, &count), aud_error_t(AUD_ERR_NOMEMORY));
    QCOMPARE(aud_interface_list(nullptr, &count), aud_error_t(AUD_ERR_INVALIDPARAMETER));
}

void TestDantePlatform::interfaceLookups()
{
    g_fakeAdapters.clear();
    aud_if_raw_t wired = adapter("eth0", 7, "192.0.2.10", 24);
    aud_if_raw_t lo = adapter("lo", 1, "127.0.0.1", 8);
    lo.loopback = AUD_TRUE;
    g_fakeAdapters << wired << lo;
    aud_interface_set_source(fakeSource);

    aud_interface_t r;
    QCOMPARE(aud_interface_get_by_index(&r, 7), aud_error_t(AUD_SUCCESS));
    QCOMPARE(name16(r.name), QString("eth0"));
    // A null result is accepted here and makes the call a mere existence check; the loopback
    // lookup below refuses null.
    QCOMPARE(aud_interface_get_by_index(nullptr, 7), aud_error_t(AUD_SUCCESS));
    QCOMPARE(aud_interface_get_by_index(&r, 8), aud_error_t(AUD_ERR_NOTFOUND));
    QCOMPARE(aud_interface_get_loopback(&r), aud_error_t(AUD_SUCCESS));
    QCOMPARE(r.index, 1u);
    QCOMPARE(aud_interface_get_loopback(nullptr), aud_error_t(AUD_ERR_INVALIDPARAMETER));

    aud_interface_request_t req[3];
    memset(req, 0, sizeof req);
    req[0].flags = AUD_INTERFACE_RESOLVE_BY_INDEX;
    req[0].index = 1;
    req[1].flags = AUD_INTERFACE_RESOLVE_BY_NAME;
    aud_wcslcpy(req[1].name, u"eth0", AUD_INTERFACE_NAME_UNITS);
    req[2].flags = AUD_INTERFACE_RESOLVE_BY_NAME;
    aud_wcslcpy(req[2].name, u"ETH0", AUD_INTERFACE_NAME_UNITS); // names compare exactly
    // One name that is not found does not fail the call. It shows in that request's flags, which
    // become 0.
    QCOMPARE(aud_interface_resolve(req, 3), aud_error_t(AUD_SUCCESS));
    // Whether it started from an index or a name, a resolved request ends with flags 3 and the
    // other field filled in.
    QCOMPARE(req[0].flags, 3u);
    QCOMPARE(name16(req[0].name), QString("lo"));
    QCOMPARE(req[1].flags, 3u);
    QCOMPARE(req[1].index, 7u);
    QCOMPARE(req[2].flags, 0u);
    QCOMPARE(aud_interface_resolve(nullptr, 1), aud_error_t(AUD_ERR_INVALIDPARAMETER));

    g_fakeAdapters.clear();
    // With no adapters at all the call itself reports the failure, unlike the single miss above.
    QCOMPARE(aud_interface_resolve(req, 1), aud_error_t(AUD_ERR_NOTFOUND));
    QCOMPARE(aud_interface_get_loopback(&r), aud_error_t(AUD_ERR_NOTFOUND));
}

// The adapters differ between machines, so this checks rules that hold for any list, and exact
// values only for the loopback.
void TestDantePlatform::interfaceListOfThisMachine()
{
    aud_interface_t *list = nullptr;
    size_t count = 0;
    QCOMPARE(aud_interface_list(&list, &count), aud_error_t(AUD_SUCCESS));
    QVERIFY(count >= 1);
    bool sawLoopback = false;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            // The comparison is strict, so two entries with the same kind and index would fail as
            // well.
            QVERIFY(list[i - 1].kind < list[i].kind
                    || (list[i - 1].kind == list[i].kind && list[i - 1].index < list[i].index));
        }
        QVERIFY(list[i].index != 0);
        QCOMPARE(list[i].pktinfo_index, list[i].index & 0xFFFF);
        if (list[i].loopback) {
            sawLoopback = true;
            QCOMPARE(list[i].kind, uint32_t(AUD_INTERFACE_KIND_LOOPBACK));
            QCOMPARE(addr(list[i].address), QString("127.0.0.1"));
            QCOMPARE(addr(list[i].netmask), QString("255.0.0.0"));
            QCOMPARE(name16(list[i].name), QString("lo"));
        }
    }
    QVERIFY(sawLoopback);
    aud_interface_t lo;
    QCOMPARE(aud_interface_get_loopback(&lo), aud_error_t(AUD_SUCCESS));
    // Multicast by interface index on the real loopback.
    aud_socket_t s = AUD_SOCKET_INVALID;
    aud_socket_open_udp(&s, AUD_FAMILY_IPV4);
    QCOMPARE(aud_socket_set_multicast_interface(s, &lo), aud_error_t(AUD_SUCCESS));
    aud_socket_close(&s);
    aud_free(list);

    uint8_t major = 0, minor = 0;
    QCOMPARE(aud_get_os_version(&major, &minor), aud_error_t(AUD_SUCCESS));
    QVERIFY(major >= 3);
}

// The functions report truncation differently: aud_wide_to_ascii returns the length it wrote, the
// multibyte conversions the length the whole text needs.
void TestDantePlatform::wideText()
{
    char out[32];
    QCOMPARE(aud_wide_to_ascii(out, u"eth0", sizeof out), size_t(4));
    QCOMPARE(QByteArray(out), QByteArray("eth0"));
    // Four bytes hold three characters and the terminating zero.
    QCOMPARE(aud_wide_to_ascii(out, u"abcdef", 4), size_t(3));
    QCOMPARE(QByteArray(out), QByteArray("abc"));
    // One character outside ASCII turns the whole text into hex, even the plain A: four digits, a
    // space and four digits make 9.
    QCOMPARE(aud_wide_to_ascii(out, u"A\u00e9", sizeof out), size_t(9));
    QCOMPARE(QByteArray(out), QByteArray("0041 00e9"));
    char small[7];
    // Seven bytes hold six characters, so the second group is cut after its first digit.
    aud_wide_to_ascii(small, u"A\u00e9", sizeof small);
    QCOMPARE(QByteArray(small), QByteArray("0041 0"));
    QCOMPARE(aud_wide_to_ascii(out, nullptr, sizeof out), size_t(0));
    QCOMPARE(QByteArray(out), QByteArray(""));

    char mb[8];
    // The accented letter takes two bytes in UTF-8, so four characters need 5.
    QCOMPARE(aud_wide_to_multibyte(mb, u"caf\u00e9", sizeof mb), size_t(5));
    QCOMPARE(QString::fromUtf8(mb), QString::fromUtf16(u"caf\u00e9"));
    // Returns 10 although only 7 bytes fit, so a result not below the buffer size tells the caller
    // that text was cut.
    QCOMPARE(aud_wide_to_multibyte(mb, u"abcdefghij", sizeof mb), size_t(10));
    QCOMPARE(QByteArray(mb), QByteArray("abcdefg"));
    char16_t w[4];
    // The size counts 16-bit units, not bytes: three characters and the zero fit, while the full
    // text needs 5.
    QCOMPARE(aud_multibyte_to_wide(w, "caf\xc3\xa9!", 4), size_t(5));
    QCOMPARE(QString::fromUtf16(w), QString::fromUtf16(u"caf"));
}
