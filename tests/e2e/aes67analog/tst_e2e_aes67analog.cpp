/*
 * Drives the main window against simulated units: a panel is opened from the device tree, its
 * widgets are worked by object name, and the commands the simulator logged are compared with the
 * expected ones. The slots depend on their declared order. The table-driven test leaves a gain in
 * Des-1 and captures a Nimbro+ preset that later tests use, tessikAndTessikBtOpenTheirOwn leaves
 * the Des-1 panel open for the tests after it, and the last test closes that panel.
 */
#include <AES67Device.h>
#include <AES67Module.h>
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TavroThreads.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"
#include "VmDspGain.h"

#include <memory>

// The five AES67 analog panels in the real program, each opened from the AES67 tree against
// its simulated unit: the start-up query, the device's values in the controls, commands on
// the wire, presets, a recalled preset read back and a lost reply.
class TestAes67AnalogEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aboutPluginsListsAllFive();
    void eachModelFromTheTree_data();
    void eachModelFromTheTree();
    void tessikAndTessikBtOpenTheirOwn();
    void presetFileRoundTrip();
    void foreignPresetGetsTheVersionWarning();
    void recalledPresetIsReadBack();
    void droppedReplyBringsTheRetryBox();

private:
    AES67Module *aes() const { return m_window->threads()->getAES67Module(); }
    TavroPlugin *plugin() const { return m_window->openPlugin(); }
    // Null when no panel is open or when it has no child of type T with that object name, so
    // renaming a widget in a panel breaks the tests that look it up.
    template <typename T> T *widget(const QString &name) const
    {
        QWidget *w = plugin() ? plugin()->mainWindow() : nullptr;
        return w ? w->findChild<T *>(name) : nullptr;
    }
    // Narrows the simulator's log to one device's commands. The tests take the list's size as a
    // mark before they act and compare mid(mark) afterwards, which keeps earlier tests' traffic
    // out of the result.
    QStringList commands(const QString &device) const
    {
        QStringList out;
        for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command")) {
            if (e.value("device").toString() == device)
                out << e.value("data").toString();
        }
        return out;
    }
    bool open(const QString &device);
    void screenshot(const QString &model);

    // Declared before m_window and so destroyed after it. It also holds the preset file that
    // presetFileRoundTrip writes.
    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_deviceControl;
    // Filled by the Nimbro+ row of eachModelFromTheTree and loaded into the Des-1 panel by
    // foreignPresetGetsTheVersionWarning.
    QByteArray m_nimbroPreset;
    std::unique_ptr<MainWindow> m_window;
};

