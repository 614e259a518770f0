/*
 * Runs the real main window against simulated microphones and checks that the controls in each
 * panel agree with the commands the devices receive. One window serves all the cases: a case opens
 * a device's panel in it, works the controls and closes the panel again through closeWindow(). The
 * evidence comes from the simulator's logs. A step notes the log's length, acts, then waits for
 * the expected command among the entries added since. Faults are switched on at the simulator for
 * chosen commands and stay until another mode replaces them, so a case clears its own before it
 * ends.
 */
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"
#include "VmLED.h"

#include <memory>

namespace {

const QString mk2 = QStringLiteral("HarloMk2-1");
const QString harlo = QStringLiteral("Harlo-1");
const QString jesko = QStringLiteral("Jesko-1");
// This name also picks the log: sent() and logSize() read the conmon server's log for it and the
// UDP log for other names.
const QString mk2Conmon = QStringLiteral("HarloMk2-C");
// Compared whole with the box's text, so the two spaces after "Warning:" count.
const QString timeoutText = QStringLiteral("Warning:  Communications with the device have timed out.");

} // namespace

// QtTest runs the slots in the order declared here, and the window and the simulated units live on
// from one case to the next. A setting changed in one case is therefore still in the unit when a
// later one opens the same panel.
class TestMicrophonesEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void harloMkII();
    void harloPanel();
    void jeskoPanel();
    void faultsOnTheUdpRoad();
    void harloMkIIOnTheConmonRoad();
    void aboutListsThePlugins();

private:
    // What the device was sent: the UDP road's log, or the conmon server's for the unit on
    // that road (the Dante library's own conmon messages left out).
    QStringList sent(const QString &device, int from = 0) const
    {
        // The meaning of from depends on the road. For the conmon unit it counts that unit's own
        // entries; for the others it counts the entries of the whole UDP log, whichever device
        // they belong to. Take it from logSize() with the same device, or the slice starts in the
        // wrong place.
        QStringList out;
        if (device == mk2Conmon) {
            // The log holds the body in hex: "4741530d" becomes "GAS\r", the same form the UDP log
            // gives, so the cases compare both roads alike.
            for (const QJsonObject &e : simEvents(m_hostLog, "conmon_control"))
                if (e.value("device").toString() == device && e.value("vendor").toString() != "DanteLib")
                    out << QString::fromLatin1(QByteArray::fromHex(e.value("body").toString().toLatin1()));
            return out.mid(from);
        }
        const QList<QJsonObject> all = simEvents(m_deviceLog, "udp_command");
        // Entries are skipped before the device is matched. With a log of mk2, harlo, mk2 and from
        // at 1, only the second mk2 command is returned.
        for (int i = from; i < all.size(); ++i)
            if (all.at(i).value("device").toString() == device)
                out << all.at(i).value("data").toString();
        return out;
    }
    // Without the LED polls.
    QStringList commands(const QString &device, int from = 0) const
    {
        // The space after each word matters: it drops the poll "GCH32 0\r" but keeps the level
        // query "GCH32B 0\r".
        return sent(device, from).filter(QRegularExpression("^(?!GTS |GCH32 )"));
    }
    int logSize(const QString &device = QString()) const
    {
        // Without a device this is the UDP log's length, which suits any unit on that road but not
        // the conmon one.
        return device == mk2Conmon ? sent(device).size() : simEvents(m_deviceLog, "udp_command").size();
    }
    // Null while no panel is open, which is what open() polls for after the double click.
    QWidget *window() const { return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr; }
    template <typename T> T *w(const QString &name) const
    {
        // Looks in the open panel only. Callers use the result at once, so the warning is what
        // tells which name was not found.
        T *found = window() ? window()->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    // Sets how the simulator treats the device's commands from now on. The words are the first
    // words of commands, such as "PP"; with none given the key is left out. Mode "none" ends the
    // fault.
    bool fault(const QString &device, const QString &mode, const QStringList &words = {})
    {
        QJsonObject op { { "op", "fault" }, { "device", device }, { "mode", mode } };
        if (!words.isEmpty())
            op.insert("words", QJsonArray::fromStringList(words));
        return simOk(m_deviceControl, op);
    }
    void open(const QString &device, const QString &pluginName, const QString &windowName,
        const QStringList &queries, const QByteArray &poll);
    void pollChainStaysSingle(const QString &device, const QByteArray &poll);
    void lostCommandAsksToRetry(const QString &device, QAbstractButton *button, const QString &command);
    void presetRoundTrip(const QString &device, const QString &fileVer, const QStringList &expectSent,
        const QString &spin, int changed);
    void screenshot(const QString &suffix);
    void closeWindow(const QString &device);

    // Declared before the window, so the directory is removed only after the window has gone.
    QTemporaryDir m_home;
    QString m_hostLog;
    QString m_deviceLog;
    QString m_deviceControl;
    // Created once in initTestCase() and shared, so at most one panel is open at a time and a case
    // must close its own.
    std::unique_ptr<MainWindow> m_window;
};

