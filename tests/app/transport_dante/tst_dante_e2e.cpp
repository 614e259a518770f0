/*
 * Runs one DanteModule from start to repeated restarts against simulated servers and devices, and
 * checks each step from both ends: the module's records, signals and log lines on one side, the
 * simulators' JSON event logs on the other. The servers are a child process started here, while
 * the devices run outside the test and are reached through paths in the environment. The tests
 * share the module and its records, so they depend on their order: later ones use devices, names
 * and routes that earlier ones left behind. Results arrive asynchronously, so checks poll with a
 * timeout, and a short fixed wait after a match catches an unwanted second result.
 */
#include "DanteDevice.h"
#include "DanteDeviceRoute.h"
#include "DanteModule.h"
#include "DanteRoutingAccess.h"
#include "DevDisco.h"
#include "VelmarDanteConmon.h"
#include "VelmarDanteRouter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QNetworkInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>

#include "QueuedSpy.h"
#include "SimProcess.h"
#include "UdpFaults.h"

// The Dante side against the simulator in the test network: the conmon server and the
// configuration service on the host's loopback, the devices' UDP command ports beside them.
class TestDanteE2e : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared, and the order matters: for example,
    // refreshEmptiesAndRefills counts on the Ghost-1 record that silentDeviceRetriesAndGivesUp
    // leaves in the list.
    void initTestCase();
    void cleanupTestCase();
    void threadStarts();
    void discoveryFillsTheRecord();
    void questionsBeyondTheRequestTableAreAnswered();
    void udpDeviceGetsDatagrams();
    void replyPortNotHandedOut();
    void conmonDeviceGetsControlMessages();
    void meteringArrives();
    void renameAndSubscribeGoThroughTheRouter();
    void subscriptionOnALaterPageReachesTheRoute();
    void unknownEntryDoesNotBlockTheQueue();
    void silentDeviceRetriesAndGivesUp();
    void idsAfterAChannelAdvertStillCount();
    void upgradeRequest();
    void noDomainManagerIsReportedOnce();
    void refreshEmptiesAndRefills();
    void reInitKeepsOneDrainLoop();
    void cleanDoesNotWaitOutThePump();

private:
    // Reaches only the server simulator started here. The devices' simulator has its own control
    // path, in DANTE_E2E_DEVICE_CONTROL.
    QJsonObject control(const QJsonObject &request);
    DanteDevice *discover(const QString &name);

    // Holds the child's ready file, control path and log. Declared before m_sim so that it is
    // destroyed after it, and the directory outlives the process object.
    QTemporaryDir m_dir;
    TestChild m_sim;
    // Owned by this class without a QObject parent. It stays null when initTestCase skips.
    DanteModule *m_module = nullptr;
    // Every line since the start, never cleared, so a contains() check also matches what an
    // earlier test caused.
    QStringList m_log;
    // Events seen by the devices; those seen by the servers are in host.log under m_dir.
    QString m_deviceLog;
    int m_domainReports = 0;
};

