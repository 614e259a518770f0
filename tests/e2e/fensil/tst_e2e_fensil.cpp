/*
 * Drives a MainWindow and its Fensil plug-in window against simulated devices, checking both what
 * the widgets show and which requests go over the wire. A test clicks a widget or calls the
 * plug-in, and the simulator's logs are read back as lists of JSON strings to compare. The usual
 * pattern is to note the log length, act, then poll until the expected request appears past that
 * position. Modal boxes and dialogs are answered by helpers, replaced prompt functions or timers,
 * because the call that opens them blocks. One main window serves the whole run, and several tests
 * start from the state the previous one left, so their order matters.
 */
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QUdpSocket>
#include <QXmlStreamReader>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"
#include "VmLED.h"

#include <memory>

namespace {

// The first name is used for the device that gets its commands by UDP, the second for the one
// reached through the conmon server. Both must match the names in the device tree and in the
// simulator logs exactly.
const QString udpFensil = QStringLiteral("Fensil-1");
const QString conmonFensil = QStringLiteral("Fensil-2");
// Compared as a whole string, so the two spaces after "Warning:" matter.
const QString timeoutText = QStringLiteral("Warning:  Communications with the device have timed out.");

// The 35 gets of a full read, in the order the device must see them.
QStringList fullQuery()
{
    // The count is 5 here, 8 list entries, 15 single paths and 7 mixer rows, which makes 35. Tests
    // compare the list in order, and they take its last entry, mixer row 6, as the sign that a
    // full read ran to its end.
    QStringList paths { "/info", "/status/voice_cue", "/status/usb", "/status/bluetooth/state",
        "/status/bluetooth/list_size" };
    for (int i = 0; i < 8; ++i)
        paths << QString("/status/bluetooth/list/%1").arg(i);
    paths << "/status/bluetooth/device" << "/system/usb" << "/system/bluetooth" << "/system/network"
          << "/system/notifications" << "/system/function_gen" << "/system/metering" << "/system/voice_cue"
          << "/preset/dsp/dante_rx" << "/preset/dsp/dante_tx" << "/preset/dsp/usb_playback" << "/preset/dsp/usb_record"
          << "/preset/dsp/bt_sink" << "/preset/dsp/bt_source" << "/preset/dsp/voice_cue";
    for (int r = 0; r < 7; ++r)
        paths << QString("/preset/dsp/mixer/%1").arg(r);
    QStringList out;
    for (const QString &p : paths)
        out << QString("{\"get\":\"%1\"}").arg(p);
    return out;
}

// The space after the comma is part of the match: requests are compared as text, not as parsed
// JSON, and some others in these tests have no such space.
const QString levelRequest = QStringLiteral("{\"set\":\"/control/req_metering\", \"value\":100}");

} // namespace

// Qt Test runs the private slots in the order they are declared here, not in the order of their
// definitions below. Moving one changes which window is open and whether its settings are marked
// as changed when the next one starts.
class TestFensilEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensFromTheTreeWithItsQuery();
    void repliesFillTheWidgets();
    void pollsLevelRequestsAndLevels();
    void screenshotAtDefaultSize();
    void droppedReplyGivesTheRetryBox();
    void recallReadsTheDeviceAgain();
    void closeSendsIdentifyOffThenCloses();
    void settingsRequests();
    void factoryResetClosesWithoutAsking();
    void aboutListsThePlugin();
    void conmonRoadFensil();
    void defaultVoiceCueUpload();
    void oversizedVoiceCueRefused_data();
    void oversizedVoiceCueRefused();
    void presetFileRoundTrip();
    void saveAtConfigurationWarning();

