// The DNS-SD calls against python3-zeroconf in the private test network, driven the way the
// Dante library drives them: a poll loop over the references' sockets and ProcessResult.
#include <QtTest>

#include "../../mdns/peer.h"
#include "dante_dnssd.h"

#include <arpa/inet.h>
#include <functional>
#include <net/if.h>
#include <poll.h>

namespace {

struct Event {
    DNSServiceFlags flags;
    uint32_t ifIndex;
    DNSServiceErrorType err;
    QByteArray a, b, c; // browse: name, type, domain; resolve: fullname, host; query: name
    quint16 port = 0;
    QByteArray data;
};

struct Sink {
    QList<Event> events;
    int calls = 0;
    bool releaseInCallback = false;
    DNSServiceRef ref = nullptr;
};

void onBrowse(DNSServiceRef ref, DNSServiceFlags flags, uint32_t ifIndex, DNSServiceErrorType err, const char *name,
              const char *type, const char *domain, void *ctx)
{
    auto *s = static_cast<Sink *>(ctx);
    ++s->calls;
    s->events.append({flags, ifIndex, err, name, type, domain, 0, {}});
    if (s->releaseInCallback) {
        DNSServiceRefDeallocate(ref);
        s->ref = nullptr;
    }
}

void onResolve(DNSServiceRef ref, DNSServiceFlags flags, uint32_t ifIndex, DNSServiceErrorType err,
               const char *fullname, const char *host, uint16_t port, uint16_t txtLen, const unsigned char *txt,
               void *ctx)
{
    auto *s = static_cast<Sink *>(ctx);
    ++s->calls;
    s->events.append({flags, ifIndex, err, fullname, host, {}, ntohs(port),
                      QByteArray(reinterpret_cast<const char *>(txt), txtLen)});
    if (s->releaseInCallback) { // as the browse code does: release from inside the reply
        DNSServiceRefDeallocate(ref);
        s->ref = nullptr;
    }
}

void onQuery(DNSServiceRef, DNSServiceFlags flags, uint32_t ifIndex, DNSServiceErrorType err, const char *name,
             uint16_t, uint16_t, uint16_t rdlen, const void *rdata, uint32_t, void *ctx)
{
    auto *s = static_cast<Sink *>(ctx);
    ++s->calls;
    s->events.append({flags, ifIndex, err, name, {}, {}, 0, QByteArray(static_cast<const char *>(rdata), rdlen)});
}

bool readable(DNSServiceRef ref, int ms = 0)
{
    pollfd p{DNSServiceRefSockFD(ref), POLLIN, 0};
    return poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

// Runs the select loop over the sinks' references until done() or the wait ends.
bool pump(const QList<Sink *> &sinks, const std::function<bool()> &done, int waitMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > waitMs)
            return false;
        QVector<pollfd> fds;
        QList<Sink *> live;
        for (Sink *s : sinks) {
            if (s->ref) {
                fds.append({DNSServiceRefSockFD(s->ref), POLLIN, 0});
                live.append(s);
            }
        }
        if (poll(fds.data(), nfds_t(fds.size()), 100) <= 0)
            continue;
        for (int i = 0; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN)
                DNSServiceProcessResult(live[i]->ref);
        }
    }
    return true;
}

bool has(const Sink &s, const QByteArray &name, bool add)
{
    for (const Event &e : s.events)
        if (e.a == name && bool(e.flags & kDNSServiceFlagsAdd) == add)
            return true;
    return false;
}

QByteArray wireName(const QList<QByteArray> &labels)
{
    QByteArray out;
    for (const QByteArray &l : labels)
        out += char(l.size()) + l;
    return out + '\0';
}

QJsonObject arc(const QString &name, const QJsonObject &txt)
{
    return {{"op", "add"}, {"name", name}, {"type", "_netaudio-arc._udp.local."}, {"port", 4440}, {"txt", txt}};
}

} // namespace

class TestDnssdPeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void browseResolveQueryAndLoss();
    void reconfirmDropsOnlyTheSilent();
    void batchedRepliesAndRelease();

private:
    Peer m_peer;
    uint32_t m_if = 0;
};