// Waits for the devices, starts the servers, waits for those too, and only then creates the
// module, so that start-up time of the simulators does not eat into the discovery timeouts.
void TestDanteE2e::initTestCase()
{
    const QString config = qEnvironmentVariable("DANTE_E2E_CONFIG");
    m_deviceLog = qEnvironmentVariable("DANTE_E2E_DEVICE_LOG");
    const QString deviceReady = qEnvironmentVariable("DANTE_E2E_DEVICE_READY");
    const int index = QNetworkInterface::interfaceFromName(QStringLiteral("tvh0")).index();
    // An interface that does not exist gives index 0. A skip here skips every test, but
    // cleanupTestCase still runs.
    if (config.isEmpty() || index <= 0)
        QSKIP("needs the test network (run through ctest)");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(deviceReady), 15000);

    const QString ready = m_dir.filePath("ready");
    m_sim.setProcessChannelMode(QProcess::ForwardedChannels);
    // Python's -m looks in the working directory, which is how the tavro_sim package is found.
    m_sim.setWorkingDirectory(QStringLiteral(TAVRO_SIM_DIR));
    m_sim.start("/usr/bin/python3",
        { "-m", "tavro_sim", "--config", config, "--only", "conmon_server,config_service", "--log",
            m_dir.filePath("host.log"), "--control", m_dir.filePath("ctl"), "--ready", ready });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 15000);

    // The timings are static, shared by all discovery machines, so they are set before the module
    // can create the first one.
    DevDisco::setTimings(10000, 25);
    m_module = new DanteModule(index);
    // Connected before init(), so that lines logged during start-up are kept too.
    connect(m_module, &DanteModule::logData, this, [this](QString line) {
        m_log << line;
        qInfo("%s", qPrintable(line));
    });
    connect(m_module, &DanteModule::DanteDomainDiscovered, this, [this] { ++m_domainReports; });
    m_module->init();
}

void TestDanteE2e::cleanupTestCase()
{
    // The module goes first, while its server still runs. Deleting the null pointer left by a
    // skipped start does nothing.
    delete m_module;
    m_module = nullptr;
    stopSim(m_sim);
}

QJsonObject TestDanteE2e::control(const QJsonObject &request)
{
    return simControl(m_dir.filePath("ctl"), request);
}

// The device appears through the browse of its adverts, then discovery runs to its end.
DanteDevice *TestDanteE2e::discover(const QString &name)
{
    DanteDevices *list = m_module->getDanteDevices();
    // Each of the two waits has its own 30 s, so a call can take up to a minute. A device already
    // discovered passes both at once, which lets tests call this again freely.
    if (!QTest::qWaitFor([list, name] { return list->findByName(name); }, 30000))
        return nullptr;
    DanteDevice *dev = list->findByName(name);
    // A record can be listed without a machine, as after its device was removed, so this is
    // checked before the state is read.
    if (!dev->discoveryMachine())
        return nullptr;
    DevDisco *disco = dev->discoveryMachine();
    const bool done
        = QTest::qWaitFor([disco] { return disco->state() == DevDisco::StateDone; }, 30000);
    return done ? dev : nullptr;
}

void TestDanteE2e::threadStarts()
{
    QCoreApplication::processEvents();
    QVERIFY(m_module->danteThread());
    QVERIFY(m_module->danteThread()->isStarted());
    QVERIFY(m_module->getConmon());
    QCOMPARE(m_module->getConmon()->getConmonVersion(), QStringLiteral("4.0.3"));
    // The server's own log confirms the connection. The first entry is the program's client; other
    // clients, such as the one for updates, can only come after it.
    const QList<QJsonObject> connected = simEvents(m_dir.filePath("host.log"), "conmon_connected");
    QVERIFY(!connected.isEmpty());
    QCOMPARE(connected.first().value("client").toString(), QStringLiteral("Tavro-CP CONMON"));
}

void TestDanteE2e::discoveryFillsTheRecord()
{
    DanteDevice *dev = discover("Marvo-1");
    QVERIFY(dev);
    QCOMPARE(dev->vendorId(), QStringLiteral("VelmarT"));
    QCOMPARE(dev->danteModel(), QStringLiteral("Marvo"));
    QCOMPARE(dev->manufacturer(), QStringLiteral("Velmar Dude"));
    QCOMPARE(dev->model(), QStringLiteral("Marvo"));
    QCOMPARE(dev->address(), QHostAddress("192.0.2.12"));
    QCOMPARE(dev->macAddress(), QStringLiteral("00:1d:c1:00:00:01"));
    // With 2 the device's commands go out as UDP datagrams, which udpDeviceGetsDatagrams relies
    // on. Other-1 has 0 and gets conmon control messages instead.
    QCOMPARE(dev->commandTransport(), 2);
    // The major number sits above the low 16 bits and the minor in them: 3.8 is 3 * 65536 + 8 =
    // 196616.
    QCOMPARE(dev->mcuVersion(), (3u << 16) | 8);
    QVERIFY(m_log.contains("Disco [Marvo-1] MCU version = V3.8"));
}

