#include "AES67Module.h"
#include "OxlenAes67DevData.h"
#include "TavroMdnsModule.h"
#include "VCTRLModule.h"
#include "VCompromisedModule.h"

#include "VelmarAes67CtrlStatus.h"
#include "VelmarCtrlStatus.h"
#include "VelmarOxlenAes67CtrlStatus.h"

#include "UdpFaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QtTest>

// The hubs against the device simulator in the private test network: discovery, status,
// configuration, SAP streams, commands and replies, and devices that go away.
class TestAes67EndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void discoversEveryKind();
    void statusAndConfiguration();
    void sapStreamNamedFromStatus();
    void oxlenDiscovery();
    void commandsAndReplies();
    void replyPortNotHandedOut_data();
    void replyPortNotHandedOut();
    void controlStatus();
    void renumberedDeviceFollowed_data();
    void renumberedDeviceFollowed();
    void devicesGoAway();
    void sapDeletionWithdrawsStream();

private:
    bool simControl(const QByteArray &json);
    AES67Device *aes(const QString &name) { return m_aes->getAES67Devices()->findByName(name); }

    AES67Module *m_aes = nullptr;
    VCTRLModule *m_ctrl = nullptr;
    VCompromisedModule *m_comp = nullptr;
    TavroMdnsModule *m_mdns = nullptr;
    QSignalSpy *m_masters = nullptr;
    QSignalSpy *m_aesStatus = nullptr;
    QSignalSpy *m_ctrlStatus = nullptr;
    QSignalSpy *m_configReplies = nullptr;
};

bool TestAes67EndToEnd::simControl(const QByteArray &json)
{
    QLocalSocket s;
    s.connectToServer(qEnvironmentVariable("TAVRO_SIM_CONTROL"));
    if (!s.waitForConnected(5000))
        return false;
    s.write(json + "\n");
    s.waitForBytesWritten(2000);
    if (!s.canReadLine() && !s.waitForReadyRead(5000))
        return false;
    return s.readLine().contains("\"ok\": true");
}

void TestAes67EndToEnd::initTestCase()
{
    const QNetworkInterface iface
        = QNetworkInterface::interfaceFromName(qEnvironmentVariable("TESTNET_HOST_IF"));
    QVERIFY2(iface.isValid(), "run inside tests/net/testnet.sh");
    QTRY_VERIFY_WITH_TIMEOUT(simControl(R"({"op": "ping"})"), 20000);
    const int idx = iface.index();
    m_aes = new AES67Module(idx);
    m_ctrl = new VCTRLModule(idx);
    m_comp = new VCompromisedModule(idx);
    m_mdns = new TavroMdnsModule(idx);
    m_mdns->setHubs(m_aes, m_ctrl, m_comp);
    m_masters = new QSignalSpy(m_aes, &AES67Module::AesClkMaster);
    m_aesStatus = new QSignalSpy(m_aes, &AES67Module::StatusResponse);
    m_ctrlStatus = new QSignalSpy(m_ctrl, &VCTRLModule::StatusResponse);
    m_configReplies = new QSignalSpy(m_aes, &AES67Module::commandConfigResponse);
    m_aes->init();
    m_ctrl->init();
    m_comp->init();
    m_mdns->init();
    QVERIFY(m_aes->aes67Worker() && m_ctrl->worker() && m_mdns->client());
}

void TestAes67EndToEnd::cleanupTestCase()
{
    delete m_masters;
    delete m_aesStatus;
    delete m_ctrlStatus;
    delete m_configReplies;
    delete m_mdns;
    delete m_comp;
    delete m_ctrl;
    delete m_aes;
}

