// The DNS-SD calls against python3-zeroconf in the private test network, driven the way the
// Dante library drives them: a poll loop over the references' sockets and ProcessResult.
#include <QtTest>

#include "../../mdns/linksocket.h"
#include "../../mdns/peer.h"
#include "dante_dnssd.h"
#include "qmdnsengine/dns.h"
#include "qmdnsengine/message.h"

#include <arpa/inet.h>
#include <functional>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One reply as recorded by the callbacks. They fill it by brace initialisation, so the member
// order must match theirs; the strings and data are copied because the tests read them after the
// callback has returned.
struct Event {
    DNSServiceFlags flags;
    uint32_t ifIndex;
    DNSServiceErrorType err;
    QByteArray a, b, c; // browse: name, type, domain; resolve: fullname, host; query: name
    quint16 port = 0;
    QByteArray data;
};

// Passed to a call as its context, so it must outlive the reference. ref is null before the call
// and again after a release inside a reply, which is how pump() knows to leave the sink out.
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
        // Once released, ref is cleared so that pump() does not poll or process it again.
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
    // The port arrives in network byte order. TXT data can hold zero bytes, so it is copied by
    // length and not as a string.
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
    // done() is tested before the clock, so a condition already met succeeds at once. Tests that
    // only want time to pass give a done() that stays false and ignore the result.
    while (!done()) {
        if (t.elapsed() > waitMs)
            return false;
        // Built anew each round because a callback may have cleared a reference. fds and live are
        // filled together, so index i means the same sink in both.
        QVector<pollfd> fds;
        QList<Sink *> live;
        for (Sink *s : sinks) {
            if (s->ref) {
                fds.append({DNSServiceRefSockFD(s->ref), POLLIN, 0});
                live.append(s);
            }
        }
        // The 100 ms limit brings the loop back to done() and the deadline even when no socket has
        // data; with no live reference it is just a pause.
        if (poll(fds.data(), nfds_t(fds.size()), 100) <= 0)
            continue;
        for (int i = 0; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN)
                DNSServiceProcessResult(live[i]->ref);
        }
    }
    return true;
}

// Searches the whole history, not the current state: once a loss of a name was recorded, asking
// for it with add false stays true, whatever follows.
bool has(const Sink &s, const QByteArray &name, bool add)
{
    for (const Event &e : s.events)
        if (e.a == name && bool(e.flags & kDNSServiceFlagsAdd) == add)
            return true;
    return false;
}

// DNS wire form without compression: a length byte before each label and a zero byte at the end.
// {"Amp-1", "local"} gives 05 Amp-1 05 local 00, 13 bytes. A label must be 1 to 63 bytes long.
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

// Answers of our own making, multicast from port 5353 on the host side and looped back to the
// engine's socket, so that the order and the split into messages are the test's.
class Answerer
{
public:
    explicit Answerer(uint32_t ifIndex) : m_fd(mdnsLinkSocket(ifIndex)) {}
    ~Answerer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    bool send(const QList<QMdnsEngine::Record> &records) const { return sendMdnsResponse(m_fd, records); }

private:
    int m_fd = -1;
};

// The target is made from the port, so port 4001 goes with host-4001.local. and a reply built from
// the wrong SRV record shows up in both fields.
QMdnsEngine::Record srvRecord(const QByteArray &name, quint16 port)
{
    QMdnsEngine::Record r;
    r.setName(name);
    r.setType(QMdnsEngine::SRV);
    r.setTarget("host-" + QByteArray::number(port) + ".local.");
    r.setPort(port);
    r.setTtl(120);
    // Marks the record as the complete set for its name and type, so it replaces older cached ones
    // instead of joining them.
    r.setFlushCache(true);
    return r;
}