// More questions at once than the library's request table holds (1000, as when that many
// devices are being discovered), to a server whose socket has the system's default size:
// every one still reaches the device and is answered.
void TestDanteE2e::questionsBeyondTheRequestTableAreAnswered()
{
    DanteDevice *dev = discover("Marvo-1");
    QVERIFY(dev);
    constexpr int kQuestions = 1500;
    int answers = 0;
    // Ties the connection to this function: when scope is destroyed the connection and any queued
    // calls go with it, so a late answer cannot write to the dead counter.
    QObject scope;
    // Queued to scope, so the lambda runs in the test's thread and the plain int needs no lock.
    connect(
        m_module->danteThread(), &VelmarDanteThread::danteInfo, &scope,
        [&answers](QString name, QString, int, uint32_t) { answers += name == "Marvo-1"; },
        Qt::QueuedConnection);
    // No events are served in this loop, so no answer is counted before all 1500 questions have
    // been asked.
    for (int i = 0; i < kQuestions; ++i)
        m_module->reqDanteInfo(dev);
    QTRY_COMPARE_WITH_TIMEOUT(answers, kQuestions, 30000);
    // Time for a surplus answer to show: a question answered twice would make the count 1501.
    QTest::qWait(300);
    QCOMPARE(answers, kQuestions);
    // No question may be left waiting once all are answered.
    QCOMPARE(m_module->getConmon()->waitingCount(), 0);
}

void TestDanteE2e::udpDeviceGetsDatagrams()
{
    // Only looks the record up, so discovery must have finished in an earlier test; the transport
    // is known from then on.
    DanteDevice *dev = m_module->getDanteDevices()->findByName("Marvo-1");
    QVERIFY(dev);
    QSignalSpy responses(m_module, &DanteModule::commandResponse);
    m_module->sendDeviceCommand(dev, "GETLOCKP\r");
    QTRY_COMPARE_WITH_TIMEOUT(responses.count(), 1, 10000);
    QCOMPARE(responses.at(0).at(0).toString(), QStringLiteral("Marvo-1"));
    QVERIFY(responses.at(0).at(1).toByteArray().startsWith("ACK GETLOCKP"));
    // A reply handed on twice would raise the count in this pause.
    QTest::qWait(200);
    QCOMPARE(responses.count(), 1);
    bool seen = false;
    // The reply alone does not tell which way the command went; the device's log does. Both
    // conditions must hold for the same event, as && binds tighter than |=.
    for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command"))
        seen |= e.value("device").toString() == "Marvo-1"
            && e.value("word").toString() == "GETLOCKP";
    QVERIFY2(seen, "the device saw no GETLOCKP datagram on its command port");
}

// With the system left one free port to give, the port the hub's replies come to, a later
// socket that asks for any port and shares its address (as listeners on fixed ports and many
// programs do) must not be given it: it would take every reply, and the hub's devices would
// seem silent.
void TestDanteE2e::replyPortNotHandedOut()
{
    DanteDevice *dev = m_module->getDanteDevices()->findByName("Marvo-1");
    QVERIFY(dev);
    // Zero would mean that the module has no open command socket.
    const quint16 port = m_module->commandPort();
    QVERIFY(port != 0);
    QSignalSpy responses(m_module, &DanteModule::commandResponse);
    QUdpSocket later;
    bool rangeSet = false;
    const bool given = givenTheOnePort(later, port, &rangeSet);
    // Without the narrowed port range the outcome for the later socket proves nothing.
    if (!rangeSet)
        QSKIP("the namespace's port range cannot be set here");
    m_module->sendDeviceCommand(dev, "VERSION\r");
    // The later socket is still open here. Had it been given the port, the reply could go to it
    // and this wait would run out.
    QTRY_COMPARE_WITH_TIMEOUT(responses.count(), 1, 10000);
    QCOMPARE(responses.at(0).at(0).toString(), QStringLiteral("Marvo-1"));
    QVERIFY(responses.at(0).at(1).toByteArray().startsWith("ACK VERSION"));
    QVERIFY2(!given, "the system gave the hub's port to another socket");
}