void TestAes67EndToEnd::discoversEveryKind()
{
    QTRY_VERIFY_WITH_TIMEOUT(aes("AES-1") && aes("Ox-1")
            && m_ctrl->getVCTRLDevices()->findByName("Ctrl-1")
            && m_comp->getVCompromisedDevices()->findByName("Far-1"),
        30000);
    QCOMPARE(aes("AES-1")->productFamily(), 0);
    QCOMPARE(aes("AES-1")->address(), QHostAddress(QStringLiteral("192.0.2.10")));
    QCOMPARE(aes("AES-1")->macAddress(), QStringLiteral("00:11:22:33:44:55"));
    QCOMPARE(aes("AES-1")->model(), QStringLiteral("Tessik"));
    QCOMPARE(aes("Ox-1")->productFamily(), 1);
    VCTRLDevice *c = m_ctrl->getVCTRLDevices()->findByName("Ctrl-1");
    QCOMPARE(c->address(), QHostAddress(QStringLiteral("192.0.2.11")));
    VCompromisedDevice *far = m_comp->getVCompromisedDevices()->findByName("Far-1");
    QCOMPARE(far->devType(), taDevice::DEV_TYPE_COMPROMISED);
    QCOMPARE(far->address(), QHostAddress(QStringLiteral("198.51.100.7")));
    QVERIFY(!aes("Far-1"));
}

