#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <DanteDevices.h>
#include <DanteModule.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QScopeGuard>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"
#include "VmDial.h"
#include "VmLED.h"

#include <memory>

namespace {

const QString pirra = QStringLiteral("Pirra-1");
// A second interface, a Saffin on its gateway.
const QString pirraSaffin = QStringLiteral("Pirra-2");

} // namespace

class TestPirraEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listedAndOpenedWithItsQuery();
    void repliesShownOncePerBurst();
    void controlsSendTheirCommands();
    void gatewayUnitDetected_data();
    void gatewayUnitDetected();
    void meteringLightsLedsFromTheDeviceOnly();
    void controlResponsesRedraw();
    void screenshotAtDefaultSize();
    void presetFileRoundTrip();
    void foreignPresetRefused();
    void damagedPresetRefusedWhole();
    void oneLevelPollAfterReReads();
    void droppedQueryAsksToRetry();

private:
    QStringList sent(int from = 0, const QString &device = pirra) const
    {
        QStringList out;
        const QList<QJsonObject> all = simEvents(m_deviceLog, "udp_command");
        for (int i = from; i < all.size(); ++i) {
            if (all.at(i).value("device").toString() == device)
                out << all.at(i).value("data").toString();
        }
        return out;
    }
    int logSize() const { return simEvents(m_deviceLog, "udp_command").size(); }
    QWidget *window() const
    {
        return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
    }
    template <typename T> T *w(const QString &name) const
    {
        T *found = window() ? window()->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no Pirra widget %s", qPrintable(name));
        return found;
    }
    QObject *controller() const
    {
        for (QObject *o : window()->findChildren<QObject *>()) {
            if (QByteArray(o->metaObject()->className()) == "PirraController")
                return o;
        }
        return nullptr;
    }
    bool frameReady() const
    {
        auto *frame = w<QWidget>("plugin_frame");
        return frame && frame->isEnabled();
    }
    // Opens the device's window unless it is the one shown, leaving the other without saving.
    void openUnlessShown(const QString &device)
    {
        if (window() && w<QLabel>("dev_name")->text() == device)
            return;
        DanteModule *dante = m_window->threads()->getDanteModule();
        QTRY_VERIFY_WITH_TIMEOUT(dante->getDanteDevices()->findByName(device)
                && dante->getDanteDevices()->findByName(device)->pluginFactory(),
            30000);
        const auto previous = ShellPrompts::runBox;
        ShellPrompts::runBox = [](QMessageBox &box) {
            return int(box.windowTitle() == "Configuration Warning" ? QMessageBox::Close : QMessageBox::Ok);
        };
        m_window->handleDevTreeItemDblClick(device);
        ShellPrompts::runBox = previous;
        QTRY_VERIFY_WITH_TIMEOUT(window() && w<QLabel>("dev_name")->text() == device, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    }
    void refreshAndWait()
    {
        w<QPushButton>("refresh_pushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    }

    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_deviceControl;
    QByteArray m_preset;
    std::unique_ptr<MainWindow> m_window;
};

void TestPirraEndToEnd::initTestCase()
{
    const E2eHost host;
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    m_deviceLog = host.deviceLog;
    m_deviceControl = host.deviceControl;
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

void TestPirraEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// Listed among the Dante devices and opened from the tree: QUERY, then MM, then the level poll.
void TestPirraEndToEnd::listedAndOpenedWithItsQuery()
{
    DanteModule *dante = m_window->threads()->getDanteModule();
    QTRY_VERIFY_WITH_TIMEOUT(dante->getDanteDevices()->findByName(pirra)
            && dante->getDanteDevices()->findByName(pirra)->mcuVersion() == 0x00010001u,
        30000);
    QTRY_VERIFY_WITH_TIMEOUT(treeRows(m_window.get()).contains(pirra), 10000);
    const int before = logSize();
    m_window->handleDevTreeItemDblClick(pirra);
    QTRY_VERIFY_WITH_TIMEOUT(window() != nullptr, 10000);
    QCOMPARE(m_window->openPlugin()->factory()->pluginName(), QString("Pirra_Plugin"));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("MC 100\r"), 5000);
    QCOMPARE(sent(before).mid(0, 3), QStringList({ "QUERY\r", "MM\r", "MC 100\r" }));
    QCOMPARE(w<QLabel>("dev_name")->text(), pirra);
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString("192.0.2.50"));
}

// The query's values land in the widgets with a single redraw.
void TestPirraEndToEnd::repliesShownOncePerBurst()
{
    // Each reply restarts the redraw's half-second timer. Counted alone, the burst must not
    // meet the redraw still due for the window's own read, nor the control response the
    // device multicasts after the level poll that ends a read (its front panel's one change):
    // both are let through first.
    QTRY_COMPARE_WITH_TIMEOUT(w<VmDial>("preamp_gain_1_vmdial")->Val(), 20.0, 5000);
    refreshAndWait();
    QTRY_VERIFY_WITH_TIMEOUT(w<QPushButton>("mute_pelko_in_pushButton")->isChecked(), 5000);
    QSignalSpy redraws(controller(), SIGNAL(updateGui()));
    refreshAndWait();
    QTRY_COMPARE_WITH_TIMEOUT(redraws.size(), 1, 3000);
    QTest::qWait(800);
    QCOMPARE(redraws.size(), 1);
    QCOMPARE(w<VmDial>("preamp_gain_1_vmdial")->Val(), 20.0);
    QCOMPARE(w<VmDial>("preamp_gain_2_vmdial")->Val(), -8.0);
    QCOMPARE(w<VmDial>("mic_line_2_tx_1_vmdial")->Val(), -6.0);
    QCOMPARE(w<VmDial>("mic_line_1_tx_2_vmdial")->Val(), -100.0);
    QCOMPARE(w<QSpinBox>("inactivity_timeout_spinBox")->value(), 120);
    QCOMPARE(w<QSpinBox>("idle_timeout_spinBox")->text(), QString("OFF"));
    QVERIFY(w<QCheckBox>("en_multicast_control_checkBox")->isChecked());
    QCOMPARE(w<QLineEdit>("multicast_control_ip_lineEdit")->text(), QString("239.1.2.3"));
    QCOMPARE(w<QLineEdit>("multicast_control_port_lineEdit")->text(), QString("6000"));
    QCOMPARE(w<QLineEdit>("multicast_metering_ip_lineEdit")->text(), QString("239.70.1.0"));
    QVERIFY(w<QCheckBox>("en_status_leds_checkBox")->isChecked());
}

void TestPirraEndToEnd::controlsSendTheirCommands()
{
    const int before = logSize();
    w<QPushButton>("phantom_power_2_pushButton")->click();
    w<QPushButton>("mute_1_pushButton")->click();
    w<QCheckBox>("en_status_leds_checkBox")->click();
    w<QLineEdit>("multicast_metering_ip_lineEdit")->setText("239.1.2.4");
    w<QLineEdit>("multicast_metering_port_lineEdit")->setText("6002");
    w<QPushButton>("multicast_metering_apply_pushButton")->click();
    w<VmDial>("mic_line_1_tx_2_vmdial")->setVal(-6);
    const QStringList wanted { "PP 2 1\r", "IM 1 1\r", "LED 0\r", "MA 239.1.2.4 6002\r", "MM 3 2 00 fa fa 00 9c 9c\r" };
    const QRegularExpression settings("^(PP|IM|LED|MA|MM) ");
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).filter(settings).size() >= wanted.size(), 10000);
    QCOMPARE(sent(before).filter(settings), wanted);
    QTRY_VERIFY_WITH_TIMEOUT(!w<QCheckBox>("en_status_leds_checkBox")->isChecked(), 5000);
    QVERIFY(w<QPushButton>("phantom_power_2_pushButton")->isChecked());
    QVERIFY(w<QPushButton>("mute_1_pushButton")->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(w<QLineEdit>("multicast_metering_port_lineEdit")->text(), QString("6002"), 5000);
}

