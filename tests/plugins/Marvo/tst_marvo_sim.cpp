/*
 * Drives the Marvo plug-in through its widgets against a simulated device in a child process and
 * judges it by the commands that process logs. The set-up writes a JSON device list, starts the
 * child on a free loopback port and waits for its ready file. A test then loads the plug-in, hangs
 * a UDP link between its signals and the port, initialises it and polls the log. The tests share
 * the child and its growing log, so the unfiltered look at the first commands relies on
 * queryGainAndPresets running first, which Qt Test's declaration order gives.
 */
#include <QtTest>

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QUdpSocket>

#include "DanteDevice.h"
#include "DanteDevices.h"
#include "FakeMarvo.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "TestChild.h"

// Carries the plug-in's commands to the simulated device as datagrams and its replies back,
// as the host's command transport 2 does.
class UdpLink : public QObject
{
    Q_OBJECT
public:
    UdpLink(QObject *plugin, quint16 port, const QHostAddress &address = QHostAddress::LocalHost)
        : m_plugin(plugin)
        , m_port(port)
        , m_address(address)
    {
        m_socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, &UdpLink::read);
        // The plug-in is known here just as a QObject, so the string form of connect is used; it
        // matches at run time, and the argument types must be spelled as in the signal.
        connect(plugin, SIGNAL(sendVelmarAsciiMsg(QString, taDevice::e_dev_type, QByteArray)), this,
            SLOT(send(QString, taDevice::e_dev_type, QByteArray)));
        connect(plugin, SIGNAL(sendVelmarAsciiMsgNoWait(QString, taDevice::e_dev_type, QByteArray)),
            this, SLOT(send(QString, taDevice::e_dev_type, QByteArray)));
    }
    // Name given with the latest send; read() hands replies back under it, so one link serves one
    // device at a time.
    QString device;

public slots:
    void send(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        device = dev;
        m_socket.writeDatagram(bytes, m_address, m_port);
    }

private:
    void read()
    {
        // One readyRead can stand for several datagrams, so the queue is drained before returning.
        while (m_socket.hasPendingDatagrams()) {
            QByteArray reply(int(m_socket.pendingDatagramSize()), '\0');
            m_socket.readDatagram(reply.data(), reply.size());
            // Queued, so the plug-in handles the reply from the event loop and not inside this
            // socket slot.
            QMetaObject::invokeMethod(m_plugin, "recvVelmarAsciiMsg", Qt::QueuedConnection,
                Q_ARG(QString, device), Q_ARG(QByteArray, reply));
        }
    }

    QObject *m_plugin;
    quint16 m_port;
    QHostAddress m_address;
    QUdpSocket m_socket;
};

// A present Marvo of MCU version 3.8 whose commands travel as datagrams to address.
DanteDevice *addDevice(DanteDevices &list, const QString &name, const QHostAddress &address)
{
    auto *dev = new DanteDevice;
    dev->setName(name);
    dev->setModel("Marvo");
    dev->setManufacturer("Velmar Dude");
    // The major number sits in the upper 16 bits and the minor in the lower: 3.8 is 3 * 65536 + 8
    // = 196616.
    dev->setMcuVersion((3 << 16) | 8);
    dev->setCommandTransport(2);
    dev->setAddress(address);
    list.addDevice(dev);
    dev->setPresent(true);
    return dev;
}

class TestMarvoSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void queryGainAndPresets();
    void commitUnansweredClosesOnce();

private:
    // The commands the simulator logged, in arrival order.
    QStringList simCommands(const QString &device = QString()) const;

    // Holds the configuration, log and ready file; declared before sim, so it is destroyed after
    // it.
    QTemporaryDir dir;
    TestChild sim;
    quint16 port = 0;
};

