// The record-query bookkeeping of the DNS-SD glue, fed with replies as DNS-SD delivers them,
// and the SRV target and name readers.
#include <QtTest>

#include "dante/dt_dnssd.h"

namespace {

// Builds the data of one SRV record as it travels: priority and weight as zero, the port high byte
// first, then each label behind its length byte and a closing zero for the root. Port 8443 is
// 0x20FB, so it goes in as 0x20 0xFB.
QByteArray srv(uint16_t port, const QList<QByteArray> &labels)
{
    // The length is given because the literal starts with a zero byte and would otherwise count as
    // an empty string.
    QByteArray d("\x00\x00\x00\x00", 4);
    d.append(char(port >> 8));
    d.append(char(port));
    for (const QByteArray &l : labels) {
        d.append(char(l.size()));
        d.append(l);
    }
    d.append('\0');
    return d;
}

// Callback context: flags gets one entry per callback, so its size is the number of reports.
struct Seen {
    QList<uint32_t> flags;
    bool releaseInside = false;
};

// The flags are stored before the release, since q must not be used once it has been handed back.
void onQuery(dt_dnssd_query_t *q, void *context, uint32_t flags)
{
    auto *seen = static_cast<Seen *>(context);
    seen->flags << flags;
    if (seen->releaseInside)
        dt_dnssd_query_release(q);
}

// A query record without DNS-SD references, fed by hand.
dt_dnssd_query_t *makeQuery(Seen *seen)
{
    // calloc leaves both record lists empty and the other pointers null; only what the tests need
    // is filled in afterwards.
    auto *q = static_cast<dt_dnssd_query_t *>(calloc(1, sizeof(dt_dnssd_query_t)));
    q->name = strdup("DDM._ddm._tcp.local.");
    q->callback = onQuery;
    q->context = seen;
    // Zero would be a valid descriptor, so -1 has to say that there is no socket.
    q->srv.sock = q->txt.sock = -1;
    return q;
}

// Calls the glue's reply handler in place of DNS-SD: no service reference, no error, class 1 (IN),
// a TTL of 120 and the query as context.
void reply(dt_dnssd_query_t *q, uint32_t flags, uint32_t intf, uint16_t type, const QByteArray &data)
{
    dt_dnssd_query_reply(nullptr, flags, intf, 0, "DDM._ddm._tcp.local.", type, 1, uint16_t(data.size()),
                         data.constData(), 120, q);
}

} // namespace

class TestBrowseDnssd : public QObject
{
    Q_OBJECT
private slots:
    void perInterface();
    void moreComingBatches();
    void releaseInsideCallback();
    void srvTarget();
    void names_data();
    void names();
};

// Equal data on two interfaces makes one entry with two bits. A report comes with the first
// interface and with the loss of the last, so four SRV replies give just 0x101 and 0x102.
void TestBrowseDnssd::perInterface()
{
    Seen seen;
    dt_dnssd_query_t *q = makeQuery(&seen);
    const QByteArray a = srv(8000, {"ddm", "local"});
    reply(q, kDNSServiceFlagsAdd, 3, kDNSServiceType_SRV, a);
    reply(q, kDNSServiceFlagsAdd, 5, kDNSServiceType_SRV, a);
    QCOMPARE(q->srv_list.count, 1u);
    QCOMPARE(q->srv_list.entries[0].interfaces, (1u << 3) | (1u << 5));
    reply(q, 0, 3, kDNSServiceType_SRV, a);
    QCOMPARE(q->srv_list.count, 1u);
    reply(q, 0, 5, kDNSServiceType_SRV, a);
    QCOMPARE(q->srv_list.count, 0u);
    reply(q, 0, 5, kDNSServiceType_SRV, a); // gone already: nothing to report
    reply(q, kDNSServiceFlagsAdd, 37, kDNSServiceType_TXT, QByteArray("\x03""a=1", 4));
    // Interface 37 shares bit 5 with interface 5, as 37 - 32 = 5.
    QCOMPARE(q->txt_list.entries[0].interfaces, 1u << 5);
    reply(q, kDNSServiceFlagsAdd, 1, kDNSServiceType_A, QByteArray(4, '\1')); // not ours
    QCOMPARE(seen.flags, QList<uint32_t>({0x101, 0x102, 0x110}));
    dt_dnssd_query_release(q);
}

// A reply with MoreComing set holds the callback back; the next one without it reports both
// together, 0x101 | 0x110 = 0x111.
void TestBrowseDnssd::moreComingBatches()
{
    Seen seen;
    dt_dnssd_query_t *q = makeQuery(&seen);
    reply(q, kDNSServiceFlagsAdd | kDNSServiceFlagsMoreComing, 2, kDNSServiceType_SRV, srv(1, {"a"}));
    reply(q, kDNSServiceFlagsAdd, 2, kDNSServiceType_TXT, QByteArray("\x03""a=1", 4));
    QCOMPARE(seen.flags, QList<uint32_t>({0x111}));
    // freed slots are used again
    reply(q, 0, 2, kDNSServiceType_SRV, srv(1, {"a"}));
    reply(q, kDNSServiceFlagsAdd, 2, kDNSServiceType_SRV, srv(2, {"b"}));
    QCOMPARE(q->srv_list.num_slots, 4u);
    // Ports 10 to 14 make five different records, so none merges with another. With b that is six
    // entries, more than the four slots there were.
    for (int i = 0; i < 5; ++i)
        reply(q, kDNSServiceFlagsAdd, 2, kDNSServiceType_SRV, srv(uint16_t(10 + i), {"c"}));
    QCOMPARE(q->srv_list.count, 6u);
    QCOMPARE(q->srv_list.num_slots, 12u);
    dt_dnssd_query_release(q);
}

