// The DNS-SD calls against avahi-daemon publishing many devices in the private test network
// (avahi_devices.sh on the device side): a reconfirmation of one device is answered by that
// device alone, the others suppressed by the known answers the query carries; one nobody
// answers removes the device. A control device the daemon publishes beside them is followed to
// its new address, and kept on its own against a host that claims its name; another one with two
// addresses keeps one of them.
#include <QtTest>

#include "../../mdns/linksocket.h"
#include "../../mdns/peer.h"
#include "TavroMdnsModule.h"
#include "VCTRLModule.h"
#include "VCompromisedModule.h"
#include "dante_dnssd.h"
#include "qmdnsengine/dns.h"
#include "qmdnsengine/message.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Devices = 40; // as the device side is started (CMakeLists.txt)
const char *const Control = "ctrl-1"; // its first address: 192.0.2.200
const char *const TwoAddresses = "ctrl-2"; // at 192.0.2.205 and 192.0.2.206
const char *const Neighbour = "ctrl-3"; // at 192.0.2.203 until it swaps addresses with ctrl-1
const char *const Types[] = {"_netaudio-arc._udp.", "_netaudio-cmc._udp."};

struct Browse {
    DNSServiceRef ref = nullptr;
    QSet<QByteArray> present;
    QList<QByteArray> removed;
};

void onBrowse(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType err, const char *name, const char *,
              const char *, void *ctx)
{
    auto *b = static_cast<Browse *>(ctx);
    if (err)
        return;
    if (flags & kDNSServiceFlagsAdd) {
        b->present.insert(name);
    } else {
        b->present.remove(name);
        b->removed.append(name);
    }
}

// Every mDNS response on the link, seen from a socket of our own beside the engine's.
class Listener
{
public:
    explicit Listener(uint32_t ifIndex) : m_fd(mdnsLinkSocket(ifIndex, SOCK_NONBLOCK)) {}
    ~Listener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }
    bool respond(const QMdnsEngine::Record &record) { return sendMdnsResponse(m_fd, {record}); }
    // Counts the answer records of the responses waiting, and the instances their pointers name,
    // but for the control devices' (the hubs' queries bring them).
    void read()
    {
        char buf[9000];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n < 12)
                return;
            const QByteArray packet(buf, int(n));
            if (!(quint8(packet.at(2)) & 0x80)) {
                QMdnsEngine::Message query;
                if (onQuery && QMdnsEngine::fromPacket(packet, query))
                    onQuery(query);
                continue;
            }
            heard.start();
            QMdnsEngine::Message m;
            if (!QMdnsEngine::fromPacket(packet, m))
                continue;
            for (const QMdnsEngine::Record &r : m.records()) {
                if (onRecord)
                    onRecord(r);
                // the daemon sends the records that go with a pointer (SRV, TXT, A) along with
                // it, in the answer section too: each is counted by the instance or host it is of
                const bool pointer = r.type() == QMdnsEngine::PTR;
                QList<QByteArray> labels;
                QMdnsEngine::splitName(pointer ? r.target() : r.name(), labels);
                const QByteArray first = labels.value(0);
                if (first.startsWith("ctrl-") || first == "_velmar-ad")
                    continue;
                pointers += pointer;
                named.insert(first);
            }
        }
    }
    int pointers = 0;
    QSet<QByteArray> named; // first labels
    std::function<void(const QMdnsEngine::Record &)> onRecord; // every record heard
    std::function<void(const QMdnsEngine::Message &)> onQuery; // every query heard (ours too)
    QElapsedTimer heard; // since the last response

private:
    int m_fd = -1;
};

// Runs the poll loop over the browses and the listener for ms milliseconds, or until done().
void pump(QList<Browse *> browses, Listener &listener, int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(done && done())) {
        QVector<pollfd> fds{{listener.fd(), POLLIN, 0}};
        for (Browse *b : browses)
            fds.append({DNSServiceRefSockFD(b->ref), POLLIN, 0});
        if (poll(fds.data(), nfds_t(fds.size()), 50) <= 0)
            continue;
        if (fds[0].revents & POLLIN)
            listener.read();
        for (int i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN)
                DNSServiceProcessResult(browses[i - 1]->ref);
        }
    }
}

