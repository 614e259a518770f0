/*
 * Drives one real main window against simulated Dante units and checks each step twice, in the
 * plug-in's widgets and in the simulator's log of received UDP commands. The window is built once
 * and shared, so every data row opens its device, works through it and closes it again before the
 * next. Within a row the steps build on each other: the query fills the panel, clicks change it,
 * and the preset checks expect the state those clicks left. Log checks note the log's length
 * before an action and compare only what was added after it.
 */
#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TavroThreads.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswerer.h"
#include "E2eHost.h"
#include "SimProcess.h"
#include "VmLED.h"

#include <memory>

// The adapters whose choices are radio buttons or that have no outputs (Lunet, Tamsel, Yarvel,
// Brisol), from the real plug-ins folder against simulated units. Each model's run picks its
// rows by data tag.
namespace {

// Compared whole with the box text, so the two spaces after "Warning:" count.
const QString timeoutText
    = QStringLiteral("Warning:  Communications with the device have timed out.");
// initTestCase() waits for each of these to be discovered, so the device of a new data row belongs
// here too.
const QStringList allDevices { "Lun-1", "Tam-1", "Yar-1", "Bri-1", "Bri-2" };

} // namespace

class TestChoiceAdaptersEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachAdapter_data();
    void eachAdapter();
    void aboutListsAll();

private:
    // Reads the log afresh on each call and keeps its order. Callers take size() before an action
    // and mid(from) after it, which works as long as the log only grows.
    QStringList received(const QString &device) const
    {
        // Left out because these would otherwise land among the expected commands and break the
        // exact list comparisons.
        static const QStringList polls { "GETAUDIOLEVEL\r", "VERSION\r", "GETLOCKP\r" };
        QStringList out;
        for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command")) {
            const QString data = e.value("data").toString();
            if (e.value("device").toString() == device && !polls.contains(data))
                out << data;
        }
        return out;
    }
    // Searches the unfiltered events, since received() drops GETAUDIOLEVEL. It covers the whole
    // log, not just the part since the plug-in was opened.
    bool polled(const QString &device) const
    {
        for (const QJsonObject &e : simEvents(m_deviceLog, "udp_command")) {
            if (e.value("device").toString() == device
                && e.value("data").toString() == "GETAUDIOLEVEL\r")
                return true;
        }
        return false;
    }
    TavroPlugin *plugin() const { return m_window->openPlugin(); }
    // Null while no plug-in is open or while the open one has no main window yet.
    QWidget *panel() const { return plugin() ? plugin()->mainWindow() : nullptr; }
    // Looks the widget up on every call, so no pointer outlives a closed plug-in. The warning puts
    // a wrong name or type into the test output.
    template <typename T> T *widget(const QString &name) const
    {
        T *found = panel() ? panel()->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    // Waits for the plug-in's device name as well as its window, so a plug-in still open for
    // another device does not count. False after 10 seconds.
    bool open(const QString &name)
    {
        m_window->handleDevTreeItemDblClick(name);
        return QTest::qWaitFor(
            [&] { return plugin() && plugin()->deviceName() == name && plugin()->mainWindow(); },
            10000);
    }
    // With no words the key is left out of the request altogether. eachAdapter() uses "drop" with
    // "PP" to leave phantom commands unanswered and "none" to end that.
    bool fault(const QString &device, const QString &mode, const QStringList &words = {})
    {
        QJsonObject op { { "op", "fault" }, { "device", device }, { "mode", mode } };
        if (!words.isEmpty())
            op.insert("words", QJsonArray::fromStringList(words));
        return simOk(m_deviceControl, op);
    }
    // "IN 1|+  3 dB": picks the entry of that text in the group of that title, as a user does.
    bool choose(const QString &control);
    // Reduces a preset to its settings in file order, such as "IG1=25.0 PP1=ON", so two presets
    // can be compared without their headers.
    QString elements(const QByteArray &file) const
    {
        QStringList out;
        // Two capitals and one digit match IG1 or PP2 but not header tags such as FILE_VER or
        // PRODUCT_ID.
        const QRegularExpression element("<([A-Z]{2}[0-9])>([^<]*)</");
        const int data = file.indexOf("<SNAPSHOT_DATA>");
        for (auto it = element.globalMatch(QString::fromUtf8(file.mid(data))); it.hasNext();) {
            const auto m = it.next();
            out << m.captured(1) + "=" + m.captured(2);
        }
        return out.join(' ');
    }
    void closeWindow(const QString &device);

    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_deviceControl;
    // Shared by all rows and by aboutListsAll(), so a plug-in left open by one test is still there
    // in the next.
    std::unique_ptr<MainWindow> m_window;
};

