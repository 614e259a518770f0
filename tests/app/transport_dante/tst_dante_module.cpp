#include "DanteDeviceRoute.h"
#include "DanteModule.h"
#include "DanteRoutingAccess.h"
#include "DanteReplyGrammar.h"
#include "DevDisco.h"
#include "RouterModel.h"

#include "HangWatchdog.h"
#include "UdpFaults.h"

#include <QAction>
#include <QMetaMethod>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

namespace {
const QString kProbeName = QStringLiteral("amp-1");
const QString kProbeAddress = QStringLiteral("192.0.2.12");
const QHostAddress kLocal(QHostAddress::LocalHost);

// The hub with its network on the loopback interface, so that it opens its UDP command socket
// (its Dante thread finds no Dante service there), one record at 127.0.0.1 and that device's
// socket. The hub's log lines and the replies it hands on are collected.
struct LoopbackHub
{
    DanteModule m { QNetworkInterface::interfaceFromName(QStringLiteral("lo")).index() };
    DanteDevice *dev = nullptr;
    QUdpSocket device;
    QStringList logs;
    QSignalSpy responses { &m, &DanteModule::commandResponse };

    LoopbackHub()
    {
        QObject::connect(&m, &DanteModule::logData, [this](const QString &line) { logs << line; });
        m.init();
        m.addDevice("amp-1", "amp-1", "Marvo", "VelmarT");
        m.handleMacAddress("amp-1", qToBigEndian(kLocal.toIPv4Address()), "00:1d:c1:00:00:01");
        dev = m.getDanteDevices()->findByName("amp-1");
        device.bind(kLocal, 0);
    }
    // Ready for a case: the record listed, both sockets open.
    bool ready() const { return dev && port() != 0 && device.localPort() != 0; }
    quint16 port() const { return m.commandPort(); }
    void reply(const QByteArray &bytes) { device.writeDatagram(bytes, kLocal, port()); }
    int logged(const QString &part) const
    {
        int n = 0;
        for (const QString &l : logs)
            n += l.contains(part) ? 1 : 0;
        return n;
    }
};
} // namespace

// Takes every signal of the hub, its list and its records, and at each one does what the
// adapter box does to its caller: a nested event loop. In it the hub gets what its socket,
// thread and drain bring meanwhile (a reply datagram, a Dante report, a queued UDP command and
// a drain pass), and the Dante thread writes the routing model under the router's lock.
class NestedLoopReceiver : public QObject
{
    Q_OBJECT
public:
    NestedLoopReceiver(DanteModule *module, RouterModel *router)
        : m_module(module)
        , m_router(router)
    { }

    // Every signal the class of sender declares below base.
    void watch(QObject *sender, const QMetaObject &base)
    {
        const QMetaObject *mo = sender->metaObject();
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("onSignal()"));
        for (int i = base.methodCount(); i < mo->methodCount(); ++i) {
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                connect(sender, mo->method(i), this, slot);
        }
    }

    int loops = 0;
    // The signals during which the Dante thread could not write the routing model.
    QStringList routerLockHeld;

public slots:
    void onSignal()
    {
        if (m_depth > 0)
            return;
        ++m_depth;
        ++loops;
        const QString signal = QString::fromLatin1(
            sender()->metaObject()->method(senderSignalIndex()).methodSignature());
        std::atomic<bool> routerFree { true };
        std::thread writer([this, &routerFree] {
            if (m_router->lock()->tryLock(200))
                m_router->lock()->unlock();
            else
                routerFree = false;
        });
        runNestedLoop([this] {
            QHostAddress from(kProbeAddress);
            m_module->handleDataGram(from, "ACK GETLOCKP=0");
            m_module->handleParamLock(kProbeName, false);
            m_module->sendUdpCommand(kProbeName, "GSTAT\r", from, DanteModule::kCommandPort);
            m_module->pollDanteData();
        });
        writer.join();
        if (!routerFree)
            routerLockHeld << signal;
        --m_depth;
    }

private:
    DanteModule *m_module;
    RouterModel *m_router;
    int m_depth = 0;
};