void TestAes67EndToEnd::statusAndConfiguration()
{
    QTRY_VERIFY_WITH_TIMEOUT(aes("AES-1")->isPresent(), 10000);
    // Every AES67 device sends status, the Oxlen one too: look for the AES67 device's reports
    // whichever device reported last.
    const auto heard = [](const QSignalSpy *spy, const QString &first) {
        for (const QList<QVariant> &args : *spy)
            if (args.at(0).toString() == first)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(heard(m_masters, QStringLiteral("01:02:03:04:05:06:07:08")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(heard(m_aesStatus, QStringLiteral("AES-1")), 10000);
    // The 0x02 read brings the five blocks of serial 3.
    QTRY_COMPARE_WITH_TIMEOUT(aes("AES-1")->lastAppliedSerial(), quint32(3), 15000);
    QVERIFY(!aes("AES-1")->configOutOfDate());
    QCOMPARE(aes("AES-1")->configSection1().names().value(8), QStringLiteral("Input 1"));
    // The block datagrams also reach the plug-in side unchanged (queued behind the record).
    auto blocksForwarded = [this] {
        for (const QList<QVariant> &r : qAsConst(*m_configReplies)) {
            const QByteArray b = r.at(1).toByteArray();
            if (r.at(0).toString() == QLatin1String("AES-1") && b.size() > 4 && b.at(2) == 0x02)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(blocksForwarded(), 10000);
}

void TestAes67EndToEnd::sapStreamNamedFromStatus()
{
    AES67Streams *streams = m_aes->getAES67Streams();
    QTRY_VERIFY_WITH_TIMEOUT(streams->findByName("AES-1 Stage"), 10000);
    AES67Stream *s = streams->findByName("AES-1 Stage");
    QCOMPARE(QHostAddress(s->multicastAddress()), QHostAddress(QStringLiteral("239.69.1.2")));
    QCOMPARE(s->port(), quint16(5004));
    QCOMPARE(s->address(), QHostAddress(QStringLiteral("192.0.2.10")));
    // Once the blocks are in, the status names the channels from block 4's first map.
    const QStringList named { "Input 1", "Input 2", "Tone Generator" };
    QTRY_COMPARE_WITH_TIMEOUT(streams->findByName("AES-1 Stage")->channelNames(), named, 15000);
}

void TestAes67EndToEnd::oxlenDiscovery()
{
    QTRY_COMPARE_WITH_TIMEOUT(aes("Ox-1")->discoveryState(), 8, 20000);
    QCOMPARE(aes("Ox-1")->txChannels().size(), 2);
    QVERIFY(aes("Ox-1")->oxlenDevData());
    QVERIFY(aes("Ox-1")->oxlenDevData()->txStreams()->count() >= 1);
}

void TestAes67EndToEnd::commandsAndReplies()
{
    QSignalSpy aesReplies(m_aes, &AES67Module::commandControlResponse);
    QSignalSpy ctrlReplies(m_ctrl, &VCTRLModule::commandControlResponse);
    m_aes->sendControlCommand("AES-1", "VERSION\r", aes("AES-1")->address(), 49494);
    VCTRLDevice *c = m_ctrl->getVCTRLDevices()->findByName("Ctrl-1");
    m_ctrl->sendControlCommand("Ctrl-1", "GET 7\r", c->address(), 49494);
    QTRY_COMPARE_WITH_TIMEOUT(aesReplies.count(), 1, 10000);
    QCOMPARE(aesReplies.at(0).at(0).toString(), QStringLiteral("AES-1"));
    QCOMPARE(aesReplies.at(0).at(1).toByteArray(), QByteArray("ACK VERSION 2.13\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(ctrlReplies.count(), 1, 10000);
    QCOMPARE(ctrlReplies.at(0).at(1).toByteArray(), QByteArray("ACK GET 7\r"));

    // Setting an Oxlen device's receive URIs reads them back.
    AES67Device *ox = aes("Ox-1");
    m_aes->sendControlCommand("Ox-1",
        R"({"set": "/system/aes67/rx_uris", "value": ["sdp://239.69.1.2"]})", ox->address(), 49494);
    QTRY_COMPARE_WITH_TIMEOUT(aesReplies.count(), 2, 10000);
    QCOMPARE(aesReplies.at(1).at(0).toString(), QStringLiteral("Ox-1"));
    QTRY_COMPARE_WITH_TIMEOUT(aes("Ox-1")->rxUris().size(), 1, 10000);
}

// With the system left one free port to give, the port a worker's replies come to, a later
// socket that asks for any port and shares its address (as listeners on fixed ports and many
// programs do) must not be given it: it would take every reply, and the worker would send on
// unanswered.
void TestAes67EndToEnd::replyPortNotHandedOut_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("Oxlen AES67") << "Ox-1" << QByteArray(R"({"get": "/system/aes67/tx_channels"})");
    QTest::newRow("own AES67") << "AES-1" << QByteArray("VERSION\r");
    QTest::newRow("control device") << "Ctrl-1" << QByteArray("GET 9\r");
}

void TestAes67EndToEnd::replyPortNotHandedOut()
{
    QFETCH(QString, device);
    QFETCH(QByteArray, command);
    const bool control = device == QLatin1String("Ctrl-1");
    const bool oxlen = device == QLatin1String("Ox-1");
    const quint16 port = control ? m_ctrl->worker()->controlPort()
        : oxlen                  ? m_aes->oxlenWorker()->controlPort()
                                 : m_aes->aes67Worker()->controlPort();
    QSignalSpy replies(control ? static_cast<QObject *>(m_ctrl) : m_aes,
        SIGNAL(commandControlResponse(QString, QByteArray)));
    QUdpSocket later;
    bool rangeSet = false;
    const bool given = givenTheOnePort(later, port, &rangeSet);
    if (!rangeSet)
        QSKIP("the namespace's port range cannot be set here");
    if (control) {
        VCTRLDevice *c = m_ctrl->getVCTRLDevices()->findByName(device);
        m_ctrl->sendControlCommand(device, command, c->address(), 49494);
    } else {
        m_aes->sendControlCommand(device, command, aes(device)->address(), 49494);
    }
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 5000);
    QCOMPARE(replies.at(0).at(0).toString(), device);
    QVERIFY2(!given, "the system gave the worker's port to another socket");
}

void TestAes67EndToEnd::controlStatus()
{
    VCTRLDevice *c = m_ctrl->getVCTRLDevices()->findByName("Ctrl-1");
    QTRY_COMPARE_WITH_TIMEOUT(c->statusData(), QByteArray::fromHex("0102"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(c->isPresent(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_ctrlStatus->isEmpty(), 10000);
    QCOMPARE(m_ctrlStatus->last().at(0).toString(), QStringLiteral("Ctrl-1"));
}

// A control device that takes a new address on the same subnet, live and by a restart with
// the same TXT record, sending no goodbye for the old one: within 2 s of its announcements its
// row holds the new address, a command sent as an open panel sends it (to the row's address)
// is answered from there, and its status keeps it present.
void TestAes67EndToEnd::renumberedDeviceFollowed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("restart");
    QTest::newRow("live") << "192.0.2.12" << false;
    QTest::newRow("restart, same TXT") << "192.0.2.13" << true;
}

void TestAes67EndToEnd::renumberedDeviceFollowed()
{
    QFETCH(QString, address);
    QFETCH(bool, restart);
    VCTRLDevices *list = m_ctrl->getVCTRLDevices();
    VCTRLDevice *c = list->findByName("Ctrl-1");
    QVERIFY(c);
    // what the row and an open panel's routing read the address from, and what tells them
    QSignalSpy changed(list, &VCTRLDevices::VCTRLDevicesDataChanged);
    QSignalSpy recordChanged(c, &taDevice::DataChanged);
    QVERIFY(simControl(QStringLiteral(R"({"op": "mdns_renumber", "device": "Ctrl-1", "address": "%1", "restart": %2})")
                           .arg(address, restart ? "true" : "false")
                           .toLatin1()));
    // the simulator answers once the device has announced itself
    QElapsedTimer announced;
    announced.start();
    QTRY_COMPARE_WITH_TIMEOUT(c->address(), QHostAddress(address), 5000);
    QVERIFY2(announced.elapsed() <= 2000, QByteArray::number(announced.elapsed()));
    QCOMPARE(list->findByName("Ctrl-1"), c);
    QVERIFY(!changed.isEmpty() && !recordChanged.isEmpty());
    QVERIFY(!m_comp->getVCompromisedDevices()->findByName("Ctrl-1"));
    QSignalSpy replies(m_ctrl, &VCTRLModule::commandControlResponse);
    m_ctrl->sendControlCommand("Ctrl-1", "GET 5\r", c->address(), 49494);
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 2000);
    QCOMPARE(replies.at(0).at(1).toByteArray(), QByteArray("ACK GET 5\r"));
    QTRY_VERIFY_WITH_TIMEOUT(c->isPresent(), 2000);
}

void TestAes67EndToEnd::devicesGoAway()
{
    QVERIFY(simControl(R"({"op": "silent", "device": "AES-1", "silent": true})"));
    QTRY_VERIFY_WITH_TIMEOUT(!aes("AES-1")->isPresent(), 20000);
    // A device that goes away stops its status too; a status datagram would mark it present.
    QVERIFY(simControl(R"({"op": "silent", "device": "Ctrl-1", "silent": true})"));
    QVERIFY(simControl(R"({"op": "mdns_withdraw", "device": "Ctrl-1"})"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_ctrl->getVCTRLDevices()->findByName("Ctrl-1")->isPresent(), 20000);
    // The record stays, marked absent.
    QVERIFY(aes("AES-1"));
}

QTEST_MAIN(TestAes67EndToEnd)
// A deletion takes the stream away at once, well before it would age out.
void TestAes67EndToEnd::sapDeletionWithdrawsStream()
{
    AES67Streams *streams = m_aes->getAES67Streams();
    AES67Stream *s = streams->findByName("AES-1 Stage");
    QVERIFY(s);
    QTRY_VERIFY_WITH_TIMEOUT(s->isPresent(), 5000);
    QSignalSpy changed(streams, &AES67Streams::AES67StreamsDataChanged);
    QVERIFY(simControl(R"({"op": "sap_stop", "stream": "AES-1 Stage", "delete": true})"));
    QTRY_VERIFY_WITH_TIMEOUT(!s->isPresent(), 1500);
    QVERIFY(s->isWithdrawn());
    QVERIFY(!streams->findByAddress(s->address()) || streams->findByAddress(s->address()) != s);
    QVERIFY(!changed.isEmpty());
}

#include "tst_aes67_e2e.moc"