private:
    // The from argument is an index into the UDP commands of all devices together, so it has to
    // come from logSize(). With 40 commands logged before a click, from = 40 skips exactly those,
    // whichever device they went to.
    QStringList sent(const QString &device = udpFensil, int from = 0) const
    {
        QStringList out;
        const QList<QJsonObject> all = simEvents(m_deviceLog, "udp_command");
        for (int i = from; i < all.size(); ++i) {
            if (all.at(i).value("device").toString() == device)
                out << all.at(i).value("data").toString();
        }
        return out;
    }
    // Deliberately not filtered by device, to stay on the same index base as sent(). The log is
    // read anew on each call, so the value is a snapshot that must be taken before the action
    // under test.
    int logSize() const { return simEvents(m_deviceLog, "udp_command").size(); }
    // What the local conmon server carried for a device, in order.
    QStringList conmonSent(const QString &device) const
    {
        QStringList out;
        for (const QJsonObject &e : simEvents(m_hostLog, "conmon_control"))
            if (e.value("device").toString() == device)
                out << QString::fromLatin1(QByteArray::fromHex(e.value("body").toString().toLatin1()));
        // The log stores the message body as hex, so it is decoded back to the JSON text before it
        // can be compared with the UDP strings.
        return out;
    }
    // Anchored at the start of the request, so level requests and other sets that fall between the
    // gets of a read do not disturb the comparison of their order.
    static QStringList gets(const QStringList &wire) { return wire.filter(QRegularExpression("^\\{\"get\":")); }
    // Null while no plug-in is open, which lets the polling helpers below run before a window
    // exists and after it has closed.
    QWidget *window() const { return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr; }
    // Finds a widget by object name and type at any depth below the plug-in window. It returns
    // null when there is no window or no match; callers use the result directly, so the warning
    // puts the missing name in the log first.
    template <typename T> T *w(const QString &name) const
    {
        T *found = window() ? window()->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no Fensil widget %s", qPrintable(name));
        return found;
    }
    // The window disables this frame while it reads the device and enables it again afterwards, so
    // an enabled frame is the sign that a read is complete. False as well when no window is open.
    bool frameReady() const
    {
        auto *frame = window() ? window()->findChild<QWidget *>("plugin_frame") : nullptr;
        return frame && frame->isEnabled();
    }
    // Tells the simulator to misbehave for one device. The paths narrow the fault to certain
    // requests; without them the "words" key is left out altogether, as when mode "none" ends a
    // fault. Returns whether the simulator accepted the operation.
    bool fault(const QString &device, const QString &mode, const QStringList &paths = {})
    {
        QJsonObject op { { "op", "fault" }, { "device", device }, { "mode", mode } };
        if (!paths.isEmpty())
            op.insert("words", QJsonArray::fromStringList(paths));
        return simOk(m_deviceControl, op);
    }
    // Opens a device the way a user does, in two waits: up to 30 s until the device is known, then
    // up to 10 s for its window. It returns before the first read is finished, so callers wait for
    // frameReady() next.
    bool open(const QString &device)
    {
        DanteModule *dante = m_window->threads()->getDanteModule();
        // Looked up afresh on each use, because the record may not exist yet when the wait begins.
        const auto record = [&] { return dante->getDanteDevices()->findByName(device); };
        // All three are needed before the double click: a record, a version that has been filled
        // in, and a row in the tree. The record test comes first so that the version is not read
        // through a null pointer.
        if (!QTest::qWaitFor([&] { return record() && record()->mcuVersion() != 0 && treeRows(m_window.get()).contains(device); },
                30000)) {
            qWarning("%s: record %d, mcu %x, tree %s", qPrintable(device), record() != nullptr,
                record() ? record()->mcuVersion() : 0, qPrintable(treeRows(m_window.get()).join(",")));
            return false;
        }
        m_window->handleDevTreeItemDblClick(device);
        // The name is checked too, so that a window still open for another device does not end the
        // wait.
        return QTest::qWaitFor([&] { return window() && m_window->openPlugin()->deviceName() == device; }, 10000);
    }

    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_deviceControl;
    QString m_hostLog;
    std::unique_ptr<MainWindow> m_window;
};

void TestFensilEndToEnd::initTestCase()
{
    const E2eHost host;
    // A skip in initTestCase() skips the whole test case, so without the simulator nothing below
    // runs against a missing window.
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    m_deviceLog = host.deviceLog;
    m_deviceControl = host.deviceControl;
    m_hostLog = host.hostLog;
    QVERIFY(m_home.isValid());
    // The temporary directory is prepared before the main window is constructed, so that the
    // window already starts up with it in place.
    host.prepare(m_home.path());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

void TestFensilEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// A double click on the tree row opens the Fensil window (not the other plug-in with product
// id 5); its read is the 35 gets in order, then the first level request.
void TestFensilEndToEnd::opensFromTheTreeWithItsQuery()
{
    // Taken before opening, since the read may start as soon as the window appears.
    const int before = logSize();
    QVERIFY(open(udpFensil));
    TavroPluginFactory *factory = m_window->openPlugin()->factory();
    QCOMPARE(factory->pluginName(), QString("OxlenFensil_Plugin"));
    QCOMPARE(factory->productId(), QString("5"));
    QCOMPARE(factory->modelIds(), QStringList { "Fensil" });
    QVERIFY(!factory->pluginImage().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 30000);
    // Only the first 35 gets are compared: the status polls that follow the read are gets as well
    // and would lengthen the list.
    QCOMPARE(gets(sent(udpFensil, before)).mid(0, 35), fullQuery());
    QTRY_VERIFY_WITH_TIMEOUT(sent(udpFensil, before).contains(levelRequest), 5000);
    // Opening must not alter the device. The lookahead drops every set that mentions req_metering,
    // so a set of any other path, such as an identify, would remain and fail the check.
    QVERIFY(sent(udpFensil, before).filter("\"set\"").filter(QRegularExpression("^(?!.*req_metering)")).isEmpty());
    QCOMPARE(w<QLabel>("dev_name")->text(), udpFensil);
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString("192.0.2.61"));
    QCOMPARE(w<QLabel>("dev_model")->text(), QString("Fensil"));
    QCOMPARE(w<QTabWidget>("tabWidget")->currentIndex(), 0);
    // Filling the widgets from the replies must not count as an edit by the user, or closing an
    // untouched window would ask to save.
    QVERIFY(!m_window->openPlugin()->settingsChanged());
}