// The hub without a network: no Dante thread, every slot driven directly.
class TestDanteModule : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void noNetwork();
    void lostDeviceComesBack();
    void addingAListedDeviceChangesNothing();
    void idsOfALaterReportFillWhatTheFirstLacked_data();
    void idsOfALaterReportFillWhatTheFirstLacked();
    void errorCountCoversAbsentAndUndiscovered();
    void datagramReplies_data();
    void datagramReplies();
    void datagramFromUnknownAddress();
    void replyPortIsTheHubsOwn();
    void replyFromUnknownAddressIsLogged();
    void readinessWithoutDatagram();
    void udpWithoutAddressSendsNothing();
    void stopDropsEveryQueuedDatagram();
    void conmonTimeoutNeedsAListedName();
    void routesDoNotOutliveTheirModel();
    void routeReadWhileTheRouterRewritesIt();
    void nestedLoopInAReceiverDoesNotHang_data();
    void nestedLoopInAReceiverDoesNotHang();

private:
    DanteDevice *addPresent(DanteModule &m, const QString &name, const QString &vendor,
        const QString &address = QString());
};

void TestDanteModule::init()
{
    DevDisco::setTimings(600000, 0);
}

DanteDevice *TestDanteModule::addPresent(
    DanteModule &m, const QString &name, const QString &vendor, const QString &address)
{
    m.addDevice(name, name, "Marvo", vendor);
    DanteDevice *dev = m.getDanteDevices()->findByName(name);
    if (dev && !address.isEmpty()) {
        // The interface answer carries the address in network byte order.
        const quint32 ip = qToBigEndian(QHostAddress(address).toIPv4Address());
        m.handleMacAddress(name, ip, QStringLiteral("00:1d:c1:00:00:01"));
    }
    return dev;
}

void TestDanteModule::noNetwork()
{
    DanteModule m(0);
    QSignalSpy discovered(&m, &DanteModule::DanteDomainDiscovered);
    QSignalSpy log(&m, &DanteModule::logData);
    m.init();
    QVERIFY(m.isInitialized());
    QCOMPARE(discovered.count(), 1);
    QVERIFY(!m.getConmon());
    QVERIFY(!m.isDomainActive());
    m.refresh();
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("Dante Module: refresh issued"));
    m.clean();
    QVERIFY(!m.isInitialized());
}

void TestDanteModule::lostDeviceComesBack()
{
    DanteModule m(0);
    addPresent(m, "a-1", "VelmarT");
    DanteDevice *dev = addPresent(m, "b-1", "VelmarT");
    QVERIFY(dev);
    DevDisco *first = dev->discoveryMachine();
    QVERIFY(first);
    QSignalSpy removed(&m, &DanteModule::danteThreadsDeviceRemove);
    m.removeDevice("b-1");
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), 1);
    QVERIFY(!dev->isPresent());
    QVERIFY(!dev->discoveryMachine());
    m.reAddDevice("b-1", "b-1");
    int index = -1;
    QCOMPARE(m.getDanteDevices()->findByName("b-1", &index), dev);
    QCOMPARE(index, 1);
    QVERIFY(dev->isPresent());
    QVERIFY(dev->discoveryMachine());
    QTRY_COMPARE(dev->discoveryMachine()->state(), int(DevDisco::StateDanteInfo));
    // Unknown names change nothing.
    m.removeDevice("nobody");
    m.reAddDevice("nobody", "nobody");
    QCOMPARE(m.getDanteDevices()->danteDevices().size(), 2);
}

void TestDanteModule::addingAListedDeviceChangesNothing()
{
    DanteModule m(0);
    DanteDevice *dev = addPresent(m, "a-1", "VelmarT");
    DevDisco *disco = dev->discoveryMachine();
    QSignalSpy added(&m, &DanteModule::danteThreadsDeviceAdd);
    QSignalSpy data(&m, &DanteModule::danteThreadsDevDataChanged);
    m.addDevice("a-1", "a-1", "Other", "Acme");
    QCOMPARE(added.count(), 0);
    QCOMPARE(data.count(), 0);
    QCOMPARE(m.getDanteDevices()->danteDevices().size(), 1);
    QCOMPARE(dev->discoveryMachine(), disco);
    QCOMPARE(dev->vendorId(), QStringLiteral("VelmarT"));
}