// With flush false the record joins a shared set, so several TXT records of one name can be cached
// side by side. ttl is in seconds.
QMdnsEngine::Record txtRecord(const QByteArray &name, const QByteArray &vers, quint32 ttl = 120, bool flush = true)
{
    QMdnsEngine::Record r;
    r.setName(name);
    r.setType(QMdnsEngine::TXT);
    r.addAttribute("arcp_vers", vers);
    r.setTtl(ttl);
    r.setFlushCache(flush);
    return r;
}

// An absent key, a key without = and an empty value come back alike as an empty array, so compare
// only against non-empty values.
QByteArray txtValue(const Event &e, const char *key)
{
    uint8_t len = 0;
    const void *v = TXTRecordGetValuePtr(uint16_t(e.data.size()), e.data.constData(), key, &len);
    return v ? QByteArray(static_cast<const char *>(v), len) : QByteArray();
}

} // namespace

class TestDnssdPeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void browseResolveQueryAndLoss();
    void deviceOffTheSubnetFound();
    void reconfirmDropsOnlyTheSilent();
    void batchedRepliesAndRelease();
    void interfaceWithoutIpv4GivesErrorReply();
    void resolveFromAnswersInAnyOrder_data();
    void resolveFromAnswersInAnyOrder();
    void resolveLooksAgainWhenARecordExpires();

private:
    Peer m_peer;
    uint32_t m_if = 0;
};

void TestDnssdPeers::initTestCase()
{
    // A skip in initTestCase skips the whole class, so the other slots can rely on the peer and on
    // m_if. Index 0 would mean any interface to the DNS-SD calls, hence the check at the end.
    if (!inTestNet())
        QSKIP("runs inside tests/net/testnet.sh");
    QVERIFY(m_peer.connect());
    m_if = if_nametoindex(qPrintable(hostInterface().name()));
    QVERIFY(m_if != 0);
}

// Follows one instance through its life: browse, resolve, queries for the host and instance names
// that the resolve reported, then removal. The browse and the SRV query stay open to the end,
// since both must report the loss.
void TestDnssdPeers::browseResolveQueryAndLoss()
{
    Sink browse;
    QCOMPARE(DNSServiceBrowse(&browse.ref, 0, 0, "_netaudio-arc._udp.", "local", onBrowse, &browse),
             kDNSServiceErr_NoError);
    QVERIFY(!readable(browse.ref));
    QCOMPARE(m_peer.send(arc("Amp-1", {{"arcp_vers", "2.8.1"}, {"router_vers", "3.5.7"}, {"vers_min", ""}})), "ok");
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
    // The same instance asked for on the loopback interface. It is not processed until later, so a
    // stray reply would still be waiting in its socket.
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
    // A loss comes as a reply without the Add flag; for the SRV query it follows the add, so at
    // least two events are needed.
    QVERIFY(pump({&browse, &srv}, [&] { return has(browse, "Amp-1", false) && srv.events.size() >= 2; }));
    QVERIFY(!(srv.events.last().flags & kDNSServiceFlagsAdd));
    QCOMPARE(srv.events.last().ifIndex, m_if);
    // resolve is left out because it released itself in its reply. The others must go before their
    // sinks leave scope.
    for (Sink *s : {&browse, &host, &srv, &elsewhere})
        DNSServiceRefDeallocate(s->ref);
}