void TestAes67AnalogEndToEnd::initTestCase()
{
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    m_deviceControl = qEnvironmentVariable("E2E_DEVICE_CONTROL");
    QVERIFY(m_home.isValid());
    if (!startE2EHost(m_home.path(), m_window))
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    // Leaving a panel with sent settings asks whether to save them: close without saving.
    // Any other box is answered with its default button (and logged), never left open.
    ShellPrompts::runBox = [](QMessageBox &box) {
        if (box.windowTitle() == QLatin1String("Configuration Warning"))
            return int(QMessageBox::Close);
        qWarning("box: %s: %s", qPrintable(box.windowTitle()), qPrintable(box.text()));
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    // Every device the tests open must have been found and have its configSection2 set before the
    // first test runs; each of the two waits lasts up to 30 seconds per device.
    for (const char *name : { "Des-1", "Tes-1", "Gav-1", "Nim-1", "Fas-1", "TBt-1" }) {
        QTRY_VERIFY_WITH_TIMEOUT(aes()->getAES67Devices()->findByName(name), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !aes()->getAES67Devices()->findByName(name)->configSection2().isUnset(), 30000);
    }
}

// The window goes while the replaced prompts are still in place, so a box raised during its
// teardown is answered instead of waiting for a user.
void TestAes67AnalogEndToEnd::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// True only when the open panel belongs to the device and its plugin_frame is enabled. The frame
// is disabled while a query runs, so callers can use the controls as soon as this returns.
bool TestAes67AnalogEndToEnd::open(const QString &device)
{
    // A loaded machine may have let the device's presence lapse for a moment.
    if (!QTest::qWaitFor(
            [this, device] {
                auto *d = aes()->getAES67Devices()->findByName(device);
                return d && d->isPresent();
            },
            30000))
        return false;
    m_window->handleAESDevTreeItemDblClick(device);
    // The frame is looked up only after the right plugin is open, because widget() returns null
    // without a panel.
    return QTest::qWaitFor(
               [this, device] { return plugin() && plugin()->deviceName() == device; }, 10000)
        && QTest::qWaitFor([this] { return widget<QWidget>("plugin_frame")->isEnabled(); }, 30000);
}

// Does nothing unless E2E_SCREENSHOT gives a path and the platform is xcb, so other runs keep the
// window's size.
void TestAes67AnalogEndToEnd::screenshot(const QString &model)
{
    QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        return;
    // With shots/panel.png and Gavrel+ this gives shots/panel_gavrel_plus.png. The path must
    // contain .png, or the models would share one file name.
    path.replace(".png", "_" + QString(model).replace('+', "_plus").toLower() + ".png");
    // The host grown until the panel gets what its widgets need, as a user would.
    QWidget *panel = plugin()->mainWindow();
    // At least 810 by 600, even when the panel's own minimum is smaller.
    const QSize need = panel->minimumSizeHint().expandedTo(QSize(810, 600));
    // Twelve steps add at most 480 by 240 to the window; the picture is then taken at whatever
    // size was reached. The wait in each step lets the layout follow before the panel is measured
    // again.
    for (int i = 0; i < 12 && (panel->width() < need.width() || panel->height() < need.height());
         ++i) {
        m_window->resize(m_window->size() + QSize(40, 20));
        QTest::qWait(100);
    }
    QTest::qWait(200);
    QVERIFY(panel->grab().save(path));
}

void TestAes67AnalogEndToEnd::aboutPluginsListsAllFive()
{
    QStringList rows;
    const auto previous = ShellPrompts::runDialog;
    // Reads the table in place of showing the dialog, so rows is filled by the time trigger()
    // returns. The lambda refers to the local rows, so the previous handler must be back before
    // this test ends.
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>("tableWidget");
        // The first two columns are joined, giving rows such as 1.0|Dessar. A missing table leaves
        // rows empty and fails the checks below.
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text().trimmed() + "|" + table->item(r, 1)->text().trimmed();
        return int(QDialog::Accepted);
    };
    m_window->findChild<QAction *>("actionAbout_Plugins")->trigger();
    ShellPrompts::runDialog = previous;
    for (const char *name : { "Dessar", "Tessik", "Gavrel+", "Nimbro+", "Fasker" })
        QVERIFY2(rows.contains(QStringLiteral("1.0|") + name), qPrintable(rows.join(", ")));
}

