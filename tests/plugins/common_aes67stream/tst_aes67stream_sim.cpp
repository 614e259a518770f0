/*
 * Drives the Oxlen AES67 page, inside a plug-in made by the factory, against a simulated device
 * process over loopback UDP. Commands leave the plug-in as a signal, HostLink sends them on and
 * returns the JSON replies, and status datagrams go through the record to the page. The tests
 * check the simulator's command log, the values read back with a get, and the page's widgets. They
 * share one device and plug-in, so changes made by one test remain for the next.
 */
#include <QtTest>

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QUdpSocket>

#include "AES67Stream.h"
#include "JsonRequests.h"
#include "OxlenAesRxConfigWidget.h"
#include "PageWindow.h"
#include "SimProcess.h"
#include "VelmarSamplePluginFactory.h"
#include "VmLED.h"

namespace {

// Binding to port 0 makes the system choose. The socket closes on return, which frees the number
// for the simulator or HostLink to bind.
quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

} // namespace

// Stands where the host stands: carries the plug-in's commands to the simulated device and
// the replies back, and hands the device's status datagrams to the record and the plug-in.
class HostLink : public QObject
{
    Q_OBJECT
public:
    HostLink(TavroPlugin *plugin, AES67Device *device, quint16 commandPort, quint16 statusPort)
        : m_plugin(plugin)
        , m_device(device)
        , m_port(commandPort)
    {
        // Commands leave from this socket, so the device's replies arrive on it too.
        m_commands.bind(QHostAddress(QHostAddress::LocalHost), 0);
        m_status.bind(QHostAddress(QHostAddress::LocalHost), statusPort);
        connect(&m_commands, &QUdpSocket::readyRead, this, &HostLink::readReplies);
        connect(&m_status, &QUdpSocket::readyRead, this, &HostLink::readStatus);
        // The name and type are ignored because there is only one device. With this as the context
        // object the connection ends when the link is deleted.
        connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, this,
            [this](QString, taDevice::e_dev_type, QByteArray bytes) {
                m_commands.writeDatagram(bytes, QHostAddress::LocalHost, m_port);
            });
    }
    // Every reply in the order read, never removed, so that deviceValue can remember a position
    // and look only at what came later. A reply that does not parse as a JSON object is kept as an
    // empty one.
    QList<QJsonObject> replies;
    int statusCount = 0;

private:
    void readReplies()
    {
        while (m_commands.hasPendingDatagrams()) {
            QByteArray reply(int(m_commands.pendingDatagramSize()), '\0');
            m_commands.readDatagram(reply.data(), reply.size());
            replies << QJsonDocument::fromJson(reply).object();
            m_plugin->recvVelmarAsciiMsg(m_device->name(), reply);
        }
    }
    void readStatus()
    {
        while (m_status.hasPendingDatagrams()) {
            QByteArray d(int(m_status.pendingDatagramSize()), '\0');
            m_status.readDatagram(d.data(), d.size());
            // The record is updated before the plug-in hears of the datagram, so the page never
            // handles a status that the record does not have yet.
            m_device->setStatusData(d);
            m_plugin->recvAES67Status(m_device->name(), d);
            ++statusCount;
        }
    }

    TavroPlugin *m_plugin;
    AES67Device *m_device;
    quint16 m_port;
    QUdpSocket m_commands;
    QUdpSocket m_status;
};

class TestAes67StreamSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void statusDrivesLights();
    void dropReachesDevice();
    void toggleReachesDevice();

private:
    QJsonValue deviceValue(const QString &path);
    QStringList simCommands() const;

    // Declared before sim, so the directory outlives the process object that uses its files.
    QTemporaryDir dir;
    TestChild sim;
    // The plug-in works on this record and on the device list below; as members they outlive it,
    // since cleanupTestCase deletes the plug-in.
    AES67Device device;
    taDevices devices;
    AES67Stream studio;
    VelmarSamplePluginFactory factory;
    TavroPlugin *plugin = nullptr;
    PageWindow *window = nullptr;
    HostLink *link = nullptr;
};