void TestChoiceAdaptersEndToEnd::initTestCase()
{
    const E2eHost host;
    // A skip here also skips every test function. cleanupTestCase() still runs, with m_window
    // null, which reset() accepts.
    if (!host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    m_deviceLog = host.deviceLog;
    m_deviceControl = host.deviceControl;
    QVERIFY(m_home.isValid());
    // Done before the window is constructed, so whatever it reads at start-up finds the prepared
    // home.
    host.prepare(m_home.path());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    DanteDevices *devices = m_window->threads()->getDanteModule()->getDanteDevices();
    // A device can be found before its details have arrived, so zero versions or an empty model
    // mean keep waiting. The findByName() test comes first because the later terms dereference its
    // result. The 30 seconds apply to each device in turn.
    for (const QString &name : allDevices)
        QTRY_VERIFY_WITH_TIMEOUT(devices->findByName(name)
                && devices->findByName(name)->mcuVersion() != 0
                && !devices->findByName(name)->model().isEmpty()
                && devices->findByName(name)->firmwareVersion() != 0,
            30000);
}

void TestChoiceAdaptersEndToEnd::cleanupTestCase()
{
    // The window goes first, so a box raised while it is destroyed still meets the handlers the
    // tests installed and not a real prompt waiting for a user.
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

bool TestChoiceAdaptersEndToEnd::choose(const QString &control)
{
    const QString title = control.section('|', 0, 0);
    // Takes everything after the first bar: "OUT 2|+10 dB" gives the title "OUT 2" and the text
    // "+10 dB".
    const QString text = control.section('|', 1);
    for (QGroupBox *group : panel()->findChildren<QGroupBox *>()) {
        if (group->title() != title)
            continue;
        // Radio buttons are tried before combo boxes, and a group with the right title but no such
        // entry does not end the search.
        for (QRadioButton *r : group->findChildren<QRadioButton *>()) {
            if (r->text() == text) {
                r->click();
                return true;
            }
        }
        for (QComboBox *c : group->findChildren<QComboBox *>()) {
            // findText() matches the whole text by default, so the two spaces in "+  3 dB" matter.
            const int i = c->findText(text);
            if (i >= 0) {
                // Signals a change only if the index differs, so a row must name an entry that is
                // not already selected.
                c->setCurrentIndex(i);
                return true;
            }
        }
    }
    qWarning("no entry %s", qPrintable(control));
    return false;
}

// The close button takes identify off ("ID 0" leaves) and the host closes the plug-in.
void TestChoiceAdaptersEndToEnd::closeWindow(const QString &device)
{
    const int from = received(device).size();
    // Answers any box raised on closing, so none waits for a user. The handler stays installed
    // after this method returns.
    ShellPrompts::runBox = [](QMessageBox &) { return int(QMessageBox::Close); };
    widget<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!plugin() || plugin()->deviceName() != device, 10000);
    // The window goes a while after the command left, not after the device logged it.
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).contains("ID 0\r"), 5000);
}

