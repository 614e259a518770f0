/*
 * Drives the AES67, control and compromised hubs, their UDP workers, the Oxlen discovery machine
 * and the mDNS clients in one process. Worker tests list a record at a loopback address, start a
 * worker behind a semaphore gate, exchange datagrams with it from plain sockets and read the
 * outcome from hub signals. Workers run on threads of their own, so much of what they cause
 * reaches the records, spies and log collectors only once the test thread runs its event loop,
 * which is why many checks poll. The mDNS tests use a fake server whose clock the test moves, and
 * the discovery machine is answered by a scripted peer. Hubs built with interface index 0 start no
 * threads, which leaves the test in charge of the one worker it creates.
 */
#include "AES67Module.h"
#include "DeviceClock.h"
#include "OxlenAes67DevData.h"
#include "OxlenAes67DevDisco.h"
#include "TavroMdnsClient.h"
#include "TavroMdnsModule.h"
#include "VCTRLModule.h"
#include "VCompromisedModule.h"
#include "VelmarAes67CtrlStatus.h"
#include "VelmarAes67Sap.h"
#include "VelmarCtrlStatus.h"
#include "VelmarMdnsClient.h"
#include "VelmarOxlenAes67CtrlStatus.h"

#include "fakeserver.h"
#include "qmdnsengine/resolver.h"

#include "HangWatchdog.h"
#include "ObjectCensus.h"
#include "UdpFaults.h"

#include <QAction>
#include <QApplication>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSemaphore>
#include <QUdpSocket>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A worker names the device of a reply by the sender's address, so a record listed here owns
// whatever a test socket bound to this address sends.
const QHostAddress Local(QHostAddress::LocalHost);

// Looks the interface up by its Linux name. Where there is none called lo, Qt returns an invalid
// interface with index 0, and a hub given 0 starts no workers.
int loopbackIndex()
{
    return QNetworkInterface::interfaceFromName(QStringLiteral("lo")).index();
}

// Lets the system choose by binding port 0. The socket closes on return, which frees the number
// for the worker that is to listen on it.
quint16 freePort()
{
    QUdpSocket s;
    s.bind(Local, 0);
    return s.localPort();
}

// ProductFamily decides which list and worker a device belongs to, and mac_addr is the identity
// that removals and discovery signals carry. The model is the same for every record.
QMap<QByteArray, QByteArray> txtOf(const QByteArray &family, const QByteArray &mac)
{
    return { { "ProductFamily", family }, { "mac_addr", mac }, { "Model", "Tessik" } };
}

// Adds a record through the list as discovery does; returns the listed record.
AES67Device *listAes67(AES67Devices *list, const QString &name, const QByteArray &family,
    const QByteArray &mac, const QHostAddress &addr = Local)
{
    // Created without a parent and handed to the list. The caller gets what the list holds under
    // the name, so nothing here uses d after addDevice.
    auto *d = new AES67Device(nullptr);
    d->parseTxtRecord(txtOf(family, mac));
    d->setName(name);
    d->setAddress(addr);
    list->addDevice(d);
    return list->findByName(name);
}

// Every record made here sits at 127.0.0.1. A test that lists several and needs a status to reach
// a particular one has to give the others another address first, as controlCountsFollowPresence
// does.
VCTRLDevice *listCtrl(VCTRLDevices *list, const QString &name, const QByteArray &mac)
{
    auto *d = new VCTRLDevice(nullptr);
    d->parseTxtRecord(txtOf("Oxlen-Control", mac));
    d->setName(name);
    d->setAddress(Local);
    list->addDevice(d);
    return list->findByName(name);
}

// Stops the worker however the test function is left.
struct Running
{
    // Not owned. Declare the Running after the worker it points to: locals are destroyed in
    // reverse order, so the thread has ended before the worker object goes.
    QThread *thread;
    ~Running()
    {
        // quit() only asks the thread's event loop to end; wait() blocks until the thread has
        // really finished and no longer uses the worker or its hub.
        thread->quit();
        thread->wait();
    }
};

// The semaphore starts empty, so acquire() returns only after the worker has released it from its
// own thread. Keep the returned Running in a named variable, since dropping it stops the worker at
// once.
template <typename Worker> Running startWorker(Worker &w)
{
    QSemaphore gate;
    w.setStartGate(&gate);
    w.start();
    gate.acquire();
    return Running { &w };
}

// Blocks for up to 5 s without running this thread's event loop, so queued signals from a worker
// stay queued meanwhile. On a timeout it returns an empty array and leaves sender and port
// untouched.
QByteArray readOneFrom(QUdpSocket &s, QHostAddress *sender = nullptr, quint16 *port = nullptr)
{
    // A datagram may have come before the call, and waiting for a new readiness would then
    // overlook it, so the pending ones are asked for first.
    if (!s.hasPendingDatagrams() && !s.waitForReadyRead(5000))
        return QByteArray();
    const QNetworkDatagram d = s.receiveDatagram();
    if (sender)
        *sender = d.senderAddress();
    if (port)
        *port = quint16(d.senderPort());
    return d.data();
}

// A hub without threads of its own, one family-0 device at 127.0.0.1 and a worker for it
// whose status listener sits on a free port; the worker stops with the rig.
struct Aes67Rig
{
    // Members are built in this order and destroyed in reverse: the worker is given the hub's
    // address, so it must come after the hub and go before it.
    AES67Module hub { 0 };
    AES67Device *dev;
    quint16 statusPort = freePort();
    VelmarAes67CtrlStatus worker { loopbackIndex(), &hub };

    Aes67Rig()
        : dev(listAes67(hub.getAES67Devices(), "D1", "taAES67", "00:00:00:00:00:01"))
    {
        // Must precede start(), as the listener is bound when the thread comes up.
        worker.setStatusPort(statusPort);
    }
    ~Aes67Rig()
    {
        // Also correct for a rig whose start() was not called: waiting for a thread that has not
        // been started returns at once.
        worker.quit();
        worker.wait();
    }
    // Separate from the constructor so that a test can queue datagrams and connect its spies
    // before the worker's first cycle.
    void start()
    {
        QSemaphore gate;
        worker.setStartGate(&gate);
        worker.start();
        gate.acquire();
    }
};

struct Queued
{
    // Matched against the hub's list when the worker comes to send. A name with no record, such as
    // "Gone" in the rows below, makes the worker pass the datagram over.
    QString device;
    QByteArray bytes;
};

// One worker of the three kinds with its hub and one device record at 127.0.0.1; the log
// lines of the hub are collected on this thread.
struct WorkerRig : QObject
{
    enum Kind
    {
        OwnAes67,
        Oxlen,
        Control
    };

    // Exactly one of aes and ctrl is set, according to the kind. Both stand before worker, so that
    // the worker is destroyed while its hub still exists.
    std::unique_ptr<AES67Module> aes;
    std::unique_ptr<VCTRLModule> ctrl;
    std::unique_ptr<VelmarUdpWorker> worker;
    // The hub in use as a plain QObject, so that a QSignalSpy can be built on it by signal name
    // whatever its class.
    QObject *hub = nullptr;
    quint16 statusPort = freePort();
    QStringList logs;

    explicit WorkerRig(Kind kind)
    {
        if (kind == Control) {
            ctrl = std::make_unique<VCTRLModule>(0);
            listCtrl(ctrl->getVCTRLDevices(), "D1", "00:00:00:00:00:01");
            worker = std::make_unique<VelmarCtrlStatus>(loopbackIndex(), ctrl.get());
            hub = ctrl.get();
            // Log lines can be emitted on the worker's thread. Queued, they are appended on the
            // thread that owns the rig, so logs needs no lock.
            connect(ctrl.get(), &VCTRLModule::logData, this, &WorkerRig::collect,
                Qt::QueuedConnection);
        } else {
            aes = std::make_unique<AES67Module>(0);
            // The family text has to suit the worker created below, because it decides which kind
            // of AES67 device the record becomes.
            listAes67(aes->getAES67Devices(), "D1", kind == Oxlen ? "Oxlen-AES67" : "taAES67",
                "00:00:00:00:00:01");
            if (kind == Oxlen)
                worker = std::make_unique<VelmarOxlenAes67CtrlStatus>(loopbackIndex(), aes.get());
            else
                worker = std::make_unique<VelmarAes67CtrlStatus>(loopbackIndex(), aes.get());
            hub = aes.get();
            connect(aes.get(), &AES67Module::logData, this, &WorkerRig::collect,
                Qt::QueuedConnection);
        }
        // Set before the thread starts, so that the listener takes the rig's own port and portOf()
        // can report it.
        worker->setStatusPort(statusPort);
        QSemaphore gate;
        worker->setStartGate(&gate);
        worker->start();
        gate.acquire();
    }
    ~WorkerRig() override
    {
        // The thread is stopped here, before the members go, because the worker still uses the hub
        // until wait() returns.
        worker->quit();
        worker->wait();
    }
    void collect(const QString &line) { logs << line; }
    // Finds part anywhere in a line. Lines arrive only while the event loop runs, so a caller
    // expecting one should poll, as readinessWithoutDatagram does with QTRY_VERIFY.
    bool logged(const QString &part) const
    {
        for (const QString &l : logs)
            if (l.contains(part))
                return true;
        return false;
    }
};

// The socket of a worker a test sends to: its control or configuration socket, or its status
// listener.
enum class Socket
{
    Control,
    Config,
    Status
};

quint16 portOf(const WorkerRig &rig, Socket socket)
{
    // The control and configuration ports are given by the system when the worker binds, so ask
    // only once the rig is up. The status port was chosen by the rig itself.
    switch (socket) {
    case Socket::Control:
        return rig.worker->controlPort();
    case Socket::Config:
        return rig.worker->configPort();
    case Socket::Status:
        return rig.statusPort;
    }
    // Reached only for a value outside the enum. Port 0 is no usable destination, and
    // replyPortIsTheWorkersOwn checks for it.
    return 0;
}

// The hub's signal a datagram on that socket comes out of.
const char *resultOf(Socket socket)
{
    // Returned as SIGNAL strings because the AES67 and control hubs are unrelated classes that
    // declare these signals alike. One string therefore serves a spy on either of them.
    switch (socket) {
    case Socket::Control:
        return SIGNAL(commandControlResponse(QString, QByteArray));
    case Socket::Config:
        return SIGNAL(commandConfigResponse(QString, QByteArray));
    case Socket::Status:
        return SIGNAL(StatusResponse(QString, QByteArray));
    }
    return nullptr;
}

} // namespace

