/*
 * Checks that devices can be worked both through the local conmon server and over their UDP
 * command port. Two logs tell the roads apart: conmonBodies() reads what the conmon server was
 * handed, and udpCommandsOf() counts what arrived on the UDP port. A small test device on each
 * road first shows that replies come through whole, then the Marvo panel of Ulvo-1 is taken
 * through its query, its binary pages and its closing. The slots share one window and run in
 * declaration order, and the later ones reuse the Ulvo-1 panel if it is still open.
 */
#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DevDisco.h>
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "E2eHost.h"
#include "ShellHome.h"
#include "SimProcess.h"

#include <memory>

namespace {

// The command bodies the local conmon server was handed for one device, in order.
QList<QByteArray> conmonBodies(const QString &log, const QString &device)
{
    // The log holds the bodies as hex, so after decoding even zero bytes and non-text frames can
    // be compared exactly.
    QList<QByteArray> out;
    for (const QJsonObject &e : simEvents(log, "conmon_control"))
        if (e.value("device").toString() == device)
            out << QByteArray::fromHex(e.value("body").toString().toLatin1());
    return out;
}

} // namespace

// Devices reached only through the local conmon server, beside one on its UDP command port:
// replies of every kind reach the plug-in whole on both roads, and the Marvo works on the
// conmon road as it does on the UDP road.
class TestConmonRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void devicesOnTheirRoads();
    void repliesWholeOnBothRoads_data();
    void repliesWholeOnBothRoads();
    void marvoStartUpQueryInOrder();
    void marvoLogicMonitorAndEventMessages();
    void marvoIdentifyOffBeforeClose();

private:
    DanteModule *dante() const { return m_window->threads()->getDanteModule(); }
    DanteDevice *device(const QString &name) const
    {
        return dante()->getDanteDevices()->findByName(name);
    }
    // False while the device is still unknown, so it can be polled from the start.
    bool discoveryDone(const QString &name) const
    {
        DanteDevice *dev = device(name);
        return dev && dev->discoveryMachine()
            && dev->discoveryMachine()->state() == DevDisco::StateDone;
    }
    TavroPlugin *open(const QString &name);
    // Looks the widget up again at each call and quietly returns null when no panel is open or the
    // name is not found.
    template <typename T> T *widget(const char *name) const
    {
        TavroPlugin *p = m_window->openPlugin();
        QWidget *w = p ? p->mainWindow() : nullptr;
        return w ? w->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    bool frameEnabled() const
    {
        auto *frame = widget<QWidget>("plugin_frame");
        return frame && frame->isEnabled();
    }
    int udpCommandsOf(const QString &name) const
    {
        int n = 0;
        // Each comparison adds 1 or 0, so the sum is the number of commands for that device.
        for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command"))
            n += e.value("device").toString() == name;
        return n;
    }

    QTemporaryDir m_home;
    // A member and not a local of the closing test, as the handlers writing to it can still fire
    // after a failed check has left the function.
    QStringList m_order;
    QString m_hostLog;
    QString m_deviceLog;
    std::unique_ptr<MainWindow> m_window;
};

void TestConmonRoad::initTestCase()
{
    m_hostLog = qEnvironmentVariable("E2E_HOST_LOG");
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    QVERIFY(m_home.isValid());
    // Done before the window is constructed, so that it starts with the temporary home in place.
    host.prepare(m_home.path());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    for (const char *name : { "Ulvo-1", "Plain-U", "Plain-C" })
        QTRY_VERIFY2_WITH_TIMEOUT(discoveryDone(name), name, 60000);
}

void TestConmonRoad::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

TavroPlugin *TestConmonRoad::open(const QString &name)
{
    return openFromDanteTree(m_window.get(), name);
}

