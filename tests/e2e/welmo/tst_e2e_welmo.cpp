#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DevDisco.h>
#include <MainWindow.h>
#include <PluginManager.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TavroThreads.h>

#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "Capture.h"
#include "E2eHost.h"
#include "BoxAnswerer.h"
#include "ShellHome.h"
#include "SimProcess.h"

#include <memory>

namespace {

const QString welmo = QStringLiteral("Welmo-1");

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// One message as the simulator logs it.
QString logged(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

QList<QByteArray> firstBurst()
{
    QList<QByteArray> out{hex("00 01 00 00 04 C2 70 00 00"), hex("00 02 00 00 01 00")};
    for (int n = 1; n <= 32; ++n)
        out << hex("00 03 00 00 05") + char(n) + hex("C2 70 00 00");
    for (int n = 1; n <= 32; ++n)
        out << hex("00 04 00 00 02") + char(n) + char(0);
    out << hex("00 05 00 00 08 00 00 DE AF 00 00 DE B0");
    return out;
}

} // namespace

// The attenuator opened from the device tree of the real program, against the simulated
// device: its own TCP connection, the polling cycle, set requests, meters, presets, faults.
class TestE2EWelmo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void listedAndOpensFromTree();
    void firstBurstInOrderThenNext();
    void deviceValuesAndRoutes();
    void metersFollowTheDevice();
    void lostAndUnsolicitedRepliesKeepTheCycle();
    void splitAndMergedReplies_data();
    void splitAndMergedReplies();
    void setRequestsOnTheWire();
    void trafficDecodes();
    void presetHeaderOnlyRoundTrip();
    void closedByTheDeviceReconnects();
    void refusedConnectionRetry();
    void closeWhileTheDeviceIsSilent_data();
    void closeWhileTheDeviceIsSilent();
    void screenshot();

private:
    DanteModule *dante() const { return m_window->threads()->getDanteModule(); }
    DanteDevice *device(const QString &name) const
    {
        return dante()->getDanteDevices()->findByName(name);
    }
    TavroPlugin *open();
    template <typename T> T *widget(const QString &name) const
    {
        TavroPlugin *p = m_window->openPlugin();
        QWidget *w = p ? p->mainWindow() : nullptr;
        return w ? w->findChild<T *>(name) : nullptr;
    }
    bool synced() const
    {
        auto *frame = widget<QWidget>("plugin_frame");
        return frame && frame->isEnabled();
    }
    QStringList received() const
    {
        QStringList out;
        for (const QJsonObject &e : simEvents(m_deviceLog, "acm_rx"))
            out << e.value("hex").toString();
        return out;
    }
    QStringList setsSince(int from) const
    {
        QStringList out;
        for (const QString &h : received().mid(from))
            if (h.mid(6, 2) == QLatin1String("04"))
                out << h;
        return out;
    }
    // Every burst written and answered.
    bool quiet() const
    {
        const int rx = received().size();
        int answered = simEvents(m_deviceLog, "acm_dropped").size();
        for (const QJsonObject &e : simEvents(m_deviceLog, "acm_tx"))
            if (!e.value("unsolicited").toBool())
                answered += e.value("count").toInt();
        return rx % 67 == 0 && answered >= rx;
    }
    // Right after a burst has been answered, the next one a whole pause (5 s) away: quiet() at
    // one moment may be the end of a pause, with the next burst on its way.
    bool pauseBegun()
    {
        const int rx = received().size();
        const int end = quiet() ? rx + 67 : rx + (67 - rx % 67) % 67;
        return QTest::qWaitFor([&] { return received().size() >= end && quiet(); }, 15000);
    }
    // What a narrow route field stands for: its tool tip when the text is cut.
    QString routeText(const char *name) const
    {
        auto *e = widget<QLineEdit>(name);
        return !e ? QString() : e->toolTip().isEmpty() ? e->text() : e->toolTip();
    }
    bool fault(const QJsonObject &req)
    {
        QJsonObject r = req;
        r["op"] = "acm_fault";
        r["device"] = welmo;
        return simOk(m_deviceControl, r);
    }

    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_deviceControl;
    QString m_capture;
    QProcess m_tshark;
    std::unique_ptr<MainWindow> m_window;
    BoxAnswerer *m_boxes = nullptr;
};

void TestE2EWelmo::initTestCase()
{
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    m_deviceControl = qEnvironmentVariable("E2E_DEVICE_CONTROL");
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    // An independent decoder reads what went over the wire.
    m_capture = m_home.filePath("acm.pcap");
    startCapture(m_tshark, {"-q", "-i", "tvh0", "-f", "tcp port 57005"}, m_capture);
    m_boxes = new BoxAnswerer;
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(device(welmo) && device(welmo)->discoveryMachine()
            && device(welmo)->discoveryMachine()->state() == DevDisco::StateDone,
        60000);
    QTRY_VERIFY_WITH_TIMEOUT(device(welmo)->rxChannelNames().size() == 32, 30000);
}