// QtTest carries column values in a QVariant, so each type of our own used in a data table needs
// this. The macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(WorkerRig::Kind)
Q_DECLARE_METATYPE(Socket)

Q_DECLARE_METATYPE(QList<Queued>)

class TestAes67Hubs : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls a slot ending in _data first to build the table, then runs the slot of the same
    // name without the ending once for each row.
    void sendCycleOrder_data();
    void sendCycleOrder();
    void configRequestMark_data();
    void configRequestMark();
    void replies_data();
    void replies();
    void replyFromUnknownAddressIsDropped();
    void replyPortIsTheWorkersOwn_data();
    void replyPortIsTheWorkersOwn();
    void readinessWithoutDatagram_data();
    void readinessWithoutDatagram();
    void aes67Status_data();
    void aes67Status();
    void controlStatusAndReplies();
    void oxlenConfigReplies_data();
    void oxlenConfigReplies();
    void oxlenSetReadsReceiveUrisBack();
    void discoveryAnswered_data();
    void discoveryAnswered();
    void discoveryGivesUp();
    void discoveryRefresh();
    void discoverySorting_data();
    void discoverySorting();
    void removedServiceNamesItsKind();
    void clientFollowsTheHostsAddress();
    void updateDropsPendingLookUps_data();
    void updateDropsPendingLookUps();
    void resolversBoundedByLiveServices();
    void hubsStartAfterNetworkChange();
    void aes67RefreshEmptiesListsAfterThreadsEnd();
    void queuedStreamsGoWithTheHub();
    void compromisedCountsAndRefresh();
    void aes67CountsFollowPresence();
    void controlCountsFollowPresence();
    void userDeletion_data();
    void userDeletion();
    void deletionNoticeLeavesTheLock_data();
    void deletionNoticeLeavesTheLock();
};

void TestAes67Hubs::sendCycleOrder_data()
{
    QTest::addColumn<QList<Queued>>("control");
    QTest::addColumn<QList<Queued>>("config");
    QTest::addColumn<QList<QByteArray>>("arrivals");
    // The first cycle sends one control and one configuration datagram, c1 and k1. The second has
    // only c2 left, so the order on the wire is c1, k1, c2 and not c1, c2, k1.
    QTest::newRow("one of each kind per cycle")
        << QList<Queued> { { "D1", "c1" }, { "D1", "c2" } } << QList<Queued> { { "D1", "k1" } }
        << QList<QByteArray> { "c1", "k1", "c2" };
    // "Gone" has no record in the rig's list. Its datagram must be left out without holding up the
    // c1 queued behind it.
    QTest::newRow("control for a departed device") << QList<Queued> { { "Gone", "x" },
        { "D1", "c1" } } << QList<Queued> {} << QList<QByteArray> { "c1" };
    // The same for the configuration queue: k1 still follows c1 although an unsendable entry stood
    // ahead of it.
    QTest::newRow("configuration for a departed device")
        << QList<Queued> { { "D1", "c1" } } << QList<Queued> { { "Gone", "x" }, { "D1", "k1" } }
        << QList<QByteArray> { "c1", "k1" };
}

void TestAes67Hubs::sendCycleOrder()
{
    QFETCH(QList<Queued>, control);
    QFETCH(QList<Queued>, config);
    QFETCH(QList<QByteArray>, arrivals);
    Aes67Rig rig;
    // Every datagram goes to this one socket, so the order of reading is the order of sending
    // across both queues.
    QUdpSocket receiver;
    QVERIFY(receiver.bind(Local, 0));
    // Queued before the start, so the first cycle finds them all.
    for (const Queued &q : control)
        rig.worker.queueControlDatagram(q.device, q.bytes, Local, receiver.localPort());
    for (const Queued &q : config)
        rig.worker.queueConfigDatagram(q.device, q.bytes, Local, receiver.localPort());
    rig.start();
    QList<QByteArray> got;
    // A datagram that does not come adds an empty entry after 5 s, so a failure shows up in the
    // comparison and not as a hang.
    for (int i = 0; i < arrivals.size(); ++i)
        got << readOneFrom(receiver);
    QCOMPARE(got, arrivals);
    // Only datagrams that were really sent may raise the device's count of open requests: two in
    // the first row, one in the second, where the entry for "Gone" is left out.
    int sentControl = 0;
    for (const Queued &q : control)
        sentControl += q.device == "D1";
    // Polled, because the count is raised on this thread and readOneFrom() has let no events
    // through so far.
    QTRY_COMPARE(int(rig.dev->pendingControlRequests()), sentControl);
}

void TestAes67Hubs::configRequestMark_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("marks");
    // The single byte 02 only asks for the configuration and must not mark the device as having a
    // change under way, while 05 01 does.
    QTest::newRow("configuration read") << QByteArray("\x02", 1) << false;
    QTest::newRow("configuration message") << QByteArray("\x05\x01", 2) << true;
}

void TestAes67Hubs::configRequestMark()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, marks);
    Aes67Rig rig;
    QUdpSocket receiver;
    QVERIFY(receiver.bind(Local, 0));
    rig.start();
    rig.worker.queueConfigDatagram("D1", payload, Local, receiver.localPort());
    // Proves the datagram went out. The effect on the record is still to come, as no event has
    // been handled since.
    QCOMPARE(readOneFrom(receiver), payload);
    // The count and the mark are applied together on this thread; the mark goes 100 ms later.
    QTRY_COMPARE(int(rig.dev->pendingConfigRequests()), 1);
    // Compared at once, without polling: a retry could let the 100 ms pass and miss the mark.
    QCOMPARE(rig.dev->configRequestPending(), marks);
    // Holds immediately in the row that sets no mark, and after the delay in the other.
    QTRY_VERIFY(!rig.dev->configRequestPending());
    // The two request counts are kept apart, so a configuration datagram must leave the control
    // count alone.
    QCOMPARE(int(rig.dev->pendingControlRequests()), 0);
}

void TestAes67Hubs::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("logged");
    // This worker logs no plain ACK, but a refusal and a reply that is not text get one line each.
    // All three are forwarded unchanged.
    QTest::newRow("ACK") << QByteArray("ACK VERSION 2.13\r\n") << false;
    QTest::newRow("NACK") << QByteArray("NACK VERSION\r") << true;
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    QTest::newRow("binary") << QByteArray("\x00\xff\x01", 3) << true;
}

void TestAes67Hubs::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, logged);
    Aes67Rig rig;
    QSignalSpy responses(&rig.hub, &AES67Module::commandControlResponse);
    // Log lines come from the worker's thread; counted here on this one, where they queue
    // up ahead of the reply.
    int logs = 0;
    QObject counter;
    connect(
        &rig.hub, &AES67Module::logData, &counter, [&logs] { ++logs; }, Qt::QueuedConnection);
    QUdpSocket device;
    QVERIFY(device.bind(Local, 0));
    rig.start();
    // Starting the worker may log too. Those lines are let in here and the counter is then set
    // back, so that only what the reply causes is counted.
    QCoreApplication::processEvents();
    logs = 0;
    // The request is how the device side learns the worker's port: the reply goes back to the
    // address and port it came from.
    rig.worker.queueControlDatagram("D1", "VERSION\r", Local, device.localPort());
    QHostAddress from;
    quint16 port = 0;
    QCOMPARE(readOneFrom(device, &from, &port), QByteArray("VERSION\r"));
    device.writeDatagram(reply, from, port);
    QTRY_COMPARE(responses.count(), 1);
    QCOMPARE(responses.at(0).at(0).toString(), QStringLiteral("D1"));
    QCOMPARE(responses.at(0).at(1).toByteArray(), reply);
    // Needs no polling: the log line was queued before the reply, so it has been counted by the
    // time the spy holds the reply.
    QCOMPARE(logs, logged ? 1 : 0);
}

// Dropped, and said in the log rather than dropped unseen: a reply on a socket that knows no
// device at its sender's address would otherwise be lost without a trace. One line for a
// stream of them.
void TestAes67Hubs::replyFromUnknownAddressIsDropped()
{
    Aes67Rig rig;
    QSignalSpy responses(&rig.hub, &AES67Module::commandConfigResponse);
    QStringList logs;
    QObject collector;
    connect(
        &rig.hub, &AES67Module::logData, &collector, [&logs](const QString &t) { logs << t; },
        Qt::QueuedConnection);
    QUdpSocket device;
    QVERIFY(device.bind(Local, 0));
    QUdpSocket stranger;
    if (!stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0))
        QSKIP("127.0.0.2 is not usable here");
    rig.start();
    // Queued merely to bring a datagram out of the configuration socket, whose port the two
    // senders below then aim at.
    rig.worker.queueConfigDatagram("D1", "\x05", Local, device.localPort());
    QHostAddress from;
    quint16 port = 0;
    readOneFrom(device, &from, &port);
    stranger.writeDatagram("foreign", from, port);
    // A block datagram cut after its kind byte: forwarded, never read past its end.
    device.writeDatagram(QByteArray("\x00\x03\x02", 3), from, port);
    // The foreign datagram was sent first. One response in total, and that one the block datagram,
    // shows the foreign one was taken off the socket and dropped.
    QTRY_COMPARE(responses.count(), 1);
    QCOMPARE(responses.at(0).at(1).toByteArray(), QByteArray("\x00\x03\x02", 3));
    // Log lines queue up ahead of the reply that followed them.
    QCOMPARE(logs,
        QStringList { QStringLiteral("Reply from 127.0.0.2 on port %1 dropped (1 time(s)): no "
                                     "device at that address")
                          .arg(port) });
    // A second datagram from the stranger adds no second line. The valid one after it marks the
    // point at which the stranger's has been dealt with.
    stranger.writeDatagram("foreign again", from, port);
    device.writeDatagram(QByteArray("\x00\x03\x02", 3), from, port);
    QTRY_COMPARE(responses.count(), 2);
    QCOMPARE(logs.size(), 1);
}

