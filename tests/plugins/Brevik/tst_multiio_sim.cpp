/*
 * Runs the real plug-ins against a simulator process and checks the traffic between them.
 * initTestCase starts the simulator and one HostLink for the whole run, while init opens a Brevik
 * panel before each test row and cleanup takes it down. The panel's commands go out over UDP, the
 * simulator logs and answers them, and the link feeds replies and status datagrams back to the
 * plug-in. A test notes the log length, acts on the panel and then polls the log from that mark,
 * because commands and answers arrive only while the event loop runs.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QPluginLoader>
#include <QProcess>
#include <QPushButton>
#include <QUdpSocket>

#include "AES67Device.h"
#include "AES67Devices.h"
#include "BoxAnswerer.h"
#include "SimProcess.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"

namespace {

// Binding to port 0 lets the system choose an unused port. The probe closes on return, which
// releases the port for the simulator or the link to bind.
quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

// What a panel asks for on opening and again after a factory reset, in this order. It is compared
// with the logged text character by character, so spaces count as well.
const QStringList QueryOrder = { R"({"get":"/system/device_name"})", R"({"get":"/system/network_mode"})",
    R"({"get":"/system/ctrl_network"})", R"({"get":"/system/aes67_network"})", R"({"get":"/status"})",
    R"({"get":"/system/aes67/qos"})", R"({"get":"/system/aes67/ptp"})", R"({"get":"/preset/inputs"})",
    R"({"get":"/preset/outputs"})" };

} // namespace

// Where the host stands: commands to the simulated device's address and replies back, and the
// device's status datagrams to its record and the plug-in.
class HostLink : public QObject
{
    Q_OBJECT
public:
    HostLink(quint16 commandPort, quint16 statusPort)
        : m_port(commandPort)
    {
        m_status.bind(QHostAddress(QHostAddress::LocalHost), statusPort);
        connect(&m_status, &QUdpSocket::readyRead, this, &HostLink::readStatus);
    }

    // The plug-in's commands go out from a port of its own, kept for the whole run: the
    // simulator logs that port, so a command of an earlier panel that it logs late is told
    // apart. Returns the port.
    quint16 attach(TavroPlugin *plugin, AES67Device *device)
    {
        // The link owns the socket, so it outlives the plug-in and its port is not handed out
        // again during the run.
        auto *socket = new QUdpSocket(this);
        socket->bind(QHostAddress(QHostAddress::LocalHost), 0);
        // Address and name are copied so that the lambdas below need not touch the device record
        // later.
        const QHostAddress to = device->address();
        const QString name = device->name();
        connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, socket,
            [socket, to, this](QString, taDevice::e_dev_type, QByteArray bytes) {
                socket->writeDatagram(bytes, to, m_port);
            });
        // The plug-in is the context object here, so Qt drops this connection when the panel is
        // deleted and a late reply cannot reach it.
        connect(socket, &QUdpSocket::readyRead, plugin, [socket, plugin, name] {
            while (socket->hasPendingDatagrams()) {
                QByteArray reply(int(socket->pendingDatagramSize()), '\0');
                socket->readDatagram(reply.data(), reply.size());
                // The call is queued, so the plug-in handles a reply from the event loop and not
                // inside this read loop. It is made by name, which needs recvVelmarAsciiMsg to
                // stay a slot or invokable, with these argument types.
                QMetaObject::invokeMethod(plugin, "recvVelmarAsciiMsg", Qt::QueuedConnection,
                    Q_ARG(QString, name), Q_ARG(QByteArray, reply));
            }
        });
        // The simulated devices share one port and differ by loopback address, so the sender's
        // address is enough to find the target.
        m_targets[to.toIPv4Address()] = { plugin, device };
        return socket->localPort();
    }
    // After this, status datagrams from the device are dropped until it is attached again.
    void detach(const AES67Device *device) { m_targets.remove(device->address().toIPv4Address()); }

private:
    void readStatus()
    {
        // Reads until nothing is pending, since one readyRead may stand for several datagrams.
        while (m_status.hasPendingDatagrams()) {
            QByteArray d(int(m_status.pendingDatagramSize()), '\0');
            QHostAddress from;
            m_status.readDatagram(d.data(), d.size(), &from);
            const auto t = m_targets.value(from.toIPv4Address());
            // An unknown sender gives a pair of null pointers, and a deleted plug-in or record
            // turns its QPointer null. Both are skipped.
            if (!t.first || !t.second)
                continue;
            // Datagrams that start with 0x80 go into the device record first, so the record is up
            // to date when the plug-in is told. Other datagrams go to the plug-in only.
            if (quint8(d.at(0)) == 0x80)
                t.second->setStatusData(d);
            t.first->recvAES67Status(t.second->name(), d);
        }
    }

    quint16 m_port;
    QUdpSocket m_status;
    QHash<quint32, QPair<QPointer<TavroPlugin>, QPointer<AES67Device>>> m_targets;
};

class TestMultiIoSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void opensAndQueries_data();
    void opensAndQueries();
    void stripCommands_data();
    void stripCommands();
    void levelsByMeterType();
    void factoryResetAndPresets();
    void snapshotRoundTrip();
    void refusedSnapshots_data();
    void refusedSnapshots();
    void droppedReplyBringsRetry();
    void closeWaitsForIdentify();

private:
    // Leaves a panel alone if the model is already open, unless fresh is set. Otherwise it
    // replaces plugin, loader, window and port together, so pointers to the old panel's widgets
    // must not be kept across a call.
    void open(const QString &model, bool fresh = false);
    // The set commands since from, without the periodic metering request.
    QStringList setPathsSince(int from) const;
    // This panel's commands from log entry from on.
    QStringList commandsSince(int from) const;
    // Counts the commands of all devices and panels, which makes it a valid start index for
    // commandsSince: that one indexes the same unfiltered list and filters afterwards.
    int commandCount() const { return simEvents(dir.filePath("sim.log"), "udp_command").size(); }
    // Finds a widget of the open window by object name. A miss returns null and logs the name, so
    // a crash at the call can be traced to the widget.
    template <typename T> T *w(const char *name) const
    {
        T *found = window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!found)
            qWarning("no %s", name);
        return found;
    }
    QString ctl() const { return dir.filePath("ctl"); }

    // Holds the simulator's configuration, log, control and ready files. It is declared ahead of
    // sim, so it is destroyed after it.
    QTemporaryDir dir;
    TestChild sim;
    HostLink *link = nullptr;
    AES67Devices devices;
    // These point to the records inside devices, not to the announced ones.
    QMap<QString, AES67Device *> records;
    QPluginLoader *loader = nullptr;
    QPointer<TavroPlugin> plugin;
    QPointer<QWidget> window;
    QString model;
    // The local port the current panel sends from, which commandsSince uses to leave out earlier
    // panels.
    quint16 port = 0;
};

void TestMultiIoSim::initTestCase()
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    const quint16 commandPort = freePort();
    const quint16 statusPort = freePort();
    QJsonArray devs;
    const QStringList models { "Brevik", "Pontar" };
    for (int i = 0; i < models.size(); ++i) {
        // Name, address and MAC have to agree with the records made further down, because status
        // datagrams are matched by address and log entries by name.
        devs << QJsonObject { { "name", models[i] + "-sim" }, { "model", models[i] }, { "kind", "aes67" },
            { "family", 1 }, { "address", QStringLiteral("127.0.0.%1").arg(i + 1) },
            { "mac", QStringLiteral("00:1d:c1:00:05:0%1").arg(i + 1) } };
    }
    QFile cfg(dir.filePath("devices.json"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(QJsonDocument(QJsonObject { { "command_port", commandPort }, { "status_port", statusPort },
                                { "status_group", "127.0.0.1" }, { "status_interval_ms", 100 }, { "devices", devs } })
                  .toJson());
    // Closing writes out the buffered text, so the simulator finds the whole configuration when it
    // starts.
    cfg.close();
    sim.setWorkingDirectory(QStringLiteral(SIM_DIR));
    sim.setProcessChannelMode(QProcess::ForwardedChannels);
    sim.start(QStringLiteral("/usr/bin/python3"),
        { "-m", "tavro_sim", "--config", cfg.fileName(), "--log", dir.filePath("sim.log"), "--control", ctl(),
            "--ready", dir.filePath("ready"), "--only", "udp_command,aes67_device" });
    QVERIFY(sim.waitForStarted());
    // UDP gives no error for a command sent too early, so nothing goes out before the simulator
    // has reported itself ready.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("ready")), 10000);
    link = new HostLink(commandPort, statusPort);
    for (int i = 0; i < models.size(); ++i) {
        // The list keeps its own copy of an announced record.
        const QString mac = QStringLiteral("00:1d:c1:00:05:0%1").arg(i + 1);
        auto *announced = new AES67Device;
        announced->setName(models[i] + "-sim");
        announced->setMacAddress(mac);
        announced->setAddress(QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 1)));
        announced->parseTxtRecord({ { "ProductFamily", "Oxlen-AES67" } });
        devices.addDevice(announced);
        // The stored copy is looked up by MAC, and what is set from here on goes to the copy.
        // Setting it on the announced record would not reach the list.
        auto *dev = static_cast<AES67Device *>(devices.findByMac(mac, taDevice::DEV_TYPE_AES67));
        QVERIFY(dev);
        dev->setModel(models[i]);
        // One byte per part with the major number on top: 1, 2 and 3 make 1.2.3, of which the
        // snapshot test expects V1.2.
        dev->setMcuVersion((1u << 24) | (2u << 16) | 3);
        dev->setPresent(true);
        QVERIFY(dev->oxlenDevData());
        records[models[i]] = dev;
    }
}

void TestMultiIoSim::cleanupTestCase()
{
    delete link;
    stopSim(sim);
}

void TestMultiIoSim::init()
{
    open(QStringLiteral("Brevik"));
}

void TestMultiIoSim::cleanup()
{
    // Indexing the map with an unknown model would insert a null record, which detach would then
    // dereference.
    if (records.contains(model))
        link->detach(records[model]);
    // The QPointer turns null by itself, which tells open that no panel is left. The loader is a
    // plain pointer and has to be reset by hand.
    delete plugin;
    delete loader;
    loader = nullptr;
    // Ends a fault the test may have left on, even if it failed halfway. Otherwise the next panel
    // would get no answers to its opening queries.
    simOk(ctl(), { { "op", "fault" }, { "device", model + "-sim" }, { "mode", "none" } });
}

void TestMultiIoSim::open(const QString &which, bool fresh)
{
    if (plugin && model == which && !fresh)
        return;
    if (plugin) {
        link->detach(records[model]);
        delete plugin;
        delete loader;
    }
    model = which;
    loader = new QPluginLoader(which == "Brevik" ? QStringLiteral(BREVIK_PLUGIN) : QStringLiteral(PONTAR_PLUGIN));
    auto *factory = qobject_cast<TavroPluginFactory *>(loader->instance());
    QVERIFY(factory);
    plugin = factory->createPlugin(nullptr);
    // The link is attached ahead of initPlugin, so commands sent during initialisation already
    // have a socket to go out on.
    port = link->attach(plugin, records[which]);
    factory->initPlugin(plugin, &devices, records[which]);
    window = plugin->mainWindow();
    QVERIFY(window);
    window->show();
    // The panel counts as open once its frame is enabled, and the tests act on it only from then
    // on.
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 10000);
}

QStringList TestMultiIoSim::commandsSince(int from) const
{
    QStringList out;
    const QList<QJsonObject> events = simEvents(dir.filePath("sim.log"), "udp_command");
    for (int i = from; i < events.size(); ++i) {
        // The device name leaves out the other model, and the port leaves out an earlier panel of
        // the same device whose commands were logged late.
        if (events[i].value("device").toString() == model + "-sim" && events[i].value("port").toInt() == port)
            out << events[i].value("data").toString();
    }
    return out;
}

QStringList TestMultiIoSim::setPathsSince(int from) const
{
    QStringList out;
    for (const QString &c : commandsSince(from)) {
        // Text that is not a JSON object parses to an empty one and drops out below, as the gets
        // do.
        const QJsonObject o = QJsonDocument::fromJson(c.toUtf8()).object();
        if (o.contains("set") && o.value("set").toString() != "/control/req_metering")
            out << o.value("set").toString();
    }
    return out;
}

void TestMultiIoSim::opensAndQueries_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("channels");
    QTest::newRow("Brevik") << "Brevik" << 4;
    QTest::newRow("Pontar") << "Pontar" << 8;
}

void TestMultiIoSim::opensAndQueries()
{
    QFETCH(QString, which);
    QFETCH(int, channels);
    // Taken before the panel is reopened, so the opening queries lie behind the mark. init has
    // already opened a Brevik, which is why the next line asks for a fresh one.
    const int before = commandCount();
    open(which, true);
    auto *factory = plugin->factory();
    QCOMPARE(factory->pluginName(), which + "_Plugin");
    QCOMPARE(factory->pluginVersion(), QStringLiteral("1.1"));
    QCOMPARE(factory->productId(), QStringLiteral("5"));
    QCOMPARE(factory->modelIds(), QStringList { which });
    QCOMPARE(factory->aes67RxChannelCount(), channels);
    QCOMPARE(factory->aes67TxStreamCount(), 1);
    QVERIFY(!factory->pluginImage().isNull());
    // The nine gets in order, then the metering request; the status poll follows.
    QTRY_VERIFY(commandsSince(before).size() >= 10);
    // Only the first ten are compared, because status polls go on arriving behind them.
    QCOMPARE(commandsSince(before).mid(0, 10),
        QueryOrder + QStringList { R"({"set":"/control/req_metering", "value":100})" });
    QTRY_VERIFY_WITH_TIMEOUT(commandsSince(before).contains(R"({"get":"/status"})"), 3000);
    QCOMPARE(w<QLabel>("dev_model")->text(), which);
    QCOMPARE(w<QLabel>("dev_name")->text(), which + "-sim");
    QCOMPARE(w<QLineEdit>("power_source_lineEdit")->text(), QStringLiteral("PoE+"));
    QCOMPARE(w<QLineEdit>("ptp_priority_2_lineEdit")->text(), QStringLiteral("254"));
    QCOMPARE(w<QLineEdit>("ptp_clock_role_lineEdit")->text(), QStringLiteral("Slave"));
    QVERIFY(w<QRadioButton>("control_port_switch_radioButton")->isChecked());
    QVERIFY(w<QCheckBox>("audio_ip_apply_static_checkBox")->isChecked());
    QCOMPARE(w<QLineEdit>("audio_ip_address_lineEdit")->text(), records[which]->address().toString());
    QCOMPARE(w<QTableWidget>("oxlen_aes_rx_tableWidget")->rowCount(), channels);
    const QList<QWidget *> strips = window->findChildren<QWidget *>("AnalogInChStrip");
    const QList<QWidget *> outs = window->findChildren<QWidget *>("AnalogOutChStrip");
    QCOMPARE(strips.size(), channels);
    QCOMPARE(outs.size(), channels);
    // The strips may have different parents, so their positions are compared in the window's
    // coordinates.
    const QPoint in = strips.first()->mapTo(window, QPoint());
    const QPoint out = outs.first()->mapTo(window, QPoint());
    w<QTabWidget>("tabWidget")->setCurrentIndex(0);
    if (channels == 8)
        QVERIFY(out.y() > in.y()); // inputs above outputs
    else
        QVERIFY(out.x() > in.x()); // side by side
}

void TestMultiIoSim::stripCommands_data()
{
    QTest::addColumn<QString>("strip");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("stored");
    // The index counts from 0, as the path does, while the labels count from 1: input 2 is index 1
    // and /preset/inputs/1.
    QTest::newRow("+48V on input 2") << "AnalogInChStrip" << 1 << "phantom_power_pushButton"
                                     << R"({"set":"/preset/inputs/1/phantom_power", "value":1})" << "phantom_power";
    QTest::newRow("input 1 pad to Line") << "AnalogInChStrip" << 0 << "pad_pushButton"
                                         << R"({"set":"/preset/inputs/0/pad", "value":"8dB"})" << "pad";
    QTest::newRow("mute input 3") << "AnalogInChStrip" << 2 << "digital_mute_pushButton"
                                  << R"({"set":"/preset/inputs/2/mute", "value":1})" << "mute";
    // An output pad works in reverse: its button starts checked as Line, and the click that
    // unchecks it sends "40dB".
    QTest::newRow("output 1 pad to Mic") << "AnalogOutChStrip" << 0 << "pad_pushButton"
                                         << R"({"set":"/preset/outputs/0/pad", "value":"40dB"})" << "pad";
    QTest::newRow("mute output 4") << "AnalogOutChStrip" << 3 << "digital_mute_pushButton"
                                   << R"({"set":"/preset/outputs/3/mute", "value":1})" << "mute";
}

void TestMultiIoSim::stripCommands()
{
    QFETCH(QString, strip);
    QFETCH(int, index);
    QFETCH(QString, button);
    QFETCH(QString, sent);
    QFETCH(QString, stored);
    // Relies on findChildren returning the strips in channel order.
    const QList<QWidget *> strips = window->findChildren<QWidget *>(strip);
    auto *b = strips.at(index)->findChild<QPushButton *>(button);
    QVERIFY(b);
    const int before = commandCount();
    if (strip == "AnalogOutChStrip" && button == "pad_pushButton")
        QVERIFY(b->isChecked()); // "none" shows as Line; a click turns the pad on
    b->click();
    QTRY_VERIFY(commandsSince(before).contains(sent));
    // The device's echo is stored: the saved file carries it.
    const bool on = strip == "AnalogOutChStrip" && button == "pad_pushButton" ? false : true;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // A new snapshot is taken on each try, because the stored value changes only when the
            // device's echo has come in.
            QByteArray file;
            plugin->recvSnapshotData(file);
            QDomDocument doc;
            doc.setContent(file);
            const QString section = strip == "AnalogInChStrip" ? "ANALOG_IN" : "ANALOG_OUT";
            // The text of a section is itself JSON, with the channels in an array under "value".
            const QJsonObject o = QJsonDocument::fromJson(
                doc.elementsByTagName(section).at(0).toElement().text().toUtf8())
                                      .object();
            const QJsonValue v = o["value"].toArray().at(index).toObject().value(stored);
            return v.isBool() ? v.toBool() == on : v.toString() == (stored == "pad" ? (on ? "8dB" : "40dB") : "");
        }(),
        3000);
}

void TestMultiIoSim::levelsByMeterType()
{
    // Levels from the simulator: inputs -10-i, pre outputs -20-i, post outputs -30-i.
    auto meterOf = [&](const char *strip, int i) {
        QWidget *s = window->findChildren<QWidget *>(strip).at(i);
        // The meter is found by class name and read through its property, so this test needs no
        // header of the meter class.
        for (QObject *m : s->findChildren<QObject *>()) {
            if (qstrcmp(m->metaObject()->className(), "VMMeter") == 0)
                return qRound(m->property("dbValuePort1").toDouble());
        }
        // Lies far outside the simulated levels, so a strip without a meter fails with a number
        // that stands out.
        return 999;
    };
    QTRY_COMPARE_WITH_TIMEOUT(meterOf("AnalogInChStrip", 1), -11, 3000);
    // Output index 2 gives -30 - 2 = -32, which shows that the panel starts with post metering.
    QTRY_COMPARE_WITH_TIMEOUT(meterOf("AnalogOutChStrip", 2), -32, 3000);
    w<QRadioButton>("pre_meter_radioButton")->click();
    QVERIFY(!w<QRadioButton>("post_meter_button_radioButton")->isChecked());
    // The pre level of the same strip is -20 - 2 = -22.
    QTRY_COMPARE_WITH_TIMEOUT(meterOf("AnalogOutChStrip", 2), -22, 3000);
    // Inputs have no pre or post choice, so the switch must leave them at -11.
    QTRY_COMPARE_WITH_TIMEOUT(meterOf("AnalogInChStrip", 1), -11, 3000);
}

void TestMultiIoSim::factoryResetAndPresets()
{
    // Has to exist before the click, because the reset first opens a warning box and the command
    // goes out only once that is answered.
    BoxAnswerer boxes;
    int before = commandCount();
    w<QPushButton>("factory_reset_pushButton")->click();
    QTRY_VERIFY(commandsSince(before).contains(R"({"set":"/control/defaults","value":1})"));
    QCOMPARE(boxes.titles(), QStringList { "Device Factory Reset Warning" });
    // The new query follows the reset (a status poll queued before the click goes ahead of it).
    const auto afterReset = [&] {
        const QStringList all = commandsSince(before);
        // indexOf would give -1 without a match and the whole list would be returned. The wait
        // above has made sure the reset is already logged.
        return all.mid(all.indexOf(R"({"set":"/control/defaults","value":1})") + 1);
    };
    QTRY_VERIFY(afterReset().size() >= 9);
    QCOMPARE(afterReset().mid(0, 9), QueryOrder);
    // Lets the reload finish, so that its queries do not fall behind the mark taken next.
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());

    before = commandCount();
    plugin->storePreset(2);
    QTRY_VERIFY(commandsSince(before).contains(R"({"set":"/control/save_preset", "value":"2"})"));
    // Storing a preset is followed by reading the channels again, and recalling one further down
    // by the opening queries, which start with the device name.
    QTRY_VERIFY(commandsSince(before).contains(R"({"get":"/preset/outputs"})"));
    before = commandCount();
    plugin->recallPreset(2);
    QTRY_VERIFY(commandsSince(before).contains(R"({"set":"/control/load_preset", "value":"2"})"));
    QTRY_VERIFY(commandsSince(before).contains(R"({"get":"/system/device_name"})"));
}

void TestMultiIoSim::snapshotRoundTrip()
{
    QByteArray file;
    // Despite its name the call fills file with the plug-in's current snapshot.
    plugin->recvSnapshotData(file);
    QDomDocument doc;
    QVERIFY(doc.setContent(file));
    const QDomElement info = doc.documentElement().firstChildElement("SNAPSHOT_INFO");
    QCOMPARE(info.firstChildElement("FILE_VER").text(), QStringLiteral("1.0"));
    QCOMPARE(info.firstChildElement("PRODUCT_ID").text(), QStringLiteral("5"));
    QCOMPARE(info.firstChildElement("PRODUCT_NAME").text(), QStringLiteral("Brevik"));
    // Major and minor only (1.2.3 here): the AES67 list's own short text has three parts.
    QCOMPARE(info.firstChildElement("PRODUCT_MCU_VER").text(), QStringLiteral("V1.2"));
    QStringList sections;
    // Walking the siblings checks the order of the sections as well as their presence. Sending the
    // file further down follows the same order.
    for (QDomElement e = doc.documentElement().firstChildElement("SNAPSHOT_DATA").firstChildElement();
         !e.isNull(); e = e.nextSiblingElement())
        sections << e.tagName();
    QCOMPARE(sections, QStringList({ "NETWORK_MODE", "QOS", "PTP", "ANALOG_IN", "ANALOG_OUT" }));
    QVERIFY(plugin->checkSnapshotInfo(file));

    QSignalSpy finished(plugin.data(), &TavroPlugin::presetLoadFinished);
    const int before = commandCount();
    plugin->sendSnapshotData(file);
    // Compared without waiting: the signal comes before sendSnapshotData returns, while the
    // commands themselves go out later and are polled for.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // Waits for the number first, so that the comparison below sees the finished list.
    QTRY_COMPARE(setPathsSince(before).size(), 5);
    QCOMPARE(setPathsSince(before), QStringList({ "/system/network_mode", "/system/aes67/qos", "/system/aes67/ptp",
                        "/preset/inputs", "/preset/outputs" }));
}

void TestMultiIoSim::refusedSnapshots_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("box"); // the refusal box, empty when the file is taken
    QTest::addColumn<QStringList>("paths");
    // Builds a snapshot file from version, model name and data. The three texts are put in by one
    // arg call, so a percent sign with a digit inside the data is not taken for a placeholder.
    auto frame = [](const QString &ver, const QString &name, const QString &data) {
        return QStringLiteral("<?xml version=\"1.0\"?><SNAPSHOT_FILE><SNAPSHOT_INFO><FILE_VER>%1</FILE_VER>"
                              "<PRODUCT_ID>5</PRODUCT_ID><PRODUCT_NAME>%2</PRODUCT_NAME>"
                              "<PRODUCT_MCU_VER>V1.2</PRODUCT_MCU_VER></SNAPSHOT_INFO>"
                              "<SNAPSHOT_DATA>%3</SNAPSHOT_DATA></SNAPSHOT_FILE>")
            .arg(ver, name, data)
            .toUtf8();
    };
    const QString version = "Version Warning";
    const QString damaged = "Corrupt preset file";
    // The param names /control/defaults on purpose. The "fixed path" row shows that it is ignored
    // and the section goes to /system/aes67/qos.
    const QString qos = R"(<QOS>{"param":"/control/defaults","value":{"audio":46,"ptp":56}}</QOS>)";
    QTest::newRow("FILE_VER 0.9") << frame("0.9", "Brevik", qos) << version << QStringList();
    // The version is compared as exact text, so 1.0.0 is refused just as 0.9 is.
    QTest::newRow("FILE_VER 1.0.0") << frame("1.0.0", "Brevik", qos) << version << QStringList();
    QTest::newRow("model in other case") << frame("1.0", "brevik", qos) << version << QStringList();
    QTest::newRow("other build") << frame("1.0", "Pontar", qos) << version << QStringList();
    // The fields are all there but not inside SNAPSHOT_INFO, which is the only place where they
    // count.
    QTest::newRow("no SNAPSHOT_INFO")
        << QByteArray("<SNAPSHOT_FILE><FILE_VER>1.0</FILE_VER><PRODUCT_NAME>Brevik</PRODUCT_NAME>"
                      "<PRODUCT_MCU_VER>V1.2</PRODUCT_MCU_VER><SNAPSHOT_DATA/></SNAPSHOT_FILE>")
        << version << QStringList();
    // A file cut short is refused whole and named damaged, whether the cut falls inside the
    // header or after a good one (nothing of it is half-applied).
    const QByteArray whole = frame("1.0", "Brevik", qos + "<PTP>{\"value\":{\"domain\":3}}</PTP>");
    QTest::newRow("cut inside the header") << whole.left(whole.indexOf("</PRODUCT_NAME>")) << damaged << QStringList();
    // The tag takes 5 characters, so 12 keeps it and the first 7 of its JSON. The cut leaves both
    // the JSON and the XML unfinished.
    QTest::newRow("cut after the header, inside the data")
        << whole.left(whole.indexOf("<PTP>") + 12) << damaged << QStringList();
    // Both sections are complete here and only the closing tags are gone, which still has to
    // refuse the file.
    QTest::newRow("cut after the header, before the end tags")
        << whole.left(whole.indexOf("</SNAPSHOT_DATA>")) << damaged << QStringList();
    // A good header: the section goes to its own path whatever the file names, wrong types are skipped.
    QTest::newRow("fixed path") << frame("1.0", "Brevik", qos) << QString() << QStringList { "/system/aes67/qos" };
    // A boolean mode, a PTP section that is an array and an input value that is an object are each
    // passed over. Only the output section has the array it needs, so one command goes out.
    QTest::newRow("wrong value types skipped")
        << frame("1.0", "Brevik",
               R"(<NETWORK_MODE>{"param":"/control/reboot","value":true}</NETWORK_MODE><PTP>[1]</PTP>)"
               R"(<ANALOG_IN>{"param":"/preset/inputs","value":{"a":1}}</ANALOG_IN>)"
               R"(<ANALOG_OUT>{"param":"/preset/outputs","value":[{"gain":-3}]}</ANALOG_OUT>)")
        << QString() << QStringList { "/preset/outputs" };
}

void TestMultiIoSim::refusedSnapshots()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, box);
    QFETCH(QStringList, paths);
    BoxAnswerer boxes;
    QSignalSpy finished(plugin.data(), &TavroPlugin::presetLoadFinished);
    const int before = commandCount();
    plugin->sendSnapshotData(file);
    QCOMPARE(finished.count(), 1);
    // Success is expected exactly when no refusal box is.
    QCOMPARE(finished.at(0).at(0).toBool(), box.isEmpty());
    QCOMPARE(boxes.titles(), box.isEmpty() ? QStringList() : QStringList { box });
    // Nothing refused goes out in the while; what is taken goes out behind a status poll
    // perhaps, and is then waited for.
    QTest::qWait(300);
    QTRY_COMPARE(setPathsSince(before), paths);
}

void TestMultiIoSim::droppedReplyBringsRetry()
{
    BoxAnswerer boxes;
    // In this mode the device still logs a command but does not answer it.
    QVERIFY(simOk(ctl(), { { "op", "fault" }, { "device", model + "-sim" }, { "mode", "drop" } }));
    // Runs while the box is open, so the device answers again before Retry sends the request.
    boxes.whileOpen = [&](const BoxAnswerer::Seen &) {
        simOk(ctl(), { { "op", "fault" }, { "device", model + "-sim" }, { "mode", "none" } });
    };
    const int before = commandCount();
    window->findChildren<QWidget *>("AnalogInChStrip").at(0)->findChild<QPushButton *>("digital_mute_pushButton")->click();
    // Leaves time for the panel's own reply timeout to run out before the box can appear.
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 8000);
    QCOMPARE(boxes.seen.first().text, QStringLiteral("Warning:  Communications with the device have timed out."));
    // Retry sends the lost request again (the mute, or a status poll ahead of it), and the
    // device now answers the mute.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Searches the whole log, not just the part since the click. That holds as long as no
            // other test mutes input 1; stripCommands uses input 3.
            for (const QJsonObject &e : simEvents(dir.filePath("sim.log"), "udp_reply")) {
                if (e.value("data").toString().contains("\"param\": \"/preset/inputs/0/mute\""))
                    return true;
            }
            return false;
        }(),
        5000);
    QVERIFY(commandsSince(before).count(R"({"set":"/preset/inputs/0/mute", "value":1})") >= 1);
}

void TestMultiIoSim::closeWaitsForIdentify()
{
    // A request lost while the device drops replies brings the timeout box: Retry, with the
    // device answering again.
    BoxAnswerer boxes;
    boxes.whileOpen = [&](const BoxAnswerer::Seen &) {
        simOk(ctl(), { { "op", "fault" }, { "device", model + "-sim" }, { "mode", "none" } });
    };
    QSignalSpy close(plugin.data(), &TavroPlugin::pluginRequestClose);
    QVERIFY(simOk(ctl(), { { "op", "fault" }, { "device", model + "-sim" }, { "mode", "drop" } }));
    const int before = commandCount();
    // The button does not close the panel at once. It first switches identify off and waits for
    // the device to confirm.
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY(commandsSince(before).contains(R"({"set":"/control/identify","value":false})"));
    // Longer than the 500 ms between the answer and the close request, so a panel that did not
    // wait for the answer would have asked by now.
    QTest::qWait(800);
    // Once a box has been seen, the device has been set to answer again and the close request may
    // rightly have come, so the check applies only without one.
    if (boxes.seen.isEmpty()) // nothing answered the identify-off yet
        QCOMPARE(close.count(), 0);
    // The device answers the resent identify-off: the panel asks to close 500 ms later.
    simOk(ctl(), { { "op", "fault" }, { "device", model + "-sim" }, { "mode", "none" } });
    // Sends the pending request again at once, without waiting for the timeout box.
    plugin->retryVelmarAsciiPendingRequest();
    QTRY_COMPARE_WITH_TIMEOUT(close.count(), 1, 3000);
    // A later identify the user sets is acknowledged but closes nothing.
    w<QCheckBox>("identify_checkBox")->click();
    QTRY_VERIFY(commandsSince(before).contains(R"({"set":"/control/identify","value":true})"));
    QTest::qWait(900);
    // Still one after more than 500 ms, so the close request belongs to the close button and not
    // to an identify answer as such.
    QCOMPARE(close.count(), 1);
}

// The panels are widgets, so the tests need the application object and event loop this macro sets
// up.
QTEST_MAIN(TestMultiIoSim)
#include "tst_multiio_sim.moc"