void TestChoiceAdaptersEndToEnd::eachAdapter_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("pluginName");
    QTest::addColumn<QString>("productId");
    // The first name is the one eachAdapter() waits for, so the list must not be empty and should
    // start with a button that is unchecked until the query reply is shown.
    QTest::addColumn<QStringList>("checked"); // after the query
    QTest::addColumn<QStringList>("unchecked");
    QTest::addColumn<QStringList>("combos"); // "in_1_comboBox=1"
    QTest::addColumn<QString>("control"); // "group title|entry text"
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("phantom"); // input 1's phantom box and what its click sends
    QTest::addColumn<QString>("phantomCommand");
    QTest::addColumn<QString>("elements"); // preset after the clicks, in file order
    QTest::addColumn<QStringList>("sendAll"); // a load's commands, in order
    QTest::addColumn<QString>("other"); // another model's name

    // The combo indexes tie up with the preset values: in_2_comboBox=7 is IG2=45.0, 5 is 30.0 and
    // 0 is -12.0. Input 1 starts at index 1 and is moved to 3.0 by the control column.
    QTest::newRow("Lunet") << "Lun-1"
                           << "Lunet"
                           << "Lunet_Plugin"
                           << "6"
                           << QStringList { "in_2_phantom_checkBox", "in_4_phantom_checkBox" }
                           << QStringList { "in_1_phantom_checkBox", "in_3_phantom_checkBox",
                                  "identify_checkBox" }
                           << QStringList { "in_1_comboBox=1", "in_2_comboBox=7", "in_3_comboBox=5",
                                  "in_4_comboBox=0" }
                           << "IN 1|+  3 dB"
                           << "IG 1 3.0\r"
                           << "in_1_phantom_checkBox"
                           << "PP 1 1\r"
                           << "IG1=3.0 PP1=ON IG2=45.0 PP2=ON IG3=30.0 PP3=OFF IG4=-12.0 PP4=ON"
                           << QStringList { "IG 1 3.0\r", "PP 1 1\r", "IG 2 45.0\r", "PP 2 1\r",
                                  "IG 3 30.0\r", "PP 3 0\r", "IG 4 -12.0\r", "PP 4 1\r" }
                           << "Caldor";
    // File order and send order differ: the file lists both inputs and then both outputs, while a
    // load sends IG, PP and OG for channel 1 and then for channel 2. "Tamsel+" starts with the
    // model's own name, so a comparison by prefix would wrongly accept it.
    QTest::newRow("Tamsel") << "Tam-1"
                            << "Tamsel"
                            << "Tamsel_Plugin"
                            << "3"
                            << QStringList { "in_1_db_25_radioButton", "in_2_db_40_radioButton",
                                   "in_2_phantom_checkBox", "out_1_db_10_radioButton",
                                   "out_2_db_0_radioButton" }
                            << QStringList { "in_1_db_0_radioButton", "in_1_phantom_checkBox",
                                   "out_2_db_10_radioButton", "out_1_db_0_radioButton" }
                            << QStringList() << "OUT 2|+10 dB"
                            << "OG 2 10.0\r"
                            << "in_1_phantom_checkBox"
                            << "PP 1 1\r"
                            << "IG1=25.0 PP1=ON IG2=40.0 PP2=ON OG1=10.0 OG2=10.0"
                            << QStringList { "IG 1 25.0\r", "PP 1 1\r", "OG 1 10.0\r",
                                   "IG 2 40.0\r", "PP 2 1\r", "OG 2 10.0\r" }
                            << "Tamsel+";
    QTest::newRow("Yarvel") << "Yar-1"
                            << "Yarvel"
                            << "Yarvel_Plugin"
                            << "2"
                            << QStringList { "in_1_db_0_radioButton", "in_2_db_25_radioButton",
                                   "in_2_phantom_checkBox" }
                            << QStringList { "in_1_db_40_radioButton", "in_1_phantom_checkBox",
                                   "in_2_db_0_radioButton" }
                            << QStringList() << "IN 1|+40 dB"
                            << "IG 1 40.0\r"
                            << "in_1_phantom_checkBox"
                            << "PP 1 1\r"
                            << "IG1=40.0 PP1=ON IG2=25.0 PP2=ON"
                            << QStringList { "IG 1 40.0\r", "PP 1 1\r", "IG 2 25.0\r", "PP 2 1\r" }
                            << "Yarvel+";
    // The widget names carry no channel number, though the commands do. The file puts IS2 before
    // PP1, but a load sends PP 1 first.
    QTest::newRow("Brisol") << "Bri-1"
                            << "Brisol"
                            << "Brisol_Plugin"
                            << "5" << QStringList { "db_40_radioButton", "select_a_radioButton" }
                            << QStringList { "db_0_radioButton", "phantom_checkBox",
                                   "select_b_radioButton", "select_ab_radioButton" }
                            << QStringList() << "IN 2|B (3.5mm)"
                            << "IS 2 B\r"
                            << "phantom_checkBox"
                            << "PP 1 1\r"
                            << "IG1=40.0 IS2=B PP1=ON"
                            << QStringList { "IG 1 40.0\r", "PP 1 1\r", "IS 2 B\r" } << "Ruvek";
    // A unit that names its QUERY keys with channel numbers.
    QTest::newRow("Brisol-numbered")
        << "Bri-2"
        << "Brisol"
        << "Brisol_Plugin"
        << "5" << QStringList { "db_25_radioButton", "select_ab_radioButton", "phantom_checkBox" }
        << QStringList { "db_40_radioButton", "select_a_radioButton", "select_b_radioButton" }
        << QStringList() << "IN 1|0 dB"
        << "IG 1 0.0\r"
        << "phantom_checkBox"
        << "PP 1 0\r"
        << "IG1=0.0 IS2=A+B PP1=OFF" << QStringList { "IG 1 0.0\r", "PP 1 0\r", "IS 2 A+B\r" }
        << "Yarvel";
}