// A worker's reply sockets ask the system for a free port. Were they bound to let others share
// the address (SO_REUSEADDR on Linux), the system would give that port again to a later socket
// that shares too, and every reply would go to that one: the worker would send on and never
// hear back. The later socket is stood for here by one asking for the port by number.
void TestAes67Hubs::replyPortIsTheWorkersOwn_data()
{
    // Three kinds of worker with two reply sockets each. The status listener is left out because
    // it sits on a port given by number and not on one the system picks.
    QTest::addColumn<WorkerRig::Kind>("kind");
    QTest::addColumn<Socket>("socket");
    QTest::newRow("own AES67, control") << WorkerRig::OwnAes67 << Socket::Control;
    QTest::newRow("own AES67, configuration") << WorkerRig::OwnAes67 << Socket::Config;
    QTest::newRow("Oxlen, control") << WorkerRig::Oxlen << Socket::Control;
    QTest::newRow("Oxlen, configuration") << WorkerRig::Oxlen << Socket::Config;
    QTest::newRow("control device, control") << WorkerRig::Control << Socket::Control;
    QTest::newRow("control device, configuration") << WorkerRig::Control << Socket::Config;
}

void TestAes67Hubs::replyPortIsTheWorkersOwn()
{
    QFETCH(WorkerRig::Kind, kind);
    QFETCH(Socket, socket);
    WorkerRig rig(kind);
    const quint16 port = portOf(rig, socket);
    QVERIFY(port != 0);
    // Created before anything is sent, so that a reply handled early is still counted.
    QSignalSpy results(rig.hub, resultOf(socket));
    QUdpSocket later;
    // The outcome is only remembered here and judged at the end. The check that the reply reached
    // the worker comes first, and it shows the effect a shared port would have.
    const bool shared = later.bind(QHostAddress::AnyIPv4, port,
        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    QUdpSocket device;
    QVERIFY(device.bind(Local, 0));
    // No request was sent, so the worker must accept a reply nobody asked for. The same bytes
    // serve all three kinds, as each hub forwards a reply unchanged whether or not it reads JSON.
    const QByteArray reply(R"({"result":"OK","cmd":"get","param":"/system/device_name"})");
    device.writeDatagram(reply, Local, port);
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 3000);
    QCOMPARE(results.at(0).at(0).toString(), QStringLiteral("D1"));
    QCOMPARE(results.at(0).at(1).toByteArray(), reply);
    QVERIFY2(!shared, "another socket was given the worker's port");
}

// A socket that is ready with no datagram to read (the system announced one and then dropped
// it for its checksum) is reported by Qt no more until it has been read once: every later
// reply or status would lie unread. The worker reads it anyway and says so in the log.
void TestAes67Hubs::readinessWithoutDatagram_data()
{
    QTest::addColumn<WorkerRig::Kind>("kind");
    QTest::addColumn<Socket>("socket");
    QTest::addColumn<QByteArray>("datagram");
    // Fourteen bytes laid out like the format 2 row of aes67Status: a four-byte head, an
    // eight-byte clock identity and two more bytes. The control hub's listener takes a status
    // whatever its first byte is.
    const QByteArray status = QByteArray::fromHex("8002000001020304050607080000");
    // Each datagram is one its listener forwards, so a missing signal can only mean that the
    // socket was not read.
    QTest::newRow("Oxlen, control") << WorkerRig::Oxlen << Socket::Control << QByteArray("{}");
    QTest::newRow("own AES67, configuration")
        << WorkerRig::OwnAes67 << Socket::Config << QByteArray::fromHex("00030201");
    QTest::newRow("own AES67, status") << WorkerRig::OwnAes67 << Socket::Status << status;
    QTest::newRow("control device, status") << WorkerRig::Control << Socket::Status << status;
}

void TestAes67Hubs::readinessWithoutDatagram()
{
    QFETCH(WorkerRig::Kind, kind);
    QFETCH(Socket, socket);
    QFETCH(QByteArray, datagram);
    WorkerRig rig(kind);
    const quint16 port = portOf(rig, socket);
    QSignalSpy results(rig.hub, resultOf(socket));
    // Leaves the worker's socket announced as ready with nothing to read. The order matters: the
    // good datagram below must arrive after that state has come about.
    const BadChecksum bad = dropOneDatagram(port);
    if (bad == BadChecksum::NotSent)
        QSKIP("needs raw sockets (root) and the system's UDP counters");
    QVERIFY2(bad == BadChecksum::Dropped, "the system did not drop the datagram");
    QUdpSocket device;
    QVERIFY(device.bind(Local, 0));
    device.writeDatagram(datagram, Local, port);
    // The good datagram gets through only if the worker read the empty socket once, since that
    // read is what makes Qt report the socket again.
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 3000);
    QCOMPARE(results.at(0).at(1).toByteArray(), datagram);
    QTRY_VERIFY(rig.logged(QStringLiteral("Port %1 was ready with no datagram to read").arg(port)));
}

void TestAes67Hubs::aes67Status_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("master");
    const QByteArray id = QByteArray::fromHex("0102030405060708");
    // In format 2 the clock identity starts at byte 4, right after 80 02 01 00, and is reported as
    // eight hex pairs with colons between them.
    QTest::newRow("format 2") << QByteArray::fromHex("80020100") + id + QByteArray(2, 0) << true
                              << "01:02:03:04:05:06:07:08";
    // In format 3 the identity starts at byte 8, after 80 03 00 00 00 03 00 01, so the second byte
    // has to be read before the identity can be found.
    QTest::newRow("format 3") << QByteArray::fromHex("8003000000030001") + id + QByteArray(10, 0)
                              << true << "01:02:03:04:05:06:07:08";
    // Ten bytes in all: the identity would start at byte 8, but only two bytes of it are there.
    // Such a datagram must be refused as a whole, with no status, no clock master and no signal.
    QTest::newRow("format 3 too short")
        << QByteArray::fromHex("8003000000030001") + id.left(2) << false << QString();
    // A status that ends before its format byte is refused in the same way.
    QTest::newRow("kind only") << QByteArray::fromHex("80") << false << QString();
    // Kind 81 goes into the extended status and leaves the ordinary one alone.
    QTest::newRow("extended") << QByteArray::fromHex("8101") << true << QString();
    // Passed on through StatusResponse but stored nowhere: only kinds 80 and 81 have a place in
    // the record.
    QTest::newRow("other kind") << QByteArray::fromHex("4201") << true << QString();
}

void TestAes67Hubs::aes67Status()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, taken);
    QFETCH(QString, master);
    Aes67Rig rig;
    AES67Device *dev = rig.dev;
    // The record starts absent, so the last check of this test can put its presence down to the
    // datagram.
    QVERIFY(!dev->isPresent());
    QSignalSpy status(&rig.hub, &AES67Module::StatusResponse);
    QSignalSpy masters(&rig.hub, &AES67Module::AesClkMaster);
    // The rig's worker was not started by the hub, so the clock-master signal is joined to the
    // hub's here. It is queued, as it comes from the worker's thread.
    connect(&rig.worker, &VelmarAes67CtrlStatus::AesClkMaster, &rig.hub, &AES67Module::AesClkMaster,
        Qt::QueuedConnection);
    rig.start();
    QUdpSocket device;
    QVERIFY(device.bind(Local, 0));
    // A marker after the datagram tells when the datagram has been handled.
    const QByteArray marker("\x55");
    // Both leave from one socket for one listener over loopback, so once the marker is reported
    // the first datagram has been taken or refused.
    device.writeDatagram(datagram, Local, rig.statusPort);
    device.writeDatagram(marker, Local, rig.statusPort);
    QTRY_VERIFY(!status.isEmpty() && status.last().at(1).toByteArray() == marker);
    // The marker is itself reported, as a kind the record does not store: two reports mean the
    // datagram was taken, one means it was refused.
    QCOMPARE(status.count(), taken ? 2 : 1);
    QCOMPARE(masters.count(), master.isNull() ? 0 : 1);
    if (!master.isNull())
        QCOMPARE(masters.at(0).at(0).toString(), master);
    // Neither the marker nor a kind other than 80 may get into the status, so the record holds the
    // datagram itself or nothing.
    const bool isStatus = datagram.at(0) == char(0x80) && taken;
    QCOMPARE(dev->statusData(), isStatus ? datagram : QByteArray());
    if (datagram.at(0) == char(0x81))
        QCOMPARE(dev->extendedStatusData(), datagram);
    if (isStatus)
        QTRY_VERIFY(dev->isPresent());
}

void TestAes67Hubs::controlStatusAndReplies()
{
    VCTRLModule hub(0);
    VCTRLDevice *dev = listCtrl(hub.getVCTRLDevices(), "C1", "00:00:00:00:00:02");
    QSignalSpy status(&hub, &VCTRLModule::StatusResponse);
    QSignalSpy responses(&hub, &VCTRLModule::commandControlResponse);
    QStringList logs;
    QObject collector;
    connect(
        &hub, &VCTRLModule::logData, &collector, [&logs](const QString &t) { logs << t; },
        Qt::QueuedConnection);
    // Listens to the list and not to the hub, to tell a change of the record from the mere arrival
    // of a status.
    QSignalSpy changes(hub.getVCTRLDevices(), &VCTRLDevices::VCTRLDevicesDataChanged);
    const quint16 statusPort = freePort();
    VelmarCtrlStatus worker(loopbackIndex(), &hub);
    worker.setStatusPort(statusPort);
    const Running running = startWorker(worker);
    QUdpSocket device;
    QVERIFY(device.bind(Local, 0));
    // Whatever its first byte, a control device's status is taken.
    device.writeDatagram(QByteArray::fromHex("42"), Local, statusPort);
    QTRY_COMPARE(status.count(), 1);
    QCOMPARE(dev->statusData(), QByteArray::fromHex("42"));
    QTRY_VERIFY(!changes.isEmpty());
    // The number may depend on how many notices the first status causes, so it is remembered and
    // not assumed to be one.
    const int changesAfterFirst = changes.count();
    device.writeDatagram(QByteArray::fromHex("42"), Local, statusPort);
    QTRY_COMPARE(status.count(), 2);
    QCoreApplication::processEvents();
    // The second status has the same bytes. It is still reported as received, but the list must
    // not announce a change for it, or views would refresh at every repeat.
    QCOMPARE(changes.count(), changesAfterFirst);

    // This hub has no worker of its own, so the command must simply come to nothing. The test's
    // worker does not belong to the hub, and the same command is therefore queued on it directly.
    hub.sendControlCommand("C1", "GET\r", Local, device.localPort());
    QVERIFY(!hub.worker());
    worker.queueControlDatagram("C1", "GET\r", Local, device.localPort());
    QHostAddress from;
    quint16 port = 0;
    QCOMPARE(readOneFrom(device, &from, &port), QByteArray("GET\r"));
    device.writeDatagram("ACK GET 1\r", from, port);
    QTRY_COMPARE(responses.count(), 1);
    QCOMPARE(responses.at(0).at(1).toByteArray(), QByteArray("ACK GET 1\r"));
    // Asked first because last() on an empty list is not allowed.
    QVERIFY(!logs.isEmpty());
    // For a control device an ACK is logged as well, unlike for an AES67 device, where replies()
    // expects no line.
    QCOMPARE(logs.last(), QStringLiteral("ACK GET 1\r"));
}