void TestMicrophonesEndToEnd::initTestCase()
{
    const E2eHost host;
    // A skip here skips the cases as well; cleanupTestCase() then resets a window that was never
    // made, which does nothing.
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    m_hostLog = host.hostLog;
    m_deviceLog = host.deviceLog;
    m_deviceControl = host.deviceControl;
    QVERIFY(m_home.isValid());
    host.prepare(m_home.path());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    DanteModule *dante = m_window->threads()->getDanteModule();
    for (const QString &name : { mk2, harlo, jesko, mk2Conmon }) {
        // Lets pending events in, so that the line logged below shows what discovery has found so
        // far.
        QTest::qWait(0);
        if (DanteDevice *d = dante->getDanteDevices()->findByName(name))
            qInfo("%s: manufacturer %s mcu %x", qPrintable(name), qPrintable(d->manufacturer()), d->mcuVersion());
        // A record can exist before it is usable: the plugin factory and a non-zero MCU version
        // may come later. The record is looked up afresh on each try, and the && order keeps a
        // missing one from being dereferenced.
        QTRY_VERIFY_WITH_TIMEOUT(dante->getDanteDevices()->findByName(name)
                && dante->getDanteDevices()->findByName(name)->pluginFactory()
                && dante->getDanteDevices()->findByName(name)->mcuVersion() != 0,
            30000);
    }
    // The cases open devices by their row in the tree, which is filled separately from the
    // records, so the rows are awaited too.
    QTRY_VERIFY_WITH_TIMEOUT(treeRows(m_window.get()).contains(jesko) && treeRows(m_window.get()).contains(mk2)
            && treeRows(m_window.get()).contains(harlo) && treeRows(m_window.get()).contains(mk2Conmon),
        10000);
}