// A device misconfigured with an address of no subnet of ours still answers over the link: its
// multicast answers are taken, and it is browsed, resolved and its address found.
void TestDnssdPeers::deviceOffTheSubnetFound()
{
    Peer far(QStringLiteral("192.0.2.2"), 7778);
    QVERIFY(far.connect());
    Sink browse;
    QCOMPARE(DNSServiceBrowse(&browse.ref, 0, m_if, "_netaudio-arc._udp.", "local", onBrowse, &browse),
             kDNSServiceErr_NoError);
    QCOMPARE(far.send(arc("Far-Amp", {{"arcp_vers", "2.8.1"}})), "ok");
    QVERIFY(pump({&browse}, [&] { return has(browse, "Far-Amp", true); }));
    Sink resolve;
    QCOMPARE(DNSServiceResolve(&resolve.ref, 0, m_if, "Far-Amp", "_netaudio-arc._udp.", "local", onResolve, &resolve),
             kDNSServiceErr_NoError);
    QVERIFY(pump({&resolve}, [&] { return resolve.calls > 0; }));
    QCOMPARE(resolve.events.first().b, QByteArray("Far-Amp.local."));
    Sink host;
    QCOMPARE(DNSServiceQueryRecord(&host.ref, 0, m_if, "Far-Amp.local.", kDNSServiceType_A, kDNSServiceClass_IN,
                                   onQuery, &host),
             kDNSServiceErr_NoError);
    QVERIFY(pump({&host}, [&] { return host.calls > 0; }));
    QCOMPARE(host.events.first().data, QByteArray::fromHex("c6336407")); // 198.51.100.7
    QCOMPARE(far.send({{"op", "remove"}, {"name", "Far-Amp"}, {"type", "_netaudio-arc._udp.local."}}), "ok");
    QVERIFY(pump({&browse}, [&] { return has(browse, "Far-Amp", false); }));
    for (Sink *s : {&browse, &resolve, &host})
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
    // Takes Amp-2 away without a goodbye. With the remove operation the browse would report the
    // loss by itself, and the reconfirmation would not be tested.
    QCOMPARE(m_peer.send({{"op", "vanish"}, {"name", "Amp-2"}, {"type", "_netaudio-arc._udp.local."}}), "ok");
    char owner[kDNSServiceMaxDomainName];
    // With no service the result is the bare type, the owner name of the PTR records that a browse
    // collects.
    QCOMPARE(DNSServiceConstructFullName(owner, nullptr, "_netaudio-arc._udp", "local."), 0);
    QCOMPARE(QByteArray(owner), QByteArray("_netaudio-arc._udp.local."));
    for (const QByteArray &name : {QByteArray("Amp-2"), QByteArray("Amp-3")}) {
        // PTR records of one owner differ only in their data, here the instance name in wire form.
        // For Amp-2 that is 6 + 14 + 5 + 6 + 1 = 32 bytes, and the closing zero counts in the
        // length passed.
        const QByteArray data = wireName({name, "_netaudio-arc", "_udp", "local"});
        QCOMPARE(DNSServiceReconfirmRecord(0, m_if, owner, kDNSServiceType_PTR, kDNSServiceClass_IN,
                                           uint16_t(data.size()), data.constData()),
                 kDNSServiceErr_NoError);
    }
    // the PTR lives 75 minutes: only the reconfirmation can remove it now
    QVERIFY(pump({&browse}, [&] { return has(browse, "Amp-2", false); }));
    // Leaves Amp-3, which still answers, four more seconds in which a wrong loss would show.
    pump({&browse}, [] { return false; }, 4000);
    QVERIFY(!has(browse, "Amp-3", false));
    DNSServiceRefDeallocate(browse.ref);
    QCOMPARE(m_peer.send({{"op", "remove"}, {"name", "Amp-3"}, {"type", "_netaudio-arc._udp.local."}}), "ok");
}

// Two browses for the same adverts: one takes its queued replies to the end, the other breaks off
// after its first reply.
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
    // A socket is readable from the first waiting reply on; the pause lets more of the twelve
    // arrive, so that a single ProcessResult has several to hand over.
    QTest::qWait(3000);
    QCOMPARE(all.calls, 0); // nothing runs outside ProcessResult
    QCOMPARE(DNSServiceProcessResult(all.ref), kDNSServiceErr_NoError);
    // With fewer than two replies the loop below could not tell the last from the others. With 12,
    // events 0 to 10 carry MoreComing and event 11 does not.
    QVERIFY(all.calls >= 2);
    for (int i = 0; i < all.events.size(); ++i)
        QCOMPARE(bool(all.events.at(i).flags & kDNSServiceFlagsMoreComing), i + 1 < all.events.size());
    // a reference released in its first reply gets no further ones
    QCOMPARE(DNSServiceProcessResult(first.ref), kDNSServiceErr_NoError);
    QCOMPARE(first.calls, 1);
    // MoreComing on the one reply shows that others were queued when the reference was released,
    // so the count of 1 is not an accident of timing.
    QVERIFY(first.events.first().flags & kDNSServiceFlagsMoreComing);
    DNSServiceRefDeallocate(all.ref);
}