void TestAes67Hubs::oxlenConfigReplies_data()
{
    // advances says whether the reply must move discovery on by a nextState signal. The three
    // numbers are the sizes of the record's lists afterwards, starting from no channels, no URIs
    // and one stream.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("advances");
    QTest::addColumn<int>("txChannels");
    QTest::addColumn<int>("rxUris");
    QTest::addColumn<int>("streams");
    // Two channels are taken over, and the stream already there stays, since this parameter does
    // not concern it.
    QTest::newRow("transmit channels")
        << QByteArray(R"({"result":"OK","cmd":"get","param":"/system/aes67/tx_channels",)"
                      R"("value":[{"name":"a"},{"name":"b"}]})")
        << true << 2 << 0 << 1;
    QTest::newRow("receive URIs") << QByteArray(
        R"({"result":"OK","cmd":"get","param":"/system/aes67/rx_uris",)"
        R"("value":["sdp://x"]})") << true
                                  << 0 << 1 << 1;
    // An empty value is a valid answer: it moves discovery on and clears the known stream, taking
    // the count from 1 to 0.
    QTest::newRow("streams, empty")
        << QByteArray(R"({"result":"OK","cmd":"get","param":"/system/aes67/streams","value":[]})")
        << true << 0 << 0 << 0;
    // The result is compared with its case. A reply saying "ok" counts as no success, so the
    // stream survives and discovery stays where it is.
    QTest::newRow("ok in lower case")
        << QByteArray(R"({"result":"ok","cmd":"get","param":"/system/aes67/streams","value":[]})")
        << false << 0 << 0 << 1;
    // A param of another JSON type must not be mistaken for a known path: nothing is changed and
    // nothing advances.
    QTest::newRow("param not a string")
        << QByteArray(R"({"result":"OK","cmd":"get","param":5,"value":[]})") << false << 0 << 0
        << 1;
    QTest::newRow("not JSON") << QByteArray("ACK\r") << false << 0 << 0 << 1;
    QTest::newRow("JSON array") << QByteArray("[1,2]") << false << 0 << 0 << 1;
}

void TestAes67Hubs::oxlenConfigReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, advances);
    QFETCH(int, txChannels);
    QFETCH(int, rxUris);
    QFETCH(int, streams);
    AES67Module hub(0);
    AES67Device *dev = listAes67(hub.getAES67Devices(), "X1", "Oxlen-AES67", "00:00:00:00:00:03");
    QVERIFY(dev->oxlenDevData());
    // Asking for an unknown stream by name creates it. This gives every row one stream that a
    // reply might wrongly remove.
    dev->oxlenDevData()->txStreams()->streamByName("old");
    QSignalSpy next(&hub, &AES67Module::nextState);
    QSignalSpy forwarded(&hub, &AES67Module::commandConfigResponse);
    // Called directly, without a worker, so the spies can be read straight afterwards with no
    // polling.
    hub.handle_oxlen_aes67_config_resp("X1", reply);
    QCOMPARE(next.count(), advances ? 1 : 0);
    // Also forwarded when it cannot be read as JSON: the raw reply reaches the hub's listeners
    // whatever the record made of it.
    QCOMPARE(forwarded.count(), 1);
    QCOMPARE(forwarded.at(0).at(1).toByteArray(), reply);
    QCOMPARE(dev->txChannels().size(), txChannels);
    QCOMPARE(dev->rxUris().size(), rxUris);
    QCOMPARE(int(dev->oxlenDevData()->txStreams()->count()), streams);
}

void TestAes67Hubs::oxlenSetReadsReceiveUrisBack()
{
    AES67Module hub(0);
    listAes67(hub.getAES67Devices(), "X1", "Oxlen-AES67", "00:00:00:00:00:03");
    QSignalSpy forwarded(&hub, &AES67Module::commandControlResponse);
    // The first entry announces four channels but lists two, and the second has an empty name.
    // Together they cover a channel list that is too short and an entry to be skipped.
    const QByteArray stream = R"({"result":"OK","cmd":"get","param":"/system/aes67/streams",)"
                              R"("value":[{"name":"S1","num_channels":4,"channels":[1,2],)"
                              R"("mcast_ip":"239.1.2.3","mcast_enable":true},{"name":""}]})";
    hub.handle_oxlen_aes67_config_resp("X1", stream);
    const OxlenAes67TxStreams *s
        = hub.getAES67Devices()->findByName("X1")->oxlenDevData()->txStreams();
    QCOMPARE(int(s->count()), 1);
    QCOMPARE(s->at(0)->name(), QStringLiteral("S1"));
    // num_channels sets the length and missing entries are filled with 0, so [1,2] with a count of
    // 4 becomes 1, 2, 0, 0.
    QCOMPARE(s->at(0)->channels(), (QVector<quint8> { 1, 2, 0, 0 }));
    QCOMPARE(s->at(0)->multicastAddr(), QHostAddress(QStringLiteral("239.1.2.3")));
    QVERIFY(s->at(0)->multicastEnable());
    hub.handle_oxlen_aes67_control_resp(
        "X1", R"({"result":"OK","cmd":"set","param":"/system/aes67/rx_uris"})");
    // The set reply is forwarded once on a hub that has no Oxlen worker running to carry a further
    // request.
    QCOMPARE(forwarded.count(), 1);
}

namespace {

// A device side for a machine: answers each request (optionally twice) on the event loop.
struct DiscoPeer
{
    // What the machine asked for, in order. Requests are noted even while the peer is silent, so
    // the list also shows attempts that went unanswered.
    QStringList requests;
    int answers = 1;
    bool silent = false;
};

void wirePeer(OxlenAes67DevDisco *m, AES67Device *dev, DiscoPeer *peer)
{
    // Holds plain pointers to the machine, the record and the peer, so all three must outlive any
    // answer still waiting in the event queue.
    auto answer = [m, dev, peer](const char *what) {
        peer->requests << QString::fromLatin1(what);
        if (peer->silent)
            return;
        // Answers are posted and not given at once, since the machine is still inside its own
        // request signal. As with a real reply, reqHandled() then arrives from the event loop.
        for (int i = 0; i < peer->answers; ++i)
            QMetaObject::invokeMethod(
                m, [m, dev] { m->reqHandled(dev); }, Qt::QueuedConnection);
    };
    QObject::connect(m, &OxlenAes67DevDisco::req_aes67_tx_info, m, [answer] { answer("tx"); });
    QObject::connect(m, &OxlenAes67DevDisco::req_aes67_rx_info, m, [answer] { answer("rx"); });
    QObject::connect(
        m, &OxlenAes67DevDisco::req_aes67_tx_streams, m, [answer] { answer("streams"); });
}

} // namespace

void TestAes67Hubs::discoveryAnswered_data()
{
    QTest::addColumn<int>("answers");
    QTest::newRow("one answer each") << 1;
    // A repeated answer finds the machine already past the step it belongs to. It must not count
    // for the next request, or a step would be skipped.
    QTest::newRow("answers repeated") << 2;
}

void TestAes67Hubs::discoveryAnswered()
{
    QFETCH(int, answers);
    AES67Device dev;
    dev.setName("X1");
    auto *m = new OxlenAes67DevDisco(&dev);
    // With 5000 as the first value no timeout gets in the way while the peer answers;
    // discoveryGivesUp lowers the same value to 10 to force timeouts.
    m->setTimings(5000, 5);
    DiscoPeer peer;
    peer.answers = answers;
    wirePeer(m, &dev, &peer);
    QSignalSpy done(m, &OxlenAes67DevDisco::dev_discovered_done);
    m->start();
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toString(), QStringLiteral("X1"));
    // Each request appears once and in this order, in the row with doubled answers too.
    QCOMPARE(peer.requests, (QStringList { "tx", "rx", "streams" }));
    QCOMPARE(m->step(), int(OxlenAes67DevDisco::StepDone));
}

void TestAes67Hubs::discoveryGivesUp()
{
    AES67Device dev;
    auto *m = new OxlenAes67DevDisco(&dev);
    m->setTimings(10, 5);
    DiscoPeer peer;
    peer.silent = true;
    wirePeer(m, &dev, &peer);
    m->start();
    // The first attempt and each permitted restart run into a timeout, hence one more than
    // MaxRestarts.
    QTRY_COMPARE(m->timeouts(), OxlenAes67DevDisco::MaxRestarts + 1);
    // Ten times the first timing value set above, long enough for a further attempt to show itself
    // if the machine had not stopped.
    QTest::qWait(100);
    // All nine requests are for the first step: a restart begins from the front, and without an
    // answer the machine does not get past it.
    QCOMPARE(peer.requests, QStringList(QVector<QString>(9, QStringLiteral("tx")).toList()));
    QCOMPARE(m->timeouts(), OxlenAes67DevDisco::MaxRestarts + 1);
}