void TestMicrophonesEndToEnd::cleanupTestCase()
{
    // The window goes before the prompts are restored, so anything it asks while closing still
    // meets the hooks the tests ran with.
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// A double click opens the model's own window; its start-up queries go out in order, then the
// first LED poll, and opening sends no setting.
void TestMicrophonesEndToEnd::open(const QString &device, const QString &pluginName, const QString &windowName,
    const QStringList &queries, const QByteArray &poll)
{
    // Taken before the double click, because the first query may leave before the window is seen
    // to be open.
    const int before = logSize(device);
    m_window->handleDevTreeItemDblClick(device);
    QTRY_VERIFY_WITH_TIMEOUT(window() != nullptr, 10000);
    QCOMPARE(m_window->openPlugin()->factory()->pluginName(), pluginName);
    QCOMPARE(window()->objectName(), windowName);
    QCOMPARE(m_window->openPlugin()->factory()->productId(), QString("1"));
    QCOMPARE(m_window->openPlugin()->factory()->manufacturerName(), QString("Merrowin"));
    QTRY_VERIFY_WITH_TIMEOUT(sent(device, before).contains(QString::fromLatin1(poll)), 20000);
    // The first poll leaves 100 ms after the queries were queued, perhaps among them.
    QTRY_COMPARE_WITH_TIMEOUT(commands(device, before).mid(0, queries.size()), queries, 10000);
    // Here the polls are not filtered out, so this fails if a poll went out ahead of the first
    // query.
    QCOMPARE(sent(device, before).at(0), queries.at(0));
    QCOMPARE(w<QLabel>("dev_name")->text(), device);
    QVERIFY(!m_window->openPlugin()->settingsChanged());
}

// Each answered poll is followed by one more; two refreshes still leave one chain, so no more
// polls go out than one chain of 100 ms gaps allows.
void TestMicrophonesEndToEnd::pollChainStaysSingle(const QString &device, const QByteArray &poll)
{
    // Three polls after this point show a running chain, not just the single poll of the start-up,
    // before the refreshes try to double it.
    const int first = logSize(device);
    QTRY_VERIFY_WITH_TIMEOUT(sent(device, first).count(QString::fromLatin1(poll)) >= 3, 20000);
    w<QPushButton>("refresh_pushButton")->click();
    w<QPushButton>("refresh_pushButton")->click();
    // Lets the queries and polls set off by the two refreshes pass, so that only the steady pace
    // is counted.
    QTest::qWait(500);
    const int from = logSize(device);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(2000);
    const int polls = sent(device, from).count(QString::fromLatin1(poll));
    // Uses the time really spent, as the wait may overrun. After 2000 ms it allows 2000 / 100 + 2
    // = 22 polls, the 2 being slack at the ends; two chains with quick replies would come near 40.
    // The lower bound of one catches a chain that the refreshes ended.
    const qint64 allowed = clock.elapsed() / 100 + 2;
    QVERIFY2(polls >= 1 && polls <= allowed, qPrintable(QString("%1 polls, at most %2").arg(polls).arg(allowed)));
}

void TestMicrophonesEndToEnd::lostCommandAsksToRetry(const QString &device, QAbstractButton *button,
    const QString &command)
{
    // Only the first word selects the fault: "PP 4 1\r" gives "PP", so other commands and the
    // polls are still answered.
    QVERIFY(fault(device, "drop", { command.section(' ', 0, 0) }));
    BoxAnswerer boxes;
    boxes.answers << QMessageBox::Retry;
    // The fault is lifted while the box is up; otherwise the repeated command would be lost as
    // well and a second box would follow.
    boxes.whileOpen = [this, device](const BoxAnswerer::Seen &) { fault(device, "none"); };
    // The bare length belongs to the UDP log, so this helper and presetRoundTrip() are for units
    // on that road.
    const int before = logSize();
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 60000);
    QCOMPARE(boxes.seen.first().text, timeoutText);
    // Two entries are the lost command and its repeat: the simulator logs a command even when it
    // drops it.
    QTRY_VERIFY_WITH_TIMEOUT(commands(device, before).count(command) >= 2, 10000);
}

// The file holds the controls; loading it back sends the model's batch; a low FILE_VER warns.
void TestMicrophonesEndToEnd::presetRoundTrip(const QString &device, const QString &fileVer,
    const QStringList &expectSent, const QString &spin, int changed)
{
    TavroPlugin *plugin = m_window->openPlugin();
    QByteArray bytes;
    plugin->recvSnapshotData(bytes);
    QVERIFY(bytes.contains("<FILE_VER>" + fileVer.toLatin1() + "</FILE_VER>"));
    QVERIFY(bytes.contains("<PRODUCT_ID>1</PRODUCT_ID>"));
    QVERIFY(bytes.contains("<SNAPSHOT_DATA>"));
    // The value the snapshot has just stored; loading must bring it back. The changed value passed
    // in has to differ from it, or the spin box sends nothing and the wait below runs out.
    const int kept = w<QSpinBox>(spin)->value();
    // The change goes out through the queue: counted from here on, it would spoil the batch.
    const int changing = logSize();
    w<QSpinBox>(spin)->setValue(changed);
    QTRY_VERIFY_WITH_TIMEOUT(!commands(device, changing).isEmpty(), 10000);
    int before = logSize();
    QSignalSpy finished(plugin, SIGNAL(presetLoadFinished(bool)));
    {
        BoxAnswerer boxes;
        plugin->sendSnapshotData(bytes);
        QVERIFY(boxes.seen.isEmpty());
    }
    // Checked without a wait: the load has to report its end before sendSnapshotData() returns.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(w<QSpinBox>(spin)->value(), kept);
    QTRY_VERIFY_WITH_TIMEOUT(commands(device, before).size() >= expectSent.size(), 10000);
    // The wait above ends as soon as enough commands are there. This pause lets surplus ones
    // arrive too, so the exact comparison also catches a batch that is too long.
    QTest::qWait(300);
    QCOMPARE(commands(device, before), expectSent);

    QByteArray old = bytes;
    // 0.9 lies below both versions the callers pass, 1.0 and 1.1. Such a file must raise the
    // warning, report failure and send nothing.
    old.replace("<FILE_VER>" + fileVer.toLatin1() + "</FILE_VER>", "<FILE_VER>0.9</FILE_VER>");
    before = logSize();
    finished.clear();
    BoxAnswerer boxes;
    plugin->sendSnapshotData(old);
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QTest::qWait(300);
    QVERIFY(commands(device, before).isEmpty());
}