void TestChoiceAdaptersEndToEnd::eachAdapter()
{
    QFETCH(QString, device);
    QFETCH(QString, model);

    // Opened from the tree: the query, and nothing sent back while its reply is shown.
    QTRY_VERIFY_WITH_TIMEOUT(treeRows(m_window.get()).contains(device), 10000);
    // Taken before opening, so the QUERY itself is among the commands compared below.
    const int opened = received(device).size();
    QVERIFY(open(device));
    QTEST(plugin()->factory()->pluginName(), "pluginName");
    QTEST(plugin()->factory()->productId(), "productId");
    QCOMPARE(QString::fromLatin1(panel()->metaObject()->className()), model + "_MainWindow");
    QTRY_VERIFY_WITH_TIMEOUT(widget<QWidget>("plugin_frame")->isEnabled(), 20000);
    QCOMPARE(widget<QLabel>("dev_model")->text(), model);
    QCOMPARE(widget<QLabel>("dev_name")->text(), device);
    QFETCH(QStringList, checked);
    // Only the first button is waited for. Once it is checked the reply has reached the panel, and
    // the others are tested at once.
    QTRY_VERIFY_WITH_TIMEOUT(widget<QAbstractButton>(checked.first())->isChecked(), 5000);
    for (const QString &name : checked)
        QVERIFY2(widget<QAbstractButton>(name)->isChecked(), qPrintable(name));
    QFETCH(QStringList, unchecked);
    for (const QString &name : unchecked)
        QVERIFY2(!widget<QAbstractButton>(name)->isChecked(), qPrintable(name));
    QFETCH(QStringList, combos);
    for (const QString &pair : combos) {
        QCOMPARE(widget<QComboBox>(pair.section('=', 0, 0))->currentIndex(),
            pair.section('=', 1).toInt());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!widget<QLineEdit>("in_1_name_lineEdit")->text().isEmpty(), 10000);
    // The routing's transmit flows come after the channel names.
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLineEdit>("in_2_lineEdit")->text(), QStringLiteral("0 Rx Device(s)"), 10000);
    if (model == "Lunet") {
        // Uses findChild() directly, because widget() would warn about a name that is meant to be
        // absent.
        QVERIFY(!panel()->findChild<QWidget *>("out_1_lineEdit"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(
            !widget<QLineEdit>("out_2_name_lineEdit")->text().isEmpty(), 10000);
        QCOMPARE(widget<QLineEdit>("out_2_lineEdit")->text(), QStringLiteral("None"));
    }
    // Leaves time for a stray command to reach the log, since the exact comparison can only catch
    // what has already arrived.
    QTest::qWait(500);
    QCOMPARE(received(device).mid(opened), QStringList { "QUERY\r" });
    // Filling the panel from the device must not count as an edit by the user.
    QVERIFY(!plugin()->settingsChanged());

    // No feature version: no indicators and no Meters button, whatever the firmware.
    QVERIFY(widget<QWidget>("meters_enable_pushButton")->isHidden());
    for (VmLED *led : panel()->findChildren<VmLED *>())
        QVERIFY2(led->isHidden(), qPrintable(led->objectName()));
    QVERIFY(!polled(device));

    // The model's own control, by its text, then phantom on input 1.
    int from = received(device).size();
    QFETCH(QString, control);
    QVERIFY(choose(control));
    QFETCH(QString, command);
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).contains(command), 5000);
    // The wait above accepts the command among others; this requires it to be the only one.
    QCOMPARE(received(device).mid(from), QStringList { command });
    QVERIFY(plugin()->settingsChanged());
    from = received(device).size();
    QFETCH(QString, phantom);
    QFETCH(QString, phantomCommand);
    // A click toggles, so the expected command depends on the queried state: "PP 1 1" where
    // phantom was off, "PP 1 0" for Bri-2, where it was on.
    widget<QCheckBox>(phantom)->click();
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).contains(phantomCommand), 5000);
    QTest::qWait(300);
    QCOMPARE(received(device).mid(from), QStringList { phantomCommand });

    // A command the device does not answer: the retry box, then the command again.
    QVERIFY(fault(device, "drop", { "PP" }));
    {
        BoxAnswerer boxes;
        boxes.answers << QMessageBox::Retry;
        // Ending the fault while the box is open lets the repeated command be answered; with the
        // fault still on, it would time out as well.
        boxes.onceOpen = [this, device] { fault(device, "none"); };
        from = received(device).size();
        widget<QCheckBox>(phantom)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 15000);
        QCOMPARE(boxes.seen.first().text, timeoutText);
        // The unanswered command is logged too, so the first send and the retry make two identical
        // entries.
        QTRY_COMPARE_WITH_TIMEOUT(received(device).mid(from).size(), 2, 10000);
        QCOMPARE(received(device).mid(from).at(0), received(device).mid(from).at(1));
    }
    // Third click, back to the state after the first: for Lunet on, off, on. The log position is
    // still the one from before the second click, but the two entries since then carry the
    // opposite value and cannot match. The preset below expects this state.
    widget<QCheckBox>(phantom)->click();
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).contains(phantomCommand), 5000);

    // Preset file: the model's keys in order; loaded back after a change, the model's send
    // order with the saved values.
    QByteArray file;
    plugin()->recvSnapshotData(file);
    QVERIFY(file.contains("<FILE_VER>1.0</FILE_VER>"));
    QFETCH(QString, productId);
    QVERIFY(file.contains(QStringLiteral("<PRODUCT_ID>%1</PRODUCT_ID>").arg(productId).toUtf8()));
    QVERIFY(file.contains(QStringLiteral("<PRODUCT_NAME>%1</PRODUCT_NAME>").arg(model).toUtf8()));
    QTEST(elements(file), "elements");
    QVERIFY(plugin()->checkSnapshotInfo(file));
    QTest::qWait(300);
    // Moves phantom away from the saved value, so the load has something to restore.
    widget<QCheckBox>(phantom)->click();
    QTest::qWait(300);
    // Taken after the wait, so the click's own command is not counted with those of the load.
    from = received(device).size();
    QSignalSpy finished(plugin(), &TavroPlugin::presetLoadFinished);
    plugin()->sendSnapshotData(file);
    // Checked without waiting: the signal has to be emitted before sendSnapshotData() returns.
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(0).toBool());
    QFETCH(QStringList, sendAll);
    // Waits for enough commands, then a little longer, so that one too many fails the comparison
    // as well. A load sends every setting, including those that did not change.
    QTRY_VERIFY_WITH_TIMEOUT(received(device).mid(from).size() >= sendAll.size(), 10000);
    QTest::qWait(300);
    QCOMPARE(received(device).mid(from), sendAll);
    QByteArray again;
    plugin()->recvSnapshotData(again);
    QCOMPARE(elements(again), elements(file));

    // Another model's file: "Version Warning", nothing applied or sent.
    {
        BoxAnswerer boxes;
        from = received(device).size();
        QFETCH(QString, other);
        QByteArray foreign = file;
        // The product id stays the model's own, so the name alone has to cause the refusal.
        foreign.replace(QStringLiteral("<PRODUCT_NAME>%1</PRODUCT_NAME>").arg(model).toUtf8(),
            QStringLiteral("<PRODUCT_NAME>%1</PRODUCT_NAME>").arg(other).toUtf8());
        // Turns a value such as 3.0 into x3.0, so the file's data differs from what the panel
        // holds.
        foreign.replace("<IG1>", "<IG1>x");
        plugin()->sendSnapshotData(foreign);
        QTRY_COMPARE(boxes.titles(), QStringList { "Version Warning" });
        // The earlier load reported true, so a false here also proves that this load emitted its
        // own signal.
        QVERIFY(!finished.last().at(0).toBool());
        QTest::qWait(300);
        QCOMPARE(received(device).mid(from), QStringList());
        QByteArray after;
        plugin()->recvSnapshotData(after);
        QCOMPARE(elements(after), elements(file));
    }

    const QString dir = qEnvironmentVariable("E2E_SCREENSHOT_DIR");
    // Pictures are taken only on request and only on a real X11 display. The device name goes into
    // the file name, which keeps the two Brisol rows apart.
    if (!dir.isEmpty() && QGuiApplication::platformName() == "xcb") {
        qInfo("%s panel %dx%d, needs %dx%d", qPrintable(model), panel()->width(), panel()->height(),
            panel()->minimumSizeHint().width(), panel()->minimumSizeHint().height());
        QVERIFY(m_window->grab().save(
            QStringLiteral("%1/e2e_simpleio_%2.png").arg(dir, QString(device).toLower())));
    }
    closeWindow(device);
}