// A device whose channel advert is resolved first is reported without ids, then again with
// them. The record keeps what it has, but what the first report lacked comes from the later one
// (else a partner's device never got its vendor id: no transport, no plug-in and no MCU version
// question, for good); discovery that is at or past the product question begins again.
void TestDanteModule::idsOfALaterReportFillWhatTheFirstLacked_data()
{
    QTest::addColumn<bool>("productAnswered");
    QTest::newRow("before the product question") << false;
    QTest::newRow("after the product answer") << true;
}

void TestDanteModule::idsOfALaterReportFillWhatTheFirstLacked()
{
    QFETCH(bool, productAnswered);
    DanteModule m(0);
    const QString name = QStringLiteral("Jesko-1");
    const QByteArray productId = QByteArray::fromHex("0000000000000001");
    const quint32 caps = 0x80000001u; // a partner's device that takes commands by UDP
    auto answerInfoAndProduct = [&](DevDisco *disco) {
        QTRY_COMPARE(disco->state(), int(DevDisco::StateDanteInfo));
        m.handleDanteInfo(name, "Jesko", 0, 0);
        QTRY_COMPARE(disco->state(), int(DevDisco::StateProductId));
        m.handleProductId(productId, "Merrowin", name, 0x01000000, "Jesko", 0, 0, caps);
        // Without Dante lock capability the lock step is passed at once.
        QTRY_COMPARE(disco->state(), int(DevDisco::StateMacAddress));
    };
    m.addDevice(QString(), name, QByteArray(), QString());
    DanteDevice *dev = m.getDanteDevices()->findByName(name);
    QVERIFY(dev && dev->discoveryMachine());
    DevDisco *disco = dev->discoveryMachine();
    if (productAnswered) {
        answerInfoAndProduct(disco);
        QCOMPARE(dev->commandTransport(), int(DanteReplyGrammar::TransportUnknown));
    }
    m.addDevice(name, name, "Jesko", "Merrowin");
    QCOMPARE(m.getDanteDevices()->danteDevices().size(), 1);
    QCOMPARE(dev->discoveryMachine(), disco);
    QCOMPARE(dev->vendorId(), QStringLiteral("Merrowin"));
    QCOMPARE(dev->defaultName(), name);
    QCOMPARE(dev->model(), QStringLiteral("Jesko"));
    answerInfoAndProduct(disco);
    QCOMPARE(dev->commandTransport(), int(DanteReplyGrammar::TransportUdp));
    // A third report changes nothing any more.
    m.addDevice("Other", name, "Other", "Acme");
    QCOMPARE(dev->vendorId(), QStringLiteral("Merrowin"));
    QCOMPARE(dev->defaultName(), name);
    QCOMPARE(disco->state(), int(DevDisco::StateMacAddress));
}

void TestDanteModule::errorCountCoversAbsentAndUndiscovered()
{
    DanteModule m(0);
    addPresent(m, "absent-1", "VelmarT");
    DanteDevice *asking = addPresent(m, "asking-1", "VelmarT");
    DanteDevice *known = addPresent(m, "known-1", "VelmarT");
    m.removeDevice("absent-1");
    // A present record without a running machine counts as known.
    m.removeDevice("known-1");
    known->setPresent(true);
    QSignalSpy errors(&m, &DanteModule::danteThreadsDevErrCnt);
    QSignalSpy count(&m, &DanteModule::danteThreadsDevCnt);
    emit asking->DataChanged();
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), 2);
    QCOMPARE(count.at(0).at(0).toInt(), 3);
    QCOMPARE(asking->discoveryState(), int(DevDisco::StateDanteInfo));
}

