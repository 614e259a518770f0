// SAP announcements and deletions handled by the SAP browser, with the clock in the test's hand.
#include <QtTest>

#include <arpa/inet.h>

#include "dante/db_browse.h"

namespace {

// Feeds hand-built SAP packets straight to the browser and watches the entries it keeps in a
// browse network, without opening a socket. Packets pass through parse_sap_header() and the SDP
// reader, and the resulting node changes come back through onNode(), which logs them as strings in
// the shared event list. Time is read from fakeNow, so expiry is tested by moving that value.
// init() builds a new network and browser and empties the log, but the clock runs on from one test
// to the next, so tests must work relative to it.
aud_time_t fakeNow = {1000, 0};
void fakeSource(aud_time_t *now, void *)
{
    *now = fakeNow;
}

QStringList events;
// Turns a change into text such as "added beef v1". The change value indexes the table directly,
// so it must be 0, 1 or 2. The cast holds because the SAP browser is what feeds this network, and
// its nodes are SDP records.
void onNode(db_browse_t *, const db_browse_node_t *node, uint32_t change)
{
    static const char *what[] = {"added", "changed", "removed"};
    auto *s = static_cast<db_browse_sdp_t *>(node->node);
    events << QString("%1 %2 v%3").arg(what[change], s->key)
                  .arg(dante_sdp_get_description(s->sdp)->session_version);
}

// Id and version land in the o= line, which identifies the session and tells newer from older. The
// address there equals the default source of packet().
QByteArray sdpText(int id, int version)
{
    return QString("v=0\r\no=- %1 %2 IN IP4 192.0.2.10\r\ns=Stage\r\nt=0 0\r\n"
                   "m=audio 5004 RTP/AVP 96\r\na=rtpmap:96 L24/48000/2\r\n")
        .arg(id).arg(version).toLatin1();
}

// the hash goes out low byte first: byte 3 is its high byte
QByteArray packet(int flags, uint16_t hash, const QByteArray &body, int authWords = 0,
                  bool withType = true, const char *source = "192.0.2.10")
{
    QByteArray p;
    p.append(char(flags));
    // Counts 32-bit words, not bytes, hence the factor 4 in the filler below.
    p.append(char(authWords));
    p.append(char(hash & 0xFF));
    p.append(char(hash >> 8));
    in_addr a;
    inet_aton(source, &a);
    p.append(reinterpret_cast<const char *>(&a), 4);
    p.append(QByteArray(4 * authWords, '\x55'));
    // 15 letters and the closing zero byte. With the 8 bytes before it, the SDP text starts at
    // offset 24.
    if (withType)
        p.append("application/sdp", 16);
    return p + body;
}

} // namespace

class TestBrowseSap : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void header_data();
    void header();
    void announceAndDelete();
    void sameOriginOtherHash();
    void expiry();
    void openWithoutInterface();

private:
    aud_env_t *env = nullptr;
    uint32_t config[7] = {1, 0, 0, ~0u, 1, 30, 0};
    db_browse_network_t *net = nullptr;
    db_sap_browse_t *sap = nullptr;
};

void TestBrowseSap::initTestCase()
{
    // Installed once, before the first init(), so that every entry is stamped from the fake clock.
    aud_time_set_source(fakeSource, nullptr);
}

void TestBrowseSap::init()
{
    QCOMPARE(int(aud_env_new(AUD_ENV_OWN_LOG | AUD_ENV_OWN_EVENT_LOOP, &env)), 0);
    net = db_browse_network_new(config, 0xFF);
    // Set before a packet can arrive, or the first "added" would be missed.
    net->node_changed = onNode;
    QCOMPARE(int(db_sap_browse_new(env, net, &sap)), 0);
    events.clear();
}

void TestBrowseSap::cleanup()
{
    // The browser was created on the network and the environment, so it is deleted ahead of both.
    db_sap_browse_delete(sap);
    db_browse_network_delete(net);
    aud_env_delete(env);
}