// The simulator's values, as the displays show them.
void TestFensilEndToEnd::repliesFillTheWidgets()
{
    QCOMPARE(w<QLineEdit>("bt_status_lineEdit")->text(), QString("connected"));
    QCOMPARE(w<QLineEdit>("bt_connected_dev_lineEdit")->text(), QString("Phone A"));
    // A signal of -72 belongs to the middle range here: the average LED is lit and the good and
    // bad ones are dark.
    QCOMPARE(w<QSpinBox>("bt_sig_spinBox")->value(), -72);
    QVERIFY(w<VmLED>("bt_sig_avg_vmled")->state());
    QVERIFY(!w<VmLED>("bt_sig_good_vmled")->state() && !w<VmLED>("bt_sig_bad_vmled")->state());
    QCOMPARE(w<QLabel>("bt_artist_label")->text(), QString("The Testers"));
    QCOMPARE(w<QLabel>("bt_track_label")->text(), QString("First Light"));
    QVERIFY(w<VmLED>("usb_connection_vmled")->state());
    // The first mode has no extra options, so their widget stays hidden.
    QCOMPARE(w<QComboBox>("usb_audio_mode_comboBox")->currentIndex(), 0);
    QVERIFY(w<QWidget>("usb_audio_mode_opt_widget")->isHidden());
    QVERIFY(w<QCheckBox>("bt_interface_en_checkBox")->isChecked());
    QVERIFY(w<QWidget>("bt_tabWidget")->isEnabled());
    QCOMPARE(w<QLineEdit>("bt_friendly_name_lineEdit")->text(), QString("Fensil-BT"));
    QCOMPARE(w<QComboBox>("bt_connection_mode_comboBox")->currentText(), QString("Reconnect"));
    QCOMPARE(w<QComboBox>("bt_audio_bridging_comboBox")->currentText(), QString("Call & Media Bridging"));
    QCOMPARE(w<QLineEdit>("multicast_metering_ip_lineEdit")->text(), QString("239.10.20.30"));
    QCOMPARE(w<QLineEdit>("multicast_metering_port_lineEdit")->text(), QString("5050"));
    QCOMPARE(w<QLineEdit>("multicast_async_notify_port_lineEdit")->text(), QString("5005"));
    QVERIFY(!w<QCheckBox>("en_multicast_async_notify_checkBox")->isChecked());
    QVERIFY(w<QCheckBox>("vc_pair_success_en_checkBox")->isChecked());
    QVERIFY(w<QCheckBox>("vc_pair_success_en_checkBox")->isEnabled());
    // The pairing dialog holds the device's list.
    auto *table = window()->findChild<QTableWidget *>("tableWidget");
    QVERIFY(table);
    // The read asks for list entries 0 to 7, yet the simulated device has two paired entries, and
    // only those may become rows.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(table->item(1, 1)->text(), QString("Tablet B"));
}