// Does nothing unless E2E_SCREENSHOT names a file and the platform is xcb, so ordinary runs
// neither resize the window nor write pictures.
void TestMicrophonesEndToEnd::screenshot(const QString &suffix)
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        return;
    QWidget *panel = window();
    const QSize need = panel->minimumSizeHint();
    // The panel sits in the main window, so that is what grows, by 40 pixels a step. Twelve steps,
    // 480 pixels in all, are the limit if the panel never reaches its minimum size.
    for (int i = 0; i < 12 && (panel->width() < need.width() || panel->height() < need.height()); ++i) {
        m_window->resize(m_window->size() + QSize(40, 40));
        QTest::qWait(100);
    }
    QTest::qWait(200);
    // The suffix goes before the extension: "shot.png" becomes "shot_mk2.png", so the panels do
    // not overwrite each other's picture.
    QVERIFY(m_window->grab().save(QString(path).replace(".png", "_" + suffix + ".png")));
}

// The close button sends "ID 0" before the window goes.
void TestMicrophonesEndToEnd::closeWindow(const QString &device)
{
    const int before = logSize(device);
    const auto previous = ShellPrompts::runBox;
    // Closing with changed settings may ask first; Close lets the panel go without further steps,
    // and any other box gets Ok. The hook found here is put back once the panel has gone.
    ShellPrompts::runBox = [](QMessageBox &box) {
        return int(box.windowTitle() == "Configuration Warning" ? QMessageBox::Close : QMessageBox::Ok);
    };
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
    ShellPrompts::runBox = previous;
    // The window goes a while after the command left, not after the device logged it.
    QTRY_VERIFY_WITH_TIMEOUT(commands(device, before).contains("ID 0\r"), 5000);
}