void TestE2EWelmo::cleanupTestCase()
{
    m_window.reset();
    delete m_boxes;
    ShellPrompts::restoreDefaults();
    if (m_tshark.state() != QProcess::NotRunning) {
        m_tshark.terminate();
        m_tshark.waitForFinished(5000);
    }
}

TavroPlugin *TestE2EWelmo::open()
{
    if (m_window->openPlugin())
        m_window->closeOpenPlugin();
    m_window->handleDevTreeItemDblClick(welmo);
    QTest::qWaitFor(
        [&] {
            TavroPlugin *p = m_window->openPlugin();
            return p && p->mainWindow() && p->device() == device(welmo);
        },
        10000);
    TavroPlugin *p = m_window->openPlugin();
    return p && p->device() == device(welmo) ? p : nullptr;
}

void TestE2EWelmo::listedAndOpensFromTree()
{
    QStringList names;
    for (const PluginEntry &e : m_window->pluginManager()->deviceEntries())
        names << e.factory->pluginName();
    QVERIFY2(names.contains("Welmo_Plugin"), qPrintable(names.join(',')));
    QVERIFY(open());
    QTRY_VERIFY_WITH_TIMEOUT(!simEvents(m_deviceLog, "acm_connect").isEmpty(), 10000);
    QCOMPARE(simEvents(m_deviceLog, "acm_connect").first().value("peer").toString(),
        QStringLiteral("192.0.2.1"));
}

void TestE2EWelmo::firstBurstInOrderThenNext()
{
    QTRY_VERIFY_WITH_TIMEOUT(synced(), 20000);
    QElapsedTimer sinceAnswered;
    sinceAnswered.start();
    QStringList burst;
    for (const QByteArray &b : firstBurst())
        burst << logged(b);
    QCOMPARE(received().mid(0, 67), burst);
    QTRY_VERIFY_WITH_TIMEOUT(received().size() >= 134, 12000);
    const qint64 gap = sinceAnswered.elapsed();
    QVERIFY2(gap >= 4000 && gap <= 8000, qPrintable(QString::number(gap)));
    QCOMPARE(received().mid(67, 67), burst);
}

void TestE2EWelmo::deviceValuesAndRoutes()
{
    auto *f5 = widget<QWidget>("vmdspgain_5");
    QVERIFY(f5);
    QCOMPARE(f5->property("gain").toDouble(), -20.0);
    QCOMPARE(widget<QWidget>("vmdspgain_1")->property("gain").toDouble(), -60.0);
    QVERIFY(widget<QWidget>("vmdspgain_7")->property("button1").toBool());
    QVERIFY(!widget<QWidget>("vmdspgain_3")->property("button1").toBool());
    QCOMPARE(widget<QDoubleSpinBox>("master_atten_doubleSpinBox")->value(), -12.5);
    QVERIFY(!widget<QPushButton>("master_mute_pushButton")->isChecked());
    QCOMPARE(widget<QLineEdit>("req_port_lineEdit")->text(), QStringLiteral("57007"));
    QCOMPARE(widget<QLineEdit>("resp_port_lineEdit")->text(), QStringLiteral("57008"));
    // The narrow fields show the subscription elided, whole in the tool tip.
    QCOMPARE(routeText("lineEdit_3"), QStringLiteral("Src-1@Mic 1"));
    QVERIFY(widget<QLineEdit>("lineEdit_3")->text().startsWith("Sr"));
    // Past the first page of the receive channels.
    QCOMPARE(routeText("lineEdit_17"), QStringLiteral("Src-1@Mic 2"));
    QCOMPARE(routeText("lineEdit_4"), QStringLiteral("None"));
    // Answers moved the controls; nothing went back.
    QVERIFY(setsSince(0).isEmpty());
}