void TestDnssdPeers::interfaceWithoutIpv4GivesErrorReply()
{
    // a link inside the host namespace of the test network, up but without an address
    QCOMPARE(system("ip link add tvx0 type veth peer name tvx1 && ip link set tvx0 up"), 0);
    const uint32_t index = if_nametoindex("tvx0");
    QVERIFY(index != 0);
    Sink browse;
    // The interface exists, so the call itself succeeds, and the error comes through the callback
    // once the reference is processed.
    QCOMPARE(DNSServiceBrowse(&browse.ref, 0, index, "_netaudio-arc._udp.", "local", onBrowse, &browse),
             kDNSServiceErr_NoError);
    QVERIFY(pump({&browse}, [&] { return browse.calls > 0; }));
    QCOMPARE(browse.events.first().err, kDNSServiceErr_BadInterfaceIndex);
    DNSServiceRefDeallocate(browse.ref);
    // Deleting one end of a veth pair deletes the other too, so tvx1 needs no command.
    QCOMPARE(system("ip link del tvx0"), 0);
}

void TestDnssdPeers::resolveFromAnswersInAnyOrder_data()
{
    // each step: the records of one message ('s' SRV, 't' TXT, 'o' another instance's SRV)
    QTest::addColumn<QStringList>("messages");
    // True sends the messages before the resolve starts, so that their records are already cached
    // by then.
    QTest::addColumn<bool>("cachedFirst");
    QTest::newRow("SRV, then TXT") << QStringList{"s", "t"} << false;
    QTest::newRow("TXT, then SRV") << QStringList{"t", "s"} << false;
    QTest::newRow("one message, TXT first") << QStringList{"ts"} << false;
    // The other instance's SRV must not complete the resolve: if it were taken, port 1 and
    // host-1.local. would show in the reply.
    QTest::newRow("others' answers between") << QStringList{"o", "s", "o", "ot"} << false;
    QTest::newRow("cached before the resolve") << QStringList{"st"} << true;
}