void TestChoiceAdaptersEndToEnd::aboutListsAll()
{
    QStringList rows;
    const auto standard = ShellPrompts::runDialog;
    // Reads the table in place of running the dialog, so nothing waits for a user. The lambda
    // holds a reference to the local list and must be replaced before this method ends.
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>();
        // Without a table the loop does not run, the list stays empty and the checks below fail.
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text().trimmed() + "|" + table->item(r, 1)->text().trimmed();
        return int(QDialog::Rejected);
    };
    // Called by name through the meta-object. In the window's own thread the call is direct, so
    // the rows are complete when it returns and the standard handler can go back at once.
    QMetaObject::invokeMethod(m_window.get(), "handleShowAboutPlugins");
    ShellPrompts::runDialog = standard;
    // Each row was stored as first column, bar, second column, so "1.0|Lunet" means version 1.0 of
    // Lunet.
    for (const char *model : { "Lunet", "Tamsel", "Yarvel", "Brisol" })
        QVERIFY2(rows.contains(QStringLiteral("1.0|%1").arg(model)), qPrintable(rows.join(", ")));
}

// The .moc include below is needed because the Q_OBJECT class is declared in this .cpp and not in
// a header.
QTEST_MAIN(TestChoiceAdaptersEndToEnd)
#include "tst_choice_adapters_e2e.moc"