void TestDnssdPeers::initTestCase()
{
    if (!inTestNet())
        QSKIP("runs inside tests/net/testnet.sh");
    QVERIFY(m_peer.connect());
    m_if = if_nametoindex(qPrintable(hostInterface().name()));
    QVERIFY(m_if != 0);
}

void TestDnssdPeers::browseResolveQueryAndLoss()
{
    Sink browse;
    QCOMPARE(DNSServiceBrowse(&browse.ref, 0, 0, "_netaudio-arc._udp.", "local", onBrowse, &browse),
             kDNSServiceErr_NoError);
    QVERIFY(!readable(browse.ref));
    QCOMPARE(m_peer.send(arc("Amp-1", {{"arcp_vers", "2.8.1"}, {"router_vers", "4.0.2"}, {"vers_min", ""}})), "ok");
    QVERIFY(pump({&browse}, [&] { return has(browse, "Amp-1", true); }));
    const Event added = browse.events.last();
    QCOMPARE(added.err, kDNSServiceErr_NoError);
    QCOMPARE(added.b, QByteArray("_netaudio-arc._udp."));
    QCOMPARE(added.c, QByteArray("local."));
    QCOMPARE(added.ifIndex, m_if); // the interface it came in on
    QVERIFY(!readable(browse.ref)); // nothing left once processed

    Sink resolve, elsewhere;
    resolve.releaseInCallback = true;
    QCOMPARE(DNSServiceResolve(&resolve.ref, 0, m_if, "Amp-1", "_netaudio-arc._udp.", "local", onResolve, &resolve),
             kDNSServiceErr_NoError);
    QCOMPARE(DNSServiceResolve(&elsewhere.ref, 0, if_nametoindex("lo"), "Amp-1", "_netaudio-arc._udp.", "local",
                               onResolve, &elsewhere),
             kDNSServiceErr_NoError);
    QVERIFY(pump({&resolve}, [&] { return resolve.calls > 0; }));
    QCOMPARE(resolve.calls, 1);
    const Event r = resolve.events.first();
    QCOMPARE(r.a, QByteArray("Amp-1._netaudio-arc._udp.local."));
    QCOMPARE(r.b, QByteArray("Amp-1.local."));
    QCOMPARE(r.port, quint16(4440));
    QCOMPARE(r.ifIndex, m_if);
    uint8_t len = 0;
    const void *v = TXTRecordGetValuePtr(uint16_t(r.data.size()), r.data.constData(), "arcp_vers", &len);
    QVERIFY(v);
    QCOMPARE(QByteArray(static_cast<const char *>(v), len), QByteArray("2.8.1"));
    QVERIFY(TXTRecordContainsKey(uint16_t(r.data.size()), r.data.constData(), "vers_min"));
    QVERIFY(!TXTRecordContainsKey(uint16_t(r.data.size()), r.data.constData(), "safe"));

    Sink host, srv;
    QCOMPARE(DNSServiceQueryRecord(&host.ref, kDNSServiceFlagsLongLivedQuery | kDNSServiceFlagsForceMulticast, m_if,
                                   r.b.constData(), kDNSServiceType_A, kDNSServiceClass_IN, onQuery, &host),
             kDNSServiceErr_NoError);
    QCOMPARE(DNSServiceQueryRecord(&srv.ref, kDNSServiceFlagsLongLivedQuery, 0, r.a.constData(), kDNSServiceType_SRV,
                                   kDNSServiceClass_IN, onQuery, &srv),
             kDNSServiceErr_NoError);
    QVERIFY(pump({&host, &srv}, [&] { return host.calls > 0 && srv.calls > 0; }));
    QCOMPARE(host.events.first().data, QByteArray::fromHex("c0000202"));
    QVERIFY(host.events.first().flags & kDNSServiceFlagsAdd);
    QCOMPARE(host.events.first().ifIndex, m_if);
    // priority, weight, port, then the target written out in full
    QCOMPARE(srv.events.first().data, QByteArray::fromHex("000000001158") + wireName({"Amp-1", "local"}));

    // the resolve on another interface heard nothing meanwhile
    pump({&elsewhere}, [] { return false; }, 2000);
    QCOMPARE(elsewhere.calls, 0);

    QCOMPARE(m_peer.send({{"op", "remove"}, {"name", "Amp-1"}, {"type", "_netaudio-arc._udp.local."}}), "ok");
    QVERIFY(pump({&browse, &srv}, [&] { return has(browse, "Amp-1", false) && srv.events.size() >= 2; }));
    QVERIFY(!(srv.events.last().flags & kDNSServiceFlagsAdd));
    QCOMPARE(srv.events.last().ifIndex, m_if);
    for (Sink *s : {&browse, &host, &srv, &elsewhere})
        DNSServiceRefDeallocate(s->ref);
}