void TestE2EWelmo::metersFollowTheDevice()
{
    QWidget *panel = m_window->openPlugin()->mainWindow();
    // The simulator meters receive channel n at -(n - 1) dB.
    QSignalSpy ch1(panel, SIGNAL(meter1Change(double)));
    QSignalSpy ch5(panel, SIGNAL(meter5Change(double)));
    QSignalSpy ch7(panel, SIGNAL(meter7Change(double)));
    QTRY_VERIFY_WITH_TIMEOUT(ch1.count() >= 2 && ch5.count() >= 2 && ch7.count() >= 2, 10000);
    // Post meters: plus the master box and the fader; -60 for a muted channel.
    QCOMPARE(ch1.last().at(0).toDouble(), 0.0 - 12.5 - 60.0);
    QCOMPARE(ch5.last().at(0).toDouble(), -4.0 - 12.5 - 20.0);
    QCOMPARE(ch7.last().at(0).toDouble(), -6.0 - 60.0);
    widget<QRadioButton>("pre_meter_radioButton")->click();
    ch5.clear();
    QTRY_VERIFY_WITH_TIMEOUT(ch5.count() >= 1, 5000);
    QCOMPARE(ch5.last().at(0).toDouble(), -4.0);
    widget<QRadioButton>("post_meter_button_radioButton")->click();
}

void TestE2EWelmo::lostAndUnsolicitedRepliesKeepTheCycle()
{
    // Between bursts: an unsolicited message is applied and takes nothing from the count of
    // the next burst.
    QVERIFY(pauseBegun());
    QVERIFY(simOk(m_deviceControl,
        {{"op", "acm_send"}, {"device", welmo}, {"hex", "00 03 00 00 05 09 C1 20 00 00"}}));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QWidget>("vmdspgain_9")->property("gain").toDouble(), -10.0,
        2000);
    // One reply of the next burst is lost: the cycle still goes on.
    QVERIFY(fault({{"mode", "drop"}, {"count", 1}}));
    QTRY_VERIFY_WITH_TIMEOUT(!simEvents(m_deviceLog, "acm_dropped").isEmpty(), 12000);
    const int afterDrop = received().size();
    QTRY_VERIFY_WITH_TIMEOUT(received().size() >= afterDrop + 67 * 2, 30000);
    QVERIFY(synced());
}

void TestE2EWelmo::splitAndMergedReplies_data()
{
    QTest::addColumn<QJsonObject>("mode");
    QTest::newRow("split in the header") << QJsonObject{{"mode", "split"}, {"at", 3}, {"delay_ms", 20}};
    QTest::newRow("split in the payload") << QJsonObject{{"mode", "split"}, {"at", 7}, {"delay_ms", 20}};
    QTest::newRow("merged by five") << QJsonObject{{"mode", "merge"}, {"count", 5}};
}