void TestAes67Hubs::discoveryRefresh()
{
    AES67Device dev;
    auto *m = new OxlenAes67DevDisco(&dev);
    m->setTimings(5000, 5);
    DiscoPeer peer;
    wirePeer(m, &dev, &peer);
    connect(&dev, &AES67Device::discoRefresh, m, &OxlenAes67DevDisco::onRefresh);
    QSignalSpy done(m, &OxlenAes67DevDisco::dev_discovered_done);
    // Silent, so that the run stays open at its first request while the refresh arrives.
    peer.silent = true;
    m->start();
    QTRY_COMPARE(peer.requests.size(), 1);
    emit dev.discoRefresh();
    QCoreApplication::processEvents();
    // A refresh during a run is ignored; a second request here would mean two runs mixed into one.
    QCOMPARE(peer.requests.size(), 1);
    peer.silent = false;
    // Stands in for the answer that the silent peer held back. From here on the peer answers by
    // itself and the run reaches its end.
    m->reqHandled(&dev);
    QTRY_COMPARE(done.count(), 1);
    // Once a run is complete the same signal starts a whole new one, so the request list ends up
    // holding the three steps twice.
    emit dev.discoRefresh();
    QTRY_COMPARE(done.count(), 2);
    QCOMPARE(peer.requests, (QStringList { "tx", "rx", "streams", "tx", "rx", "streams" }));
}

// A device seen first, and a listed device whose host took a new address: sorted alike, and
// back on a subnet the device's compromised row goes absent.
void TestAes67Hubs::discoverySorting_data()
{
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("renumbered");
    QTest::addColumn<QStringList>("expected");
    // A device outside the local subnets is added as compromised and taken out of both ordinary
    // lists, whichever family it has.
    const QStringList moved { "addVCompromisedDevice", "removeAesCompromisedDev",
        "removeVCTRLCompromisedDev" };
    QTest::newRow("own AES67, local")
        << QByteArray("taAES67") << "127.0.0.5" << false << QStringList { "addAesDevice" };
    QTest::newRow("own AES67, outside") << QByteArray("taAES67") << "192.0.2.10" << false << moved;
    // A control family is recognised by a part of its text, so a prefix and a suffix do no harm.
    QTest::newRow("control, local") << QByteArray("My-Oxlen-Control-2") << "127.0.0.5" << false
                                    << QStringList { "addVCTRLDevice" };
    QTest::newRow("control, outside")
        << QByteArray("Oxlen-Control") << "198.51.100.7" << false << moved;
    // The AES67 family, in contrast, must match in full: one character more makes it unknown, and
    // an unknown family causes no signal even from an outside address.
    QTest::newRow("unknown family")
        << QByteArray("taAES67X") << "192.0.2.10" << false << QStringList();
    // An IPv6 address is not sorted at all. Were it treated as simply not local, the device would
    // be listed as compromised.
    QTest::newRow("IPv6 address") << QByteArray("taAES67") << "fe80::1" << false << QStringList();
    // A listed device may have been outside before its address changed, so its compromised row is
    // withdrawn as well as the ordinary one added.
    QTest::newRow("own AES67, renumbered local")
        << QByteArray("taAES67") << "127.0.0.6" << true
        << QStringList { "addAesDevice", "removeVCompromisedDevice" };
    QTest::newRow("control, renumbered local")
        << QByteArray("Oxlen-Control") << "127.0.0.6" << true
        << QStringList { "addVCTRLDevice", "removeVCompromisedDevice" };
    QTest::newRow("control, renumbered outside")
        << QByteArray("Oxlen-Control") << "198.51.100.8" << true << moved;
    // An unknown family is ignored on a change of address just as on first sight, although this
    // address is a local one.
    QTest::newRow("unknown family, renumbered")
        << QByteArray("taAES67X") << "127.0.0.6" << true << QStringList();
}

namespace {

// Records each discovery signal by name; records handed over are freed.
struct DiscoveryLog : QObject
{
    QStringList names;
    QStringList macs;
    explicit DiscoveryLog(TavroMdnsClient *c)
    {
        auto add = [this](const char *n) {
            // The signal hands the record over and nobody else receives it here, so the log frees
            // it, after taking the MAC address from it.
            return [this, n](taDevice *d) {
                names << QString::fromLatin1(n);
                macs << d->macAddress();
                delete d;
            };
        };
        auto remove = [this](const char *n) {
            // Removals carry name and MAC address and no record, so there is nothing to free.
            return [this, n](const QString &, const QString &mac) {
                names << QString::fromLatin1(n);
                macs << mac;
            };
        };
        connect(c, &TavroMdnsClient::addAesDevice, this, add("addAesDevice"));
        connect(c, &TavroMdnsClient::addVCTRLDevice, this, add("addVCTRLDevice"));
        connect(c, &TavroMdnsClient::addVCompromisedDevice, this, add("addVCompromisedDevice"));
        connect(c, &TavroMdnsClient::removeAesDevice, this, remove("removeAesDevice"));
        connect(c, &TavroMdnsClient::removeVCTRLDevice, this, remove("removeVCTRLDevice"));
        connect(c, &TavroMdnsClient::removeVCompromisedDevice, this,
            remove("removeVCompromisedDevice"));
        connect(
            c, &TavroMdnsClient::removeAesCompromisedDev, this, remove("removeAesCompromisedDev"));
        connect(c, &TavroMdnsClient::removeVCTRLCompromisedDev, this,
            remove("removeVCTRLCompromisedDev"));
    }
};

// Carries no address, because the client's slots receive that separately. A removal gets none at
// all.
QMdnsEngine::Service serviceOf(const QByteArray &family)
{
    QMdnsEngine::Service s;
    s.setName("Dev-1");
    s.setAttributes(txtOf(family, "00:00:00:00:00:0d"));
    return s;
}

} // namespace

void TestAes67Hubs::discoverySorting()
{
    QFETCH(QByteArray, family);
    QFETCH(QString, address);
    QFETCH(bool, renumbered);
    QFETCH(QStringList, expected);
    // Not started: the slots are called here, the signals arrive directly.
    TavroMdnsClient client(loopbackIndex(), 22, "_velmar-ad._udp.local.");
    DiscoveryLog log(&client);
    // Both ways in are compared with the same kind of list, and the rows show where they differ: a
    // renumbered local device also loses its compromised row.
    if (renumbered)
        client.onServiceAddressChanged(serviceOf(family), QHostAddress(address));
    else
        client.onServiceAdded(serviceOf(family), QHostAddress(address));
    // Compares the order too: the row is added to its new list before it is taken from the others.
    QCOMPARE(log.names, expected);
    for (const QString &mac : qAsConst(log.macs))
        QCOMPARE(mac, QStringLiteral("00:00:00:00:00:0d"));
}

void TestAes67Hubs::removedServiceNamesItsKind()
{
    TavroMdnsClient client(loopbackIndex(), 22, "_velmar-ad._udp.local.");
    DiscoveryLog log(&client);
    // The slot is given no address, so it cannot tell which list holds the device. The row is
    // withdrawn from the list of its kind and from the compromised one.
    client.onServiceRemoved(serviceOf("Oxlen-Control"));
    client.onServiceRemoved(serviceOf("taAES67"));
    QCOMPARE(log.names,
        (QStringList { "removeVCTRLDevice", "removeVCompromisedDevice", "removeAesDevice",
            "removeVCompromisedDevice" }));
    QCOMPARE(log.macs, QStringList(QVector<QString>(4, "00:00:00:00:00:0d").toList()));
}

// A resolved service is reported once, and again each time its host takes a new address: live,
// and after a restart on a new lease that announces the same SRV and TXT records, each time
// once the old address has left the cache, a second after the new one came. A repeat of the
// address changes nothing; a service whose records changed is resolved again as before and
// followed from there; a service that went is no longer followed. No address query goes out
// for a followed host.
void TestAes67Hubs::clientFollowsTheHostsAddress()
{
    using namespace QMdnsEngine;
    // Time stands still unless the test moves server.now or calls advance(), so the one-second
    // limits below are exact and cost no real waiting.
    FakeServer server;
    VelmarMdnsClient client(1, &server, 22, "_velmar-ad._udp.local.", nullptr);
    QSignalSpy added(&client, &VelmarMdnsClient::serviceAdded);
    QSignalSpy moved(&client, &VelmarMdnsClient::serviceAddressChanged);
    const QByteArray type = "_velmar-ad._udp.local.", inst = "Ctrl-1." + type, host = "ctrl-1.local.";
    const QMap<QByteArray, QByteArray> txt = txtOf("Oxlen-Control", "00:00:00:00:00:0d");
    // Sends pointer, SRV, TXT and address together, as a starting device does. The 2 s before it
    // let the cache treat the address it holds as an older one to be replaced.
    const auto announce = [&](const char *address, const QMap<QByteArray, QByteArray> &t) {
        server.now += 2000;
        server.receive({ rec::ptr(type, inst), rec::srv(inst, host, 49494), rec::txt(inst, t),
            rec::a(host, address) });
    };
    const auto movedTo = [&](int i) {
        return moved.at(i).at(1).value<QHostAddress>().toString();
    };
    server.advance(server.now);
    announce("192.0.2.11", txt);
    // Polled because the first report comes from the event loop; the later moves follow from the
    // fake clock and are checked directly.
    QTRY_COMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(1).value<QHostAddress>(), QHostAddress("192.0.2.11"));
    // Queries up to the first resolution are expected. From here the list shows only what is asked
    // about a host already being followed.
    server.sent.clear();

    server.now += 2000;
    server.receive({ rec::a(host, "192.0.2.12") }); // live
    // advance() moves server.now along, so this call and the one of 1 ms below make exactly 1000
    // ms. The old address is still held at 999 and gone at 1000.
    server.advance(server.now + 999);
    QCOMPARE(moved.count(), 0); // the old address is held for a second yet
    server.advance(server.now + 1);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(movedTo(0), QStringLiteral("192.0.2.12"));
    QCOMPARE(moved.at(0).at(0).value<Service>().name(), QByteArray("Ctrl-1"));
    QCOMPARE(moved.at(0).at(0).value<Service>().attributes(), txt);
    announce("192.0.2.12", txt); // the same again
    announce("192.0.2.13", txt); // back after a restart
    server.advance(server.now + 1000);
    // Two announcements but only one more report: repeating .12 gives none, and .13 gives one when
    // .12 has left the cache a second later.
    QCOMPARE(moved.count(), 2);
    QCOMPARE(movedTo(1), QStringLiteral("192.0.2.13"));
    QCOMPARE(added.count(), 1);

    // Only the TXT record changes. The service is therefore reported through serviceAdded again,
    // with the address already in the cache and not with a new one from the network.
    const QMap<QByteArray, QByteArray> txt2 = txtOf("Oxlen-Control", "00:00:00:00:00:0e");
    server.now += 2000;
    server.receive({ rec::txt(inst, txt2) });
    QTRY_COMPARE(added.count(), 2);
    QCOMPARE(added.at(1).at(1).value<QHostAddress>(), QHostAddress("192.0.2.13"));
    QCoreApplication::processEvents(); // the resolver of the old records goes
    server.now += 2000;
    server.receive({ rec::a(host, "192.0.2.14") });
    server.advance(server.now + 1000);
    // Just one further report for this move: had the resolver of the old records stayed, the same
    // address would have been reported twice.
    QCOMPARE(moved.count(), 3);
    QCOMPARE(movedTo(2), QStringLiteral("192.0.2.14"));
    QCOMPARE(moved.at(2).at(0).value<Service>().attributes(), txt2);

    QSignalSpy removed(&client, &VelmarMdnsClient::serviceRemoved);
    // A lifetime of 0 is the mDNS goodbye. The records remain for one more second, so the removal
    // is seen only after the clock has moved on.
    server.receive({ rec::ptr(type, inst, 0), rec::srv(inst, host, 49494, 0), rec::txt(inst, txt2, 0),
        rec::a(host, "192.0.2.14", 0) });
    server.advance(server.now + 1000);
    QCOMPARE(removed.count(), 1);
    QCoreApplication::processEvents();
    server.now += 2000;
    // The host speaks again without a pointer record, so the service itself is not back and its
    // new address must go unreported.
    server.receive({ rec::srv(inst, host, 49494), rec::a(host, "192.0.2.15") });
    server.advance(server.now + 1000);
    QCOMPARE(moved.count(), 3);
    // Covers the time since server.sent was cleared: following a host relies on what it announces
    // and sends no address question.
    QCOMPARE(server.questionsFor(host, QMdnsEngine::A), 0);
}