// Status polls and level requests repeat; the device's level datagrams reach the window.
void TestFensilEndToEnd::pollsLevelRequestsAndLevels()
{
    // The string form of the signal is needed because window() returns a plain QWidget pointer,
    // whose type does not declare meteringLevels.
    QSignalSpy levels(window(), SIGNAL(meteringLevels(QByteArray)));
    const int before = logSize();
    QTRY_VERIFY_WITH_TIMEOUT(sent(udpFensil, before).count(levelRequest) >= 2, 15000);
    // The two timers drift against each other: the third status poll may come just after.
    QTRY_VERIFY_WITH_TIMEOUT(sent(udpFensil, before).count("{\"get\":\"/status/usb\"}") >= 3, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(sent(udpFensil, before).count("{\"get\":\"/status/bluetooth/device\"}") >= 3, 5000);
    // Polling repeats the status gets only. An /info get would mean that a full read had been
    // started again.
    QVERIFY(sent(udpFensil, before).count("{\"get\":\"/info\"}") == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!levels.isEmpty(), 10000);
    const QByteArray first = levels.first().first().toByteArray();
    // The first byte is compared unsigned, since 0x81 in a signed char would read as -127. The
    // level bytes are signed: -10 travels as 0xF6 and -60 as 0xC4.
    QCOMPARE(first.size(), 19);
    QCOMPARE(quint8(first.at(0)), quint8(0x81));
    QCOMPARE(qint8(first.at(3)), qint8(-10));
    QCOMPARE(qint8(first.at(18)), qint8(-60));
}

void TestFensilEndToEnd::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    QWidget *panel = window();
    // The host window is enlarged by 40 pixels each way, at most 12 times, until the panel has its
    // minimum size. The pause after each step lets the layout settle before the size is tested
    // again.
    const QSize need = panel->minimumSizeHint();
    for (int i = 0; i < 12 && (panel->width() < need.width() || panel->height() < need.height()); ++i) {
        m_window->resize(m_window->size() + QSize(40, 40));
        QTest::qWait(100);
    }
    qInfo("host %dx%d, panel %dx%d, needs %dx%d", m_window->width(), m_window->height(), panel->width(),
        panel->height(), need.width(), need.height());
    auto *tabs = panel->findChild<QTabWidget *>("tabWidget");
    // Tab 0 goes to the given path itself, the others to names made from it: shot.png gives
    // shot_tab1.png and shot_tab2.png. The path is copied first because replace() changes the
    // string in place.
    for (int t = 0; t < 3; ++t) {
        tabs->setCurrentIndex(t);
        QTest::qWait(150);
        QVERIFY(m_window->grab().save(t == 0 ? path : QString(path).replace(".png", QString("_tab%1.png").arg(t))));
    }
    tabs->setCurrentIndex(1);
    auto *bt = panel->findChild<QTabWidget *>("bt_tabWidget");
    bt->setCurrentIndex(1);
    QTest::qWait(150);
    QVERIFY(m_window->grab().save(QString(path).replace(".png", "_avrcp.png")));
    // Both tab widgets go back to their first page, so later tests find the window as it was.
    bt->setCurrentIndex(0);
    tabs->setCurrentIndex(0);
}

// A get the device never answers ends in the timeout box; Retry sends it again and the read
// completes.
void TestFensilEndToEnd::droppedReplyGivesTheRetryBox()
{
    // Only the replies to this one get are dropped, so the read gets as far as /system/usb and
    // stalls there.
    QVERIFY(fault(udpFensil, "drop", { "/system/usb" }));
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    // The fault is lifted while the box is still open. Later would be too late: the get that Retry
    // sends would be dropped as well and a second box would follow.
    boxes.whileOpen = [this](const BoxAnswerer::Seen &) { fault(udpFensil, "none"); };
    const int before = logSize();
    w<QPushButton>("refresh_pushButton")->click();
    // The click greys the frame before it returns. This also makes the later wait for frameReady()
    // meaningful, as it cannot be met by the state before the refresh.
    QVERIFY(!frameReady());
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 60000);
    QCOMPARE(boxes.seen.first().text, timeoutText);
    // One get was lost and at least one more must follow after Retry; the number is a minimum, not
    // an exact count.
    QTRY_VERIFY_WITH_TIMEOUT(sent(udpFensil, before).count("{\"get\":\"/system/usb\"}") >= 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 30000);
    QVERIFY(gets(sent(udpFensil, before)).contains("{\"get\":\"/preset/dsp/mixer/6\"}"));
}