void TestBrowseSap::header_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("sdpOffset");
    const QByteArray body = sdpText(1, 1);
    // In the first byte 0x20 is version 1, 0x04 marks a deletion, 0x02 encryption, 0x01
    // compression and 0x10 an IPv6 source. Where the result is 4, the type and offset columns are
    // fillers that header() does not compare.
    QTest::newRow("announcement") << packet(0x20, 0x1234, body) << 0 << 0 << 24;
    QTest::newRow("deletion") << packet(0x24, 0x1234, body) << 0 << 1 << 24;
    // Two words add 8 bytes: 8 + 8 + 16 = 32.
    QTest::newRow("authentication skipped") << packet(0x20, 0x1234, body, 2) << 0 << 0 << 32;
    // With no type string the text follows the fixed part at offset 8; the next row shows that
    // this needs a body that looks like SDP.
    QTest::newRow("no payload type before sdp") << packet(0x20, 1, body, 0, false) << 0 << 0 << 8;
    QTest::newRow("no payload type, no sdp") << packet(0x20, 1, "x=1\r\n", 0, false) << 4 << 0 << 0;
    QTest::newRow("encrypted") << packet(0x22, 1, body) << 4 << 0 << 0;
    QTest::newRow("compressed") << packet(0x21, 1, body) << 4 << 0 << 0;
    QTest::newRow("version 0") << packet(0x00, 1, body) << 4 << 0 << 0;
    QTest::newRow("version 2") << packet(0x40, 1, body) << 4 << 0 << 0;
    QTest::newRow("ipv6 source") << packet(0x30, 1, body) << 4 << 0 << 0;
    QTest::newRow("zero hash") << packet(0x20, 0, body) << 4 << 0 << 0;
    QTest::newRow("zero source") << packet(0x20, 1, body, 0, true, "0.0.0.0") << 4 << 0 << 0;
    QTest::newRow("eight bytes") << packet(0x20, 1, "", 0, false) << 4 << 0 << 0;
    QTest::newRow("type without sdp") << packet(0x20, 1, "") << 4 << 0 << 0;
    // Nine bytes in all. header() then writes the word count, since packet() would append the
    // filler for a count passed to it.
    QTest::newRow("authentication past the end") << packet(0x20, 1, body, 0).left(8) + "\x40" << 4 << 0 << 0;
    // 20 of 24 bytes, so the type string stops after "application/" and has no closing zero.
    QTest::newRow("cut payload type") << packet(0x20, 1, "").left(20) << 4 << 0 << 0;
    QTest::newRow("other payload type") << packet(0x20, 1, "").replace("sdp", "xyz") + body << 4 << 0 << 0;
}

void TestBrowseSap::header()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QFETCH(int, type);
    QFETCH(int, sdpOffset);
    // 0x40 words claim 256 bytes of authentication data in a packet of nine.
    if (QByteArray(QTest::currentDataTag()) == "authentication past the end")
        bytes[1] = char(0x40);
    db_sap_header_t h;
    const char *text = nullptr;
    size_t length = 0;
    QCOMPARE(int(parse_sap_header(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()),
                                  &h, &text, &length)),
             result);
    if (result == 0) {
        QCOMPARE(int(h.message_type), type);
        // The returned text points into the packet itself, so the difference is its offset and the
        // packet must outlive it.
        QCOMPARE(int(text - bytes.constData()), sdpOffset);
        QCOMPARE(int(length), bytes.size() - sdpOffset);
    }
}

void TestBrowseSap::announceAndDelete()
{
    const QByteArray a = packet(0x20, 0xBEEF, sdpText(1, 1));
    auto handle = [this](const QByteArray &p) {
        return int(db_sap_browse_handle_packet(sap, reinterpret_cast<const uint8_t *>(p.constData()),
                                               size_t(p.size())));
    };
    QCOMPARE(handle(a), 0);
    QCOMPARE(handle(a), 0); // a repeat only refreshes the entry
    QCOMPARE(events, QStringList({"added beef v1"}));
    // The key is the hash in lower-case hex.
    QCOMPARE(QByteArray(db_browse_network_sdp_at_index(net, 0)->key), QByteArray("beef"));
    // The header is sound but the body is not, so the packet fails with 4 and logs no event.
    QCOMPARE(handle(packet(0x20, 0x1111, "v=0\r\nnot sdp\r\n")), 4);
    QCOMPARE(handle(packet(0x24, 0xBEEF, sdpText(1, 1))), 0);
    QCOMPARE(events, QStringList({"added beef v1", "removed beef v1"}));
    QCOMPARE(db_browse_network_get_num_sdps(net), 0u);
    // The browser's own entry list must shrink together with the network's list.
    QCOMPARE(int(sap->entries.count), 0);
}