// A service updated while a look-up of its host is pending: the look-ups of the old data go,
// so it is reported once, with the data it has now. A pending look-up of data that was
// replaced would report the replaced host and TXT record when it resolved, over the new ones,
// and under updates of a host that never resolves they would pile up. Resolved first, an
// updated service is resolved again and reported again; another service's update leaves its
// look-up. Each step: "add NAME HOST MAC" (pointer, SRV, TXT), "update NAME HOST MAC" (SRV,
// TXT), "a HOST ADDRESS", 2 s apart; each report "NAME MAC at ADDRESS".
void TestAes67Hubs::updateDropsPendingLookUps_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("reported");
    QTest::addColumn<int>("lookUps"); // resolvers at the end
    // The update replaces 0d by 0e before h1 has an address. Exactly one report follows, with 0e,
    // and one resolver remains.
    QTest::newRow("updated before its host resolves")
        << QStringList { "add Ctrl-1 h1 0d", "update Ctrl-1 h1 0e", "a h1 192.0.2.11" }
        << QStringList { "Ctrl-1 0e at 192.0.2.11" } << 1;
    // h1 resolves after the service has moved to h2. Its address must not be reported, as it would
    // put the old host back over the new one.
    QTest::newRow("moved to another host before the old one resolves")
        << QStringList { "add Ctrl-1 h1 0d", "update Ctrl-1 h2 0d", "a h2 192.0.2.12", "a h1 192.0.2.11" }
        << QStringList { "Ctrl-1 0d at 192.0.2.12" } << 1;
    // Twenty updates with the MAC endings 10 to 23 in hex, each different from the last, for a
    // host that never gets an address. One resolver may be left, not twenty-one.
    QStringList churn { "add Ctrl-1 h1 0d" };
    for (int i = 0; i < 20; ++i)
        churn << QStringLiteral("update Ctrl-1 h1 %1").arg(16 + i, 2, 16, QChar('0'));
    QTest::newRow("updated over and over, never resolving") << churn << QStringList() << 1;
    // Here the first data has been reported already, so the update gives a second report, using
    // the address of h1 from the cache.
    QTest::newRow("updated after it resolved")
        << QStringList { "add Ctrl-1 h1 0d", "a h1 192.0.2.11", "update Ctrl-1 h1 0e" }
        << QStringList { "Ctrl-1 0d at 192.0.2.11", "Ctrl-1 0e at 192.0.2.11" } << 1;
    // Ctrl-2 changes while both look-ups are open. The look-up for Ctrl-1 must survive it and
    // report; h2 never resolves, so two resolvers are left.
    QTest::newRow("another service updated")
        << QStringList { "add Ctrl-1 h1 0d", "add Ctrl-2 h2 0f", "update Ctrl-2 h2 10", "a h1 192.0.2.11" }
        << QStringList { "Ctrl-1 0d at 192.0.2.11" } << 2;
}

void TestAes67Hubs::updateDropsPendingLookUps()
{
    using namespace QMdnsEngine;
    QFETCH(QStringList, steps);
    QFETCH(QStringList, reported);
    QFETCH(int, lookUps);
    FakeServer server;
    VelmarMdnsClient client(1, &server, 22, "_velmar-ad._udp.local.", nullptr);
    QStringList got;
    // Shortens each report to the form used in the rows: name, last two characters of the MAC
    // address, and address.
    connect(&client, &VelmarMdnsClient::serviceAdded, &client,
        [&](const Service &s, const QHostAddress &a) {
            got << QString::fromUtf8(s.name()) + ' ' + QString::fromUtf8(s.attributes().value("mac_addr").right(2))
                    + " at " + a.toString();
        });
    const QByteArray type = "_velmar-ad._udp.local.";
    server.advance(server.now);
    for (const QString &step : qAsConst(steps)) {
        const QStringList w = step.split(' ');
        // The second word is a service name for "add" and "update" and a host name for "a", so
        // each step uses only one of these two values.
        const QByteArray inst = w.at(1).toLatin1() + '.' + type, host = w.at(1).toLatin1() + ".local.";
        server.advance(server.now + 2000);
        if (w.at(0) == "a") {
            server.receive({ rec::a(host, w.at(2).toLatin1().constData()) });
        } else {
            const QByteArray target = w.at(2).toLatin1() + ".local.";
            const auto txt = txtOf("Oxlen-Control", "00:00:00:00:00:" + w.at(3).toLatin1());
            QList<Record> records { rec::srv(inst, target, 49494), rec::txt(inst, txt) };
            // Only a new service brings its pointer record, placed ahead of the records it leads
            // to. An update consists of SRV and TXT for a service already known.
            if (w.at(0) == "add")
                records.prepend(rec::ptr(type, inst));
            server.receive(records);
        }
        QCoreApplication::processEvents(); // the resolver of a cached host reports from the event loop
    }
    // Moves on past the last step, so that a look-up which should have been dropped would have
    // time to report.
    server.advance(server.now + 2000);
    QTRY_COMPARE(got, reported);
    // Resolvers let go with a deferred deletion would still be found as children, so those
    // deletions are carried out before the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(client.findChildren<Resolver *>().size(), lookUps);
}

// Services come and go before their hosts resolve (devices that publish no address): a
// removed service's resolver goes with it, so under churn the resolvers stay as many as the
// services still there.
void TestAes67Hubs::resolversBoundedByLiveServices()
{
    using namespace QMdnsEngine;
    FakeServer server;
    VelmarMdnsClient client(1, &server, 22, "_velmar-ad._udp.local.", nullptr);
    QSignalSpy removed(&client, &VelmarMdnsClient::serviceRemoved);
    const QByteArray type = "_velmar-ad._udp.local.";
    // No address record is included, so no host ever resolves and each resolver would stay if
    // nothing but an answer ended it. With a lifetime of 0 the same records become the goodbye.
    const auto records = [&](int i, quint32 ttl) {
        const QByteArray inst = "Dev-" + QByteArray::number(i) + '.' + type;
        const QByteArray host = "dev-" + QByteArray::number(i) + ".local.";
        // Keeps two digits by counting modulo 100. MAC addresses repeat after a hundred services,
        // but no two services present together share one.
        const QByteArray mac = "00:00:00:00:01:" + QByteArray::number(i % 100).rightJustified(2, '0');
        return QList<Record> { rec::ptr(type, inst, ttl), rec::srv(inst, host, 49494, ttl),
            rec::txt(inst, txtOf("Oxlen-Control", mac), ttl) };
    };
    const auto resolvers = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return client.findChildren<Resolver *>().size();
    };
    constexpr int Live = 5, Churned = 300;
    server.advance(server.now);
    int most = 0;
    for (int i = 0; i < Churned; ++i) {
        server.now += 200;
        server.receive(records(i, 120));
        server.advance(server.now);
        // From the sixth service on, each arrival is followed by the goodbye of the one five
        // places earlier: Dev-5 comes and Dev-0 goes.
        if (i >= Live) {
            server.receive(records(i - Live, 0)); // goodbye
            // The second that a record stays after its goodbye has to pass before the service
            // counts as removed.
            server.advance(server.now + 1000);
        }
        most = qMax(most, resolvers());
    }
    // 300 services came and the last 5 were never withdrawn, so 295 removals must have been
    // reported.
    QCOMPARE(removed.count(), Churned - Live);
    // The new service is received before the old one leaves, so one resolver above the number of
    // live services is allowed.
    QVERIFY2(most <= Live + 1, QByteArray::number(most));
    QCOMPARE(resolvers(), Live);
}

void TestAes67Hubs::hubsStartAfterNetworkChange()
{
    AES67Module aes(0);
    VCTRLModule ctrl(0);
    TavroMdnsModule mdns(0);
    // The third hub may be left null when no compromised list is wanted.
    mdns.setHubs(&aes, &ctrl, nullptr);
    aes.init();
    ctrl.init();
    mdns.init();
    // With index 0 the hubs count as initialised without having started a thread. This is the
    // state of a program started before a network was chosen.
    QVERIFY(aes.isInitialized() && ctrl.isInitialized() && mdns.isInitialized());
    QVERIFY(!aes.sapListener() && !aes.aes67Worker() && !ctrl.worker() && !mdns.client());
    aes.changeNetwork(loopbackIndex());
    ctrl.changeNetwork(loopbackIndex());
    mdns.changeNetwork(loopbackIndex());
    // changeNetwork() starts the threads itself on a hub that is already initialised; init() is
    // not called a second time.
    QVERIFY(aes.sapListener() && aes.aes67Worker() && aes.oxlenWorker());
    QVERIFY(aes.sapListener()->running() && aes.aes67Worker()->running()
        && aes.oxlenWorker()->running());
    QVERIFY(ctrl.worker() && ctrl.worker()->running());
    QVERIFY(mdns.client() && mdns.client()->isStarted());

    // A refresh stops the client and starts a new one once the old one's notice is in.
    QSignalSpy refreshed(&mdns, &TavroMdnsModule::TavroMdnsModuleRefreshed);
    QSignalSpy ctrlRefreshed(&ctrl, &VCTRLModule::VCTRLModuleRefreshed);
    mdns.refresh();
    ctrl.refresh();
    // The refresh only asks the old threads to end and returns. The new ones, and the refreshed
    // signal, come from the event loop after the old ones have reported that they finished.
    QCOMPARE(refreshed.count(), 0);
    QTRY_COMPARE(refreshed.count(), 1);
    QTRY_COMPARE(ctrlRefreshed.count(), 1);
    QVERIFY(mdns.client() && mdns.client()->isStarted());
    QVERIFY(ctrl.worker() && ctrl.worker()->running());
}