// Recalling device preset 3 sends the quoted number, then reads the whole device again.
void TestFensilEndToEnd::recallReadsTheDeviceAgain()
{
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    const int before = logSize();
    m_window->openPlugin()->recallPreset(3);
    QTRY_VERIFY_WITH_TIMEOUT(sent(udpFensil, before).contains("{\"set\":\"/control/load_preset\", \"value\":\"3\"}"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(gets(sent(udpFensil, before)).contains("{\"get\":\"/preset/dsp/mixer/6\"}"), 20000);
    const QStringList after = gets(sent(udpFensil, before));
    // Since the polls do not ask for /info, finding it exactly once shows that the recall caused
    // one full read and not two.
    QCOMPARE(after.filter("/info"), QStringList { "{\"get\":\"/info\"}" });
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
}

void TestFensilEndToEnd::aboutListsThePlugin()
{
    QStringList rows;
    const auto standard = ShellPrompts::runDialog;
    // Stands in for running the dialog, so nothing blocks: the rows are read from the table that
    // was built and the dialog counts as dismissed. Each row becomes "first column|second column",
    // for example "1.0|Fensil".
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>();
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text().trimmed() + "|" + table->item(r, 1)->text().trimmed();
        return int(QDialog::Rejected);
    };
    // The slot belongs to an object in the same thread, so it runs within this call and rows is
    // filled when it returns. No plug-in window is open at this point, so the list does not depend
    // on one.
    QMetaObject::invokeMethod(m_window.get(), "handleShowAboutPlugins");
    ShellPrompts::runDialog = standard;
    QVERIFY2(rows.contains("1.0|Fensil"), qPrintable(rows.join(", ")));
}

// Close: identify off, and the window goes once the device has answered it.
void TestFensilEndToEnd::closeSendsIdentifyOffThenCloses()
{
    // Closing is tried only on an idle window, so that the identify request is not mixed up with a
    // read in progress.
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 10000);
    const int before = logSize();
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(udpFensil, before).contains("{\"set\":\"/control/identify\",\"value\":false}"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
}

// Controls send their requests; settings mark the plug-in changed, controls do not. A new
// metering target moves the listener; a bad port is reported and still sent.
void TestFensilEndToEnd::settingsRequests()
{
    QVERIFY(open(udpFensil));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 30000);
    TavroPlugin *plugin = m_window->openPlugin();
    int before = logSize();
    w<QPushButton>("avrcp_next_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(sent(udpFensil, before).contains(R"({"set":"/control/bluetooth/next","value":true})"), 10000);
    // Skipping a track is an action, not a stored setting, so it must leave the changed mark
    // alone; the bridging mode set next must raise it.
    QVERIFY(!plugin->settingsChanged());

    w<QComboBox>("bt_audio_bridging_comboBox")->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(sent(udpFensil, before).contains(R"({"set":"/system/bluetooth/profile","value":"media"})"), 10000);
    QVERIFY(plugin->settingsChanged());
    QCOMPARE(w<QStatusBar>("statusbar")->currentMessage(), QString("Device connected - Settings have changed"));

    // The mode string is put together from the combo box and both check boxes. Each step may send
    // a request of its own, so the test looks for the final combination anywhere after the mark.
    w<QComboBox>("usb_audio_mode_comboBox")->setCurrentIndex(1);
    w<QCheckBox>("usb_mode_aec_checkBox")->click();
    w<QCheckBox>("usb_mode_telephony_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        sent(udpFensil, before).contains(R"({"set":"/system/usb/mode","value":"speakerphone_telephony_ec"})"), 10000);

    w<QLineEdit>("multicast_metering_ip_lineEdit")->setText("239.10.20.31");
    w<QLineEdit>("multicast_metering_port_lineEdit")->setText("5051");
    w<QPushButton>("multicast_metering_apply_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        sent(udpFensil, before).contains(R"({"set":"/system/metering","value":{"ip":"239.10.20.31","port":5051}})"), 10000);
    // Gives the local port when the window owns exactly one UDP socket, otherwise the negated
    // number of sockets. A failed comparison therefore tells the cases apart: 0 means no listener,
    // -2 means an old one was left beside the new one.
    const auto listenerPort = [this] {
        const auto sockets = window()->findChildren<QUdpSocket *>();
        return sockets.size() == 1 ? int(sockets.first()->localPort()) : -sockets.size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(listenerPort(), 5051, 10000);
    // A new spy, created after the listener has moved, so the levels it records arrived after the
    // change of port.
    QSignalSpy levels(window(), SIGNAL(meteringLevels(QByteArray)));
    before = logSize();
    QTRY_VERIFY_WITH_TIMEOUT(sent(udpFensil, before).contains(levelRequest), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!levels.isEmpty(), 10000);

    BoxAnswerer boxes;
    // One above 65535, the highest UDP port.
    w<QLineEdit>("multicast_metering_port_lineEdit")->setText("65536");
    w<QPushButton>("multicast_metering_apply_pushButton")->click();
    // Checked right after the click without waiting, because the click returns only once the box
    // has been answered.
    QCOMPARE(boxes.titles(), QStringList { "Invalid entry" });
    QCOMPARE(boxes.texts(), QStringList { "Invalid port number" });
    QTRY_VERIFY_WITH_TIMEOUT(
        sent(udpFensil, before).contains(R"({"set":"/system/metering","value":{"ip":"239.10.20.31","port":65536}})"), 10000);
    // A port the device cannot send to leaves no listener.
    QTRY_COMPARE_WITH_TIMEOUT(listenerPort(), 0, 10000);
}

// Factory reset, confirmed: the defaults request, the window greys at once and closes a
// second later without asking to save.
void TestFensilEndToEnd::factoryResetClosesWithoutAsking()
{
    // Precondition left by settingsRequests(): without unsaved changes, a missing question about
    // saving would prove nothing.
    QVERIFY(m_window->openPlugin()->settingsChanged());
    QStringList hostBoxes;
    const auto previous = ShellPrompts::runBox;
    // Catches the boxes the host would show. Any title that lands in the list fails the check
    // below, while the plug-in's own reset warning is handled by BoxAnswerer.
    ShellPrompts::runBox = [&](QMessageBox &box) {
        hostBoxes << box.windowTitle();
        return int(QMessageBox::Cancel);
    };
    BoxAnswerer boxes;
    const int before = logSize();
    w<QPushButton>("factory_reset_pushButton")->click();
    QCOMPARE(boxes.titles(), QStringList { "Device Factory Reset Warning" });
    QVERIFY(!frameReady());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
    ShellPrompts::runBox = previous;
    QCOMPARE(hostBoxes, QStringList());
    // The window closes on its own timer, not on the device's answer: the request may reach
    // the device's log after the window went.
    QTRY_VERIFY_WITH_TIMEOUT(sent(udpFensil, before).contains(R"({"set":"/control/defaults","value":1})"), 5000);
}

// The second endpoint is reached through the local conmon server only; its JSON replies come
// back whole and fill the window the same way.
void TestFensilEndToEnd::conmonRoadFensil()
{
    // This counts the entries of one device only, so it is used with mid() on the same filtered
    // list and cannot be exchanged with logSize().
    const int before = conmonSent(conmonFensil).size();
    QVERIFY(open(conmonFensil));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 40000);
    QCOMPARE(gets(conmonSent(conmonFensil).mid(before)).mid(0, 35), fullQuery());
    // Covers the whole UDP log from its beginning, so no command may have gone to this device
    // directly, not even while it was being discovered.
    QVERIFY(sent(conmonFensil).isEmpty());
    QCOMPARE(w<QLineEdit>("bt_friendly_name_lineEdit")->text(), QString("Lobby"));
    QVERIFY(!w<QWidget>("bt_tabWidget")->isEnabled());
    QCOMPARE(w<QComboBox>("bt_audio_bridging_comboBox")->currentText(), QString("Call Bridging (only)"));
    QCOMPARE(w<QLabel>("dev_name")->text(), conmonFensil);
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(conmonSent(conmonFensil).contains("{\"set\":\"/control/identify\",\"value\":false}"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
}

// One get asked of the device directly, as another controller on the network would.
static QJsonObject deviceGet(const QString &address, const QString &path)
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    socket.writeDatagram(QString("{\"get\":\"%1\"}").arg(path).toLatin1(), QHostAddress(address), 49494);
    if (!socket.waitForReadyRead(2000))
        return {};
    QByteArray reply(int(socket.pendingDatagramSize()), 0);
    socket.readDatagram(reply.data(), reply.size());
    return QJsonDocument::fromJson(reply).object();
}

// "Load Default" of "Pairing End": one download request naming the file on the PC's TFTP
// port; the device reads it through the upload dialog and holds it intact; the window then
// reads the device again.
void TestFensilEndToEnd::defaultVoiceCueUpload()
{
    QVERIFY(open(udpFensil));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 30000);
    QFile resource(":/voice_cue/def_pair_end.wav");
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const QByteArray wav = resource.readAll();
    // Size and header are checked first, so a damaged or replaced resource shows up here and not
    // as a failed upload.
    QCOMPARE(wav.size(), 65802);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    const QString digest = QCryptographicHash::hash(wav, QCryptographicHash::Sha256).toHex();

    QJsonObject held;
    QStringList seenDialogs;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    // The click below does not return while the upload dialog is open. The dialog's own event loop
    // keeps this timer firing, so the polling and the closing have to happen here.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!seenDialogs.contains(dialog->windowTitle()))
            seenDialogs << dialog->windowTitle();
        auto *close = dialog->findChild<QPushButton *>("close_pushButton");
        // A dialog without the close button is not the expected one. It is dismissed to keep the
        // test from hanging, and its title, already noted, fails the comparison below.
        if (!close) {
            dialog->done(0);
            return;
        }
        // Entry 1 of the reply is the cue being replaced. The last answer before the dialog closes
        // stays in held and is compared after the click returns.
        held = deviceGet("192.0.2.61", "/status/voice_cue").value("value").toArray().at(1).toObject();
        // Closes once the device reports a hash and the dialog allows it. After 60 s the hash is
        // no longer required, so a failed upload ends in a failed comparison instead of an endless
        // dialog.
        if ((held.contains("sha256") || clock.elapsed() > 60000) && close->isEnabled())
            close->click();
    });
    poll.start(200);
    const int before = logSize();
    w<QPushButton>("vc_pair_end_def_pushButton")->click();
    poll.stop();
    QCOMPARE(seenDialogs, QStringList { "oxlenFensil Voice Cue Update" });
    QCOMPARE(held.value("size").toInt(), 65802);
    QCOMPARE(held.value("sha256").toString(), digest);
    const QStringList fwdl = sent(udpFensil, before).filter("/control/fwdl");
    // The list must hold this one request and nothing else, so a second download request for the
    // same cue would fail too.
    const QString expected = "{\"set\":\"/control/fwdl\",\"value\":{\"target\":\"VC_BT_END_PAIR\","
                             "\"uri\":\"tftp:/" "/192.0.2.1:69/def_pair_end.wav\"}}";
    QCOMPARE(fwdl, QStringList { expected });
    QTRY_VERIFY_WITH_TIMEOUT(gets(sent(udpFensil, before)).contains("{\"get\":\"/preset/dsp/mixer/6\"}"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
}

// A cue larger than the upload can serve is refused before the device is told to fetch it;
// one byte less still goes out.
void TestFensilEndToEnd::oversizedVoiceCueRefused_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fetched");
    // TFTP ends a transfer with a block shorter than the block size, and its block number has 16
    // bits. 65535 * 256 = 16776960 bytes fill 65535 blocks and still need an empty one, number
    // 65536. One byte less makes 65534 full blocks and a last one of 255 bytes, number 65535.
    QTest::newRow("65535 blocks of 256 need a 65536th, empty one") << 65535 * 256 << false;
    QTest::newRow("65535 blocks, the last one short") << 65535 * 256 - 1 << true;
}

void TestFensilEndToEnd::oversizedVoiceCueRefused()
{
    QFETCH(int, size);
    QFETCH(bool, fetched);
    QVERIFY(open(udpFensil));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 30000);
    BoxAnswerer boxes;
    // An upload dialog that opens is closed at once: the device's fetch is not what is tested.
    QTimer poll;
    // Message boxes are left to BoxAnswerer; dismissing them here could take the refusal box away
    // before its title was recorded.
    connect(&poll, &QTimer::timeout, this, [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && !qobject_cast<QMessageBox *>(dialog))
            dialog->done(0);
    });
    poll.start(50);
    const int before = logSize();
    // Calls the slot with made-up data in place of a file chosen by hand. The lookup is by name
    // and argument types, so the check also fails if the slot is renamed or its parameters change.
    // Only the size of the data matters.
    QVERIFY(QMetaObject::invokeMethod(window(), "helper_load_user_vc_file", Q_ARG(QString, "big.wav"),
        Q_ARG(QString, "VC_BT_END_PAIR"), Q_ARG(QByteArray, QByteArray(size, '\0'))));
    poll.stop();
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 30000);
    QCOMPARE(sent(udpFensil, before).filter("/control/fwdl").size(), fetched ? 1 : 0);
    // When the cue does go out, the device's fetch is cut short, so no claim is made about boxes
    // in that case.
    if (!fetched)
        QCOMPARE(boxes.titles(), QStringList { "Failed to update the image" });
}