void TestPirraEndToEnd::gatewayUnitDetected_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QStringList>("relayed"); // the panel's connect sequence, wrapped
    QTest::addColumn<QStringList>("shown");   // "object=text" from the unit's answers
    QTest::addColumn<QString>("poll");        // sent only once the panel is connected

    // The Saffin's interface first: the Lark's row leaves the first one shown for what follows.
    QTest::newRow("Saffin") << pirraSaffin << "Saffin" << "Saffin_MainWindow"
                            << QStringList { "PELKO 8 VERSION\r\r", "PELKO 4 BTN\r\r", "PELKO 4 BTL\r\r",
                                   "PELKO 7 STEREO\r\r", "PELKO 11 ATTENUATED\r\r", "PELKO 5 MUTE\r\r",
                                   "PELKO 4 BTS\r\r" }
                            << QStringList { "firmware_ver=1.3", "name_lineEdit=Gate-Rx", "status_lineEdit=Connected" }
                            << "PELKO 9 BTSIGNAL\r\r";
    QTest::newRow("Lark") << pirra << "Lark" << "lark_MainWindow"
                          << QStringList { "PELKO 8 VERSION\r\r", "PELKO 6 QUERY\r\r" }
                          << QStringList { "firmware_ver=1.0" } << "PELKO 4 BTS\r\r";
}

