// The DNS-SD calls against avahi-daemon publishing many devices in the private test network
// (avahi_devices.sh on the device side): a reconfirmation of one device is answered by that
// device alone, the others suppressed by the known answers the query carries; one nobody
// answers removes the device. A control device the daemon publishes beside them is followed to
// its new address.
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
    // Counts the answer records of the responses waiting, and the instances their pointers name.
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
                pointers += pointer;
                QList<QByteArray> labels;
                QMdnsEngine::splitName(pointer ? r.target() : r.name(), labels);
                named.insert(labels.value(0));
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
    void unansweredReconfirmRemoves();
    void cleanupTestCase();

private:
    void reconfirm(const QByteArray &name);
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
// back it is listed as a control device at its address, and no longer as compromised. Run
// after the reconfirmations: the hubs' own queries would be answered on the link.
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
}

void TestDnssdAvahi::renumberedDeviceFollowed()
{
    QFETCH(QString, address);
    QFETCH(QString, mode);
    const QString side = qEnvironmentVariable("AVAHI_SIDE");
    if (side.isEmpty())
        QSKIP("the device side keeps its files nowhere known (AVAHI_SIDE)");
    if (!m_mdns) {
        const int idx = int(m_if);
        m_ctrl = new VCTRLModule(idx);
        m_comp = new VCompromisedModule(idx);
        m_mdns = new TavroMdnsModule(idx);
        m_mdns->setHubs(nullptr, m_ctrl, m_comp);
        m_ctrl->init();
        m_comp->init();
        m_mdns->init();
    }
    VCTRLDevices *list = m_ctrl->getVCTRLDevices();
    QTRY_VERIFY_WITH_TIMEOUT(list->findByName(Control), 30000);
    VCTRLDevice *c = list->findByName(Control);
    const bool off = !QHostAddress(address).isInSubnet(QHostAddress("192.0.2.0"), 24);
    const auto compromised = [this]() -> VCompromisedDevice * {
        VCompromisedDevice *d = m_comp->getVCompromisedDevices()->findByName(Control);
        return d && d->isPresent() ? d : nullptr;
    };
    const auto listedThere = [&] {
        if (off)
            return compromised() && compromised()->address() == QHostAddress(address);
        return c->address() == QHostAddress(address) && !compromised();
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
// With cache-flush the daemon defends the name, announcing its address again: within 3 s of
// that announcement the row holds the true address again, and a command sent to the row's
// address is answered from there. A shared record only adds an address (RFC 6762 10.2): the row
// never leaves the true one, nor turns compromised for an address off the subnet.
void TestDnssdAvahi::claimedAddressDefended_data()
{
    QTest::addColumn<QString>("claimed");
    QTest::addColumn<bool>("flush");
    QTest::newRow("cache-flush") << "192.0.2.99" << true;
    QTest::newRow("shared, off the subnet") << "198.51.100.99" << false;
}

void TestDnssdAvahi::claimedAddressDefended()
{
    QFETCH(QString, claimed);
    QFETCH(bool, flush);
    if (!m_mdns)
        QSKIP("runs after renumberedDeviceFollowed, which starts the hubs");
    VCTRLDevice *c = m_ctrl->getVCTRLDevices()->findByName(Control);
    QVERIFY(c);
    const QHostAddress owned = c->address();
    QList<QHostAddress> held; // each address the row moved to
    connect(c, &taDevice::DataChanged, this, [&] {
        if (c->address() != (held.isEmpty() ? owned : held.last()))
            held << c->address();
    });
    Listener listener(m_if);
    QVERIFY(listener.fd() >= 0);
    QElapsedTimer t;
    qint64 defended = -1;
    listener.onRecord = [&](const QMdnsEngine::Record &r) {
        if (defended < 0 && t.isValid() && r.type() == QMdnsEngine::A && r.ttl() > 0
            && QMdnsEngine::nameKey(r.name()) == QByteArray(Control) + ".local." && r.address() == owned)
            defended = t.elapsed();
    };
    QSocketNotifier heard(listener.fd(), QSocketNotifier::Read);
    connect(&heard, &QSocketNotifier::activated, &heard, [&] { listener.read(); });
    QMdnsEngine::Record claim;
    claim.setName(QByteArray(Control) + ".local.");
    claim.setType(QMdnsEngine::A);
    claim.setAddress(QHostAddress(claimed));
    claim.setTtl(120);
    claim.setFlushCache(flush);
    t.start();
    QVERIFY(listener.respond(claim));
    if (flush) {
        QTRY_VERIFY_WITH_TIMEOUT(defended >= 0, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(c->address(), owned, 6000);
        const qint64 back = t.elapsed();
        qInfo("the daemon defended after %lld ms, the row holds its address %lld ms later", defended,
              qMax<qint64>(0, back - defended));
        QVERIFY2(back - defended <= 3000, QByteArray::number(back - defended));
    }
    QTest::qWait(5000);
    QCOMPARE(c->address(), owned);
    if (!flush) {
        QCOMPARE(held, QList<QHostAddress>());
        VCompromisedDevice *far = m_comp->getVCompromisedDevices()->findByName(Control);
        QVERIFY(!far || !far->isPresent());
    }
    QVERIFY(c->isPresent());
    QSignalSpy replies(m_ctrl, &VCTRLModule::commandControlResponse);
    m_ctrl->sendControlCommand(Control, "GET 5\r", c->address(), 49494);
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 2000);
    QCOMPARE(replies.at(0).at(1).toByteArray(), QByteArray("ACK GET 5\r"));
    disconnect(c, &taDevice::DataChanged, this, nullptr);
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