void TestDanteE2e::conmonDeviceGetsControlMessages()
{
    DanteDevice *dev = discover("Other-1");
    QVERIFY(dev);
    QCOMPARE(dev->vendorId(), QStringLiteral("Acme"));
    QCOMPARE(dev->commandTransport(), 0);
    QCOMPARE(dev->mcuVersion(), 0u); // another maker: no "VERSION" asked
    VelmarDanteConmon *conmon = m_module->getConmon();
    QVERIFY(conmon);
    // The signal is overloaded, so qOverload names the form with device name and bytes. The spy
    // sits on conmon itself, not on the module's signal of the same name.
    QueuedSpy responses(conmon, qOverload<QString, QByteArray>(&VelmarDanteConmon::commandResponse));
    m_module->sendDeviceCommand(dev, "PING\r");
    QTRY_COMPARE_WITH_TIMEOUT(responses.count(), 1, 10000);
    QCOMPARE(responses.at(0).at(0).toString(), QStringLiteral("Other-1"));
    QCOMPARE(responses.at(0).at(1).toByteArray(), QByteArray("ACK PING 7\r"));
    QTest::qWait(200);
    QCOMPARE(responses.count(), 1);
    bool seen = false;
    // Device, type, vendor and body must all match in one event. The log holds the body as
    // lower-case hex, so "PING\r" is compared as 50494e470d.
    for (const QJsonObject &e : simEvents(m_dir.filePath("host.log"), "conmon_control")) {
        seen |= e.value("device").toString() == "Other-1" && e.value("type").toInt() == 0xFFFF
            && e.value("vendor").toString() == "Acme"
            && e.value("body").toString() == QByteArray("PING\r").toHex();
    }
    QVERIFY2(seen, "no vendor-specific control message reached the server");
}

void TestDanteE2e::meteringArrives()
{
    VelmarDanteConmon *conmon = m_module->getConmon();
    QVERIFY(conmon);
    // Set up before subscribing, so that the first report cannot be missed.
    QueuedSpy meters(conmon, &VelmarDanteConmon::meterData);
    // Queued, so the slot runs in the thread that conmon lives in and not in the test's. It is
    // found by its name at run time, so renaming it breaks this call without a compile error.
    QMetaObject::invokeMethod(
        conmon, "subscribeMetering", Qt::QueuedConnection, Q_ARG(QString, "Marvo-1"));
    QTRY_VERIFY_WITH_TIMEOUT(!meters.isEmpty(), 10000);
    QCOMPARE(meters.at(0).at(0).toString(), QStringLiteral("Marvo-1"));
    QCOMPARE(meters.at(0).at(1).value<QVector<quint8>>(), QVector<quint8>({ 10, 20 }));
    QCOMPARE(meters.at(0).at(2).value<QVector<quint8>>(), QVector<quint8>({ 30, 40 }));
    // Ends the reports, so that they do not go on through the later tests.
    QMetaObject::invokeMethod(
        conmon, "unSubscribeMetering", Qt::QueuedConnection, Q_ARG(QString, "Marvo-1"));
}