// A stream the SAP thread has handed over, still queued when the hub goes (no event loop runs
// at exit), is freed with the hub.
void TestAes67Hubs::queuedStreamsGoWithTheHub()
{
    // Installed before the hub exists, so that the stream record created later on the SAP thread
    // is seen by the census.
    ObjectCensus::install();
    {
        AES67Module hub(loopbackIndex());
        hub.init();
        QVERIFY(hub.sapListener());
        QSemaphore handedOver;
        // Direct, so it runs on the SAP thread at the moment of the handover; a queued call would
        // need the event loop this test keeps still. The semaphore is the safe way back to this
        // thread.
        connect(hub.sapListener(), &VelmarAes67Sap::addStream, hub.sapListener(),
            [&](AES67Stream *) { handedOver.release(); }, Qt::DirectConnection);
        // The head contains zero bytes, hence its explicit length of 8; the payload type is
        // likewise closed by a zero byte before the SDP text begins.
        const QByteArray announcement = QByteArray("\x20\x00\x56\x78\x7f\x00\x00\x01", 8)
            + "application/sdp" + '\0'
            + "v=0\r\no=- 7 1 IN IP4 127.0.0.1\r\ns=Queued\r\nc=IN IP4 239.69.1.9/32\r\n"
              "t=0 0\r\nm=audio 5004 RTP/AVP 96\r\na=rtpmap:96 L24/48000/2\r\n";
        QUdpSocket sender;
        QCOMPARE(sender.writeDatagram(announcement, Local, VelmarAes67Sap::SapPort),
            qint64(announcement.size()));
        // Waited for without running this thread's loop, so the record stays queued.
        QVERIFY(handedOver.tryAcquire(1, 5000));
        // Shows that a record really is waiting in the queue; without it, the empty census after
        // the scope would prove nothing.
        QCOMPARE(ObjectCensus::alive<AES67Stream>().size(), 1);
    }
    // The hub has been destroyed without its event loop having run, so the record can only have
    // been freed by the hub's own clean-up.
    QCOMPARE(ObjectCensus::alive<AES67Stream>(), QStringList());
}

void TestAes67Hubs::aes67RefreshEmptiesListsAfterThreadsEnd()
{
    AES67Module hub(loopbackIndex());
    hub.init();
    QVERIFY(hub.aes67Worker());
    listAes67(hub.getAES67Devices(), "A", "taAES67", "00:00:00:00:00:0a");
    listAes67(hub.getAES67Devices(), "B", "taAES67", "00:00:00:00:00:0b");
    QSignalSpy deleted(hub.getAES67Devices(), &AES67Devices::AES67DevicesDevDeleted);
    QSignalSpy refreshed(&hub, &AES67Module::AES67ModuleRefreshed);
    VelmarAes67CtrlStatus *first = hub.aes67Worker();
    hub.refresh();
    // The threads have ended but their objects are gone only after their finished notices.
    QCOMPARE(deleted.count(), 0);
    QTRY_COMPARE(refreshed.count(), 1);
    // The rows go from the end, 1 and then 0, so that a view removing rows one at a time never has
    // the remaining numbers shift under it.
    QCOMPARE(deleted.count(), 2);
    QCOMPARE(deleted.at(0).at(0).toInt(), 1);
    QCOMPARE(deleted.at(1).at(0).toInt(), 0);
    QVERIFY(hub.getAES67Devices()->devices().isEmpty());
    // refreshed is emitted when the new workers are up, not merely when the lists are empty.
    QVERIFY(hub.aes67Worker() && hub.aes67Worker()->running());
    Q_UNUSED(first)
}

void TestAes67Hubs::compromisedCountsAndRefresh()
{
    VCompromisedModule hub(1);
    VCompromisedDevices *list = hub.getVCompromisedDevices();
    for (int i = 0; i < 3; ++i) {
        auto *d = new VCompromisedDevice(nullptr);
        d->setDevType(taDevice::DEV_TYPE_COMPROMISED);
        d->setName(QStringLiteral("V%1").arg(i));
        d->setMacAddress(QStringLiteral("00:00:00:00:01:0%1").arg(i));
        list->addDevice(d);
    }
    // Changes the record alone. The list's change signal is emitted by hand below to make the hub
    // count again.
    list->findByName("V1")->setPresent(false);
    QSignalSpy present(&hub, &VCompromisedModule::VCompromisedThreadsDevCnt);
    QSignalSpy absent(&hub, &VCompromisedModule::VCompromisedThreadsDevErrCnt);
    emit list->VCompromisedDevicesDataChanged(list->findByName("V0"));
    // This hub's first count holds the present devices only, 2 of 3, whereas for the AES67 and
    // control hubs countsMatch() expects every record in it.
    QCOMPARE(present.last().at(0).toInt(), 2);
    QCOMPARE(absent.last().at(0).toInt(), 1);

    QSignalSpy removed(list, &VCompromisedDevices::VCompromisedDevicesDevRemoved);
    QSignalSpy deleted(list, &VCompromisedDevices::VCompromisedDevicesDevDeleted);
    QSignalSpy refreshed(&hub, &VCompromisedModule::VCompromisedModuleRefreshed);
    hub.refresh();
    // No threads have to end here, so the list is emptied inside refresh() and can be checked
    // straight away.
    QVERIFY(list->devices().isEmpty());
    QCOMPARE(removed.count(), 3);
    QCOMPARE(deleted.count(), 3);
    // Again from the last row down: the first notice is for row 2 and the last for row 0.
    QCOMPARE(removed.first().at(0).toInt(), 2);
    QCOMPARE(deleted.last().at(0).toInt(), 0);
    // Emptying the list is only half of the refresh: the hub holds back its refreshed signal until
    // readyForRefresh() is called.
    QCOMPARE(refreshed.count(), 0);
    hub.readyForRefresh();
    QCOMPARE(refreshed.count(), 1);
}

namespace {
// Stands still until a test adds to it, so a device can be made to run out of its alive time
// without waiting for it.
qint64 g_clockMs = 1000000;
qint64 testClock()
{
    return g_clockMs;
}

// The hub's last two counts against the list's own: every record and every one not present.
template <typename List>
bool countsMatch(const List *list, const QSignalSpy &all, const QSignalSpy &absent)
{
    int notPresent = 0;
    for (const taDevice *d : list->devices())
        notPresent += d->isPresent() ? 0 : 1;
    // Both spies must hold something before last() may be called on them, so a hub that has sent
    // no count yet fails the check and does not crash it.
    return !all.isEmpty() && !absent.isEmpty()
        && all.last().at(0).toInt() == list->devices().size()
        && absent.last().at(0).toInt() == notPresent;
}
} // namespace

// The hubs count from what they were told of each record; after every change, by every road a
// presence changes, the counts are those of the whole list.
void TestAes67Hubs::aes67CountsFollowPresence()
{
    // Set before any record is listed, so that every time a device remembers comes from the same
    // clock.
    DeviceClock::setSource(&testClock);
    Aes67Rig rig; // D1 of family 0, absent until its status comes
    AES67Devices *list = rig.hub.getAES67Devices();
    QSignalSpy all(&rig.hub, &AES67Module::AesThreadsDevCnt);
    QSignalSpy absent(&rig.hub, &AES67Module::AesThreadsDevErrCnt);
    rig.start();
    listAes67(list, "D2", "taAES67", "00:00:00:00:00:02", QHostAddress("192.0.2.2"));
    QVERIFY(countsMatch(list, all, absent));
    // D1 and D2 are both absent: being listed does not make a device of this family present, only
    // its status does.
    QCOMPARE(absent.last().at(0).toInt(), 2);
    listAes67(list, "X1", "Oxlen-AES67", "00:00:00:00:00:11");
    listAes67(list, "X2", "Oxlen-AES67", "00:00:00:00:00:12");
    QVERIFY(countsMatch(list, all, absent));
    // Still 2 after two more records: an Oxlen device counts as present from the moment it is
    // listed.
    QCOMPARE(absent.last().at(0).toInt(), 2);
    // status: present
    QUdpSocket device;
    QVERIFY(device.bind(Local, 0));
    // Sixteen bytes with only the kind set. The format byte is 0, so neither layout with a clock
    // identity applies, yet the status still proves the device is alive.
    QByteArray status(16, '\0');
    status[0] = char(0x80);
    device.writeDatagram(status, Local, rig.statusPort);
    QTRY_VERIFY(rig.dev->isPresent());
    QVERIFY(countsMatch(list, all, absent));
    // D1 has become present, which leaves D2 as the absent one.
    QCOMPARE(absent.last().at(0).toInt(), 1);
    // goodbye: absent
    list->removeDevice("X2", "00:00:00:00:00:12");
    QVERIFY(countsMatch(list, all, absent));
    QCOMPARE(absent.last().at(0).toInt(), 2);
    // silent past its alive time: absent at the refresh
    g_clockMs += 60000;
    list->refreshAES67Devices();
    QVERIFY(countsMatch(list, all, absent));
    // D1 has joined D2 and X2. X1 stays present through the same 60 s without ever having sent a
    // status.
    QCOMPARE(absent.last().at(0).toInt(), 3);
    // announced again: present again
    listAes67(list, "X2", "Oxlen-AES67", "00:00:00:00:00:12");
    QVERIFY(countsMatch(list, all, absent));
    // Announcing X2 again revives the record marked absent, leaving D1 and D2.
    QCOMPARE(absent.last().at(0).toInt(), 2);
    // the list emptied and filled anew
    list->clear();
    listAes67(list, "Y1", "Oxlen-AES67", "00:00:00:00:00:21");
    QVERIFY(countsMatch(list, all, absent));
    // Nothing may be carried over from the cleared list. A stale record in the counting would show
    // up here as more than 1 in all or as an absent one.
    QCOMPARE(all.last().at(0).toInt(), 1);
    QCOMPARE(absent.last().at(0).toInt(), 0);
    // The clock source is shared by the whole process, so it is put back for the tests that
    // follow.
    DeviceClock::setSource(nullptr);
}