void TestMarvoSim::initTestCase()
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    {
        // Binding to port 0 makes the system pick a free port; the probe closes at the end of this
        // block, which frees the number for the simulator.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        port = probe.localPort();
    }
    const QJsonObject device { { "name", "Marvo-sim" }, { "model", "Marvo" },
        { "address", "127.0.0.1" }, { "mac", "00:1d:c1:00:00:07" },
        { "versions", QJsonObject { { "mcu", "3.8" } } } };
    // Reboots on the commit without answering it.
    const QJsonObject silentCommit { { "name", "Marvo-reboot" }, { "model", "Marvo" },
        { "address", "127.0.0.2" }, { "mac", "00:1d:c1:00:00:08" },
        { "versions", QJsonObject { { "mcu", "3.8" } } },
        { "marvo",
            QJsonObject { { "commit", "unanswered" }, { "reboot_ms", 60000 }, { "ctrl_port", 1 } } } };
    QFile cfg(dir.filePath("devices.json"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(QJsonDocument(QJsonObject { { "command_port", port },
                                { "devices", QJsonArray { device, silentCommit } } })
                  .toJson());
    cfg.close();
    sim.setWorkingDirectory(QStringLiteral(SIM_DIR));
    sim.setProcessChannelMode(QProcess::ForwardedChannels);
    sim.start(QStringLiteral("/usr/bin/python3"),
        { "-m", "tavro_sim", "--config", cfg.fileName(), "--log", dir.filePath("sim.log"),
            "--ready", dir.filePath("ready"), "--only", "udp_command", "--bind", "127.0.0.1" });
    QVERIFY(sim.waitForStarted());
    // A started process need not be listening yet; the ready file is the sign to go on.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("ready")), 10000);
}

void TestMarvoSim::cleanupTestCase()
{
    sim.terminate();
    sim.waitForFinished(5000);
}

// Reads the whole log afresh on each call, so the QTRY macros can poll it. An empty device name
// matches every device, a log that cannot be opened gives an empty list, and a blank or
// half-written line parses to an empty object and is passed over.
QStringList TestMarvoSim::simCommands(const QString &device) const
{
    QStringList out;
    QFile log(dir.filePath("sim.log"));
    if (!log.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QJsonObject e = QJsonDocument::fromJson(line).object();
        if (e.value("event").toString() == "udp_command"
            && (device.isEmpty() || e.value("device").toString() == device))
            out << e.value("data").toString();
    }
    return out;
}

void TestMarvoSim::queryGainAndPresets()
{
    QPluginLoader loader(QStringLiteral(MARVO_PLUGIN));
    auto *factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
    DanteDevices list;
    DanteDevice *dev = addDevice(list, "Marvo-sim", QHostAddress(QHostAddress::LocalHost));

    BoxAnswerer boxes;
    QPointer<TavroPlugin> plugin = factory->createPlugin(nullptr);
    // Connected before initPlugin, so the first start-up commands already reach the simulator.
    UdpLink link(plugin, port);
    factory->initPlugin(plugin, &list, dev);
    QWidget *window = plugin->mainWindow();
    QVERIFY(window);
    QTRY_VERIFY(window->findChild<QWidget *>("plugin_frame")->isEnabled());
    QCOMPARE(simCommands().mid(0, 3), QStringList({ "GET_CTRLPORT\r", "GETMCUMAC\r", "QUERY\r" }));

    auto *gain = window->findChild<QComboBox *>("in_2_comboBox");
    gain->setCurrentIndex(0);
    QTRY_VERIFY(simCommands().contains("IG 2 -12.0\r"));
    QVERIFY(plugin->settingsChanged());

    // A stored preset comes back and is re-read; an empty slot is reported.
    plugin->storePreset(3);
    QTRY_VERIFY(!plugin->settingsChanged());
    gain->setCurrentIndex(5);
    QTRY_VERIFY(simCommands().contains("IG 2 30.0\r"));
    plugin->recallPreset(3);
    // The first QUERY came from start-up, so a second one shows that the recall read the device
    // again.
    QTRY_COMPARE(simCommands().count("QUERY\r"), 2);
    QTRY_COMPARE(gain->currentIndex(), 0);
    plugin->recallPreset(4);
    QTRY_COMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen[0].text, QStringLiteral("Warning:  Preset load from device."));
    delete plugin;
}

// The network apply on a device that reboots without answering the commit: the commit goes
// out once, the identify-off after it, and the plug-in asks to close.
void TestMarvoSim::commitUnansweredClosesOnce()
{
    QPluginLoader loader(QStringLiteral(MARVO_PLUGIN));
    auto *factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
    DanteDevices list;
    DanteDevice *dev = addDevice(list, "Marvo-reboot", QHostAddress("127.0.0.2"));

    BoxAnswerer boxes;
    QPointer<TavroPlugin> plugin = factory->createPlugin(nullptr);
    UdpLink link(plugin, port, QHostAddress("127.0.0.2"));
    int closeRequests = 0;
    connect(plugin, &TavroPlugin::pluginRequestClose, this, [&closeRequests] { ++closeRequests; });
    factory->initPlugin(plugin, &list, dev);
    QWidget *window = plugin->mainWindow();
    QVERIFY(window);
    QTRY_VERIFY(window->findChild<QWidget *>("plugin_frame")->isEnabled());
    window->findChild<QRadioButton *>("event_msg_tcp_radioButton")->click();
    auto *apply = window->findChild<QPushButton *>("msg_network_apply_pushButton");
    QVERIFY(apply->isEnabled());
    apply->click();
    QCOMPARE(boxes.titles(), QStringList { "Possible Configuration Loss [Warning]" });

    QTRY_COMPARE_WITH_TIMEOUT(closeRequests, 1, 15000);
    // Filtered by name, because the log also holds what the earlier test sent.
    const QStringList sent = simCommands("Marvo-reboot");
    QCOMPARE(sent.count("WGBL\r"), 1);
    // indexOf gives -1 for a missing entry, and WGBL is known to be present, so this fails both
    // when ID 0 is absent and when it came first.
    QVERIFY2(sent.indexOf("ID 0\r") > sent.indexOf("WGBL\r"), qPrintable(sent.join(" | ")));
    // No late re-send of the commit either.
    QTest::qWait(5500);
    QCOMPARE(simCommands("Marvo-reboot").count("WGBL\r"), 1);
    delete plugin;
}

QTEST_MAIN(TestMarvoSim)
#include "tst_marvo_sim.moc"