void TestDnssdPeers::reconfirmDropsOnlyTheSilent()
{
    Sink browse;
    QCOMPARE(DNSServiceBrowse(&browse.ref, 0, 0, "_netaudio-arc._udp.", "local", onBrowse, &browse),
             kDNSServiceErr_NoError);
    QCOMPARE(m_peer.send(arc("Amp-2", {{"arcp_vers", "2.8.1"}})), "ok");
    QCOMPARE(m_peer.send(arc("Amp-3", {{"arcp_vers", "2.8.1"}})), "ok");
    QVERIFY(pump({&browse}, [&] { return has(browse, "Amp-2", true) && has(browse, "Amp-3", true); }));
    QCOMPARE(m_peer.send({{"op", "vanish"}, {"name", "Amp-2"}, {"type", "_netaudio-arc._udp.local."}}), "ok");
    char owner[kDNSServiceMaxDomainName];
    QCOMPARE(DNSServiceConstructFullName(owner, nullptr, "_netaudio-arc._udp", "local."), 0);
    QCOMPARE(QByteArray(owner), QByteArray("_netaudio-arc._udp.local."));
    for (const QByteArray &name : {QByteArray("Amp-2"), QByteArray("Amp-3")}) {
        const QByteArray data = wireName({name, "_netaudio-arc", "_udp", "local"});
        QCOMPARE(DNSServiceReconfirmRecord(0, m_if, owner, kDNSServiceType_PTR, kDNSServiceClass_IN,
                                           uint16_t(data.size()), data.constData()),
                 kDNSServiceErr_NoError);
    }
    // the PTR lives 75 minutes: only the reconfirmation can remove it now
    QVERIFY(pump({&browse}, [&] { return has(browse, "Amp-2", false); }));
    pump({&browse}, [] { return false; }, 4000);
    QVERIFY(!has(browse, "Amp-3", false));
    DNSServiceRefDeallocate(browse.ref);
    QCOMPARE(m_peer.send({{"op", "remove"}, {"name", "Amp-3"}, {"type", "_netaudio-arc._udp.local."}}), "ok");
}

void TestDnssdPeers::batchedRepliesAndRelease()
{
    Sink all, first;
    first.releaseInCallback = true;
    QCOMPARE(DNSServiceBrowse(&all.ref, 0, m_if, "_netaudio-chan._udp", nullptr, onBrowse, &all),
             kDNSServiceErr_NoError);
    QCOMPARE(DNSServiceBrowse(&first.ref, 0, m_if, "_netaudio-chan._udp", nullptr, onBrowse, &first),
             kDNSServiceErr_NoError);
    QCOMPARE(m_peer.send({{"op", "bulk"}, {"count", 12}, {"type", "_netaudio-chan._udp.local."}}), "ok");
    // let the adverts queue up behind the sockets before anything is processed
    QTRY_VERIFY_WITH_TIMEOUT(readable(all.ref) && readable(first.ref), 10000);
    QTest::qWait(3000);
    QCOMPARE(all.calls, 0); // nothing runs outside ProcessResult
    QCOMPARE(DNSServiceProcessResult(all.ref), kDNSServiceErr_NoError);
    QVERIFY(all.calls >= 2);
    for (int i = 0; i < all.events.size(); ++i)
        QCOMPARE(bool(all.events.at(i).flags & kDNSServiceFlagsMoreComing), i + 1 < all.events.size());
    // a reference released in its first reply gets no further ones
    QCOMPARE(DNSServiceProcessResult(first.ref), kDNSServiceErr_NoError);
    QCOMPARE(first.calls, 1);
    QVERIFY(first.events.first().flags & kDNSServiceFlagsMoreComing);
    DNSServiceRefDeallocate(all.ref);
}

QTEST_GUILESS_MAIN(TestDnssdPeers)
#include "tst_dnssd_peers.moc"