void TestDanteModule::datagramReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint32>("mcuBefore");
    QTest::addColumn<quint32>("mcu");
    QTest::addColumn<bool>("locked");
    QTest::newRow("version") << QByteArray("ACK VERSION 2.13") << 0u << ((2u << 16) | 13) << false;
    QTest::newRow("version with build")
        << QByteArray("ACK VERSION=1.4.7 build") << 0u << ((1u << 16) | 4) << false;
    QTest::newRow("version without dot") << QByteArray("ACK VERSION=7") << 5u << 5u << false;
    QTest::newRow("locked") << QByteArray("ACK GETLOCKP=1\r\n") << 5u << 5u << true;
    QTest::newRow("unlocked") << QByteArray("ACK GETLOCKP=0") << 5u << 5u << false;
    QTest::newRow("refused, no version yet") << QByteArray("NACK VERSION") << 0u << 0u << false;
    QTest::newRow("refused, version kept") << QByteArray("NACK VERSION") << 9u << 9u << false;
}

void TestDanteModule::datagramReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(quint32, mcuBefore);
    DanteModule m(0);
    DanteDevice *dev = addPresent(m, "amp-1", "VelmarT", "192.0.2.12");
    QCOMPARE(dev->address(), QHostAddress("192.0.2.12"));
    dev->setMcuVersion(mcuBefore);
    dev->setParamLock(false);
    dev->setPendingUdpCommands(3);
    QSignalSpy responses(&m, &DanteModule::commandResponse);
    QHostAddress from("192.0.2.12");
    m.handleDataGram(from, reply);
    QTEST(dev->mcuVersion(), "mcu");
    QTEST(dev->paramLock(), "locked");
    // Handed on once, unchanged.
    QCOMPARE(responses.count(), 1);
    QCOMPARE(responses.at(0).at(0).toString(), QStringLiteral("amp-1"));
    QCOMPARE(responses.at(0).at(1).toByteArray(), reply);
    if (reply.startsWith("ACK VERSION"))
        QCOMPARE(dev->pendingUdpCommands(), quint8(0));
}

void TestDanteModule::datagramFromUnknownAddress()
{
    DanteModule m(0);
    DanteDevice *dev = addPresent(m, "amp-1", "VelmarT", "192.0.2.12");
    QSignalSpy responses(&m, &DanteModule::commandResponse);
    QHostAddress from("192.0.2.99");
    m.handleDataGram(from, "ACK VERSION 3.1");
    QCOMPARE(responses.count(), 0);
    QCOMPARE(dev->mcuVersion(), 0u);
}

// The hub's command socket asks the system for a free port. Were it bound to let others share
// the address (SO_REUSEADDR on Linux), the system would give that port again to a later socket
// that shares too, and every reply would go to that one: the hub would send on and never hear
// back. The later socket is stood for here by one asking for the port by number.
void TestDanteModule::replyPortIsTheHubsOwn()
{
    LoopbackHub hub;
    QVERIFY(hub.ready());
    QUdpSocket later;
    const bool shared = later.bind(QHostAddress::AnyIPv4, hub.port(),
        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    hub.reply("ACK GETLOCKP=1\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(hub.responses.count(), 1, 3000);
    QCOMPARE(hub.responses.at(0).at(0).toString(), QStringLiteral("amp-1"));
    QCOMPARE(hub.responses.at(0).at(1).toByteArray(), QByteArray("ACK GETLOCKP=1\r\n"));
    QVERIFY(hub.dev->paramLock());
    QVERIFY2(!shared, "another socket was given the hub's port");
}

// Dropped, and said in the log rather than dropped unseen: a positive reply from an address no
// record has is otherwise lost without a trace. One line for a stream of them.
void TestDanteModule::replyFromUnknownAddressIsLogged()
{
    LoopbackHub hub;
    QVERIFY(hub.ready());
    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress("127.0.0.2"), 0));
    const QString line = QStringLiteral(
        "Reply from 127.0.0.2 on port %1 dropped (1 time(s)): no device at that address")
                             .arg(hub.port());
    for (int round = 1; round <= 2; ++round) {
        stranger.writeDatagram("ACK VERSION 3.1", kLocal, hub.port());
        // Sent after the stranger's: once it is handed on, the stranger's has been read.
        hub.reply("ACK GETLOCKP=0");
        QTRY_COMPARE_WITH_TIMEOUT(hub.responses.count(), round, 3000);
        QCOMPARE(hub.responses.at(round - 1).at(0).toString(), QStringLiteral("amp-1"));
        QCOMPARE(hub.logged(line), 1);
        QCOMPARE(hub.logged(QStringLiteral("Reply from 127.0.0.2")), 1);
    }
    QCOMPARE(hub.dev->mcuVersion(), 0u);
}