void TestAes67Hubs::controlCountsFollowPresence()
{
    VCTRLModule hub(0);
    VCTRLDevices *list = hub.getVCTRLDevices();
    QSignalSpy all(&hub, &VCTRLModule::VCTRLThreadsDevCnt);
    QSignalSpy absent(&hub, &VCTRLModule::VCTRLThreadsDevErrCnt);
    listCtrl(list, "C1", "00:00:00:00:00:01");
    listCtrl(list, "C2", "00:00:00:00:00:02");
    list->removeDevice("C1", "00:00:00:00:00:01");
    QVERIFY(countsMatch(list, all, absent));
    // removeDevice() keeps the record and marks it absent, so C1 still counts.
    // removeDeviceByName(), used next, takes it out of the list.
    QCOMPARE(absent.last().at(0).toInt(), 1);
    // The user deletes the absent one and another comes: as many records as before, and the
    // freed record's place may be taken by the new one.
    list->removeDeviceByName("C1", taDevice::DEV_TYPE_CTRL);
    // Frees the deleted record now, so that the allocator may hand its address to C3. Counting by
    // record address must not confuse the two.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    listCtrl(list, "C3", "00:00:00:00:00:03");
    QVERIFY(countsMatch(list, all, absent));
    QCOMPARE(all.last().at(0).toInt(), 2);
    QCOMPARE(absent.last().at(0).toInt(), 0);
    // the status of an absent device brings it back
    list->removeDevice("C3", "00:00:00:00:00:03");
    QCOMPARE(absent.last().at(0).toInt(), 1);
    const quint16 statusPort = freePort();
    VelmarCtrlStatus worker(loopbackIndex(), &hub);
    worker.setStatusPort(statusPort);
    const Running running = startWorker(worker);
    // Both records were listed at 127.0.0.1. C2 is moved away so that the status from there can
    // only belong to C3.
    list->findByName("C3")->setAddress(Local);
    list->findByName("C2")->setAddress(QHostAddress("192.0.2.2"));
    QUdpSocket device;
    QVERIFY(device.bind(Local, 0));
    device.writeDatagram(QByteArray::fromHex("42"), Local, statusPort);
    QTRY_VERIFY(list->findByName("C3")->isPresent());
    QVERIFY(countsMatch(list, all, absent));
    QCOMPARE(absent.last().at(0).toInt(), 0);
}

void TestAes67Hubs::userDeletion_data()
{
    // Selects what the action carries: 0 the address of a listed record, 1 its name, 2 the address
    // of a record in neither list.
    QTest::addColumn<int>("how");
    QTest::newRow("record address") << 0;
    QTest::newRow("name") << 1;
    QTest::newRow("address of no listed record") << 2;
}

void TestAes67Hubs::userDeletion()
{
    QFETCH(int, how);
    AES67Module aes(0);
    listAes67(aes.getAES67Devices(), "A", "taAES67", "00:00:00:00:00:0a");
    AES67Device *b = listAes67(aes.getAES67Devices(), "B", "taAES67", "00:00:00:00:00:0b");
    VCTRLModule ctrl(0);
    VCTRLDevice *c = listCtrl(ctrl.getVCTRLDevices(), "C", "00:00:00:00:00:0c");
    QSignalSpy aesDeleted(aes.getAES67Devices(), &AES67Devices::AES67DevicesDevDeleted);
    QSignalSpy ctrlDeleted(ctrl.getVCTRLDevices(), &VCTRLDevices::VCTRLDevicesDevDeleted);
    QSignalSpy aesLog(&aes, &AES67Module::logData);
    QSignalSpy ctrlLog(&ctrl, &VCTRLModule::logData);
    QAction forAes;
    QAction forCtrl;
    // A real record that was never listed, so its address is valid but matches no entry.
    AES67Device stray;
    if (how == 0) {
        // Stored as a 64-bit number and not as a pointer type, since actionDeleteDevice() takes
        // either such a number or a name.
        forAes.setData(quint64(quintptr(b)));
        forCtrl.setData(quint64(quintptr(c)));
    } else if (how == 1) {
        forAes.setData(QStringLiteral("B"));
        forCtrl.setData(QStringLiteral("C"));
    } else {
        forAes.setData(quint64(quintptr(&stray)));
        forCtrl.setData(quint64(quintptr(&stray)));
    }
    // triggered() passes nothing about the device, so the slot depends on the action that called
    // it for the data set above.
    connect(&forAes, &QAction::triggered, &aes, &AES67Module::actionDeleteDevice);
    connect(&forCtrl, &QAction::triggered, &ctrl, &VCTRLModule::actionDeleteDevice);
    forAes.trigger();
    forCtrl.trigger();
    if (how == 2) {
        // An address that matches nothing must have no effect at all: no row deleted and no log
        // line claiming a removal.
        QCOMPARE(aesDeleted.count() + ctrlDeleted.count() + aesLog.count() + ctrlLog.count(), 0);
        return;
    }
    QCOMPARE(aesLog.last().at(0).toString(), QStringLiteral("Removed AES67 Device [B]."));
    // B was listed second, so its row is 1; C is alone in its list, so its row is 0.
    QCOMPARE(aesDeleted.last().at(0).toInt(), 1);
    QCOMPARE(ctrlLog.last().at(0).toString(), QStringLiteral("Removed VCTRL Device [C]."));
    QCOMPARE(ctrlDeleted.last().at(0).toInt(), 0);
}

void TestAes67Hubs::deletionNoticeLeavesTheLock_data()
{
    QTest::addColumn<int>("hub");
    QTest::newRow("AES67") << 0;
    QTest::newRow("control") << 1;
    QTest::newRow("compromised") << 2;
}

// The window removes the row while the deletion notice runs; a receiver that waits in a nested
// event loop (a modal box) meanwhile must find the hub's lock free for a second deletion.
void TestAes67Hubs::deletionNoticeLeavesTheLock()
{
    QFETCH(int, hub);
    AES67Module aes(0);
    VCTRLModule ctrl(0);
    VCompromisedModule compromised(0);
    QObject *list = nullptr;
    QObject *module = nullptr;
    const char *deleted = nullptr;
    // All three hubs have a slot of this name, so the string connections below work on a plain
    // QObject pointer.
    const char *slot = SLOT(actionDeleteDevice());
    if (hub == 0) {
        listAes67(aes.getAES67Devices(), "A", "taAES67", "00:00:00:00:00:0a");
        listAes67(aes.getAES67Devices(), "B", "taAES67", "00:00:00:00:00:0b");
        list = aes.getAES67Devices();
        module = &aes;
        deleted = SIGNAL(AES67DevicesDevDeleted(int));
    } else if (hub == 1) {
        listCtrl(ctrl.getVCTRLDevices(), "A", "00:00:00:00:00:0a");
        listCtrl(ctrl.getVCTRLDevices(), "B", "00:00:00:00:00:0b");
        list = ctrl.getVCTRLDevices();
        module = &ctrl;
        deleted = SIGNAL(VCTRLDevicesDevDeleted(int));
    } else {
        // The name doubles as the last digit of the MAC address, giving 0A and 0B, because the two
        // records must differ in it to be listed as two devices.
        for (const char *name : { "A", "B" }) {
            auto *d = new VCompromisedDevice(nullptr);
            d->setDevType(taDevice::DEV_TYPE_COMPROMISED);
            d->setName(name);
            d->setMacAddress(QStringLiteral("00:00:00:00:00:0") + name);
            compromised.getVCompromisedDevices()->addDevice(d);
        }
        list = compromised.getVCompromisedDevices();
        module = &compromised;
        deleted = SIGNAL(VCompromisedDevicesDevDeleted(int));
    }
    QAction first;
    QAction second;
    first.setData(QStringLiteral("A"));
    second.setData(QStringLiteral("B"));
    connect(&first, SIGNAL(triggered()), module, slot);
    connect(&second, SIGNAL(triggered()), module, slot);
    // Connected before the receiver below and therefore called first, so A's notice is recorded
    // ahead of B's although B's is sent while A's is still running.
    QSignalSpy notices(list, deleted);
    bool nested = false;
    QObject receiver;
    auto onDeleted = [&] {
        // The second deletion sends the same notice and comes back here. Without the flag it would
        // open a nested loop of its own and trigger again.
        if (nested)
            return;
        nested = true;
        runNestedLoop([&] { second.trigger(); });
    };
    // A lambda needs a connection by member pointer, so each list type is named here and the
    // generic list and deleted strings cannot be used.
    if (hub == 0)
        connect(aes.getAES67Devices(), &AES67Devices::AES67DevicesDevDeleted, &receiver, onDeleted);
    else if (hub == 1)
        connect(
            ctrl.getVCTRLDevices(), &VCTRLDevices::VCTRLDevicesDevDeleted, &receiver, onDeleted);
    else
        connect(compromised.getVCompromisedDevices(),
            &VCompromisedDevices::VCompromisedDevicesDevDeleted, &receiver, onDeleted);
    {
        // A lock held during the notice would leave this thread waiting for itself for good. The
        // scope limits the watch to the one call that can hang.
        const HangWatchdog watchdog(10000,
            QByteArray("a second deletion in a nested loop waits for the hub's lock: ")
                + QTest::currentDataTag());
        first.trigger();
    }
    QCOMPARE(notices.count(), 2);
    QCOMPARE(notices.at(0).at(0).toInt(), 0);
    // B is reported at row 1 and not 0: while A's notice runs, A's row still counts in the
    // numbering.
    QCOMPARE(notices.at(1).at(0).toInt(), 1);
}

QTEST_MAIN(TestAes67Hubs)
#include "tst_aes67_hubs.moc"