void TestMicrophonesEndToEnd::harloMkII()
{
    // A failed check inside open() returns only from open(). That is why the case looks at
    // currentTestFailed() next, before it touches widgets that may not exist.
    open(mk2, "harlo_mkii_Plugin", "harlo_mkii_MainWindow",
        { "GASIP\r", "GARMC\r", "GAS\r", "QUERY\r", "GRGB 0\r" }, "GTS 0\r");
    if (QTest::currentTestFailed())
        return;
    // Replies in the widgets: levels, phantom, LED states once per refresh.
    QTRY_COMPARE_WITH_TIMEOUT(w<QSpinBox>("ch_32_2_red_spinBox")->value(), 10, 10000);
    QCOMPARE(w<QSpinBox>("ch_32_4_blue_spinBox")->value(), 90);
    QTRY_VERIFY_WITH_TIMEOUT(w<QCheckBox>("in_2_phantom_checkBox")->isChecked(), 5000);
    QVERIFY(!w<QCheckBox>("in_1_phantom_checkBox")->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(w<VmLED>("ch_32_1_red_vmled")->state() && w<QCheckBox>("ch_32_1_red_checkBox")->isChecked(),
        5000);
    QVERIFY(w<VmLED>("ch_32_4_blue_vmled")->state());
    QCOMPARE(w<QLineEdit>("in_1_name_lineEdit")->text(), QString("Mic A"));
    QCOMPARE(w<QLineEdit>("switch_id_lineEdit")->text().trimmed(), QString("3"));

    pollChainStaysSingle(mk2, "GTS 0\r");

    int before = logSize();
    w<QSpinBox>("ch_32_1_blue_spinBox")->setValue(0);
    // One changed colour sends all three levels of the channel: red and green go out again at 255
    // beside the new blue 0.
    QTRY_VERIFY_WITH_TIMEOUT(commands(mk2, before).contains("SRGB 1 255 255 0\r"), 5000);
    // On this model a level change does not count as an unsaved setting, while the phantom switch
    // below does.
    QVERIFY(!m_window->openPlugin()->settingsChanged());
    before = logSize();
    // The LED was found lit above, so the click turns it off and sends B=0.
    w<QCheckBox>("ch_32_4_blue_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(mk2, before).contains("STS 4 B=0\r"), 5000);
    before = logSize();
    w<QCheckBox>("in_3_phantom_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(mk2, before).contains("PP 3 1\r"), 5000);
    QVERIFY(m_window->openPlugin()->settingsChanged());

    // Async IP, where the unit is reached over UDP.
    auto *asip = w<QWidget>("asip_widget");
    // isHidden() tells whether the widget itself was hidden, whatever its parents' state, so it
    // shows the panel's own decision.
    if (!asip->isHidden()) {
        QCOMPARE(w<QLineEdit>("asip_ip_lineEdit")->text(), QString("192.0.2.7"));
        QVERIFY(!w<QPushButton>("asip_apply_pushButton")->isEnabled());
        w<QLineEdit>("asip_ip_lineEdit")->setText("10.0.0.9");
        w<QLineEdit>("asip_port_lineEdit")->setText("5000");
        before = logSize();
        // A click on a disabled button does nothing, so the command arriving also proves that the
        // edits enabled Apply.
        w<QPushButton>("asip_apply_pushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(commands(mk2, before).contains("SASIP 10.0.0.9:5000\r"), 5000);
        BoxAnswerer boxes;
        // Three parts instead of four: the panel must refuse the address with a box and send no
        // SASIP.
        w<QLineEdit>("asip_ip_lineEdit")->setText("10.0.0");
        before = logSize();
        w<QPushButton>("asip_apply_pushButton")->click();
        QCOMPARE(boxes.titles(), QStringList { "Invalid IP address" });
        QTest::qWait(300);
        QVERIFY(commands(mk2, before).filter("SASIP").isEmpty());
    } else {
        qInfo("async IP hidden: the unit is not reached over UDP");
    }

    lostCommandAsksToRetry(mk2, w<QCheckBox>("in_4_phantom_checkBox"), "PP 4 1\r");
    // Gives the repeated command time to settle, so it is not counted among the preset's own.
    QTest::qWait(500);
    QStringList batch;
    // The phantom states add up from the steps above: input 1 off, 2 on from the unit, 3 clicked
    // on, 4 on after the retry. Channel 1 likewise carries the blue 0 set earlier. Changing an
    // earlier step means changing this batch.
    for (int n = 1; n <= 4; ++n)
        batch << QString("PP %1 %2\r").arg(n).arg(n >= 2 ? 1 : 0);
    batch << "SRGB 1 255 255 0\r" << "SRGB 2 10 40 70\r" << "SRGB 3 20 50 80\r" << "SRGB 4 30 60 90\r";
    presetRoundTrip(mk2, "1.1", batch, "ch_32_3_green_spinBox", 7);
    screenshot("mk2");
    closeWindow(mk2);
}

void TestMicrophonesEndToEnd::harloPanel()
{
    open(harlo, "harlo_Plugin", "harlo_MainWindow", { "GASIP\r", "GARMC\r", "GAS\r", "QUERY\r", "GCH32B 0\r" },
        "GCH32 0\r");
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(w<QSpinBox>("ch_32_1_green_spinBox")->value(), 10, 10000);
    QCOMPARE(w<QSpinBox>("ch_32_3_green_spinBox")->value(), 100);
    QCOMPARE(w<QSpinBox>("ch_32_4_red_spinBox")->value(), 60);
    // This model has green and red only, so a blue control must not exist.
    QVERIFY(window()->findChild<QSpinBox *>("ch_32_1_blue_spinBox") == nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(w<VmLED>("ch_32_1_green_vmled")->state(), 5000);
    QCOMPARE(w<QLineEdit>("in_3_lineEdit")->text(), QString("None"));

    pollChainStaysSingle(harlo, "GCH32 0\r");

    int before = logSize();
    // A single step takes the level from 10 to 20, and only the changed colour is sent, unlike the
    // Mk II's SRGB.
    w<QSpinBox>("ch_32_1_green_spinBox")->stepUp();
    QTRY_VERIFY_WITH_TIMEOUT(commands(harlo, before).contains("SCH32B 1 G=20\r"), 5000);
    // Here a level change does mark the settings as changed, which the Mk II's does not.
    QVERIFY(m_window->openPlugin()->settingsChanged());
    before = logSize();
    w<QCheckBox>("ch_32_2_red_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(harlo, before).contains("SCH32 2 R=1\r"), 5000);
    before = logSize();
    w<QCheckBox>("in_3_phantom_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(harlo, before).contains("PP 3 1\r"), 5000);

    lostCommandAsksToRetry(harlo, w<QCheckBox>("arm_c_checkbox"), "SARMC 1\r");
    QTest::qWait(500);
    // Only the phantom states are sent on loading. The level returns to its spin box, as the
    // helper checks, but no SCH32B may go out for it. Input 3 is on because of the click above.
    presetRoundTrip(harlo, "1.0", { "PP 1 0\r", "PP 2 1\r", "PP 3 1\r", "PP 4 0\r" }, "ch_32_2_red_spinBox", 90);
    screenshot("harlo");
    closeWindow(harlo);
}

void TestMicrophonesEndToEnd::jeskoPanel()
{
    // The single channel is addressed as 1 in the query and the poll, where the other panels ask
    // with 0.
    open(jesko, "jesko_Plugin", "jesko_MainWindow", { "GASIP\r", "GRGB 1\r" }, "GTS 1\r");
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!m_window->openPlugin()->factory()->hasPresets());
    QTRY_COMPARE_WITH_TIMEOUT(w<QSpinBox>("ch_32_1_red_spinBox")->value(), 11, 10000);
    QCOMPARE(w<QSpinBox>("ch_32_1_green_spinBox")->value(), 22);
    QCOMPARE(w<QSpinBox>("ch_32_1_blue_spinBox")->value(), 33);
    QTRY_VERIFY_WITH_TIMEOUT(w<QCheckBox>("ch_32_1_green_checkBox")->isChecked(), 5000);
    QVERIFY(window()->findChild<QLineEdit *>("in_4_name_lineEdit") == nullptr);
    QCOMPARE(w<QLineEdit>("in_3_name_lineEdit")->text(), QString("Cap 3"));

    pollChainStaysSingle(jesko, "GTS 1\r");

    const int before = logSize();
    w<QCheckBox>("ch_32_1_red_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(jesko, before).contains("STS 1 R=1\r"), 5000);
    QVERIFY(!m_window->openPlugin()->settingsChanged());

    lostCommandAsksToRetry(jesko, w<QCheckBox>("ch_32_1_blue_checkBox"), "STS 1 B=1\r");
    QTest::qWait(500);
    // The factory reports no presets, yet the plugin's snapshot calls still have to work when
    // called directly; the batch is the one channel's levels.
    presetRoundTrip(jesko, "1.0", { "SRGB 1 11 22 33\r" }, "ch_32_1_red_spinBox", 200);
    screenshot("jesko");
    closeWindow(jesko);
}

// What the device leaves unanswered, refuses or garbles changes no control: a NACK or a
// malformed answer to the level query leaves the spin box as it was, one to the LED poll ends the
// chain until the next refresh; a slow answer within the reply time still works, unretried.
void TestMicrophonesEndToEnd::faultsOnTheUdpRoad()
{
    const QStringList queries { "GASIP\r", "GARMC\r", "GAS\r", "QUERY\r", "GRGB 0\r" };
    open(mk2, "harlo_mkii_Plugin", "harlo_mkii_MainWindow", queries, "GTS 0\r");
    if (QTest::currentTestFailed())
        return;
    auto *spin = w<QSpinBox>("ch_32_2_green_spinBox");
    QTRY_COMPARE_WITH_TIMEOUT(spin->value(), 40, 10000);

    for (const char *mode : { "nack", "malformed" }) {
        QVERIFY(fault(mk2, mode, { "GRGB" }));
        {
            // Sets 77 without signals, so no SRGB leaves. It is a marker: had the bad answer been
            // applied, the box would no longer show 77.
            const QSignalBlocker quiet(spin);
            spin->setValue(77);
        }
        const int before = logSize();
        w<QPushButton>("refresh_pushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(commands(mk2, before).contains("GRGB 0\r"), 10000);
        QTest::qWait(600);
        QVERIFY2(spin->value() == 77, mode);
        QVERIFY(commands(mk2, before).filter("SRGB").isEmpty());
    }
    QVERIFY(fault(mk2, "none"));
    w<QPushButton>("refresh_pushButton")->click();
    // The good answer brings 40 back, which proves that a refresh does overwrite the marker when
    // the reply is sound.
    QTRY_COMPARE_WITH_TIMEOUT(spin->value(), 40, 10000);

    for (const char *mode : { "nack", "malformed" }) {
        QVERIFY(fault(mk2, mode, { "GTS" }));
        int before = logSize();
        // Waits for a poll sent after the fault was set; its bad answer is the one that must end
        // the chain. The second of silence below would hold several polls if the chain still ran.
        QTRY_VERIFY_WITH_TIMEOUT(sent(mk2, before).contains("GTS 0\r"), 10000);
        QTest::qWait(500);
        before = logSize();
        QTest::qWait(1000);
        QVERIFY2(!sent(mk2, before).contains("GTS 0\r"), mode);
        QVERIFY(fault(mk2, "none"));
        w<QPushButton>("refresh_pushButton")->click();
        // One poll would only show that the refresh sent it; three show that the chain runs again.
        QTRY_VERIFY_WITH_TIMEOUT(sent(mk2, before).count("GTS 0\r") >= 3, 10000);
    }

    // A refused setting is no lost one: no retry box, sent once; the next refresh shows the
    // unit's own state again.
    QVERIFY(fault(mk2, "nack", { "PP" }));
    auto *pp2 = w<QCheckBox>("in_2_phantom_checkBox");
    const bool was = pp2->isChecked();
    {
        BoxAnswerer boxes;
        const int before = logSize();
        pp2->click();
        QTRY_VERIFY_WITH_TIMEOUT(commands(mk2, before).contains(QString("PP 2 %1\r").arg(was ? 0 : 1)), 5000);
        QTest::qWait(2500);
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(commands(mk2, before).filter(QRegularExpression("^PP ")).size(), 1);
    }
    // The refusal does not undo the click: the control differs from the unit until the refresh
    // below reads the real state.
    QCOMPARE(pp2->isChecked(), !was);
    QVERIFY(fault(mk2, "none"));
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(pp2->isChecked(), was, 10000);

    // Built by hand because fault() has no place for the delay. Both the setting and the polls are
    // answered 500 ms late.
    QVERIFY(simOk(m_deviceControl,
        QJsonObject { { "op", "fault" }, { "device", mk2 }, { "mode", "delay" }, { "delay_ms", 500 },
            { "words", QJsonArray { "PP", "GTS" } } }));
    auto *box = w<QCheckBox>("in_1_phantom_checkBox");
    // Worked out from the present state, since the click toggles it: an unchecked box gives "PP 1
    // 1\r".
    const QString command = QString("PP 1 %1\r").arg(box->isChecked() ? 0 : 1);
    BoxAnswerer boxes;
    int before = logSize();
    box->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(mk2, before).contains(command), 5000);
    // Slow polls keep their chain.
    QTRY_VERIFY_WITH_TIMEOUT(sent(mk2, before).count("GTS 0\r") >= 3, 15000);
    QTest::qWait(2500);
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(commands(mk2, before).count(command), 1);
    QVERIFY(fault(mk2, "none"));
    closeWindow(mk2);
}

// A Harlo Mk II reached through the conmon server only: the same start-up order and one poll
// chain; the async IP stays hidden though the unit answers GASIP; its parameter lock is shown
// and locks the controls.
void TestMicrophonesEndToEnd::harloMkIIOnTheConmonRoad()
{
    DanteDevice *record = m_window->threads()->getDanteModule()->getDanteDevices()->findByName(mk2Conmon);
    QVERIFY(record);
    // Makes sure the unit really is on the conmon road, or the case would only repeat the UDP one.
    QCOMPARE(record->commandTransport(), 1);
    open(mk2Conmon, "harlo_mkii_Plugin", "harlo_mkii_MainWindow",
        { "GASIP\r", "GARMC\r", "GAS\r", "QUERY\r", "GRGB 0\r" }, "GTS 0\r");
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(w<QSpinBox>("ch_32_4_blue_spinBox")->value(), 28, 10000);
    QCOMPARE(w<QSpinBox>("ch_32_1_red_spinBox")->value(), 5);
    QCOMPARE(w<QLineEdit>("in_2_name_lineEdit")->text(), QString("Ceil 2"));
    QTRY_VERIFY_WITH_TIMEOUT(w<QCheckBox>("ch_32_3_green_checkBox")->isChecked(), 5000);
    QVERIFY(w<QCheckBox>("in_1_phantom_checkBox")->isChecked());
    QVERIFY(w<QWidget>("asip_widget")->isHidden());

    pollChainStaysSingle(mk2Conmon, "GTS 0\r");
    // Checked again after the refreshes made above, as a later answer must not bring the widget
    // out either.
    QVERIFY(w<QWidget>("asip_widget")->isHidden());

    // The device has to be named here: the commands of this unit are counted in the conmon log,
    // not the UDP one.
    int before = logSize(mk2Conmon);
    w<QCheckBox>("ch_32_2_red_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(mk2Conmon, before).contains("STS 2 R=1\r"), 5000);
    before = logSize(mk2Conmon);
    w<QSpinBox>("ch_32_2_blue_spinBox")->setValue(100);
    QTRY_VERIFY_WITH_TIMEOUT(commands(mk2Conmon, before).contains("SRGB 2 6 16 100\r"), 5000);

    auto *lock = w<QCheckBox>("lockp_checkBox");
    QVERIFY(!lock->isHidden());
    before = logSize(mk2Conmon);
    lock->click();
    QTRY_VERIFY_WITH_TIMEOUT(commands(mk2Conmon, before).contains("LOCKP 1\r"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(record->paramLock() && !w<QWidget>("plugin_frame")->isEnabled(), 5000);
    // The lock box must stay usable while the frame is disabled, as a click on a disabled box
    // would do nothing and the unit could not be unlocked here.
    lock->click();
    QTRY_VERIFY_WITH_TIMEOUT(!record->paramLock() && w<QWidget>("plugin_frame")->isEnabled(), 5000);
    screenshot("mk2_conmon");
    closeWindow(mk2Conmon);
}

void TestMicrophonesEndToEnd::aboutListsThePlugins()
{
    QStringList rows;
    const auto standard = ShellPrompts::runDialog;
    // Stands in for running the dialog: it reads the table and returns at once, so nothing waits
    // for a user. It holds a reference to rows and so must be replaced before this method returns.
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>();
        // Without a table the loop adds nothing, and the check at the end fails with an empty
        // list.
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text().trimmed() + "|" + table->item(r, 1)->text().trimmed();
        return int(QDialog::Rejected);
    };
    // Called by name from the window's own thread, so it runs directly and rows is filled by the
    // time the hook is put back.
    QMetaObject::invokeMethod(m_window.get(), "handleShowAboutPlugins");
    ShellPrompts::runDialog = standard;
    QVERIFY2(rows.contains("1.0|Harlo Mk II") && rows.contains("1.0|Harlo") && rows.contains("1.0|Jesko"),
        qPrintable(rows.join(", ")));
}

// Supplies main() with the application object. The .moc include below is needed because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestMicrophonesEndToEnd)
#include "tst_harlo_e2e.moc"