// A socket that is ready with no datagram to read (the system announced one and then dropped
// it for its checksum) is reported by Qt no more until it has been read once: every later reply
// would lie unread. The hub reads it anyway and says so in the log.
void TestDanteModule::readinessWithoutDatagram()
{
    LoopbackHub hub;
    QVERIFY(hub.ready());
    const BadChecksum bad = dropOneDatagram(hub.port());
    if (bad == BadChecksum::NotSent)
        QSKIP("needs raw sockets (root) and the system's UDP counters");
    QVERIFY2(bad == BadChecksum::Dropped, "the system did not drop the datagram");
    hub.reply("ACK VERSION 2.13");
    QTRY_COMPARE_WITH_TIMEOUT(hub.responses.count(), 1, 3000);
    QCOMPARE(hub.responses.at(0).at(1).toByteArray(), QByteArray("ACK VERSION 2.13"));
    QCOMPARE(hub.dev->mcuVersion(), (2u << 16) | 13);
    const QString line
        = QStringLiteral("Port %1 was ready with no datagram to read").arg(hub.port());
    QTRY_COMPARE(hub.logged(line), 1);
}

void TestDanteModule::udpWithoutAddressSendsNothing()
{
    DanteModule m(0);
    DanteDevice *dev = addPresent(m, "amp-1", "VelmarT");
    dev->setCommandTransport(2);
    QSignalSpy log(&m, &DanteModule::logData);
    m.sendDeviceCommand(dev, "VERSION\r");
    QCOMPARE(m.queuedDatagrams(), 0);
    QCOMPARE(log.count(), 0);
}

void TestDanteModule::stopDropsEveryQueuedDatagram()
{
    DanteModule m(0);
    for (const char *name : { "a-1", "b-1", "c-1" })
        m.sendUdpCommand(name, "VERSION\r", QHostAddress("192.0.2.12"), 49494);
    QCOMPARE(m.queuedDatagrams(), 3);
    m.stopVelmarCommands("a-1", true);
    QCOMPARE(m.queuedDatagrams(), 0);
}

void TestDanteModule::conmonTimeoutNeedsAListedName()
{
    DanteModule m(0);
    addPresent(m, "amp-1", "VelmarT");
    QSignalSpy timeouts(&m, &DanteModule::DeviceTimeout);
    m.conmonTimeOut(QString());
    m.conmonTimeOut("nobody");
    QCOMPARE(timeouts.count(), 0);
    m.conmonTimeOut("amp-1");
    QCOMPARE(timeouts.count(), 1);
    QCOMPARE(timeouts.at(0).at(0).toString(), QStringLiteral("amp-1"));
}

void TestDanteModule::routesDoNotOutliveTheirModel()
{
    auto *m = new DanteModule(0);
    DanteDevice *dev = addPresent(*m, "amp-1", "VelmarT");
    QSharedPointer<QRecursiveMutex> lock(new QRecursiveMutex);
    QPointer<RouterModel> model = new RouterModel(lock);
    model->deviceName = QStringLiteral("amp-1");
    model->rxNames = { "In 1" };
    model->setRoute(0, "Mic-1", "Mic 1", 1);
    m->rxChannelNamesUpdated(model);
    m->rxChannelRoutesUpdated(model);
    QCOMPARE(dev->rxChannelRoutes().size(), 1);
    QCOMPARE(DanteRoutingAccess::txDevice(dev->rxChannelRoutes().at(0)), QStringLiteral("Mic-1"));
    QCOMPARE(DanteRoutingAccess::routerDeviceName(model), QStringLiteral("amp-1"));
    // The router closes: a report queued before still finds its model.
    QMetaObject::invokeMethod(
        m, "rxChannelRoutesUpdated", Qt::QueuedConnection, Q_ARG(RouterModel *, model.data()));
    model->retire(m->thread());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(model);
    // Once the records are gone the model goes, after the queued report.
    m->clean();
    QVERIFY(m->getDanteDevices()->danteDevices().isEmpty());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!model);
    delete m;
}