// Turning the gateway response on: the redraw asks APD, the unit is there, the panel sets the
// mode and relays MODEL; the unit's answer comes back on the gateway group and asks the host
// for its panel. The unit's plug-in is installed: the tab embeds its window, whose commands go
// out through the device and whose replies come back on the gateway group.
void TestPirraEndToEnd::gatewayUnitDetected()
{
    QFETCH(QString, device);
    QFETCH(QString, model);
    QFETCH(QString, panel);
    QFETCH(QStringList, relayed);
    QFETCH(QStringList, shown);
    QFETCH(QString, poll);
    openUnlessShown(device);
    if (QTest::currentTestFailed())
        return;
    QSignalSpy lookups(m_window->openPlugin(), SIGNAL(getPlugin(QString)));
    const int before = logSize();
    w<QCheckBox>("en_multicast_pelko_response_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(before, device).contains("PELKO 6 MODEL\r\r"), 10000);
    const QStringList wire = sent(before, device);
    QVERIFY(wire.indexOf("AMM 1\r") < wire.indexOf("APD\r"));
    QVERIFY(wire.indexOf("APD\r") < wire.indexOf("APM PELKO\r"));
    QVERIFY(wire.indexOf("APM PELKO\r") < wire.indexOf("PELKO 6 MODEL\r\r"));
    // The listener comes up with the redraw after "ACK AMM"; a later detection relays again.
    QTRY_VERIFY_WITH_TIMEOUT(!lookups.isEmpty(), 10000);
    QCOMPARE(lookups.first().first().toString(), model);
    QWidget *child = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((child = window()->findChild<QWidget *>(panel)) && !child->isHidden(), 10000);
    QVERIFY(w<QWidget>("pelko_disabled_widget")->isHidden());
    QVERIFY(!w<QWidget>("dev_img_widget_pelko")->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(child->findChild<QWidget *>("banner_frame")->isHidden(), 5000); // the relay start is queued
    QVERIFY(child->findChild<QWidget *>("Connect_frame")->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(sent(before, device).contains(relayed.last()), 10000);
    const QStringList out = sent(before, device).filter(QRegularExpression("^PELKO \\d+ (?!MODEL)"));
    QCOMPARE(out.mid(0, relayed.size()), relayed);
    for (const QString &pair : shown) {
        const QString name = pair.section('=', 0, 0), text = pair.section('=', 1);
        QTRY_COMPARE_WITH_TIMEOUT(child->findChild<QWidget *>(name)->property("text").toString(), text, 10000);
    }
    // The unit's answers came back: the panel's poll goes out through the device.
    QTRY_VERIFY_WITH_TIMEOUT(sent(before, device).contains(poll), 10000);
    QVERIFY(child->findChild<QWidget *>("plugin_frame")->isEnabled());
}

// Levels from the device light the LEDs; the same datagram from another address (all red) is
// dropped.
void TestPirraEndToEnd::meteringLightsLedsFromTheDeviceOnly()
{
    const int before = logSize();
    refreshAndWait();
    QTRY_VERIFY_WITH_TIMEOUT(sent(before).contains("MC 100\r"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w<VmLED>("pelko_out_vmled")->state(), 5000);
    QVERIFY(w<VmLED>("audio_in_1_vmled")->state());
    QTest::qWait(500);
    QVERIFY(!w<VmLED>("audio_in_2_vmled")->state());
    QVERIFY(!w<VmLED>("pelko_in_vmled")->state());
}

// The device changes a setting by itself and multicasts it to the control group.
void TestPirraEndToEnd::controlResponsesRedraw()
{
    QTRY_VERIFY_WITH_TIMEOUT(w<QPushButton>("mute_pelko_in_pushButton")->isChecked(), 5000);
}

void TestPirraEndToEnd::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    QWidget *panel = window();
    const QSize need = panel->minimumSizeHint();
    qInfo("host %dx%d, panel %dx%d, needs %dx%d", m_window->width(), m_window->height(), panel->width(),
        panel->height(), need.width(), need.height());
    QVERIFY(panel->width() >= need.width() && panel->height() >= need.height());
    QVERIFY(m_window->grab().save(path));
}

// Save, change, load: the settings go out again, addresses with their ports, then the re-read.
void TestPirraEndToEnd::presetFileRoundTrip()
{
    TavroPlugin *plugin = m_window->openPlugin();
    QByteArray bytes;
    plugin->recvSnapshotData(bytes);
    QVERIFY(bytes.contains("<FILE_VER>1.0</FILE_VER>"));
    QVERIFY(bytes.contains("<PRODUCT_ID>2</PRODUCT_ID>"));
    QVERIFY(bytes.contains("<PRODUCT_NAME>Pirra</PRODUCT_NAME>"));
    QVERIFY(bytes.contains("<PP2>1</PP2>"));
    QVERIFY(bytes.contains("<MA>239.1.2.4</MA>"));
    QVERIFY(bytes.contains("<MP>6002</MP>"));
    QVERIFY(bytes.indexOf("<AA>") < bytes.indexOf("<CA>") && bytes.indexOf("<CA>") < bytes.indexOf("<MIX>"));
    QVERIFY(!bytes.contains("<ID>"));
    const QString path = m_home.filePath("pirra.cfg");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    m_preset = bytes;
    int before = logSize();
    w<QPushButton>("phantom_power_2_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w<QPushButton>("phantom_power_2_pushButton")->isChecked(), 15000);
    before = logSize();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    BoxAnswerer boxes;
    // The load sends a burst of commands, each waiting for its reply: on a starved machine the
    // simulator may answer one later than the reply time-out, so this load waits longer.
    const int replyTimeout = plugin->asciiTimeout();
    plugin->setAsciiTimeout(30000);
    const auto restore = qScopeGuard([plugin, replyTimeout] { plugin->setAsciiTimeout(replyTimeout); });
    plugin->sendSnapshotData(file.readAll());
    QVERIFY(!frameReady());
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 60000);
    QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.texts().join("\n")));
    const QStringList wire = sent(before);
    QVERIFY(wire.contains("PP 2 1\r"));
    QVERIFY(wire.contains("MA 239.1.2.4 6002\r"));
    QVERIFY(wire.contains("CA 239.1.2.3 6000\r"));
    QVERIFY(wire.contains("AA 239.70.1.0 49495\r"));
    QVERIFY(wire.filter(QRegularExpression("^(CA|MA|AA) \\S+\r$")).isEmpty());
    QVERIFY(wire.indexOf("QUERY\r") > wire.indexOf("PP 2 1\r"));
    QTRY_VERIFY_WITH_TIMEOUT(w<QPushButton>("phantom_power_2_pushButton")->isChecked(), 5000);
}

void TestPirraEndToEnd::foreignPresetRefused()
{
    QByteArray zephan = m_preset;
    zephan.replace("<PRODUCT_NAME>Pirra</PRODUCT_NAME>", "<PRODUCT_NAME>Zephan</PRODUCT_NAME>");
    zephan.replace("<PRODUCT_ID>2</PRODUCT_ID>", "<PRODUCT_ID>0</PRODUCT_ID>");
    const int before = logSize();
    BoxAnswerer boxes;
    m_window->openPlugin()->sendSnapshotData(zephan);
    QCOMPARE(boxes.titles(), QStringList { "Incompatible preset file" });
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    QVERIFY(sent(before).filter(QRegularExpression("^(PP|IM|CA|MA|AA|MM 3) ")).isEmpty());
}

// Refused whole, not applied up to the break: a file damaged after a good header would
// otherwise load as a success and leave the device half set.
void TestPirraEndToEnd::damagedPresetRefusedWhole()
{
    // Cut inside the control address: the gateway response settings are complete before it.
    const QByteArray cut = m_preset.left(m_preset.indexOf("<CA>") + 6);
    QVERIFY(cut.contains("</AA>") && cut.contains("</AMT>"));
    const int before = logSize();
    BoxAnswerer boxes;
    m_window->openPlugin()->sendSnapshotData(cut);
    QCOMPARE(boxes.titles(), QStringList { "Corrupt preset file" });
    // The re-read has ended once its QUERY and MM are followed by the level poll it sends: a
    // poll of the running chain may come before it, and the re-read must not reach the next test.
    const auto reReadEnded = [&] {
        const QStringList wire = sent(before);
        const int query = wire.indexOf("QUERY\r");
        const int mixer = query < 0 ? -1 : wire.indexOf("MM\r", query);
        return mixer >= 0 && wire.indexOf("MC 100\r", mixer) > mixer;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reReadEnded(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    // The re-read a second later, the level poll and the gateway unit's detection and relay are
    // all that reach the device.
    const QRegularExpression reads("^((QUERY|MM|MC 100|APD|APM PELKO)\r$|PELKO \\d+ )");
    for (const QString &command : sent(before))
        QVERIFY2(reads.match(command).hasMatch(), qPrintable(command));
}

// Every finished read sends the level poll at once and restarts its one timer: after a refresh
// and another three seconds later, the next poll comes a full period after the second, none
// from a chain of the first in between.
void TestPirraEndToEnd::oneLevelPollAfterReReads()
{
    // When each level poll left the plug-in, in ms.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> polls;
    const QMetaObject::Connection seen = connect(m_window->openPlugin(), &TavroPlugin::sendVelmarAsciiMsg,
        this, [&](QString, taDevice::e_dev_type, QByteArray bytes) {
            if (bytes == "MC 100\r")
                polls << clock.elapsed();
        });
    const auto unseen = qScopeGuard([seen] { disconnect(seen); });
    refreshAndWait();
    QTRY_COMPARE_WITH_TIMEOUT(polls.size(), 1, 5000);
    QTest::qWait(3000);
    refreshAndWait();
    QTRY_COMPARE_WITH_TIMEOUT(polls.size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(polls.size() > 2, 15000);
    // One chain: the next poll 9500 ms after the re-read's, from a coarse timer that may fire
    // up to 5 % early (9025 ms), less what the queue held the re-read's poll back. A second
    // chain left from the first read would poll 9500 ms after the first poll, at most 6500 ms
    // after the re-read's (3000 ms and a read lie between them). 8000 ms tells them apart.
    QVERIFY2(polls[2] - polls[1] >= 8000, qPrintable(QString::number(polls[2] - polls[1])));
}

void TestPirraEndToEnd::droppedQueryAsksToRetry()
{
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", pirra }, { "mode", "drop" },
                                       { "words", QJsonArray { "QUERY" } } }));
    const int before = logSize();
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    boxes.whileOpen = [this](const BoxAnswerer::Seen &) {
        simOk(m_deviceControl, { { "op", "fault" }, { "device", pirra }, { "mode", "none" } });
    };
    w<QPushButton>("refresh_pushButton")->click();
    QVERIFY(!frameReady());
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 10000);
    QCOMPARE(boxes.seen.first().text, QString("Warning:  Communications with the device have timed out."));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    QCOMPARE(sent(before).count("QUERY\r"), 2);
}

QTEST_MAIN(TestPirraEndToEnd)
#include "tst_e2e_pirra.moc"
