// Against python3-zeroconf on the device side of the private test network.
#include <QtTest>

#include "peer.h"
#include "qmdnsengine/browser.h"
#include "qmdnsengine/cache.h"
#include "qmdnsengine/dns.h"
#include "qmdnsengine/message.h"
#include "qmdnsengine/resolver.h"
#include "qmdnsengine/server.h"
#include "qmdnsengine/service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace QMdnsEngine;

namespace {
const QByteArray Type = "_velmar-ad._udp.local.";

QJsonObject add(const QString &name, const QJsonObject &txt, int ttl = 120, const QJsonArray &addrs = {})
{
    QJsonObject o{{"op", "add"}, {"name", name}, {"txt", txt}, {"ttl", ttl}};
    if (!addrs.isEmpty())
        o.insert("addrs", addrs);
    return o;
}

// Counts mDNS datagrams that arrive on one interface, from a socket of its own.
class Listener
{
public:
    explicit Listener(int ifindex) : m_ifindex(ifindex)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        int on = 1, off = 0;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
        setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(5353);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
        ip_mreqn m{};
        inet_pton(AF_INET, "224.0.0.251", &m.imr_multiaddr);
        m.imr_ifindex = ifindex;
        setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
    }
    ~Listener() { ::close(m_fd); }
    // Queries from 192.0.2.1 seen so far on this interface.
    int queriesFromHost()
    {
        char buf[9000], ctl[256];
        while (true) {
            sockaddr_in from{};
            iovec iov{buf, sizeof buf};
            msghdr mh{};
            mh.msg_name = &from;
            mh.msg_namelen = sizeof from;
            mh.msg_iov = &iov;
            mh.msg_iovlen = 1;
            mh.msg_control = ctl;
            mh.msg_controllen = sizeof ctl;
            const ssize_t n = recvmsg(m_fd, &mh, 0);
            if (n < 0)
                break;
            int ifindex = 0;
            for (cmsghdr *c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                    ifindex = reinterpret_cast<in_pktinfo *>(CMSG_DATA(c))->ipi_ifindex;
            const bool query = n >= 12 && !(quint8(buf[2]) & 0x80);
            if (ifindex == m_ifindex && query && from.sin_addr.s_addr == inet_addr("192.0.2.1"))
                ++m_queries;
        }
        return m_queries;
    }

private:
    int m_fd = -1;
    int m_ifindex;
    int m_queries = 0;
};

// A UDP socket on source:5353 in the device side's namespace (made on a thread that enters it;
// the socket stays there), sending multicast from that address.
int deviceSocket(const QString &source)
{
    int fd = -1;
    std::thread([&] {
        const QByteArray path = "/var/run/netns/" + qgetenv("TESTNET_DEV_NS");
        const int ns = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (ns < 0)
            return;
        const bool entered = setns(ns, CLONE_NEWNET) == 0;
        ::close(ns);
        if (!entered)
            return;
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(5353);
        inet_pton(AF_INET, qPrintable(source), &sa.sin_addr);
        ip_mreqn m{};
        m.imr_address = sa.sin_addr;
        if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
            || setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0
            || setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m) != 0
            || ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
            ::close(fd);
            fd = -1;
        }
    }).join();
    return fd;
}

// One answer (a PTR of the service type naming target) from fd to destination:5353.
bool sendAnswer(int fd, const QString &destination, const QByteArray &target)
{
    Record ptr;
    ptr.setName(Type);
    ptr.setType(PTR);
    ptr.setTtl(120);
    ptr.setTarget(target + '.' + Type);
    PacketWriter w(true);
    w.addRecord(ptr);
    const QByteArray packet = w.packet();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5353);
    inet_pton(AF_INET, qPrintable(destination), &to.sin_addr);
    return ::sendto(fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to)
        == packet.size();
}

// Keeps the calling thread on the processor it runs on: datagrams it sends over the veth pair
// then wait in one processor's queue and arrive in the order sent.
class OneCpu
{
public:
    OneCpu()
    {
        pthread_getaffinity_np(pthread_self(), sizeof m_was, &m_was);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }
    ~OneCpu() { pthread_setaffinity_np(pthread_self(), sizeof m_was, &m_was); }

private:
    cpu_set_t m_was;
};

QSet<QByteArray> targetsIn(const QSignalSpy &received)
{
    QSet<QByteArray> out;
    for (const QList<QVariant> &args : received) {
        for (const Record &r : args.first().value<Message>().records())
            out.insert(r.target());
    }
    return out;
}
} // namespace

class TestMdnsPeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void browseResolveUpdateRemove();
    void removedWhenTtlRunsOut();
    void resolverReportsEachAddressOnce();
    void boundInterfaceOnly_data();
    void boundInterfaceOnly();
    void offLinkSourceOnlyToTheGroup_data();
    void offLinkSourceOnlyToTheGroup();
    void burstReadInOneWakeUp_data();
    void burstReadInOneWakeUp();
    void floodLeavesQueuedCallsTheirTurn();

private:
    Peer m_peer;
};

void TestMdnsPeers::initTestCase()
{
    if (!inTestNet())
        QSKIP("runs inside tests/net/testnet.sh");
    QVERIFY(m_peer.connect());
}

void TestMdnsPeers::browseResolveUpdateRemove()
{
    Server server;
    server.setInterface(hostInterface());
    Cache cache;
    Browser browser(&server, Type, &cache);
    QSignalSpy added(&browser, &Browser::serviceAdded);
    QSignalSpy updated(&browser, &Browser::serviceUpdated);
    QSignalSpy removed(&browser, &Browser::serviceRemoved);
    // a second service with a blank and UTF-8 in its name
    QCOMPARE(m_peer.send(add("amp-1", {{"ProductFamily", "taAES67"}, {"mac_addr", "00:11:22:33:44:01"}})), "ok");
    QCOMPARE(m_peer.send(add(QString::fromUtf8("Rack \u00c4 2"), {{"Model", "x"}})), "ok");
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 2, 15000);
    QMap<QByteArray, Service> byName;
    for (const auto &args : added)
        byName.insert(args.first().value<Service>().name(), args.first().value<Service>());
    QVERIFY(byName.contains("Rack \xc3\x84 2"));
    const Service s = byName.value("amp-1");
    QCOMPARE(s.hostname(), QByteArray("amp-1.local."));
    QCOMPARE(s.port(), quint16(49494));
    QCOMPARE(s.attributes().value("ProductFamily"), QByteArray("taAES67"));
    QCOMPARE(s.attributes().value("mac_addr"), QByteArray("00:11:22:33:44:01"));

    Resolver resolver(&server, s.hostname());
    QSignalSpy resolved(&resolver, &Resolver::resolved);
    QTRY_COMPARE_WITH_TIMEOUT(resolved.count(), 1, 10000);
    QCOMPARE(resolved.first().first().value<QHostAddress>(), QHostAddress("192.0.2.2"));

    QCOMPARE(m_peer.send({{"op", "update"}, {"name", "amp-1"},
                          {"txt", QJsonObject{{"ProductFamily", "taAES67"}, {"mac_addr", "00:11:22:33:44:02"}}}}),
             "ok");
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, 10000);
    QCOMPARE(updated.first().first().value<Service>().attributes().value("mac_addr"), QByteArray("00:11:22:33:44:02"));

    QCOMPARE(m_peer.send({{"op", "remove"}, {"name", "amp-1"}}), "ok");
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 10000);
    const Service gone = removed.first().first().value<Service>();
    QCOMPARE(gone.name(), QByteArray("amp-1"));
    QCOMPARE(gone.attributes().value("mac_addr"), QByteArray("00:11:22:33:44:02"));
    QCOMPARE(m_peer.send({{"op", "remove"}, {"name", QString::fromUtf8("Rack \u00c4 2")}}), "ok");
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 2, 10000);
}

void TestMdnsPeers::removedWhenTtlRunsOut()
{
    Server server;
    server.setInterface(hostInterface());
    Browser browser(&server, Type);
    QSignalSpy added(&browser, &Browser::serviceAdded);
    QSignalSpy removed(&browser, &Browser::serviceRemoved);
    QCOMPARE(m_peer.send(add("short-1", {{"ProductFamily", "taAES67"}}, 6)), "ok");
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 15000);
    // a responder that still answers keeps the service past several TTLs
    QTest::qWait(13000);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(m_peer.send({{"op", "vanish"}, {"name", "short-1"}}), "ok");
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 15000);
    QCOMPARE(removed.first().first().value<Service>().attributes().value("ProductFamily"), QByteArray("taAES67"));
}