// The Dante thread rewrites a route under its router's lock while the records that point to it
// are read elsewhere without that lock (the device tree, the panels).
void TestDanteModule::routeReadWhileTheRouterRewritesIt()
{
    DanteModule m(0);
    DanteDevice *dev = addPresent(m, "amp-1", "VelmarT");
    QSharedPointer<QRecursiveMutex> lock(new QRecursiveMutex);
    RouterModel model(lock);
    model.deviceName = QStringLiteral("amp-1");
    model.rxNames = { "In 1" };
    model.setRoute(0, "Mic-1", "Mic 1", 1);
    m.rxChannelNamesUpdated(&model);
    m.rxChannelRoutesUpdated(&model);
    QCOMPARE(dev->rxChannelRoutes().size(), 1);
    const DanteDeviceRoute *route = dev->rxChannelRoutes().at(0);

    std::atomic<bool> stop { false };
    std::thread router([&] {
        for (int i = 0; !stop.load(); ++i) {
            QMutexLocker routerLock(lock.data());
            const QString n = QString::number(i % 2 + 1);
            model.setRoute(0, "Mic-" + n, "Mic " + n, 1);
        }
    });
    const QStringList expected { "Mic-1", "Mic-2" };
    int unexpected = 0;
    for (int i = 0; i < 20000; ++i) {
        if (!expected.contains(DanteRoutingAccess::txDevice(route)))
            ++unexpected;
    }
    stop = true;
    router.join();
    QCOMPARE(unexpected, 0);
}

namespace {
struct HubCall
{
    const char *name;
    // Run once before the receiver is attached.
    std::function<void(DanteModule &)> before;
    std::function<void(DanteModule &, RouterModel *)> call;
};

const QVector<HubCall> &hubCalls()
{
    static const QVector<HubCall> calls = {
        { "addDevice, a new device", nullptr,
            [](DanteModule &m, RouterModel *) {
                m.addDevice("new-1", "new-1", "Marvo", "VelmarT");
            } },
        { "addDevice, a lost device back", [](DanteModule &m) { m.removeDevice(kProbeName); },
            [](DanteModule &m, RouterModel *) {
                m.addDevice(kProbeName, kProbeName, "Marvo", "VelmarT");
            } },
        { "reAddDevice", [](DanteModule &m) { m.removeDevice(kProbeName); },
            [](DanteModule &m, RouterModel *) { m.reAddDevice(kProbeName, kProbeName); } },
        { "removeDevice", nullptr,
            [](DanteModule &m, RouterModel *) { m.removeDevice(kProbeName); } },
        { "handleDanteInfo", nullptr,
            [](DanteModule &m, RouterModel *) { m.handleDanteInfo(kProbeName, "Marvo", 1, 0); } },
        { "handleProductId", nullptr,
            [](DanteModule &m, RouterModel *) {
                m.handleProductId(QByteArray::fromHex("0000000000000101"), "Velmar Dude",
                    kProbeName, 0x01020003, "Marvo", 0x04050006, 0x04050007, 0x80000008);
            } },
        { "handleDanteLocked", nullptr,
            [](DanteModule &m, RouterModel *) { m.handleDanteLocked(kProbeName, true); } },
        { "handleMacAddress", nullptr,
            [](DanteModule &m, RouterModel *) {
                m.handleMacAddress(kProbeName,
                    qToBigEndian(QHostAddress(kProbeAddress).toIPv4Address()), "00:1d:c1:00:00:02");
            } },
        { "handleParamLock", nullptr,
            [](DanteModule &m, RouterModel *) { m.handleParamLock(kProbeName, true); } },
        { "handleMCUVersion", nullptr,
            [](DanteModule &m, RouterModel *) { m.handleMCUVersion(kProbeName, 0x00030008); } },
        { "handleDataGram, the VERSION answer", nullptr,
            [](DanteModule &m, RouterModel *) {
                QHostAddress from(kProbeAddress);
                m.handleDataGram(from, "ACK VERSION 3.8");
            } },
        { "conmonTimeOut", nullptr,
            [](DanteModule &m, RouterModel *) { m.conmonTimeOut(kProbeName); } },
        { "rxChannelNamesUpdated", nullptr,
            [](DanteModule &m, RouterModel *r) { m.rxChannelNamesUpdated(r); } },
        { "txChannelNamesUpdated", nullptr,
            [](DanteModule &m, RouterModel *r) { m.txChannelNamesUpdated(r); } },
        { "rxChannelRoutesUpdated", nullptr,
            [](DanteModule &m, RouterModel *r) { m.rxChannelRoutesUpdated(r); } },
        { "rxChannelSampleRatesUpdated", nullptr,
            [](DanteModule &m, RouterModel *r) { m.rxChannelSampleRatesUpdated(r); } },
        { "txChannelSampleRatesUpdated", nullptr,
            [](DanteModule &m, RouterModel *r) { m.txChannelSampleRatesUpdated(r); } },
        { "devRxLatencyUpdated", nullptr,
            [](DanteModule &m, RouterModel *r) { m.devRxLatencyUpdated(r); } },
        { "txChannelFlowsUpdate", nullptr,
            [](DanteModule &m, RouterModel *r) { m.txChannelFlowsUpdate(r); } },
        { "updateDeviceNetworkInfo", nullptr,
            [](DanteModule &m, RouterModel *r) { m.updateDeviceNetworkInfo(r); } },
        { "actionDeleteDevice", nullptr,
            [](DanteModule &m, RouterModel *) {
                QAction action;
                action.setData(quint64(quintptr(m.getDanteDevices()->findByName(kProbeName))));
                QObject::connect(
                    &action, &QAction::triggered, &m, &DanteModule::actionDeleteDevice);
                action.trigger();
            } },
        { "clean", nullptr, [](DanteModule &m, RouterModel *) { m.clean(); } },
    };
    return calls;
}
} // namespace