// The product reply chose each device's road: 1 is conmon, 2 the UDP command port.
void TestConmonRoad::devicesOnTheirRoads()
{
    QCOMPARE(device("Ulvo-1")->commandTransport(), 1);
    QCOMPARE(device("Plain-C")->commandTransport(), 1);
    QCOMPARE(device("Plain-U")->commandTransport(), 2);
}

void TestConmonRoad::repliesWholeOnBothRoads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    const QByteArray json("{\"level\":[0,12],\"ok\":true}");
    // The length is given because the data holds zero bytes; without it the array would end at the
    // first one and keep a single byte of the five.
    const QByteArray binary("\xC5\x00\xFF\x00\x01", 5);
    // The same two commands and replies run on each road, so a failing row shows whether the road
    // or the kind of reply is to blame.
    QTest::newRow("JSON on UDP") << "Plain-U" << QByteArray("JSON\r") << json;
    QTest::newRow("bytes with zeros on UDP") << "Plain-U" << QByteArray("BIN\r") << binary;
    QTest::newRow("JSON on conmon") << "Plain-C" << QByteArray("JSON\r") << json;
    QTest::newRow("bytes with zeros on conmon") << "Plain-C" << QByteArray("BIN\r") << binary;
}

void TestConmonRoad::repliesWholeOnBothRoads()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    TavroPlugin *plugin = open(name);
    QVERIFY(plugin);
    QWidget *panel = plugin->mainWindow();
    // Emptied before the command is queued, so only a reply that arrives afterwards can satisfy
    // the comparison.
    panel->setProperty("lastReply", QByteArray());
    plugin->queueAsciiGet(name, command);
    QTRY_COMPARE_WITH_TIMEOUT(panel->property("lastReply").toByteArray(), reply, 10000);
    // The reply ended the wait: nothing left in flight to time out.
    QTRY_VERIFY_WITH_TIMEOUT(!plugin->asciiTimer()->isActive(), 5000);
    const bool conmon = device(name)->commandTransport() == 1;
    // Tests both directions: the command must be in the conmon log for a conmon device and must be
    // absent from it for a UDP one.
    QCOMPARE(conmonBodies(m_hostLog, name).contains(command), conmon);
    // Each row opens its own panel, so nothing carries over from the one before.
    m_window->closeOpenPlugin();
}

void TestConmonRoad::marvoStartUpQueryInOrder()
{
    const int before = conmonBodies(m_hostLog, "Ulvo-1").size();
    QVERIFY(open("Ulvo-1"));
    QTRY_VERIFY_WITH_TIMEOUT(frameEnabled(), 60000);
    QStringList words;
    for (const QByteArray &b : conmonBodies(m_hostLog, "Ulvo-1").mid(before)) {
        // Takes the text up to the first space and strips the carriage return, so "QUERY\r" gives
        // "QUERY". Other commands are passed over, but a repeat of one of the three would lengthen
        // the list and fail.
        const QByteArray word = b.split(' ').first().trimmed();
        if (word == "GET_CTRLPORT" || word == "GETMCUMAC" || word == "QUERY")
            words << QString::fromLatin1(word);
    }
    QCOMPARE(words, (QStringList { "GET_CTRLPORT", "GETMCUMAC", "QUERY" }));
    // Nothing may have gone to the UDP port, not even before this panel was opened.
    QCOMPARE(udpCommandsOf("Ulvo-1"), 0);
}