void TestMdnsPeers::resolverReportsEachAddressOnce()
{
    Server server;
    server.setInterface(hostInterface());
    QCOMPARE(m_peer.send(add("dual-1", {{"ProductFamily", "taAES67"}}, 120, {"192.0.2.2", "192.0.2.3"})), "ok");
    Resolver resolver(&server, "dual-1.local.");
    QSignalSpy resolved(&resolver, &Resolver::resolved);
    QTRY_COMPARE_WITH_TIMEOUT(resolved.count(), 2, 10000);
    QSet<QString> addrs;
    for (const auto &args : resolved)
        addrs.insert(args.first().value<QHostAddress>().toString());
    QCOMPARE(addrs, (QSet<QString>{"192.0.2.2", "192.0.2.3"}));
    QTest::qWait(3000); // further answers of the same addresses are not reported again
    QCOMPARE(resolved.count(), 2);
    QCOMPARE(m_peer.send({{"op", "remove"}, {"name", "dual-1"}}), "ok");
}

void TestMdnsPeers::boundInterfaceOnly_data()
{
    QTest::addColumn<QString>("bound");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("seesPeer");
    QTest::newRow("host side") << qEnvironmentVariable("TESTNET_HOST_IF") << "lo" << true;
    QTest::newRow("loopback") << "lo" << qEnvironmentVariable("TESTNET_HOST_IF") << false;
}

void TestMdnsPeers::boundInterfaceOnly()
{
    QFETCH(QString, bound);
    QFETCH(QString, other);
    QFETCH(bool, seesPeer);
    const QNetworkInterface boundIf = QNetworkInterface::interfaceFromName(bound);
    const QNetworkInterface otherIf = QNetworkInterface::interfaceFromName(other);
    QVERIFY(boundIf.isValid() && otherIf.isValid());
    Listener onBound(boundIf.index()), onOther(otherIf.index());
    const QString name = "bind-" + bound;
    QCOMPARE(m_peer.send(add(name, {{"ProductFamily", "taAES67"}})), "ok");
    Server server;
    server.setInterface(boundIf);
    Browser browser(&server, Type);
    QSet<QByteArray> seen;
    connect(&browser, &Browser::serviceAdded, this, [&](const Service &s) { seen.insert(s.name()); });
    if (seesPeer)
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(name.toUtf8()), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(onBound.queriesFromHost() >= 2, 10000);
    QCOMPARE(onOther.queriesFromHost(), 0);
    QCOMPARE(seen.contains(name.toUtf8()), seesPeer);
    QCOMPARE(m_peer.send({{"op", "remove"}, {"name", name}}), "ok");
}

// A device misconfigured with an address of no subnet of ours is on the link all the same: what
// it sends to the group is taken. A unicast answer from such an address is not (it may come
// from anywhere).
void TestMdnsPeers::offLinkSourceOnlyToTheGroup_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("taken");
    QTest::newRow("to the group, from off the link") << "198.51.100.7" << "224.0.0.251" << true;
    QTest::newRow("unicast, from off the link") << "198.51.100.7" << "192.0.2.1" << false;
    QTest::newRow("unicast, from the link") << "192.0.2.3" << "192.0.2.1" << true;
}

void TestMdnsPeers::offLinkSourceOnlyToTheGroup()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(bool, taken);
    Server server;
    server.setInterface(hostInterface());
    qRegisterMetaType<Message>();
    QSignalSpy received(&server, &AbstractServer::messageReceived);
    const int from = deviceSocket(source), near = deviceSocket("192.0.2.3");
    QVERIFY(from >= 0 && near >= 0);
    const QByteArray target = QTest::currentDataTag();
    {
        // the same road after it: once this one is in, the first one was either taken or refused
        OneCpu inOrder;
        QVERIFY(sendAnswer(from, destination, target));
        QVERIFY(sendAnswer(near, "192.0.2.1", "marker"));
    }
    QTRY_VERIFY(targetsIn(received).contains("marker." + Type));
    QCOMPARE(targetsIn(received).contains(target + '.' + Type), taken);
    for (const QList<QVariant> &args : received) {
        const Message m = args.first().value<Message>();
        if (m.records().first().target().startsWith(target))
            QCOMPARE(m.address(), QHostAddress(source));
    }
    ::close(from);
    ::close(near);
}