void TestBrowseSap::sameOriginOtherHash()
{
    auto handle = [this](const QByteArray &p) {
        return int(db_sap_browse_handle_packet(sap, reinterpret_cast<const uint8_t *>(p.constData()),
                                               size_t(p.size())));
    };
    // All packets here share one origin, so the hash alone does not decide which entry they mean.
    // Version 2 arrives first, 1 is dropped with result 0, and 3 replaces the text while the key
    // stays "aa".
    QCOMPARE(handle(packet(0x20, 0x00AA, sdpText(9, 2))), 0);
    QCOMPARE(handle(packet(0x20, 0x00BB, sdpText(9, 1))), 0); // older: discarded
    QCOMPARE(handle(packet(0x20, 0x00CC, sdpText(9, 3))), 0); // newer: in place, same key
    QCOMPARE(events, QStringList({"added aa v2", "changed aa v3"}));
    QCOMPARE(int(sap->entries.count), 1);
    // Hash 0x0DDD was not announced, so the entry is found by its origin. Version 2 is below the
    // stored 3 and removes nothing; the next deletion carries 3 and does.
    QCOMPARE(handle(packet(0x24, 0x0DDD, sdpText(9, 2))), 0); // deletion of an older version
    QCOMPARE(db_browse_network_get_num_sdps(net), 1u);
    QCOMPARE(handle(packet(0x24, 0x0DDD, sdpText(9, 3))), 0);
    QCOMPARE(db_browse_network_get_num_sdps(net), 0u);
    QCOMPARE(int(sap->entries.count), 0);
}

// With the clock at T, a is stored at T and b at T + 1800. At T + 3599 both remain; at T + 3600 a
// has reached its age limit of 3600 seconds and goes, while b is 1800 old and stays.
void TestBrowseSap::expiry()
{
    const QByteArray a = packet(0x20, 0x0102, sdpText(1, 1));
    const QByteArray b = packet(0x20, 0x0304, sdpText(2, 1));
    db_sap_browse_handle_packet(sap, reinterpret_cast<const uint8_t *>(a.constData()), size_t(a.size()));
    fakeNow.seconds += 1800;
    db_sap_browse_handle_packet(sap, reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
    fakeNow.seconds += 1799;
    // A zero time counts as not set, so the check fills it in instead of keeping the smaller
    // value.
    aud_time_t next = {0, 0};
    db_sap_browse_check_expiry(sap, &next);
    QCOMPARE(db_browse_network_get_num_sdps(net), 2u);
    QCOMPARE(next.seconds, fakeNow.seconds + 3600);
    fakeNow.seconds += 1;
    aud_time_t later = {fakeNow.seconds + 7200, 0};
    db_sap_browse_check_expiry(sap, &later);
    QCOMPARE(later.seconds, fakeNow.seconds + 3600); // lowered to the next check
    // The keys carry no leading zero: 0x0102 becomes "102".
    QCOMPARE(events, QStringList({"added 102 v1", "added 304 v1", "removed 102 v1"}));
}

void TestBrowseSap::openWithoutInterface()
{
    // Interface index 0 is refused with 3. The socket stays invalid, and processing without one
    // gives 5.
    QCOMPARE(int(db_sap_browse_open(sap, 0, DB_SAP_GROUP)), 3);
    QCOMPARE(sap->sock, AUD_SOCKET_INVALID);
    QCOMPARE(int(db_sap_browse_process(sap, nullptr)), 5);
}

QTEST_GUILESS_MAIN(TestBrowseSap)
#include "tst_browse_sap.moc"