// Both binary pages fill on the conmon road: the Logic Monitor's link frame, then its level
// poll; the Event Messages' four frames.
void TestConmonRoad::marvoLogicMonitorAndEventMessages()
{
    // Also runs when the test before it did not leave the panel open, so it can be started alone.
    if (!m_window->openPlugin() || m_window->openPlugin()->device() != device("Ulvo-1"))
        QVERIFY(open("Ulvo-1"));
    QTRY_VERIFY_WITH_TIMEOUT(frameEnabled(), 60000);
    auto *pages = widget<QTabWidget>("config_tabWidget");
    QVERIFY(pages);
    // Noted before the page changes, so the frames sent on entering the page are included.
    const int before = conmonBodies(m_hostLog, "Ulvo-1").size();
    pages->setCurrentIndex(1);
    auto sentSince = [&] { return conmonBodies(m_hostLog, "Ulvo-1").mid(before); };
    // Matches the start of a body only, since what follows the word is left open.
    auto polled = [&](const QByteArray &word) {
        for (const QByteArray &b : sentSince())
            if (b.startsWith(word))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(polled("RLI 0") && polled("RLO 0") && polled("RAC 0"), 30000);
    QVERIFY(frameEnabled());
    // count() compares whole bodies, so only a frame of exactly this one byte is counted. One
    // means that it was sent on entering the page and not again with each poll.
    QCOMPARE(sentSince().count(QByteArray(1, char(0xC4))), 1);

    const int events = conmonBodies(m_hostLog, "Ulvo-1").size();
    pages->setCurrentIndex(2);
    auto *ip1 = widget<QLineEdit>("in_1_IP_lineEdit");
    auto *ip4 = widget<QLineEdit>("in_4_IP_lineEdit");
    QVERIFY(ip1 && ip4);
    // Field 4 is awaited and field 1 then read at once: the test counts on the earlier fields
    // being filled by the time the last one is.
    QTRY_COMPARE_WITH_TIMEOUT(ip4->text(), QString("0.0.0.0"), 30000);
    QCOMPARE(ip1->text(), QString("0.0.0.0"));
    QCOMPARE(widget<QLineEdit>("in_1_port_lineEdit")->text(), QString("0"));
    const QList<QByteArray> reads = conmonBodies(m_hostLog, "Ulvo-1").mid(events);
    for (char i = 0; i < 4; ++i)
        QCOMPARE(reads.count(QByteArray("\xC1", 1) + QByteArray(1, i)), 1);
    // Back to the first page, as the next test may go on with this same panel.
    pages->setCurrentIndex(0);
}

void TestConmonRoad::marvoIdentifyOffBeforeClose()
{
    if (!m_window->openPlugin() || m_window->openPlugin()->device() != device("Ulvo-1"))
        QVERIFY(open("Ulvo-1"));
    QTRY_VERIFY_WITH_TIMEOUT(frameEnabled(), 60000);
    auto *identify = widget<QCheckBox>("identify_checkBox");
    QVERIFY(identify);
    identify->click();
    QTRY_VERIFY_WITH_TIMEOUT(conmonBodies(m_hostLog, "Ulvo-1").contains("ID 1\r"), 10000);
    // What the host hands the Dante side and the moment the plug-in goes, in one order.
    m_order.clear();
    // The host's own log line marks when the command is handed to the Dante side, in the same
    // process as the destruction recorded below, so the two can be put in one order. The filter
    // keeps out other commands sent while closing.
    connect(dante(), &DanteModule::logData, this, [this](QString line) {
        if (line.startsWith("Conmon Command: [Ulvo-1] - ID "))
            m_order << line.trimmed();
    });
    QPointer<TavroPlugin> plugin = m_window->openPlugin();
    connect(plugin.data(), &QObject::destroyed, this, [this] { m_order << "closed"; });
    widget<QPushButton>("close_pushButton")->click();
    // The pointer turns null by itself once the plug-in has been destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(!plugin, 10000);
    // Stops the recording first, so that a later log line cannot change the list being compared.
    disconnect(dante(), &DanteModule::logData, this, nullptr);
    QCOMPARE(m_order, (QStringList { "Conmon Command: [Ulvo-1] - ID 0", "closed" }));
    QVERIFY(!m_window->openPlugin());
    // The conmon server's log may be behind the host's own record, so the arrival is awaited
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(conmonBodies(m_hostLog, "Ulvo-1").contains("ID 0\r"), 10000);
}

QTEST_MAIN(TestConmonRoad)
#include "tst_e2e_conmon_road.moc"