// Sends count answers (one PTR each, "burst-N.") from 5353 on the host side and waits until
// they are queued on every member socket of the group: its own looped-back copies tell when the
// server's socket has them too (a multicast datagram reaches every member socket at once).
static bool queueBurst(const QNetworkInterface &iface, int count)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    int on = 1, off = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(5353);
    ip_mreqn m{};
    inet_pton(AF_INET, "224.0.0.251", &m.imr_multiaddr);
    m.imr_ifindex = iface.index();
    // its own copies of a large burst wait here until they are counted
    int room = 64 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0
        || setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0
        || setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m) != 0) {
        ::close(fd);
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5353);
    inet_pton(AF_INET, "224.0.0.251", &to.sin_addr);
    QSet<QByteArray> sent;
    for (int i = 0; i < count; ++i) {
        Record ptr;
        ptr.setName(Type);
        ptr.setType(PTR);
        ptr.setTtl(120);
        ptr.setTarget("burst-" + QByteArray::number(i) + '.' + Type);
        PacketWriter w(true);
        w.addRecord(ptr);
        const QByteArray packet = w.packet();
        sent.insert(packet);
        if (::sendto(fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to)
            != packet.size()) {
            ::close(fd);
            return false;
        }
    }
    QSet<QByteArray> looped;
    QElapsedTimer waited;
    waited.start();
    while (looped.size() < count && waited.elapsed() < 20000) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        char buf[9000];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0 && sent.contains(QByteArray(buf, int(n))))
            looped.insert(QByteArray(buf, int(n)));
    }
    ::close(fd);
    return looped.size() == count;
}

static int burstAnswersIn(const QSignalSpy &received)
{
    QSet<QByteArray> taken;
    for (const QList<QVariant> &args : received) {
        for (const Record &r : args.first().value<Message>().records()) {
            if (r.target().startsWith("burst-"))
                taken.insert(r.target());
        }
    }
    return taken.size();
}

// A queued burst is taken a batch of datagrams per system call, a whole batch at least per
// wake-up, not one datagram per wake-up. Five thousand devices starting at once send tens of
// thousands of datagrams while the thread may be busy elsewhere: the socket holds them all
// until it reads again.
void TestMdnsPeers::burstReadInOneWakeUp_data()
{
    QTest::addColumn<int>("burst");
    QTest::newRow("64 datagrams") << 64;
    QTest::newRow("30,000 datagrams") << 30000;
}

void TestMdnsPeers::burstReadInOneWakeUp()
{
    QFETCH(int, burst);
    const QNetworkInterface iface = hostInterface();
    Server server;
    server.setInterface(iface);
    qRegisterMetaType<Message>();
    QSignalSpy received(&server, &AbstractServer::messageReceived);
    QVERIFY(queueBurst(iface, burst)); // the server's thread reads nothing meanwhile

    QCoreApplication::processEvents();
    QVERIFY(burstAnswersIn(received) >= 32);
    QTRY_COMPARE_WITH_TIMEOUT(burstAnswersIn(received), burst, 20000);
}

// While a flood of answers is read, the thread's queued calls and timers still run: reading
// stops for them after a while and goes on afterwards, losing nothing.
void TestMdnsPeers::floodLeavesQueuedCallsTheirTurn()
{
    const QNetworkInterface iface = hostInterface();
    Server server;
    server.setInterface(iface);
    qRegisterMetaType<Message>();
    QSignalSpy received(&server, &AbstractServer::messageReceived);
    const int burst = 256;
    int handled = 0, handledWhenCalled = -1, handledAtTimer = -1;
    QObject context; // what is still pending when the test ends goes with it
    // Each answer costs 0.2 ms here: the whole flood takes far longer than one read lasts.
    connect(&server, &AbstractServer::messageReceived, &context, [&] {
        if (handled++ == 0) {
            QMetaObject::invokeMethod(&context, [&] { handledWhenCalled = handled; }, Qt::QueuedConnection);
            QTimer::singleShot(0, &context, [&] { handledAtTimer = handled; });
        }
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 200 * 1000) {
        }
    });
    QVERIFY(queueBurst(iface, burst));

    QTRY_COMPARE(burstAnswersIn(received), burst);
    QVERIFY2(handledWhenCalled > 0 && handledWhenCalled < burst, qPrintable(QString::number(handledWhenCalled)));
    QVERIFY2(handledAtTimer > 0 && handledAtTimer < burst, qPrintable(QString::number(handledAtTimer)));
}

QTEST_GUILESS_MAIN(TestMdnsPeers)
#include "tst_mdns_peers.moc"