void TestDanteModule::nestedLoopInAReceiverDoesNotHang_data()
{
    QTest::addColumn<int>("call");
    for (int i = 0; i < hubCalls().size(); ++i)
        QTest::newRow(hubCalls().at(i).name) << i;
}

// Every notice of the hub runs its receivers at once. A receiver that waits in a nested event
// loop, as the "Network Interface issues" box does, must find the hub's lock (and the router's)
// free for the slots that run in that loop, else the GUI thread, or the Dante thread, waits for
// ever: the hub changes records and emits only after its look-ups have let the lock go.
void TestDanteModule::nestedLoopInAReceiverDoesNotHang()
{
    QFETCH(int, call);
    const HubCall &hubCall = hubCalls().at(call);
    DanteModule m(0);
    DanteDevice *dev = addPresent(m, kProbeName, "VelmarT", kProbeAddress);
    QVERIFY(dev);
    QSharedPointer<QRecursiveMutex> routerLock(new QRecursiveMutex);
    RouterModel router(routerLock);
    router.deviceName = kProbeName;
    router.rxNames = { "In 1", "In 2" };
    router.txNames = { "Out 1" };
    router.rxRates = { 48000, 48000 };
    router.txRates = { 48000 };
    router.rxLatency = 1000;
    router.txFlowCounts = { 1 };
    router.address = QHostAddress(kProbeAddress);
    router.setRoute(0, "Mic-1", "Mic 1", 1);
    m.rxChannelNamesUpdated(&router);
    m.txChannelNamesUpdated(&router);
    if (hubCall.before)
        hubCall.before(m);

    NestedLoopReceiver receiver(&m, &router);
    receiver.watch(&m, QWidget::staticMetaObject);
    receiver.watch(m.getDanteDevices(), QObject::staticMetaObject);
    receiver.watch(dev, QObject::staticMetaObject);
    {
        const HangWatchdog watchdog(10000,
            QByteArray("a receiver's nested event loop waits for the Dante hub's lock in ")
                + hubCall.name);
        hubCall.call(m, &router);
    }
    QVERIFY2(receiver.loops > 0, "no signal reached the receiver");
    QVERIFY2(receiver.routerLockHeld.isEmpty(),
        qPrintable("router's lock held while emitting " + receiver.routerLockHeld.join(", ")));
}

QTEST_MAIN(TestDanteModule)
#include "tst_dante_module.moc"