void TestAes67AnalogEndToEnd::eachModelFromTheTree_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("shown"); // object:property=value from the unit's state
    QTest::addColumn<QString>("object"); // the control the user changes ...
    QTest::addColumn<QString>("action"); // ... "click", "index N" or "gain dB"
    QTest::addColumn<QStringList>("sent"); // ... and what reaches the unit
    QTest::newRow("Nimbro+") << "Nim-1"
                             << "Nimbro_Plus_MainWindow"
                             << QStringList { "in_1_comboBox:currentIndex=2",
                                    "in_2_pad_checkBox:checked=true", "out_1_vmdspgain:gain=-20" }
                             << "in_1_pad_checkBox"
                             << "click" << QStringList { "IP 1 1\r" };
    // Input 4 starts on AB and is moved to A; one command is expected for the change.
    QTest::newRow("Tessik") << "Tes-1"
                            << "Tessik_MainWindow"
                            << QStringList { "in_2_comboBox:currentIndex=2",
                                   "in_3_sel_b_radioButton:checked=true",
                                   "in_4_sel_ab_radioButton:checked=true",
                                   "out_2_vmdspgain:gain=-6" }
                            << "in_4_sel_a_radioButton"
                            << "click" << QStringList { "IS 4 A\r" };
    QTest::newRow("Gavrel+") << "Gav-1"
                             << "Gavrel_Plus_MainWindow"
                             << QStringList { "in_1_comboBox:currentIndex=3",
                                    "in_1_phantom_checkBox:checked=true",
                                    "ch3_consumer_radioButton:checked=true",
                                    "ch4_pro_radioButton:checked=true" }
                             << "ch3_pro_radioButton"
                             << "click" << QStringList { "IP 3 1\r" };
    // One change of gain is expected to send two commands, the level first and then OM.
    QTest::newRow("Fasker") << "Fas-1"
                            << "Fasker_MainWindow"
                            << QStringList { "out_3_vmdspgain:gain=-45",
                                   "out_3_vmdspgain:button1=true", "out_4_vmdspgain:gain=-70",
                                   "out_2_vmdspgain:button1=true" }
                            << "out_4_vmdspgain"
                            << "gain -20" << QStringList { "OV 4 -20\r", "OM 4 0\r" };
    // presetFileRoundTrip builds on this row: it expects IG1 at 25.0 and combo index 2, the state
    // this change leaves in the unit.
    QTest::newRow("Dessar") << "Des-1"
                            << "Dessar_MainWindow"
                            << QStringList { "in_1_comboBox:currentIndex=1",
                                   "in_2_phantom_checkBox:checked=true",
                                   "in_4_comboBox:currentIndex=3", "out_1_vmdspgain:gain=-12",
                                   "out_1_vmdspgain:button1=true", "out_2_vmdspgain:gain=-30",
                                   "out_2_vmdspgain:button1=false" }
                            << "in_1_comboBox"
                            << "index 2" << QStringList { "IG 1 25.0\r" };
}

void TestAes67AnalogEndToEnd::eachModelFromTheTree()
{
    QFETCH(QString, device);
    QFETCH(QString, window);
    QFETCH(QStringList, shown);
    QFETCH(QString, object);
    QFETCH(QString, action);
    QFETCH(QStringList, sent);
    // Taken before the panel opens: the three start-up commands follow this mark, and the user's
    // own begin at before + 3.
    const int before = commands(device).size();
    QVERIFY(open(device));
    QCOMPARE(plugin()->mainWindow()->metaObject()->className(), qPrintable(window));
    QCOMPARE(
        commands(device).mid(before, 3), QStringList({ "GETDEVICENAME\r", "NETCFG\r", "QUERY\r" }));
    // For example, in_1_comboBox:currentIndex=2 splits into the object in_1_comboBox, its property
    // currentIndex and the expected text 2. Values are compared as strings, so a checked box must
    // read true.
    for (const QString &e : shown) {
        QObject *o = widget<QObject>(e.section(':', 0, 0));
        QVERIFY2(o, qPrintable(e));
        QTRY_COMPARE_WITH_TIMEOUT(
            o->property(qPrintable(e.section(':', 1).section('=', 0, 0))).toString(),
            e.section('=', 1), 10000);
    }
    QCOMPARE(widget<QLabel>("dev_name")->text(), device);
    // The device's values in the controls send nothing back.
    QTest::qWait(500);
    QCOMPARE(commands(device).size(), before + 3);
    screenshot(QTest::currentDataTag());

    QWidget *w = widget<QWidget>(object);
    QVERIFY(w);
    // A row's action must fit its widget: click needs a QAbstractButton and index a QComboBox;
    // anything else is taken as a gain.
    if (action == "click") {
        qobject_cast<QAbstractButton *>(w)->click();
    } else if (action.startsWith("index")) {
        qobject_cast<QComboBox *>(w)->setCurrentIndex(action.section(' ', 1).toInt());
    } else {
        // The gain is set as a property and parametersChanged invoked by name, so this branch
        // needs no cast to the gain widget's type.
        w->setProperty("gain", action.section(' ', 1).toDouble());
        QMetaObject::invokeMethod(w, "parametersChanged");
    }
    QTRY_COMPARE_WITH_TIMEOUT(commands(device).mid(before + 3), sent, 10000);
    // Captured here because the next row replaces the Nimbro+ panel.
    if (device == QLatin1String("Nim-1"))
        plugin()->recvSnapshotData(m_nimbroPreset);
}