// The preset file holds the header and the fifteen sections; loading it sends 21 sets in file
// order; an old file version or another product is refused with the warning.
void TestFensilEndToEnd::presetFileRoundTrip()
{
    // Uses the window that the previous test left open.
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);
    TavroPlugin *plugin = m_window->openPlugin();
    QByteArray file;
    plugin->recvSnapshotData(file);
    QVERIFY(file.contains("<FILE_VER>1.0</FILE_VER>"));
    QVERIFY(file.contains("<PRODUCT_ID>5</PRODUCT_ID>"));
    QVERIFY(file.contains("<PRODUCT_NAME>Fensil</PRODUCT_NAME>"));
    QStringList elements;
    QXmlStreamReader xml(file);
    bool inData = false;
    // The flag is set after the test, so SNAPSHOT_DATA itself is not listed. Each start tag after
    // it is, at any depth, so the comparison also shows that the sections hold no child elements.
    // A parse error ends the loop as well and leaves the list short.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (inData)
            elements << xml.name().toString();
        inData = inData || xml.name() == QLatin1String("SNAPSHOT_DATA");
    }
    QCOMPARE(elements, QStringList({ "SYSTEM_NETWORK", "SYSTEM_NOTIFICATIONS", "SYSTEM_METERING", "SYSTEM_FUNC_GEN",
                           "SYSTEM_USB", "SYSTEM_BLUETOOTH", "SYSTEM_VOICE_CUE", "PRESET_RX", "PRESET_TX",
                           "PRESET_USB_PLAYBACK", "PRESET_USB_RECORD", "PRESET_BT_SINK", "PRESET_BT_SOURCE",
                           "PRESET_VOICE_CUE", "PRESET_MIXER" }));
    QVERIFY(plugin->checkSnapshotInfo(file));
    // Gets have no "set" key and give an empty path, and /control/ paths such as the level
    // requests are actions, so what remains are the settings written by the load.
    const auto loadSets = [this](int from) {
        QStringList out;
        for (const QString &c : sent(udpFensil, from)) {
            const QString path = QJsonDocument::fromJson(c.toUtf8()).object().value("set").toString();
            if (!path.isEmpty() && !path.startsWith("/control/"))
                out << path;
        }
        return out;
    };
    int before = logSize();
    plugin->sendSnapshotData(file);
    // Fourteen sections send one set each and PRESET_MIXER sends seven, one for each row: 14 + 7 =
    // 21.
    QTRY_COMPARE_WITH_TIMEOUT(loadSets(before).size(), 21, 20000);
    QCOMPARE(loadSets(before).first(), QString("/system/network"));
    QCOMPARE(loadSets(before).last(), QString("/preset/dsp/mixer/6"));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 20000);

    BoxAnswerer boxes;
    before = logSize();
    // Each call changes exactly one header field in a copy of the valid file, so the refusal can
    // only come from that field.
    plugin->sendSnapshotData(QByteArray(file).replace("<FILE_VER>1.0</FILE_VER>", "<FILE_VER>0.9</FILE_VER>"));
    plugin->sendSnapshotData(QByteArray(file).replace("<PRODUCT_NAME>Fensil</PRODUCT_NAME>", "<PRODUCT_NAME>Brevik</PRODUCT_NAME>"));
    QCOMPARE(boxes.titles(), QStringList({ "Version Warning", "Version Warning" }));
    // A request that must not appear cannot be waited for, so half a second is allowed for a stray
    // one to reach the log.
    QTest::qWait(500);
    QCOMPARE(loadSets(before), QStringList());
}