// Replies cut across segments or run together are framed whole: the next burst puts back
// the value an unsolicited message changed, and the cycle keeps its pace.
void TestE2EWelmo::splitAndMergedReplies()
{
    QFETCH(QJsonObject, mode);
    QVERIFY(pauseBegun());
    QVERIFY(simOk(m_deviceControl,
        {{"op", "acm_send"}, {"device", welmo}, {"hex", "00 03 00 00 05 09 C1 20 00 00"}}));
    auto *f9 = widget<QWidget>("vmdspgain_9");
    QTRY_COMPARE_WITH_TIMEOUT(f9->property("gain").toDouble(), -10.0, 2000);
    QVERIFY(fault(mode));
    const int from = received().size();
    QTRY_COMPARE_WITH_TIMEOUT(f9->property("gain").toDouble(), -60.0, 12000);
    // The next burst follows after one pause, not after a reply given up as lost.
    QTRY_VERIFY_WITH_TIMEOUT(received().size() >= from + 67 && quiet(), 12000);
    QElapsedTimer pause;
    pause.start();
    QTRY_VERIFY_WITH_TIMEOUT(received().size() >= from + 2 * 67, 12000);
    QVERIFY2(pause.elapsed() < 8000, qPrintable(QString::number(pause.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(quiet(), 5000);
    QVERIFY(fault({{"mode", "none"}}));
    QVERIFY(synced());
}

void TestE2EWelmo::setRequestsOnTheWire()
{
    // Between bursts, so the requests are not held behind one.
    QTRY_VERIFY_WITH_TIMEOUT(quiet(), 12000);
    int from = received().size();
    auto *f3 = widget<QWidget>("vmdspgain_3");
    QVERIFY(f3);
    QVERIFY(f3->setProperty("button1", true));
    QVERIFY(f3->setProperty("gain", -20.0));
    QTRY_COMPARE_WITH_TIMEOUT(setsSince(from),
        (QStringList{"00 03 04 00 05 03 c1 a0 00 00", "00 04 04 00 02 03 01"}), 5000);
    from = received().size();
    widget<QPushButton>("master_mute_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(setsSince(from), QStringList{"00 02 04 00 01 01"}, 5000);
    from = received().size();
    auto *req = widget<QLineEdit>("req_port_lineEdit");
    req->setText("57010");
    QMetaObject::invokeMethod(m_window->openPlugin()->mainWindow(),
        "on_req_port_lineEdit_editingFinished");
    widget<QPushButton>("apply_port_confg_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(setsSince(from),
        QStringList{"00 05 04 00 08 00 00 de b2 00 00 de b0"}, 5000);
    // The simulator logs a message before it applies it: the last one is read back once in.
    const auto state = [this] { return simControl(m_deviceControl, {{"op", "acm_state"}, {"device", welmo}}); };
    QTRY_COMPARE_WITH_TIMEOUT(state().value("ports").toArray().at(0).toInt(), 57010, 5000);
    const QJsonObject applied = state();
    QCOMPARE(applied.value("mute").toArray().at(2).toInt(), 1);
    QCOMPARE(applied.value("atten").toArray().at(2).toDouble(), -20.0);
    QCOMPARE(applied.value("master_mute").toInt(), 1);
}

void TestE2EWelmo::trafficDecodes()
{
    if (m_tshark.state() != QProcess::Running)
        QSKIP("tshark is not capturing");
    QTest::qWait(1000);
    m_tshark.terminate();
    QVERIFY(m_tshark.waitForFinished(10000));
    QProcess decode;
    decode.start("tshark", {"-r", m_capture, "-d", "tcp.port==57005,data", "-x"});
    QVERIFY(decode.waitForFinished(30000));
    const QString dump = QString::fromLatin1(decode.readAllStandardOutput());
    // The hex column of the master mute set's frame ends with its six bytes.
    QVERIFY2(dump.contains("00 02 04 00 01 01"), qPrintable(dump.right(2000)));
    QProcess fields;
    fields.start("tshark", {"-r", m_capture, "-d", "tcp.port==57005,data", "-Y",
                               "tcp.dstport==57005", "-T", "fields", "-e", "data.data"});
    QVERIFY(fields.waitForFinished(30000));
    const QByteArray all = fields.readAllStandardOutput();
    QVERIFY(all.contains("0003040005" "03c1a00000"));
    QVERIFY(all.contains("0005040008" "0000deb20000deb0"));
}

void TestE2EWelmo::presetHeaderOnlyRoundTrip()
{
    TavroPlugin *plugin = m_window->openPlugin();
    QVERIFY(plugin);
    QByteArray file;
    plugin->recvSnapshotData(file);
    QXmlStreamReader xml(file);
    QStringList texts;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::Characters && !xml.isWhitespace())
            texts << xml.text().toString();
    QCOMPARE(texts, (QStringList{"1.0", "1", "Welmo", "V2.3"}));
    QVERIFY(file.contains("<SNAPSHOT_DATA/>"));
    QSignalSpy loaded(plugin, &TavroPlugin::presetLoadFinished);
    const int from = received().size();
    plugin->sendSnapshotData(file);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).toBool(), true);
    const int boxesBefore = m_boxes->seen.size();
    plugin->sendSnapshotData(QByteArray(file).replace("Welmo", "Borsk"));
    QCOMPARE(loaded.count(), 2);
    QCOMPARE(loaded.at(1).at(0).toBool(), false);
    QCOMPARE(m_boxes->seen.size(), boxesBefore + 1);
    QCOMPARE(m_boxes->seen.last().title, QStringLiteral("Version Warning"));
    QTest::qWait(300);
    QVERIFY(setsSince(from).isEmpty());
}

// A connection the device closes is noticed at the next write: the time-out box, then a new
// connection and a new cycle.
void TestE2EWelmo::closedByTheDeviceReconnects()
{
    const int connects = simEvents(m_deviceLog, "acm_connect").size();
    const int boxes = m_boxes->seen.size();
    m_boxes->answers << QMessageBox::Retry;
    QVERIFY(fault({{"mode", "close"}}));
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->seen.size(), boxes + 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(simEvents(m_deviceLog, "acm_connect").size(), connects + 1, 10000);
    const int from = received().size();
    QTRY_VERIFY_WITH_TIMEOUT(received().size() >= from + 67, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(synced(), 15000);
    QCOMPARE(simEvents(m_deviceLog, "acm_connect").size(), connects + 1);
}

void TestE2EWelmo::refusedConnectionRetry()
{
    m_window->closeOpenPlugin();
    QTRY_VERIFY_WITH_TIMEOUT(simEvents(m_deviceLog, "acm_close").size()
            == simEvents(m_deviceLog, "acm_connect").size(),
        10000);
    QVERIFY(fault({{"mode", "refuse"}}));
    // The simulator closes its listener at its next turn, up to a tenth of a second on: a
    // window quicker to connect than that would still be let in.
    const auto listening = [] {
        QProcess ss;
        ss.start("ip", {"netns", "exec", qEnvironmentVariable("TESTNET_DEV_NS"), "ss", "-Hltn"});
        return !ss.waitForFinished(10000) || ss.readAllStandardOutput().contains("192.0.2.40:57005 ");
    };
    QTRY_VERIFY_WITH_TIMEOUT(!listening(), 10000);
    const int connects = simEvents(m_deviceLog, "acm_connect").size();
    const int boxes = m_boxes->seen.size();
    m_boxes->answers << QMessageBox::Retry;
    m_boxes->onceOpen = [this] { fault({{"mode", "none"}}); };
    QVERIFY(open());
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->seen.size(), boxes + 1, 15000);
    QCOMPARE(m_boxes->seen.last().text,
        QStringLiteral("Warning:  Communications with the device have timed out."));
    QTRY_COMPARE_WITH_TIMEOUT(simEvents(m_deviceLog, "acm_connect").size(), connects + 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(synced(), 20000);
    QVERIFY(m_window->openPlugin());
}

void TestE2EWelmo::closeWhileTheDeviceIsSilent_data()
{
    QTest::addColumn<bool>("accepts");
    QTest::newRow("gone: the connection goes unanswered") << false;
    QTest::newRow("accepts, never answers") << true;
}

// The panel's socket thread waits up to 5 s for its connection and for each reply; closing the
// panel must not freeze the program's window for that long, and leaves no connection open.
void TestE2EWelmo::closeWhileTheDeviceIsSilent()
{
    QFETCH(bool, accepts);
    const auto connects = [this] { return simEvents(m_deviceLog, "acm_connect").size(); };
    const auto closes = [this] { return simEvents(m_deviceLog, "acm_close").size(); };
    m_window->closeOpenPlugin();
    QTRY_VERIFY_WITH_TIMEOUT(closes() == connects(), 10000);
    const int connectsBefore = connects();
    const int from = received().size();
    // The device's frames go to a link address nobody has, so its connection is never answered.
    const auto linkAddress = [](const QStringList &args) {
        QProcess ip;
        ip.start("ip", QStringList{"neigh"} + args + QStringList{"192.0.2.40", "dev", "tvh0"});
        return ip.waitForFinished(10000) && ip.exitCode() == 0;
    };
    const auto restore = qScopeGuard([&] {
        if (accepts)
            fault({{"mode", "none"}});
        else
            linkAddress({"del"});
    });
    if (accepts)
        QVERIFY(fault({{"mode", "drop"}, {"count", 100000}}));
    else
        QVERIFY(linkAddress({"replace", "lladdr", "02:00:00:00:00:99", "nud", "permanent"}));
    QVERIFY(open());
    if (accepts)
        QTRY_VERIFY_WITH_TIMEOUT(received().size() >= from + 67, 10000);
    else
        QTest::qWait(500); // the connection attempt is under way
    QElapsedTimer held;
    held.start();
    QVERIFY(m_window->closeOpenPlugin());
    QVERIFY2(held.elapsed() < 1000, qPrintable(QStringLiteral("held %1 ms").arg(held.elapsed())));
    QVERIFY(!m_window->openPlugin());
    QCOMPARE(connects(), connectsBefore + (accepts ? 1 : 0));
    QTRY_COMPARE_WITH_TIMEOUT(closes(), connects(), 10000);
}

void TestE2EWelmo::screenshot()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    if (!m_window->openPlugin())
        QVERIFY(open());
    QTRY_VERIFY_WITH_TIMEOUT(synced(), 20000);
    QWidget *panel = m_window->openPlugin()->mainWindow();
    m_window->raise();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTest::qWait(500);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(path, "PNG"));
    QVERIFY(panel->grab().save(path + ".embedded.png", "PNG"));
    // A second window of the same plug-in on its own, at the form's default size.
    TavroPluginFactory *factory = m_window->openPlugin()->factory();
    std::unique_ptr<TavroPlugin> own(factory->createPlugin(nullptr));
    factory->initPlugin(own.get(), dante()->getDanteDevices(), device(welmo));
    QWidget *alone = own->mainWindow();
    alone->show();
    QVERIFY(QTest::qWaitForWindowExposed(alone));
    QCOMPARE(alone->size(), QSize(996, 640));
    QTRY_VERIFY_WITH_TIMEOUT(alone->findChild<QWidget *>("plugin_frame")->isEnabled(), 20000);
    QTest::qWait(500);
    QVERIFY(alone->grab().save(path + ".default.png", "PNG"));
}

QTEST_MAIN(TestE2EWelmo)
#include "tst_e2e_welmo.moc"