QByteArray wireName(const QList<QByteArray> &labels)
{
    QByteArray out;
    for (const QByteArray &l : labels)
        out += char(l.size()) + l;
    return out + '\0';
}

} // namespace

class TestDnssdAvahi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void reconfirmAnsweredByItsDeviceOnly_data();
    void reconfirmAnsweredByItsDeviceOnly();
    void renumberedDeviceFollowed_data();
    void renumberedDeviceFollowed();
    void browseStartedAgainAsksAtOnce();
    void claimedAddressDefended_data();
    void claimedAddressDefended();
    void twoResponsesOfOneHost();
    void unansweredReconfirmRemoves();
    void cleanupTestCase();

private:
    void reconfirm(const QByteArray &name);
    void startHubs();
    VCTRLDevice *controlRow(const char *name);
    uint32_t m_if = 0;
    Browse m_browses[2];
    VCTRLModule *m_ctrl = nullptr;
    VCompromisedModule *m_comp = nullptr;
    TavroMdnsModule *m_mdns = nullptr;
};

void TestDnssdAvahi::initTestCase()
{
    if (!inTestNet())
        QSKIP("needs the private test network (root)");
    if (QStandardPaths::findExecutable(QStringLiteral("avahi-daemon"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
            .isEmpty())
        QSKIP("avahi-daemon is not installed");
    m_if = hostInterface().index();
    QVERIFY(m_if > 0);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(DNSServiceBrowse(&m_browses[i].ref, 0, m_if, Types[i], "local", onBrowse, &m_browses[i]),
                 kDNSServiceErr_NoError);
    Listener listener(m_if);
    QVERIFY(listener.fd() >= 0);
    // the daemon probes every name before it announces; then the browse's own queries go
    // quiet (1, 2, 4 ... s apart)
    pump({&m_browses[0], &m_browses[1]}, listener, 60000,
         [this] { return m_browses[0].present.size() == Devices && m_browses[1].present.size() == Devices; });
    QCOMPARE(m_browses[0].present.size(), Devices);
    QCOMPARE(m_browses[1].present.size(), Devices);
}

void TestDnssdAvahi::reconfirmAnsweredByItsDeviceOnly_data()
{
    QTest::addColumn<int>("device");
    QTest::newRow("first") << 1;
    QTest::newRow("last") << Devices;
}

// Checked as the Dante browser checks a device: the PTR record of each of its types.
void TestDnssdAvahi::reconfirmAnsweredByItsDeviceOnly()
{
    QFETCH(int, device);
    const QByteArray name = "dev-" + QByteArray::number(device);
    Listener listener(m_if);
    QVERIFY(listener.fd() >= 0);
    // the daemon announces what it publishes a few times over: wait till the link is quiet
    listener.heard.start();
    pump({&m_browses[0], &m_browses[1]}, listener, 30000, [&] { return listener.heard.elapsed() > 3000; });
    QVERIFY(listener.heard.elapsed() > 3000);
    listener.pointers = 0;
    listener.named.clear();
    reconfirm(name);
    // past the querier's wait for an answer (3 s): the device answered, so it stays
    pump({&m_browses[0], &m_browses[1]}, listener, 4000);
    QList<QByteArray> named = listener.named.values();
    std::sort(named.begin(), named.end());
    QCOMPARE(named.join(' '), name);
    QVERIFY2(listener.pointers <= 2, QByteArray::number(listener.pointers));
    for (Browse &b : m_browses) {
        QVERIFY(b.removed.isEmpty());
        QCOMPARE(b.present.size(), Devices);
    }
}

// The control device's host takes a new address: live (the daemon reloads its hosts, a goodbye
// for the old address and the new one announced) and by a restart of the daemon (no goodbye;
// every name probed and announced anew, the same TXT records). Within 2 s its row holds the new
// address, and a command sent as an open panel sends it (to the row's address) is answered from
// there. Then it leaves the subnet and comes back, twice over (a link-local fallback while the
// DHCP server is away, say): each time off it is listed as compromised within 2 s, each time
// back it is listed as a control device at its address, and no longer as compromised. Last it
// swaps addresses with another control device: within 2 s each row holds the other's old one.
void TestDnssdAvahi::renumberedDeviceFollowed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mode");
    QTest::newRow("live") << "192.0.2.201" << "live";
    QTest::newRow("restart, same TXT") << "192.0.2.202" << "restart";
    QTest::newRow("off the subnet") << "198.51.100.77" << "live";
    QTest::newRow("back on the subnet") << "192.0.2.202" << "live";
    QTest::newRow("off the subnet again") << "198.51.100.77" << "live";
    QTest::newRow("back again") << "192.0.2.202" << "live";
    QTest::newRow("swapped with another device") << "192.0.2.203" << "swap";
}

void TestDnssdAvahi::renumberedDeviceFollowed()
{
    QFETCH(QString, address);
    QFETCH(QString, mode);
    const QString side = qEnvironmentVariable("AVAHI_SIDE");
    if (side.isEmpty())
        QSKIP("the device side keeps its files nowhere known (AVAHI_SIDE)");
    startHubs();
    VCTRLDevices *list = m_ctrl->getVCTRLDevices();
    VCTRLDevice *c = controlRow(Control);
    QVERIFY(c);
    VCTRLDevice *other = mode == "swap" ? controlRow(Neighbour) : nullptr;
    QVERIFY(mode != "swap" || (other && other->address() == QHostAddress(address)));
    const QHostAddress before = c->address();
    const bool off = !QHostAddress(address).isInSubnet(QHostAddress("192.0.2.0"), 24);
    const auto compromised = [this]() -> VCompromisedDevice * {
        VCompromisedDevice *d = m_comp->getVCompromisedDevices()->findByName(Control);
        return d && d->isPresent() ? d : nullptr;
    };
    const auto listedThere = [&] {
        if (off)
            return compromised() && compromised()->address() == QHostAddress(address);
        return c->address() == QHostAddress(address) && !compromised() && (!other || other->address() == before);
    };
    QVERIFY(!listedThere());
    // timed from the daemon's first announcement of the new address, as heard on the link
    Listener listener(m_if);
    QVERIFY(listener.fd() >= 0);
    QElapsedTimer t;
    t.start();
    qint64 announced = -1;
    listener.onRecord = [&](const QMdnsEngine::Record &r) {
        if (announced < 0 && r.type() == QMdnsEngine::A && r.ttl() > 0
            && QMdnsEngine::nameKey(r.name()) == QByteArray(Control) + ".local."
            && r.address() == QHostAddress(address))
            announced = t.elapsed();
    };
    QSocketNotifier heard(listener.fd(), QSocketNotifier::Read);
    connect(&heard, &QSocketNotifier::activated, &heard, [&] { listener.read(); });
    QProcess renumber;
    renumber.start(QFINDTESTDATA("avahi_renumber.sh"), {side, Control, address, mode});
    QVERIFY(renumber.waitForFinished(5000));
    QCOMPARE(renumber.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(listedThere(), 15000);
    const qint64 followed = t.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(announced >= 0, 2000);
    qInfo("%s: announced after %lld ms, listed at the new address %lld ms later", QTest::currentDataTag(),
          announced, followed - announced);
    QVERIFY2(followed - announced <= 2000, QByteArray::number(followed - announced));
    QCOMPARE(list->findByName(Control), c);
    if (off)
        return;
    QSignalSpy replies(m_ctrl, &VCTRLModule::commandControlResponse);
    m_ctrl->sendControlCommand(Control, "GET 5\r", c->address(), 49494);
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 2000);
    QCOMPARE(replies.at(0).at(1).toByteArray(), QByteArray("ACK GET 5\r"));
}

// The browses stopped and started again within the second, as a user's Rediscover does with
// the Dante browse: the queries go out at once as new questions (the first asks for a unicast
// answer), though they had backed off to half a minute apart, and every device is listed again.
void TestDnssdAvahi::browseStartedAgainAsksAtOnce()
{
    Listener listener(m_if);
    QVERIFY(listener.fd() >= 0);
    QElapsedTimer t;
    QHash<QByteArray, QPair<qint64, bool>> asked; // first query of each type: when, unicast
    listener.onQuery = [&](const QMdnsEngine::Message &m) {
        for (const QMdnsEngine::Query &q : m.queries()) {
            if (q.type() == QMdnsEngine::PTR && !asked.contains(q.name()))
                asked.insert(q.name(), {t.elapsed(), q.unicastResponse()});
        }
    };
    t.start();
    for (int i = 0; i < 2; ++i) {
        DNSServiceRefDeallocate(m_browses[i].ref);
        m_browses[i] = Browse();
        QCOMPARE(DNSServiceBrowse(&m_browses[i].ref, 0, m_if, Types[i], "local", onBrowse, &m_browses[i]),
                 kDNSServiceErr_NoError);
    }
    const auto done = [&] {
        for (const char *type : Types) {
            if (!asked.contains(QByteArray(type) + "local."))
                return false;
        }
        return m_browses[0].present.size() == Devices && m_browses[1].present.size() == Devices;
    };
    pump({&m_browses[0], &m_browses[1]}, listener, 5000, done);
    for (const char *type : Types) {
        const QPair<qint64, bool> first = asked.value(QByteArray(type) + "local.", {-1, false});
        qInfo("%s asked %lld ms after the browse started again", type, first.first);
        QVERIFY2(first.first >= 0 && first.first <= 1000, QByteArray::number(first.first));
        QVERIFY(first.second);
    }
    QCOMPARE(m_browses[0].present.size(), Devices);
    QCOMPARE(m_browses[1].present.size(), Devices);
}

// Another host on the link claims the control device's name with an address record of its own.
// With cache-flush the daemon defends the name, probing it and announcing its address again
// (RFC 6762 9); defended within a second, the true address is kept in the cache (10.2), so the
// row stays on it, also when the claim comes again every 2 s for 20 s. Looked at once a
// second, the row is on the claimed address at most once, and no command sent to the row's
// address, as an open panel sends its queries, goes to the claimed one (each is sent half a
// second after a claim: a row that moved to it at once would send it there). Once a claim is
// defended later than a second, the claimed address may be the one kept (the next claim comes
// within the second of the defence): the looks and commands after it but the one half a second
// on (before its second is up) do not count, and the row holds the true address again once the
// daemon's next announcement has flushed the claim. A shared record only adds an address: the
// row never leaves the true one, nor turns compromised for an address off the subnet.
void TestDnssdAvahi::claimedAddressDefended_data()
{
    QTest::addColumn<QString>("claimed");
    QTest::addColumn<bool>("flush");
    QTest::addColumn<int>("claims");
    QTest::newRow("cache-flush") << "192.0.2.99" << true << 1;
    QTest::newRow("cache-flush, every 2 s for 20 s") << "192.0.2.98" << true << 10;
    QTest::newRow("shared, off the subnet") << "198.51.100.99" << false << 1;
}

void TestDnssdAvahi::claimedAddressDefended()
{
    QFETCH(QString, claimed);
    QFETCH(bool, flush);
    QFETCH(int, claims);
    startHubs();
    VCTRLDevice *c = controlRow(Control);
    QVERIFY(c);
    QTRY_VERIFY_WITH_TIMEOUT(c->address().isInSubnet(QHostAddress("192.0.2.0"), 24), 15000);
    const QHostAddress owned = c->address();
    const QByteArray host = QByteArray(Control) + ".local.";
    QList<QHostAddress> held; // each address the row moved to
    connect(c, &taDevice::DataChanged, this, [&] {
        if (c->address() != (held.isEmpty() ? owned : held.last()))
            held << c->address();
    });
    Listener listener(m_if);
    QVERIFY(listener.fd() >= 0);
    QElapsedTimer t;
    qint64 claimedAt = -1;
    bool probed = false;
    QList<qint64> defences; // of each claim, from the daemon's first announcement after its probes
    listener.onQuery = [&](const QMdnsEngine::Message &m) {
        for (const QMdnsEngine::Query &q : m.queries())
            probed |= claimedAt >= 0 && q.type() == QMdnsEngine::ANY && QMdnsEngine::nameKey(q.name()) == host;
    };
    listener.onRecord = [&](const QMdnsEngine::Record &r) {
        if (probed && r.type() == QMdnsEngine::A && r.ttl() > 0 && QMdnsEngine::nameKey(r.name()) == host
            && r.address() == owned) {
            defences << t.elapsed() - claimedAt;
            claimedAt = -1;
            probed = false;
        }
    };
    QSocketNotifier heard(listener.fd(), QSocketNotifier::Read);
    connect(&heard, &QSocketNotifier::activated, &heard, [&] { listener.read(); });
    QMdnsEngine::Record claim;
    claim.setName(host);
    claim.setType(QMdnsEngine::A);
    claim.setAddress(QHostAddress(claimed));
    claim.setTtl(120);
    claim.setFlushCache(flush);
    QSignalSpy replies(m_ctrl, &VCTRLModule::commandControlResponse);
    struct Sample {
        int claim; // the one before it
        bool early; // half a second after it
        bool onClaimed;
    };
    QList<Sample> looks, commands;
    t.start();
    // claims at 0, 2, 4 ... s; looks at 0.5, 1.5, 2.5 ... s, till two seconds past the last
    // claim; a command with every other look, half a second after each claim
    const int seconds = 2 * claims + 2;
    for (int tick = 0; tick < 2 * seconds; ++tick) {
        if (tick % 4 == 0 && tick / 4 < claims) {
            claimedAt = -1;
            probed = false;
            QVERIFY(listener.respond(claim));
            claimedAt = t.elapsed();
        }
        QTest::qWait(int(qMax<qint64>(0, (tick + 1) * 500 - t.elapsed())));
        const Sample now { qMin(tick / 4, claims - 1), tick % 4 == 0, c->address() == QHostAddress(claimed) };
        if (tick % 2 == 0)
            looks << now;
        if (tick % 4 == 0) {
            m_ctrl->sendControlCommand(Control, "GET 5\r", c->address(), 49494);
            commands << now;
        }
    }
    QTest::qWait(1000); // the last command's answer
    // the claims before the first one defended late (with a margin for the engine's own timing)
    int kept = flush ? 0 : claims;
    while (kept < claims && defences.value(kept, 1000) < 950)
        ++kept;
    const auto count = [kept](const QList<Sample> &samples, bool onClaimed) {
        return int(std::count_if(samples.begin(), samples.end(), [&](const Sample &s) {
            return (s.claim < kept || (s.claim == kept && s.early)) && s.onClaimed == onClaimed;
        }));
    };
    qInfo("%s: defended after %s ms; %d claims defended within the second; on the claimed address in %d of "
          "%d looks, %d of %d commands sent there; %d of %d commands answered; moved to %s",
          QTest::currentDataTag(),
          qPrintable([&] {
              QStringList ms;
              for (qint64 d : qAsConst(defences))
                  ms << QString::number(d);
              return ms.join(',');
          }()),
          kept, count(looks, true), count(looks, true) + count(looks, false), count(commands, true),
          count(commands, true) + count(commands, false), int(replies.count()), int(commands.size()),
          qPrintable([&] {
              QStringList to;
              for (const QHostAddress &a : qAsConst(held))
                  to << a.toString();
              return to.join(' ');
          }()));
    if (flush)
        QCOMPARE(defences.size(), claims);
    QVERIFY2(count(looks, true) <= 1, QByteArray::number(count(looks, true)));
    QCOMPARE(count(commands, true), 0);
    if (!flush) {
        QCOMPARE(held, QList<QHostAddress>());
        VCompromisedDevice *far = m_comp->getVCompromisedDevices()->findByName(Control);
        QVERIFY(!far || !far->isPresent());
    }
    // back within 3 s of the last defence, at the latest (5 s after the last claim by now)
    QTRY_COMPARE_WITH_TIMEOUT(c->address(), owned, 1000);
    QVERIFY(c->isPresent());
    const int toOwned
        = int(std::count_if(commands.begin(), commands.end(), [](const Sample &s) { return !s.onClaimed; }));
    QCOMPARE(int(replies.count()), toOwned);
    for (int i = 0; i < replies.count(); ++i)
        QCOMPARE(replies.at(i).at(1).toByteArray(), QByteArray("ACK GET 5\r"));
    disconnect(c, &taDevice::DataChanged, this, nullptr);
}

// A host with two addresses whose records come in two responses 0.1 s apart, every 5 s, in
// turns of order (each with cache-flush, as the daemon publishes them): the record of the
// first response was received within the second of the second one's, so neither is flushed
// (RFC 6762 10.2), and over a minute, looked at once a second, the row keeps one address.
void TestDnssdAvahi::twoResponsesOfOneHost()
{
    startHubs();
    VCTRLDevice *c = controlRow(TwoAddresses);
    QVERIFY(c);
    const QList<QHostAddress> addresses{QHostAddress("192.0.2.205"), QHostAddress("192.0.2.206")};
    QVERIFY(addresses.contains(c->address()));
    Listener listener(m_if);
    QVERIFY(listener.fd() >= 0);
    const auto record = [](const QHostAddress &a) {
        QMdnsEngine::Record r;
        r.setName(QByteArray(TwoAddresses) + ".local.");
        r.setType(QMdnsEngine::A);
        r.setAddress(a);
        r.setTtl(120);
        r.setFlushCache(true);
        return r;
    };
    QElapsedTimer t;
    t.start();
    QHostAddress last = c->address();
    int moves = 0, looks = 0;
    for (int tenth = 0; tenth < 600; ++tenth) {
        const int round = tenth / 50;
        if (tenth % 50 == 0)
            QVERIFY(listener.respond(record(addresses.at(round % 2))));
        else if (tenth % 50 == 1)
            QVERIFY(listener.respond(record(addresses.at(1 - round % 2))));
        QTest::qWait(int(qMax<qint64>(0, (tenth + 1) * 100 - t.elapsed())));
        if (tenth % 10 == 9) {
            ++looks;
            if (c->address() != last) {
                ++moves;
                last = c->address();
            }
        }
    }
    qInfo("the row moved %d times in %d looks", moves, looks);
    QCOMPARE(moves, 0);
    QVERIFY(addresses.contains(c->address()));
}

// Once the daemon is gone without a goodbye (SIGKILL), a reconfirmed device goes within the
// querier's wait; the others stay until their records run out.
void TestDnssdAvahi::unansweredReconfirmRemoves()
{
    QProcess pids;
    pids.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("pids"), qEnvironmentVariable("TESTNET_DEV_NS")});
    QVERIFY(pids.waitForFinished(5000));
    int killed = 0;
    for (const QByteArray &pid : pids.readAllStandardOutput().split('\n')) {
        QFile comm("/proc/" + QString::fromLatin1(pid.trimmed()) + "/comm");
        if (!pid.trimmed().isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "avahi-daemon")
            killed += ::kill(pid.trimmed().toInt(), SIGKILL) == 0;
    }
    QCOMPARE(killed, 1);
    Listener listener(m_if);
    QVERIFY(listener.fd() >= 0);
    reconfirm("dev-2");
    QElapsedTimer t;
    t.start();
    pump({&m_browses[0], &m_browses[1]}, listener, 6000,
         [this] { return !m_browses[0].removed.isEmpty() && !m_browses[1].removed.isEmpty(); });
    QVERIFY2(t.elapsed() < 4500, QByteArray::number(t.elapsed()));
    for (Browse &b : m_browses) {
        QCOMPARE(b.removed, QList<QByteArray>{"dev-2"});
        QCOMPARE(b.present.size(), Devices - 1);
    }
}