void TestAes67StreamSim::initTestCase()
{
    const quint16 commandPort = freePort();
    const quint16 statusPort = freePort();
    const QJsonObject streamA { { "name", "TxA" }, { "num_channels", 2 }, { "channels", QJsonArray { 0, 1 } },
        { "mcast_ip", "239.69.0.1" }, { "mcast_enable", true } };
    // A copy, so the changes leave streamA alone. This stream starts with multicast off, which
    // lets toggleReachesDevice switch it on.
    QJsonObject streamB = streamA;
    streamB["name"] = "TxB";
    streamB["mcast_enable"] = false;
    const QJsonObject oxlen { { "paths",
                                  QJsonObject { { "/system/aes67/rx_uris", QJsonArray { "", "", "", "", "", "", "", "" } },
                                      { "/system/aes67/streams", QJsonArray { streamA, streamB } } } },
        { "status", QJsonObject { { "ptp", 0x12 }, { "stream_status", QJsonArray { 0, 1, 2 } } } } };
    const QJsonObject dev { { "name", "Ox-sim" }, { "model", "Oxlen-Test" }, { "kind", "aes67" },
        { "family", 1 }, { "address", "127.0.0.1" }, { "oxlen", oxlen } };
    QFile cfg(dir.filePath("devices.json"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(QJsonDocument(QJsonObject { { "command_port", commandPort }, { "status_port", statusPort },
                                { "status_group", "127.0.0.1" }, { "status_interval_ms", 100 },
                                { "devices", QJsonArray { dev } } })
                  .toJson());
    // Has to come before the start, so that the simulator reads a complete file.
    cfg.close();
    // Python looks for a module given with -m in the working directory as well, which is how
    // tavro_sim is found.
    sim.setWorkingDirectory(QStringLiteral(SIM_DIR));
    sim.setProcessChannelMode(QProcess::ForwardedChannels);
    sim.start(QStringLiteral("/usr/bin/python3"),
        { "-m", "tavro_sim", "--config", cfg.fileName(), "--log", dir.filePath("sim.log"), "--control",
            dir.filePath("ctl"), "--ready", dir.filePath("ready"), "--only", "udp_command,aes67_device",
            "--bind", "127.0.0.1" });
    QVERIFY(sim.waitForStarted());
    // A started process need not be listening yet. The ready file is the sign to go on; a command
    // sent earlier could be lost.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("ready")), 10000);

    device.setName("Ox-sim");
    device.setPresent(true);
    device.parseTxtRecord({ { "ProductFamily", "Oxlen-AES67" } });
    // dropReachesDevice drops a channel of this stream by name, and the URI it expects is made
    // from the name and address set here.
    studio.setName("Studio");
    studio.setMulticastAddress(QHostAddress("239.1.2.3").toIPv4Address());
    studio.setPresent(true);
    devices.addDeviceByName(&studio, taDevice::DEV_TYPE_AES67_STREAM);
    plugin = factory.createPlugin(nullptr);
    factory.initPlugin(plugin, &devices, &device);
    // The cast holds because TavroModel names PageWindow as its window type.
    window = static_cast<PageWindow *>(plugin->mainWindow());
    // Needed before the first deviceValue call below, because the link carries the get and its
    // reply.
    link = new HostLink(plugin, &device, commandPort, statusPort);

    // The record's streams as the host reads them from the device.
    const QJsonArray streams = deviceValue("/system/aes67/streams").toArray();
    QCOMPARE(streams.size(), 2);
    for (const QJsonValue &v : streams) {
        const QJsonObject o = v.toObject();
        OxlenAes67TxStream *s = device.oxlenDevData()->txStreams()->streamByName(o["name"].toString());
        s->onNumChannels(uchar(o["num_channels"].toInt()));
        s->onChannel(QVector<quint8> { 0, 1 });
        s->onMulticastAddr(QHostAddress(o["mcast_ip"].toString()));
        s->onMulticastEnable(o["mcast_enable"].toBool());
    }
    // Comes after the loop because the tree gets one child row per channel, taken from the counts
    // just set.
    window->fillTree(2);
    window->show();
}

void TestAes67StreamSim::cleanupTestCase()
{
    // Deleted before the plug-in, so that no datagram can be passed to a plug-in that is gone.
    delete link;
    delete plugin;
    stopSim(sim);
}

QJsonValue TestAes67StreamSim::deviceValue(const QString &path)
{
    // A set the device logged may still have its reply on the way, ahead of this get's: the
    // value is the one the get's own reply carries.
    const int before = link->replies.size();
    plugin->queueAsciiGet(device.name(), JsonRequests::get(path));
    const auto answer = [&]() -> QJsonObject {
        for (int i = before; i < link->replies.size(); ++i) {
            const QJsonObject &r = link->replies.at(i);
            if (r.value("cmd").toString() == "get" && r.value("param").toString() == path)
                return r;
        }
        return {};
    };
    // Waits up to 200 times 20 ms, or 4 seconds. qWait runs the event loop, without which HostLink
    // could not read the reply.
    for (int i = 0; i < 200 && answer().isEmpty(); ++i)
        QTest::qWait(20);
    // Without an answer in time the object is empty and the value undefined, which toArray() turns
    // into an empty array.
    return answer().value("value");
}

// Holds the commands of the whole run, gets included, so the tests look for one command in it
// instead of comparing the list.
QStringList TestAes67StreamSim::simCommands() const
{
    QStringList out;
    for (const QJsonObject &e : simEvents(dir.filePath("sim.log"), "udp_command"))
        out << e.value("data").toString();
    return out;
}

void TestAes67StreamSim::statusDrivesLights()
{
    OxlenAES67_Page *page = window->page;
    auto *role = page->findChild<QLineEdit *>("ptp_clock_role_lineEdit");
    auto *lock = page->findChild<VmLED *>("ptp_clock_status_vmled");
    QTRY_COMPARE_WITH_TIMEOUT(role->text(), QStringLiteral("Slave"), 5000);
    QVERIFY(lock->state());
    OxlenAesRxConfigWidget *table = page->rxTable();
    // The configured stream_status is 0, 1, 2: the rows with 0 and 1 are lit, the row with 2 is
    // dark, and so is row 3, which has no entry.
    QVERIFY(table->statusLed(0)->state());
    QVERIFY(table->statusLed(1)->state());
    QVERIFY(!table->statusLed(2)->state());
    QVERIFY(!table->statusLed(3)->state());

    // Changes what the simulator reports. The page learns of it only from a later status datagram,
    // so the checks below wait.
    QVERIFY(simOk(dir.filePath("ctl"),
        { { "op", "oxlen_status" }, { "device", "Ox-sim" },
            { "values", QJsonObject { { "ptp", 0x03 }, { "stream_status", QJsonArray { 1 } } } } }));
    QTRY_COMPARE_WITH_TIMEOUT(role->text(), QStringLiteral("Disabled"), 5000);
    QTRY_VERIFY(!lock->state());
    // The new list has a single entry, so row 1 no longer has one and its light goes out.
    QTRY_VERIFY(!table->statusLed(1)->state());
}

void TestAes67StreamSim::dropReachesDevice()
{
    OxlenAesRxConfigWidget *table = window->page->rxTable();
    QMimeData mime;
    mime.setData("application/xml", "<MIME_DATA><AES67Stream_Channel>Studio@2</AES67Stream_Channel></MIME_DATA>");
    // The middle of row 1, which is the index at the end of the path the device receives.
    const QPoint at = table->visualItemRect(table->item(1, 0)).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    // The channel is passed on as dropped: Studio@2 becomes #2.
    const QString sent = R"({"set":"/system/aes67/rx_uris/1", "value":"mcast://239.1.2.3/Studio#2"})";
    QTRY_VERIFY_WITH_TIMEOUT(simCommands().contains(sent), 5000);

    // The device's list now holds it; a refresh shows the device's own list.
    const QJsonArray uris = deviceValue("/system/aes67/rx_uris").toArray();
    QCOMPARE(uris.at(1).toString(), QStringLiteral("mcast://239.1.2.3/Studio#2"));
    // Emptied first, so that the text found after the refresh can come only from the list the
    // device returned.
    table->streamLineEdit(1)->clear();
    device.setRxUris(uris);
    window->page->handlePluginRefreshButtonClicked(true);
    QCOMPARE(table->streamLineEdit(1)->text(), QStringLiteral("mcast://239.1.2.3/Studio#2"));

    window->page->rxTable()->clearRow(1);
    // Each try sends a new get, because the device may still hold the old URI when the first one
    // arrives.
    QTRY_COMPARE_WITH_TIMEOUT(deviceValue("/system/aes67/rx_uris").toArray().at(1).toString(), QString(), 5000);
}

void TestAes67StreamSim::toggleReachesDevice()
{
    QAction action;
    // The action's data picks the stream: 1 is TxB, and the path in the command ends up with the
    // same index.
    action.setData(1);
    connect(&action, &QAction::triggered, window->page, &OxlenAES67_Page::toggleMutlticastStream);
    action.trigger();
    QTRY_VERIFY_WITH_TIMEOUT(
        simCommands().contains(R"({"set":"/system/aes67/streams/1/mcast_enable","value":true})"), 5000);
    QCOMPARE(deviceValue("/system/aes67/streams").toArray().at(1).toObject().value("mcast_enable"),
        QJsonValue(true));
    // The record has not been read again from the device, so this shows that the toggle changed it
    // as well.
    QVERIFY(device.oxlenDevData()->txStreams()->at(1)->multicastEnable());
}

QTEST_MAIN(TestAes67StreamSim)
#include "tst_aes67stream_sim.moc"