// The callback releases the query, so the test must not do it again at the end.
void TestBrowseDnssd::releaseInsideCallback()
{
    Seen seen;
    seen.releaseInside = true;
    dt_dnssd_query_t *q = makeQuery(&seen);
    reply(q, kDNSServiceFlagsAdd, 2, kDNSServiceType_SRV, srv(1, {"a"}));
    QCOMPARE(seen.flags.size(), 1); // freed after the callback returned (checked under ASan)
}

void TestBrowseDnssd::srvTarget()
{
    Seen seen;
    dt_dnssd_query_t *q = makeQuery(&seen);
    char host[DT_DNSSD_HOST_SIZE];
    dt_dnssd_srv_target_t t = {host, 0};
    // Without the SRV flag the call gives 5; with it, but with no SRV record held, 36.
    QCOMPARE(int(dt_dnssd_query_srv_target(q, 0, &t)), 5);
    QCOMPARE(int(dt_dnssd_query_srv_target(q, DT_DNSSD_SRV_ADDED, &t)), 36);
    reply(q, kDNSServiceFlagsAdd, 2, kDNSServiceType_SRV, srv(8443, {"ddm-1", "local"}));
    QCOMPARE(int(dt_dnssd_query_srv_target(q, DT_DNSSD_SRV_ADDED, &t)), 0);
    QCOMPARE(t.port, uint16_t(8443));
    QCOMPARE(QByteArray(host), QByteArray("ddm-1.local."));
    dt_dnssd_srv_target_t none = {nullptr, 0};
    QCOMPARE(int(dt_dnssd_query_srv_target(q, DT_DNSSD_SRV_ADDED, &none)), 3);
    reply(q, 0, 2, kDNSServiceType_SRV, srv(8443, {"ddm-1", "local"}));
    // Six bytes are the priority, weight and port, with no target name behind them. The good
    // record was withdrawn first, so that this one is all there is to read.
    reply(q, kDNSServiceFlagsAdd, 2, kDNSServiceType_SRV, srv(1, {"x"}).left(6));
    QCOMPARE(int(dt_dnssd_query_srv_target(q, DT_DNSSD_SRV_ADDED, &t)), 36);
    dt_dnssd_query_release(q);
}

// A result of zero or more is the length of the text without its terminator: "ddm.local." gives
// 10. Negative results are errors, and for those the text column is not compared.
void TestBrowseDnssd::names_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("two labels") << QByteArray("\x03""ddm\x05local\x00", 11) << 72 << 10 << QByteArray("ddm.local.");
    QTest::newRow("root") << QByteArray(1, '\0') << 72 << 0 << QByteArray("");
    // The buffer of 200 has room to spare, so that -3 can come only from the label being over the
    // limit of 63.
    QTest::newRow("label of 64") << QByteArray(1, char(64)) + QByteArray(64, 'a') + QByteArray(1, '\0') << 200 << -3
                                 << QByteArray();
    QTest::newRow("label of 63") << QByteArray(1, char(63)) + QByteArray(63, 'a') + QByteArray(1, '\0') << 200 << 64
                                 << QByteArray(63, 'a') + '.';
    QTest::newRow("runs past") << QByteArray("\x05""ab", 3) << 72 << -1 << QByteArray();
    QTest::newRow("no end") << QByteArray("\x02""ab", 3) << 72 << -1 << QByteArray();
    // The text takes 10 characters and its terminator one more, so a buffer of 10 is one too
    // small.
    QTest::newRow("does not fit") << QByteArray("\x03""ddm\x05local\x00", 11) << 10 << -2 << QByteArray();
    QTest::newRow("compression pointer") << QByteArray("\xc0\x0c", 2) << 72 << -3 << QByteArray();
}

// The buffer starts full of x, so a missing terminator would show up as a longer text.
void TestBrowseDnssd::names()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, size);
    QFETCH(int, result);
    QFETCH(QByteArray, text);
    QByteArray out(size, 'x');
    QCOMPARE(dt_dnssd_name_to_text(reinterpret_cast<const uint8_t *>(wire.constData()), size_t(wire.size()),
                                   out.data(), size_t(size)),
             result);
    if (result >= 0)
        QCOMPARE(QByteArray(out.constData()), text);
}

QTEST_GUILESS_MAIN(TestBrowseDnssd)
#include "tst_browse_dnssd.moc"