void TestDnssdPeers::resolveFromAnswersInAnyOrder()
{
    QFETCH(QStringList, messages);
    QFETCH(bool, cachedFirst);
    Answerer answers(m_if);
    QVERIFY(answers.ok());
    // Counts on across the rows, so that records cached from an earlier row can't answer for this
    // one. The first row gets Order-1 and port 4001.
    static int serial = 0;
    const QByteArray label = "Order-" + QByteArray::number(++serial);
    const QByteArray name = label + "._netaudio-arc._udp.local.";
    const QByteArray other = "Other-" + QByteArray::number(serial) + "._netaudio-arc._udp.local.";
    const quint16 port = quint16(4000 + serial);
    const auto sendAll = [&] {
        for (const QString &m : messages) {
            QList<QMdnsEngine::Record> records;
            for (const QChar c : m)
                records.append(c == 's' ? srvRecord(name, port) : c == 't' ? txtRecord(name, "2.8.1")
                                                                           : srvRecord(other, 1));
            QVERIFY(answers.send(records));
            // Keeps the messages apart, so that they arrive one by one in the row's order.
            QTest::qWait(50);
        }
    };
    // the engine's socket on this link is there from the first operation on
    Sink browse;
    // Its type is not the one under test, so it only serves to bring up the socket; the 300 ms
    // below give that time to happen.
    QCOMPARE(DNSServiceBrowse(&browse.ref, 0, m_if, "_netaudio-via._tcp.", "local", onBrowse, &browse),
             kDNSServiceErr_NoError);
    pump({&browse}, [] { return false; }, 300);
    if (cachedFirst)
        sendAll();
    Sink resolve;
    QCOMPARE(DNSServiceResolve(&resolve.ref, 0, m_if, label.constData(), "_netaudio-arc._udp.", "local", onResolve,
                               &resolve),
             kDNSServiceErr_NoError);
    if (!cachedFirst) {
        // Silence here shows that the later reply comes from the messages sent next and not from
        // records already known.
        pump({&resolve}, [] { return false; }, 200);
        QCOMPARE(resolve.calls, 0);
        sendAll();
    }
    QVERIFY(pump({&resolve}, [&] { return resolve.calls > 0; }, 5000));
    // Goes on listening after the first reply, since a second one for the same data would be
    // wrong.
    pump({&resolve}, [] { return false; }, 300);
    QCOMPARE(resolve.calls, 1); // once, with both records
    const Event r = resolve.events.first();
    QCOMPARE(r.err, kDNSServiceErr_NoError);
    QCOMPARE(r.a, name);
    QCOMPARE(r.b, "host-" + QByteArray::number(port) + ".local.");
    QCOMPARE(r.port, port);
    QCOMPARE(r.ifIndex, m_if);
    QCOMPARE(txtValue(r, "arcp_vers"), QByteArray("2.8.1"));

    // new TXT data is a second answer; a released resolve hears nothing more
    QTest::qWait(1100); // past the cache's one-second grace for records of the same set
    // Only the TXT record is sent again; the SRV from before still stands.
    QVERIFY(answers.send({txtRecord(name, "2.9.0")}));
    QVERIFY(pump({&resolve}, [&] { return resolve.calls > 1; }, 5000));
    QCOMPARE(txtValue(resolve.events.last(), "arcp_vers"), QByteArray("2.9.0"));
    DNSServiceRefDeallocate(resolve.ref);
    DNSServiceRefDeallocate(browse.ref);
}

void TestDnssdPeers::resolveLooksAgainWhenARecordExpires()
{
    Answerer answers(m_if);
    QVERIFY(answers.ok());
    const QByteArray name = "Expiring._netaudio-arc._udp.local.";
    Sink resolve;
    QCOMPARE(DNSServiceResolve(&resolve.ref, 0, m_if, "Expiring", "_netaudio-arc._udp.", "local", onResolve, &resolve),
             kDNSServiceErr_NoError);
    pump({&resolve}, [] { return false; }, 200);
    // two TXT records of a shared set; the newer one lives a second
    QVERIFY(answers.send({srvRecord(name, 4440), txtRecord(name, "1.0.0", 120, false)}));
    QVERIFY(pump({&resolve}, [&] { return resolve.calls > 0; }, 5000));
    // flush is false, so 1.0.0 stays cached beside this record and can be reported again. The 5 s
    // allowed for the third reply are well over the 1 s this one lives.
    QVERIFY(answers.send({txtRecord(name, "2.0.0", 1, false)}));
    QVERIFY(pump({&resolve}, [&] { return resolve.calls > 1; }, 5000));
    QCOMPARE(txtValue(resolve.events.at(1), "arcp_vers"), QByteArray("2.0.0"));
    // when it expires, the one left is the answer again, with no message received meanwhile
    QVERIFY(pump({&resolve}, [&] { return resolve.calls > 2; }, 5000));
    QCOMPARE(txtValue(resolve.events.at(2), "arcp_vers"), QByteArray("1.0.0"));
    DNSServiceRefDeallocate(resolve.ref);
}

// A core application without a display is enough. The moc output is included below because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestDnssdPeers)
#include "tst_dnssd_peers.moc"