void TestDnssdAvahi::reconfirm(const QByteArray &name)
{
    for (const char *type : Types) {
        QList<QByteArray> labels;
        QVERIFY(QMdnsEngine::splitName(QByteArray(type) + "local.", labels));
        const QByteArray data = wireName(QList<QByteArray>{name} + labels);
        QCOMPARE(DNSServiceReconfirmRecord(0, m_if, (QByteArray(type) + "local.").constData(), kDNSServiceType_PTR,
                                           kDNSServiceClass_IN, uint16_t(data.size()), data.constData()),
                 kDNSServiceErr_NoError);
    }
}

// The hubs of the control devices, started once for the functions that look at their rows.
void TestDnssdAvahi::startHubs()
{
    if (m_mdns)
        return;
    const int idx = int(m_if);
    m_ctrl = new VCTRLModule(idx);
    m_comp = new VCompromisedModule(idx);
    m_mdns = new TavroMdnsModule(idx);
    m_mdns->setHubs(nullptr, m_ctrl, m_comp);
    m_ctrl->init();
    m_comp->init();
    m_mdns->init();
}

VCTRLDevice *TestDnssdAvahi::controlRow(const char *name)
{
    VCTRLDevices *list = m_ctrl->getVCTRLDevices();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(list->findByName(name), 30000); }();
    return list->findByName(name);
}

void TestDnssdAvahi::cleanupTestCase()
{
    delete m_mdns;
    delete m_comp;
    delete m_ctrl;
    for (Browse &b : m_browses)
        DNSServiceRefDeallocate(b.ref);
}

QTEST_MAIN(TestDnssdAvahi)
#include "tst_dnssd_avahi.moc"