void TestDanteE2e::renameAndSubscribeGoThroughTheRouter()
{
    DanteDevice *dev = m_module->getDanteDevices()->findByName("Marvo-1");
    QVERIFY(dev);
    // Names and routes come from the router, apart from discovery, so each is waited for even
    // though the record is long listed.
    QTRY_COMPARE_WITH_TIMEOUT(dev->rxChannelNames(), QVector<QString>({ "In 1", "In 2" }), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(dev->txChannelNames(), QVector<QString>({ "Mic 1", "Mic 2" }), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(dev->rxChannelRoutes().size(), 2, 10000);

    VelmarDanteRouter *router = m_module->danteThread()->getRouter();
    QVERIFY(router);
    // What a device's conmon change notice does: the next poll queries the device again.
    auto markStale = [router] {
        QMetaObject::invokeMethod(
            router, "markStale", Qt::QueuedConnection, Q_ARG(QString, "Marvo-1"));
    };

    // Marvo-1 has two receive channels, so the valid indexes are 0 and 1. The calls with -1 and 2
    // must send nothing to the device.
    m_module->renameRxChannel(dev, 0, "Vocal");
    m_module->renameRxChannel(dev, -1, "Bad");
    m_module->renameRxChannel(dev, 2, "Bad");
    QTRY_VERIFY_WITH_TIMEOUT(!simEvents(m_deviceLog, "arcp_rx_rename").isEmpty(), 10000);
    // Leaves time for a wrongly sent "Bad" to reach the log; the list below must then hold the one
    // valid rename.
    QTest::qWait(300);
    QStringList renamed;
    for (const QJsonObject &e : simEvents(m_deviceLog, "arcp_rx_rename"))
        renamed << e.value("device").toString() + "/" + e.value("name").toString();
    QCOMPARE(renamed, QStringList({ "Marvo-1/Vocal" }));
    markStale();
    // The new name comes back from the device through a fresh query. value(0) gives an empty
    // string while the list is empty, so polling cannot run out of range.
    QTRY_COMPARE_WITH_TIMEOUT(dev->rxChannelNames().value(0), QStringLiteral("Vocal"), 15000);

    // The receive index counts from 0, so 1 is the second channel, and the result is looked for at
    // route 1 below.
    QMetaObject::invokeMethod(router, "rxSubscribe", Qt::QueuedConnection,
        Q_ARG(QString, "Marvo-1"), Q_ARG(int, 1), Q_ARG(QString, "Other-1"),
        Q_ARG(QString, "Out 1"));
    QTRY_VERIFY_WITH_TIMEOUT(!simEvents(m_deviceLog, "arcp_subscribe").isEmpty(), 10000);
    const QJsonObject sub = simEvents(m_deviceLog, "arcp_subscribe").first();
    QCOMPARE(sub.value("device").toString(), QStringLiteral("Marvo-1"));
    // The device logs a subscription as transmit channel, then @, then transmit device.
    QCOMPARE(sub.value("tx").toString(), QStringLiteral("Out 1@Other-1"));
    markStale();
    QTRY_COMPARE_WITH_TIMEOUT(DanteRoutingAccess::txDevice(dev->rxChannelRoutes().value(1)),
        QStringLiteral("Other-1"), 15000);
    QCOMPARE(
        DanteRoutingAccess::txChannel(dev->rxChannelRoutes().value(1)), QStringLiteral("Out 1"));
}

// Other-1 answers one channel per response: its second channel's subscription comes with
// the second receive-channel response, and the route shows it once the device is read.
void TestDanteE2e::subscriptionOnALaterPageReachesTheRoute()
{
    DanteDevice *dev = m_module->getDanteDevices()->findByName("Other-1");
    QVERIFY(dev);
    QTRY_COMPARE_WITH_TIMEOUT(dev->rxChannelNames(), QVector<QString>({ "Ret 1", "Ret 2" }), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(dev->rxChannelRoutes().size(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(DanteRoutingAccess::txDevice(dev->rxChannelRoutes().value(1)),
        QStringLiteral("Marvo-1"), 10000);
    QCOMPARE(
        DanteRoutingAccess::txChannel(dev->rxChannelRoutes().value(1)), QStringLiteral("Mic 1"));
    // The first channel has a route but no source, which shows that the later page's subscription
    // was not put on the wrong channel.
    QCOMPARE(DanteRoutingAccess::txDevice(dev->rxChannelRoutes().value(0)), QString());
}

void TestDanteE2e::unknownEntryDoesNotBlockTheQueue()
{
    QSignalSpy responses(m_module, &DanteModule::commandResponse);
    const QHostAddress marvo("192.0.2.12");
    // This entry is queued first and names no listed device, yet has a working address. If it were
    // sent, Marvo-1 would answer twice; if it stuck, the entry behind it would never go out.
    m_module->sendUdpCommand("Nobody", "VERSION\r", marvo, DanteModule::kCommandPort);
    m_module->sendUdpCommand("Marvo-1", "VERSION\r", marvo, DanteModule::kCommandPort);
    QTRY_COMPARE_WITH_TIMEOUT(responses.count(), 1, 10000);
    // 11 is the length of "ACK VERSION"; the version after it is not compared.
    QCOMPARE(responses.at(0).at(1).toByteArray().left(11), QByteArray("ACK VERSION"));
    // Both entries are gone, the unknown one included.
    QCOMPARE(m_module->queuedDatagrams(), 0);
}

void TestDanteE2e::silentDeviceRetriesAndGivesUp()
{
    // The server knows no such device, so no question is ever answered.
    DevDisco::setTimings(300, 25);
    // Put in by hand, as no advert names this device. The record stays listed until
    // refreshEmptiesAndRefills.
    m_module->addDevice("Ghost-1", "Ghost-1", "", "VelmarT");
    QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("Disco [Ghost-1] giving up..."), 30000);
    // Put back ahead of the comparisons below, since a failing one returns from the test at once
    // and later discoveries need the longer time.
    DevDisco::setTimings(10000, 25);
    QStringList retries;
    for (const QString &line : qAsConst(m_log)) {
        // The last word of such a line is the attempt number: "timeout retry... 3" gives "3".
        if (line.startsWith("Disco [Ghost-1] [state = 4] timeout retry... "))
            retries << line.section(' ', -1);
    }
    // Eight numbered retries, in order and without gaps or repeats, come before giving up.
    QCOMPARE(retries, QStringList({ "1", "2", "3", "4", "5", "6", "7", "8" }));
    DanteDevice *dev = m_module->getDanteDevices()->findByName("Ghost-1");
    QVERIFY(dev && dev->discoveryMachine());
    // Giving up leaves the machine in place, still at the question that got no answer.
    QCOMPARE(dev->discoveryMachine()->state(), int(DevDisco::StateDanteInfo));
}

// A device whose channel advert reaches the browse before its own adverts is first reported
// without ids. The ids that come after still give the record its vendor id, so a partner's
// device takes commands by UDP and is asked for its MCU version (else its discovery ended
// without either, and no plug-in was ever chosen for it).
void TestDanteE2e::idsAfterAChannelAdvertStillCount()
{
    const QString deviceControl = qEnvironmentVariable("DANTE_E2E_DEVICE_CONTROL");
    QJsonObject r = simControl(
        deviceControl, { { "op", "dante_announce" }, { "device", "Late-1" }, { "only", "channels" } });
    QVERIFY2(r.value("ok").toBool(), qPrintable(QJsonDocument(r).toJson()));
    DanteDevices *list = m_module->getDanteDevices();
    QTRY_VERIFY_WITH_TIMEOUT(list->findByName("Late-1"), 30000);
    DanteDevice *dev = list->findByName("Late-1");
    // The record exists but has no ids yet. Without this check the test could pass on a device
    // that was complete from the start.
    QCOMPARE(dev->vendorId(), QString());
    r = simControl(deviceControl, { { "op", "dante_update" }, { "device", "Late-1" } });
    QVERIFY2(r.value("ok").toBool(), qPrintable(QJsonDocument(r).toJson()));
    // Read through the same pointer as before, so the ids must reach the record already listed and
    // not a second one.
    QTRY_COMPARE_WITH_TIMEOUT(dev->vendorId(), QStringLiteral("Merrowin"), 30000);
    // 0 stands for a version not yet known, so any other value means the device has answered.
    QTRY_VERIFY_WITH_TIMEOUT(dev->mcuVersion() != 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        dev->discoveryMachine() && dev->discoveryMachine()->state() == DevDisco::StateDone, 30000);
    QCOMPARE(dev->commandTransport(), 2);
    // Version 1.0 has minor 0, so the value is 1 * 65536 = 65536.
    QCOMPARE(dev->mcuVersion(), 1u << 16);
    QVERIFY(m_log.contains("Disco [Late-1] MCU version = V1.0"));
}

void TestDanteE2e::upgradeRequest()
{
    DanteDevice *marvo = m_module->getDanteDevices()->findByName("Marvo-1");
    DanteDevice *other = m_module->getDanteDevices()->findByName("Other-1");
    QVERIFY(marvo && other);
    VelmarDanteConmon *conmon = m_module->getConmon();
    QueuedSpy responses(conmon, qOverload<QString, QByteArray>(&VelmarDanteConmon::commandResponse));

    // A server that never answers the update client's connect: the job gives up, and the
    // Dante thread goes on serving the program's own client.
    QCOMPARE(control({ { "op", "conmon_fault" }, { "mode", "silent" },
                         { "opcodes", QJsonArray { 0x0100 } } })
                 .value("ok")
                 .toBool(),
        true);
    m_module->danteUpdateVer(marvo, "dante.dnt", 1048576, "192.0.2.1", 69);
    // Sent while the update's connect goes unanswered. Its reply shows that the thread still
    // serves the ordinary client.
    m_module->sendDeviceCommand(other, "PING\r");
    QTRY_COMPARE_WITH_TIMEOUT(responses.count(), 1, 20000);
    // The lines are joined to search for a part of a line; contains() on the list would compare
    // whole lines.
    QVERIFY(!m_log.join('\n').contains("Send Dante Update"));
    // The fault must be cleared before the second attempt, which has to get through.
    QCOMPARE(control({ { "op", "conmon_fault" }, { "mode", "none" } }).value("ok").toBool(), true);

    m_module->danteUpdateVer(marvo, "dante.dnt", 1048576, "192.0.2.1", 69);
    const QString line = "Send Dante Update to device Marvo-1 : filename=dante.dnt length=1048576 "
                         "TFTP(server addr)=192.0.2.1:69";
    // The first attempt logged no such line, as checked above, so this one belongs to the second.
    QTRY_VERIFY_WITH_TIMEOUT(m_log.contains(line), 20000);
    bool seen = false;
    // The server is another process and may write its log a little later, so it is read up to 50
    // times, 100 ms apart, about 5 s in all.
    for (int i = 0; i < 50 && !seen; ++i) {
        for (const QJsonObject &e : simEvents(m_dir.filePath("host.log"), "conmon_control")) {
            // The log holds the body as hex. Bytes 2 and 3 must be 00 75, which needs a body of at
            // least 4 bytes.
            const QByteArray body = QByteArray::fromHex(e.value("body").toString().toLatin1());
            seen |= e.value("device").toString() == "Marvo-1" && e.value("type").toInt() == 0xFFFF
                && e.value("vendor").toString() == "DanteLib" && body.size() >= 4
                && body.mid(2, 2) == QByteArray::fromHex("0075");
        }
        if (!seen)
            QTest::qWait(100);
    }
    QVERIFY2(seen, "no upgrade request reached the server");
}

// Nobody answers the search for a domain manager: one report, 20 s after the start.
void TestDanteE2e::noDomainManagerIsReportedOnce()
{
    // The time runs from the module's start, so the report may already have come during earlier
    // tests; then this passes at once.
    QTRY_COMPARE_WITH_TIMEOUT(m_domainReports, 1, 25000);
    QVERIFY(!m_module->isDomainDiscovered());
    QVERIFY(!m_module->isDomainActive());
    QTest::qWait(500);
    QCOMPARE(m_domainReports, 1);
}

void TestDanteE2e::refreshEmptiesAndRefills()
{
    DanteDevices *list = m_module->getDanteDevices();
    const int n = list->danteDevices().size();
    // Marvo-1, Other-1 and Ghost-1 at least, all from earlier tests.
    QVERIFY(n >= 3);
    QSignalSpy deleted(m_module, &DanteModule::danteThreadsDeviceDel);
    // No events are served before the checks below, so refresh must have emptied the list by the
    // time it returns.
    m_module->refresh();
    QList<int> order;
    for (const QList<QVariant> &args : qAsConst(deleted))
        order << args.at(0).toInt();
    // Deletion goes from the end: with 4 records the indexes are 3, 2, 1, 0. Each is then still
    // valid for a receiver that removes its rows one by one.
    QList<int> expected;
    for (int i = n - 1; i >= 0; --i)
        expected << i;
    QCOMPARE(order, expected);
    QVERIFY(list->danteDevices().isEmpty());
    // The browse reports the advertised devices again.
    QVERIFY(discover("Marvo-1"));
    QVERIFY(discover("Other-1"));
    // Ghost-1 was never advertised, so the browse has nothing to bring it back with.
    QVERIFY(!list->findByName("Ghost-1"));
}

void TestDanteE2e::reInitKeepsOneDrainLoop()
{
    QSignalSpy refreshed(m_module, &DanteModule::danteThreadsRefreshed);
    QSignalSpy deleted(m_module, &DanteModule::danteThreadsDeviceDel);
    // Taken before reInit, which must report the deletion of each of these records once.
    const int count = m_module->getDanteDevices()->danteDevices().size();
    m_module->reInit();
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(deleted.count(), count);
    QVERIFY(m_module->danteThread() && m_module->danteThread()->isStarted());
    m_module->reInit();
    // Found by object name among the module's children, so the timer must keep that name and
    // parent. After two restarts a leftover timer would show here as a second one.
    const QList<QTimer *> drains = m_module->findChildren<QTimer *>("danteDrain");
    QCOMPARE(drains.size(), 1);
    // The UDP path still works after starting again.
    DanteDevice *dev = discover("Marvo-1");
    QVERIFY(dev);
    QSignalSpy responses(m_module, &DanteModule::commandResponse);
    m_module->sendDeviceCommand(dev, "VERSION\r");
    QTRY_COMPARE_WITH_TIMEOUT(responses.count(), 1, 10000);
}

// The Dante thread's pump waits in its select for up to a second; clean, which the GUI thread
// runs without serving events, must not wait that out before the thread ends.
void TestDanteE2e::cleanDoesNotWaitOutThePump()
{
    QList<qint64> took;
    QStringList shown;
    for (int i = 0; i < 5; ++i) {
        // Each round needs a running thread, which the init() at the end of the round before has
        // started.
        QVERIFY(m_module->danteThread() && m_module->danteThread()->isStarted());
        // A quiet moment, so the pump sits in a long wait.
        QTest::qWait(300);
        QElapsedTimer t;
        t.start();
        // Only clean() is timed; the wait for the thread to be gone comes after the reading.
        m_module->clean();
        took << t.elapsed();
        shown << QString::number(took.last());
        // init() must not run before the old thread is gone, and its end needs events, which this
        // wait serves.
        QTRY_VERIFY(!m_module->danteThread());
        m_module->init();
    }
    qInfo("clean took %s ms", qPrintable(shown.join(", ")));
    // The slowest round counts, as a single wait may happen to be short. The limit of 500 ms is
    // half the pump's longest wait.
    QVERIFY2(*std::max_element(took.begin(), took.end()) < 500, "clean waited out the pump");
    // The module must still discover devices after five stops and starts.
    QVERIFY(discover("Marvo-1"));
}

QTEST_MAIN(TestDanteE2e)
#include "tst_dante_e2e.moc"