// Unsaved settings at close: "Save" stores device preset 0 before the window goes.
void TestFensilEndToEnd::saveAtConfigurationWarning()
{
    QVERIFY(open(udpFensil));
    QTRY_VERIFY_WITH_TIMEOUT(frameReady(), 30000);
    m_window->openPlugin()->setSettingsChanged(true);
    QStringList hostBoxes;
    const auto previous = ShellPrompts::runBox;
    // Answers by title: Save to the warning, Yes to a confirmation and Ok to anything else, so
    // that no box stops the close halfway. The titles are kept to show that the warning did
    // appear.
    ShellPrompts::runBox = [&](QMessageBox &box) {
        hostBoxes << box.windowTitle();
        if (box.windowTitle() == "Configuration Warning")
            return int(QMessageBox::Save);
        return int(box.windowTitle() == "Confirmation" ? QMessageBox::Yes : QMessageBox::Ok);
    };
    const int before = logSize();
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 30000);
    ShellPrompts::runBox = previous;
    QVERIFY2(hostBoxes.contains("Configuration Warning"), qPrintable(hostBoxes.join(", ")));
    const QStringList wire = sent(udpFensil, before);
    QVERIFY(wire.contains("{\"set\":\"/control/identify\",\"value\":false}"));
    QVERIFY(wire.contains("{\"set\":\"/control/save_preset\", \"value\":\"0\"}"));
    // Both requests were found above, so neither index can be -1 and make the comparison pass by
    // accident.
    QVERIFY(wire.indexOf("{\"set\":\"/control/identify\",\"value\":false}")
        < wire.indexOf("{\"set\":\"/control/save_preset\", \"value\":\"0\"}"));
}

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is defined
// in this .cpp, so the code moc generates for it has to be included after the class.
QTEST_MAIN(TestFensilEndToEnd)
#include "tst_e2e_fensil.moc"