void TestAes67AnalogEndToEnd::tessikAndTessikBtOpenTheirOwn()
{
    QVERIFY(open("TBt-1"));
    QCOMPARE(plugin()->factory()->pluginName(), QStringLiteral("Tessik_BT_Plugin"));
    QCOMPARE(plugin()->mainWindow()->metaObject()->className(), "Tessik_BT_MainWindow");
    // Opened straight after TBt-1, so the Tessik panel must replace the Tessik BT one instead of
    // being taken for it.
    QVERIFY(open("Tes-1"));
    QCOMPARE(plugin()->factory()->pluginName(), QStringLiteral("Tessik_Plugin"));
    // The remaining tests work on the panel that is already open and do not open one themselves.
    QVERIFY(open("Des-1"));
}

void TestAes67AnalogEndToEnd::presetFileRoundTrip()
{
    QVERIFY(plugin() && plugin()->deviceName() == QLatin1String("Des-1"));
    // Gives the preset a value changed on the panel: sent as 1 on the wire, it must appear as ON
    // under PP3 in the file.
    widget<QCheckBox>("in_3_phantom_checkBox")->click();
    QTRY_COMPARE(commands("Des-1").last(), QStringLiteral("PP 3 1\r"));
    QByteArray bytes;
    plugin()->recvSnapshotData(bytes);
    const QString path = m_home.filePath("dessar.xml");
    {
        // The inner scope closes the file, which flushes it to disk before xmllint reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // xmllint's own reading of the saved file.
    QProcess lint;
    // The fourth field counts the saved settings: IG and PP for four inputs and OM and OV for two
    // outputs make 12, the same number of commands as the load sends below.
    lint.start("xmllint",
        { "--xpath",
            "concat(/SNAPSHOT_FILE/SNAPSHOT_INFO/PRODUCT_NAME,'|',"
            "/SNAPSHOT_FILE/SNAPSHOT_INFO/PRODUCT_ID,'|',"
            "/SNAPSHOT_FILE/SNAPSHOT_INFO/PRODUCT_MCU_VER,'|',"
            "count(/SNAPSHOT_FILE/SNAPSHOT_DATA/*),'|',"
            "/SNAPSHOT_FILE/SNAPSHOT_DATA/IG1,'|',/SNAPSHOT_FILE/SNAPSHOT_DATA/PP3,'|',"
            "/SNAPSHOT_FILE/SNAPSHOT_DATA/OV1,'|',/SNAPSHOT_FILE/SNAPSHOT_DATA/OM1)",
            path });
    QVERIFY(lint.waitForFinished(20000));
    QCOMPARE(QString::fromUtf8(lint.readAllStandardOutput()).trimmed(),
        QStringLiteral("Dessar|11|V1.4|12|25.0|ON|-12|1"));

    // Changed on the panel, then the file loaded back: its values, sent in the load order.
    const int from = commands("Des-1").size() + 1;
    widget<QComboBox>("in_1_comboBox")->setCurrentIndex(0);
    QTRY_COMPARE(commands("Des-1").size(), from);
    QSignalSpy finished(plugin(), &TavroPlugin::presetLoadFinished);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    plugin()->sendSnapshotData(file.readAll());
    // Checked without waiting: the load must report its result before sendSnapshotData returns,
    // and the combo box must already be back at index 2. The commands themselves may take longer
    // and get up to 20 seconds.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(widget<QComboBox>("in_1_comboBox")->currentIndex(), 2);
    // Sent channel by channel, IG, PP, OM, OV; channels 3 and 4 have only the two input settings.
    const QStringList order { "IG 1 25.0\r", "PP 1 0\r", "OM 1 1\r", "OV 1 -12\r", "IG 2 -18.0\r",
        "PP 2 1\r", "OM 2 0\r", "OV 2 -30\r", "IG 3 -18.0\r", "PP 3 1\r", "IG 4 40.0\r",
        "PP 4 0\r" };
    QTRY_COMPARE_WITH_TIMEOUT(commands("Des-1").mid(from), order, 20000);
}

void TestAes67AnalogEndToEnd::foreignPresetGetsTheVersionWarning()
{
    QVERIFY(m_nimbroPreset.contains("<PRODUCT_NAME>Nimbro+</PRODUCT_NAME>"));
    // Must exist before the load, since the warning is expected while sendSnapshotData is still
    // running.
    BoxAnswerer boxes;
    QSignalSpy finished(plugin(), &TavroPlugin::presetLoadFinished);
    const int before = commands("Des-1").size();
    plugin()->sendSnapshotData(m_nimbroPreset);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(boxes.titles(), QStringList { "Version Warning" });
    QCOMPARE(boxes.texts(),
        QStringList { "The version of the saved preset configuration file is not supported by the "
                      "version of this device or plugin." });
    // Gives a stray command time to reach the log; a refused preset must send nothing, not even
    // part of its settings.
    QTest::qWait(500);
    QCOMPARE(commands("Des-1").size(), before);
}

void TestAes67AnalogEndToEnd::recalledPresetIsReadBack()
{
    // Everything after the mark is compared exactly, so the mark waits until the plugin's timer is
    // idle.
    QTRY_VERIFY(!plugin()->asciiTimer()->isActive());
    const int from = commands("Des-1").size();
    plugin()->storePreset(3);
    // SAVE must reach the unit before the recall, so that slot 3 holds something to load.
    QTRY_VERIFY(commands("Des-1").mid(from).contains("SAVE 3\r"));
    plugin()->recallPreset(3);
    // After LOAD come the same three commands as when a panel opens, because the unit's values
    // have changed behind the controls.
    QTRY_COMPARE_WITH_TIMEOUT(commands("Des-1").mid(from),
        QStringList({ "SAVE 3\r", "LOAD 3\r", "GETDEVICENAME\r", "NETCFG\r", "QUERY\r" }), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 30000);
    // A refused recall is not read back.
    BoxAnswerer boxes;
    plugin()->recallPreset(7);
    QTRY_COMPARE_WITH_TIMEOUT(
        boxes.texts(), QStringList { "Warning:  Preset load from device." }, 10000);
    QTest::qWait(800);
    // Five commands from the accepted recall plus the refused LOAD; a read-back would have added
    // three more during the wait.
    QCOMPARE(commands("Des-1").mid(from).size(), 6);
}

void TestAes67AnalogEndToEnd::droppedReplyBringsTheRetryBox()
{
    // The unit still logs the QUERY it takes but its reply is dropped, so the panel has to run
    // into its timeout.
    QVERIFY(simOk(m_deviceControl,
        { { "op", "fault" }, { "device", "Des-1" }, { "mode", "drop" },
            { "words", QJsonArray { "QUERY" } } }));
    BoxAnswerer boxes;
    // Lifts the fault while the box is up, before the retry goes out; otherwise the second QUERY
    // would go unanswered too.
    boxes.onceOpen = [this] {
        simOk(m_deviceControl, { { "op", "fault" }, { "device", "Des-1" }, { "mode", "none" } });
    };
    // From this mark QUERY must appear twice, once from the refresh and once from the retry.
    const int from = commands("Des-1").size();
    widget<QPushButton>("refresh_pushButton")->click();
    // Checked without waiting: the click itself must disable the controls, before any reply or
    // timeout.
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 15000);
    QCOMPARE(boxes.seen.first().text,
        QStringLiteral("Warning:  Communications with the device have timed out."));
    // Retried, answered, and the query ends as usual.
    QTRY_COMPARE_WITH_TIMEOUT(commands("Des-1").mid(from).count("QUERY\r"), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 30000);

    // Close: identify off leaves before the panel goes.
    const int closing = commands("Des-1").size();
    widget<QPushButton>("close_pushButton")->click();
    // The plugin pointer turns null once the panel has closed. commands() reads the simulator's
    // log and needs no panel, so the ID 0 check can follow.
    QTRY_VERIFY_WITH_TIMEOUT(!plugin(), 10000);
    QTRY_VERIFY(commands("Des-1").mid(closing).contains("ID 0\r"));
}

// The test class is declared in this .cpp, so its moc output has to be included below it.
QTEST_MAIN(TestAes67AnalogEndToEnd)
#include "tst_e2e_aes67analog.moc"
