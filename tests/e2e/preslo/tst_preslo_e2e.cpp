// The preset loader opened from the program's tools menu, loading a preset the Marvo panel
// wrote into the simulator's Marvo devices, one after another, each through its own plug-in.
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DevDisco.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QNetworkInterface>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "BoxAnswerer.h"
#include "FileChooser.h"
#include "MarvoSnapshotLayout.h"
#include "SimProcess.h"

#include <functional>
#include <memory>

namespace {

// Checks the loader from two sides: what its window shows, read from widgets found by object name,
// and what the simulator logged as received, read from a log position noted before each run. Qt
// Test runs the slots in declaration order on one object, and later slots build on earlier ones.
// The first slots create the main window, write a Marvo preset and open the loader; the middle
// ones choose files and run them in that same window; the last closes it. Device faults are set
// through the simulator's control path and must be taken back, as the same devices serve later
// slots. With PRESLO_NO_NETWORK set, only the refusal to open is tested and the other tests skip.
const QStringList marvos { "Marvo-1", "Marvo-2", "Marvo-3", "Marvo-4" };
const QStringList pirras { "Pirra-1", "Pirra-2" };
// Compared whole, double space included. The text is the same for a finished and a cancelled run,
// so it marks only the end; whether a device succeeded has to be read from its row.
const char *const finishText = "Multiple Device Preset Load...  Finished or Canceled, please check for errors.";

struct ShownBox
{
    // Copied out of the message box, which need not outlive the call that answers it.
    QString title, text;
};

// The text commands one device received, from a position of the log on, with the index of
// each in the whole log.
QList<QPair<int, QString>> commandsOf(const QString &log, const QString &device, int from)
{
    // Positions count the commands of all devices together, so indexes of two devices can be
    // compared to see which was sent to first. With from = 120 and this device's commands at 121
    // and 124, the result holds 121 and 124, not 0 and 1.
    QList<QPair<int, QString>> out;
    const QList<QJsonObject> all = simEvents(log, "udp_command");
    for (int i = from; i < all.size(); ++i)
        if (all.at(i).value("device").toString() == device)
            out << qMakePair(i, all.at(i).value("data").toString());
    return out;
}

// Drops the log positions, for checks on content and order within one device.
QStringList texts(const QList<QPair<int, QString>> &commands)
{
    QStringList out;
    for (const auto &c : commands)
        out << c.second;
    return out;
}

// A run's times from its Start, in ms: when each device's closing query first went out, when
// its row ended (done or failed), and when the run finished (-1 when it did not).
struct RunTimes
{
    // A name missing from either hash means that the event was not seen during the run.
    QHash<QString, qint64> queried, ended;
    qint64 finished = -1;
    // A query at 4200 and a row ended at 34100 give 29900. A row that failed before its closing
    // query has no query time and gives -1, so callers test for >= 0 before they compare with a
    // limit.
    qint64 endedAfterQuery(const QString &name) const
    {
        return queried.contains(name) && ended.contains(name) ? ended.value(name) - queried.value(name) : -1;
    }
};

} // namespace

// The slots share the window, the preset path and the simulator's devices through the members, so
// moving a slot can take away what a later one starts from.
class TestPresloEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedWithoutNetwork();
    void listsTheFilesDevices();
    void loadsDeviceAfterDevice();
    void restartedDevicesEndDone();
    void chatteringDeviceEndsAtTheStall();
    void refusedFile();
    void damagedFileRefusedAtChoice();
    void unfinishedDeviceEnds_data();
    void unfinishedDeviceEnds();
    void aboutPlugins();
    void exitAfterClose();

private:
    // Looked up anew on each call, so a wait can poll it until discovery has brought the device
    // in; until then callers have to test the result for null.
    DanteDevice *danteDevice(const QString &name) const
    {
        return m_window->threads()->getDanteModule()->getDanteDevices()->findByName(name);
    }
    QAction *toolAction() const;
    // Takes whichever plug-in the host has open, without checking that it is the loader; null when
    // none is open.
    QWidget *presloWindow() const
    {
        return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
    }
    // Null when no plug-in is open or no child has both this object name and this type. Many
    // callers use the result unchecked, which requires the loader to be open.
    template <typename T> T *widget(const char *name) const
    {
        return presloWindow() ? presloWindow()->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    QStringList rowNames() const;
    // A preset file as the Pirra panel writes it, bound to Pirra-1.
    QByteArray pirraPreset() const;
    void chooseFile(const QString &path);
    void tick(const QStringList &names);
    int rowOf(const QString &name) const;
    QVariant cell(const QString &name, int column, int role) const;
    void runWithOk(BoxAnswerer &boxes);
    // Starts the run of the ticked rows, answers Ok and waits up to 200 s for its end, timing
    // the rows named; each(ms) runs at every 5 ms sample.
    RunTimes timedRun(const QStringList &names, const std::function<void(const RunTimes &, qint64)> &each = {});

    // Set once in initTestCase; it decides which tests skip.
    bool m_noNetwork = false;
    // Holds the program's settings and data as well as the preset files written here, and is
    // removed together with the test object.
    QTemporaryDir m_home;
    QString m_deviceLog;
    QString m_deviceControl;
    // Empty until listsTheFilesDevices has written the file; the later Marvo tests load or alter
    // that file.
    QString m_presetPath;
    // Boxes of the host program that went through ShellPrompts, without the startup warning about
    // the network.
    QList<ShownBox> m_hostBoxes;
    std::unique_ptr<MainWindow> m_window;
};

void TestPresloEndToEnd::initTestCase()
{
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    m_deviceControl = qEnvironmentVariable("E2E_DEVICE_CONTROL");
    // Qt gives index 0 for an interface that does not exist, which the check below takes as not
    // being in the test network.
    const int index = QNetworkInterface::interfaceFromName("tvh0").index();
    if (m_deviceLog.isEmpty() || index <= 0)
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    // Only the presence of the variable counts: set to 0, it still selects the mode without a
    // network.
    m_noNetwork = qEnvironmentVariableIsSet("PRESLO_NO_NETWORK");
    QVERIFY(m_home.isValid());
    // The environment has to point into the temporary directory before the settings file is asked
    // for and the window is built, or the user's own settings could be read and changed.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
    // Qt puts both names into its standard data and settings paths, so they too come before the
    // first use of such a path.
    QCoreApplication::setOrganizationName("VelmarDude");
    QCoreApplication::setApplicationName("Tavro Control Panel");
    {
        // The scope ends before the window is created, and the destructor of QSettings writes the
        // value out, so the program finds it at its start.
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        // 99999 stands in place of tvh0's index, so that the saved choice does not name the test
        // network's interface.
        settings.setValue("network/interface", m_noNetwork ? 99999 : index);
    }
    // The program's own boxes: go on without a network when asked, record the rest.
    ShellPrompts::runBox = [this](QMessageBox &box) {
        // Answered but not recorded, which lets refusedWithoutNetwork count exactly one box.
        if (box.text().startsWith("Warning: Some devices will not be available"))
            return int(QMessageBox::Yes);
        // Recorded boxes are answered without being shown, as no one is there to click and a modal
        // box would hold the test.
        m_hostBoxes << ShownBox { box.windowTitle(), box.text() };
        // The default button is what Enter would choose; Ok is the answer for a box that names
        // none.
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    // Built only now, with the settings in place and the prompt handler installed, so boxes raised
    // during construction are answered as well.
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

void TestPresloEndToEnd::cleanupTestCase()
{
    // The window goes first, while the handler is still installed: a box raised during its
    // destruction is then recorded and does not wait for a click.
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// Searches the menus at every depth of the window by the entry's visible text, so a renamed entry
// gives null here.
QAction *TestPresloEndToEnd::toolAction() const
{
    for (QMenu *menu : m_window->findChildren<QMenu *>())
        for (QAction *a : menu->actions())
            if (a->text() == "Multi-Device Preset Load")
                return a;
    return nullptr;
}

// Column 2 holds the device name. The list is in the order shown, and empty both when the loader
// is not open and when it offers no device.
QStringList TestPresloEndToEnd::rowNames() const
{
    QStringList names;
    auto *view = widget<QTableView>("tableView");
    for (int r = 0; view && r < view->model()->rowCount(); ++r)
        names << view->model()->index(r, 2).data().toString();
    return names;
}

// Gives the first match, or -1 for a name that is not listed; callers therefore wait for the
// expected rowNames() before they click or read a row.
int TestPresloEndToEnd::rowOf(const QString &name) const
{
    return rowNames().indexOf(name);
}

// Reads the table as it is now. The tests use column 0 for the lock icon, 1 for the check box, 2
// for the name, red on failure, and 3 for the progress or message, read as accessible text. With
// no table the result is an invalid QVariant.
QVariant TestPresloEndToEnd::cell(const QString &name, int column, int role) const
{
    auto *view = widget<QTableView>("tableView");
    return view ? view->model()->index(rowOf(name), column).data(role) : QVariant();
}

void TestPresloEndToEnd::refusedWithoutNetwork()
{
    if (!m_noNetwork)
        QSKIP("the program runs on the test network's interface");
    QAction *action = toolAction();
    QVERIFY(action);
    QVERIFY(!action->isEnabled());
    // Even when the entry is reached, the host opens nothing.
    action->setEnabled(true);
    // A disabled QAction ignores trigger(), so without enabling it first this would not reach the
    // host's own refusal.
    action->trigger();
    QVERIFY(!m_window->openPlugin());
    QCOMPARE(m_hostBoxes.size(), 1);
    QCOMPARE(m_hostBoxes.first().title, QString("No Network"));
    QCOMPARE(m_hostBoxes.first().text,
        QString("Plugin cannot open, as you are currently running without a network selected."));
}

void TestPresloEndToEnd::listsTheFilesDevices()
{
    if (m_noNetwork)
        QSKIP("no network");
    // Discovery runs in the background. Each device must have a plug-in factory and a finished
    // discovery before its row can be expected, and gets up to 30 s for that.
    for (const QString &name : marvos) {
        QTRY_VERIFY_WITH_TIMEOUT(danteDevice(name) && danteDevice(name)->pluginFactory()
                && danteDevice(name)->discoveryMachine()
                && danteDevice(name)->discoveryMachine()->state() == DevDisco::StateDone,
            30000);
    }
    // Waited for separately, because the checks on the locked row below depend on it.
    QTRY_VERIFY_WITH_TIMEOUT(danteDevice("Marvo-3")->paramLock(), 10000);

    // The preset file as the Marvo panel writes it, from a plug-in of the record's factory.
    TavroPluginFactory *factory = danteDevice("Marvo-1")->pluginFactory();
    // Guards the preset made below: it must come from the plug-in that serves the Marvo model.
    QCOMPARE(factory->modelIds(), QStringList { "Marvo" });
    {
        // A second plug-in instance, without parent or window, used only to produce the file and
        // destroyed at the end of this block.
        std::unique_ptr<TavroPlugin> marvo(factory->createPlugin(nullptr));
        factory->initPlugin(marvo.get(), nullptr, nullptr);
        marvo->setDeviceNoConnect(danteDevice("Marvo-1"));
        QByteArray file;
        marvo->recvSnapshotData(file);
        // Parsed back before use, so that a malformed snapshot fails here and not later as a
        // puzzling refusal by the loader.
        const MarvoSnapshotLayout layout = MarvoSnapshotLayout::read(file);
        QVERIFY(layout.wellFormed);
        QCOMPARE(layout.texts.value("PRODUCT_NAME"), QString("Marvo"));
        m_presetPath = m_home.filePath("marvo.cfg");
        // Closed by its destructor at the end of the block, so the bytes are on disk before the
        // loader opens the file.
        QFile out(m_presetPath);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }

    QAction *action = toolAction();
    QVERIFY(action && action->isEnabled());
    QString title;
    // Armed before the trigger, so that it is in place whenever the chooser opens. The title is
    // filled in when that happens, which is why it is waited for below.
    answerFileChooser(m_presetPath, &title);
    action->trigger();
    QVERIFY(m_window->openPlugin());
    QCOMPARE(m_window->openPlugin()->factory()->pluginName(), QString("Multi-Device Preset Load"));
    QTRY_COMPARE_WITH_TIMEOUT(title, QString("Select Preset cfg File"), 5000);
    // Compares the order as well, and shows that the Pirra devices are left out for a Marvo file.
    QTRY_COMPARE_WITH_TIMEOUT(rowNames(), marvos, 5000);
    QCOMPARE(widget<QLabel>("dev_model")->text(), QString("Marvo"));
    QCOMPARE(widget<QLabel>("file_name")->text(), m_presetPath);
    QVERIFY(widget<QWidget>("save_device_preset_widget")->isVisible());
    QCOMPARE(widget<QComboBox>("preset_comboBox")->count(), 10);
    // Index and preset number agree, and the later tests rely on it: setCurrentIndex(3) has to
    // lead to SAVE 3.
    QCOMPARE(widget<QComboBox>("preset_comboBox")->itemText(3), QString("Preset 3"));
    // The locked device shows its lock and cannot be checked.
    QVERIFY(cell("Marvo-3", 0, Qt::DecorationRole).isValid());
    QVERIFY(!cell("Marvo-1", 0, Qt::DecorationRole).isValid());
    QCOMPARE(cell("Marvo-3", 3, Qt::AccessibleTextRole).toString(),
        QString("Device Parameter Lock Active...  Cannot apply presets"));
    auto *view = widget<QTableView>("tableView");
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // view itself.
    const QRect rect = view->visualRect(view->model()->index(rowOf("Marvo-3"), 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_COMPARE(presloWindow()->findChild<QStatusBar *>()->currentMessage(), QString("Device has parameter lock set..."));
    // No row is ticked, so a click that had checked the locked device would show up here as an
    // enabled Start.
    QVERIFY(!widget<QPushButton>("start_pushButton")->isEnabled());
    const QString shot = qEnvironmentVariable("E2E_SCREENSHOT");
    if (!shot.isEmpty()) {
        // Gives pending paint and layout events time to be handled before the picture is taken.
        QTest::qWait(300);
        QVERIFY(m_window->grab().save(shot));
    }
}

// Takes the answerer from the caller, who can then look further into the boxes seen. Returns once
// the run has started, not when it has ended.
void TestPresloEndToEnd::runWithOk(BoxAnswerer &boxes)
{
    // Set before the click, because the confirmation box opens and is answered inside it; the
    // check of the texts right after the click relies on that.
    boxes.answers = { QMessageBox::Ok };
    widget<QPushButton>("select_all_pushButton")->click();
    QVERIFY(widget<QPushButton>("start_pushButton")->isEnabled());
    widget<QPushButton>("start_pushButton")->click();
    QCOMPARE(boxes.texts(), QStringList { "The configuration is about to be applied..." });
}

// Combines two sources: the loader's send signal gives the time of the query, and polling the
// table gives the end of a row. Rows must be ticked by the caller. When the box is not the
// expected one or the run does not end, the caller sees it by finished staying at -1.
RunTimes TestPresloEndToEnd::timedRun(
    const QStringList &names, const std::function<void(const RunTimes &, qint64)> &each)
{
    RunTimes times;
    QElapsedTimer clock;
    // Taken from the signal inside this process and not from the simulator's log, so the time is
    // on the same clock as the end of the row.
    QMetaObject::Connection sends = connect(m_window->openPlugin(), &TavroPlugin::sendVelmarAsciiMsg, this,
        [&](QString dev, taDevice::e_dev_type, QByteArray bytes) {
            // Only the first query of a device counts; a repeated one does not move the time, so
            // the measured wait covers all repeats.
            if (bytes == "QUERY\r" && !times.queried.contains(dev))
                times.queried.insert(dev, clock.elapsed());
        });
    QTimer sample;
    connect(&sample, &QTimer::timeout, this, [&] {
        // Looks at the row's present state: 100 means done, a red name means failed. A row that
        // already shows either at Start would be stamped at the first sample, so the file is
        // chosen afresh before a timed run.
        for (const QString &name : names)
            if (!times.ended.contains(name)
                && (cell(name, 3, Qt::AccessibleTextRole).toString() == "100"
                    || cell(name, 2, Qt::ForegroundRole).value<QColor>() == QColor(Qt::red)))
                times.ended.insert(name, clock.elapsed());
        // Called after the rows are sampled, so the callback sees the ends found in this same
        // sample.
        if (each)
            each(times, clock.elapsed());
    });
    sample.start(5);
    clock.start();
    BoxAnswerer boxes;
    boxes.answers = { QMessageBox::Ok };
    widget<QPushButton>("start_pushButton")->click();
    auto *bar = presloWindow()->findChild<QStatusBar *>();
    // With an unexpected box the wait is skipped, so a run that did not start properly does not
    // cost 200 s.
    if (boxes.texts() == QStringList { "The configuration is about to be applied..." }
        && QTest::qWaitFor([&] { return bar->currentMessage() == finishText; }, 200000))
        times.finished = clock.elapsed();
    sample.stop();
    // The plug-in outlives this function while the lambda refers to its local variables, so the
    // connection must not remain.
    disconnect(sends);
    return times;
}

void TestPresloEndToEnd::loadsDeviceAfterDevice()
{
    if (m_noNetwork)
        QSKIP("no network");
    QVERIFY(presloWindow());
    // The fourth device stops answering.
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", "Marvo-4" }, { "mode", "drop" } }));
    // Taken right before the run, so that commands from discovery and earlier tests are not
    // counted as part of it.
    const int from = simEvents(m_deviceLog, "udp_command").size();
    widget<QCheckBox>("enable_save_preset_checkBox")->setChecked(true);
    widget<QComboBox>("preset_comboBox")->setCurrentIndex(3);
    QStringList progress;
    QTimer sample;
    // Keeps only changes: samples 0, 0, 50, 50, 100 are stored as 0, 50, 100.
    connect(&sample, &QTimer::timeout, this, [&] {
        const QString p = cell("Marvo-1", 3, Qt::AccessibleTextRole).toString();
        if (progress.isEmpty() || progress.last() != p)
            progress << p;
    });
    sample.start(5);
    BoxAnswerer boxes;
    runWithOk(boxes);
    QCOMPARE(boxes.seen.first().informative, QString("The selected configuration will be stored as preset number 3"));
    // Also shows that the run is still under way when runWithOk returns.
    QVERIFY(!widget<QPushButton>("close_pushButton")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(presloWindow()->findChild<QStatusBar *>()->currentMessage(), QString(finishText), 120000);
    sample.stop();
    // Taken back ahead of the log checks, so that a failure among them does not leave Marvo-4
    // silent for the tests that follow.
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", "Marvo-4" }, { "mode", "none" } }));

    const auto one = commandsOf(m_deviceLog, "Marvo-1", from);
    const auto two = commandsOf(m_deviceLog, "Marvo-2", from);
    for (const auto &commands : { one, two }) {
        const QStringList sent = texts(commands);
        // At least one command must come before the final pair, or a run that stored without
        // loading anything would pass.
        QVERIFY2(sent.size() > 2, qPrintable(sent.join('|')));
        // The store has to come after the whole preset, and the query last, since its answer
        // closes the device's run.
        QCOMPARE(sent.mid(sent.size() - 2), (QStringList { "SAVE 3\r", "QUERY\r" }));
        // One gain command stands for the preset's content having been sent, not just the closing
        // commands.
        QVERIFY(sent.contains("IG 1 -12.0\r"));
    }
    // Device after device: the second starts only when the first has answered its QUERY.
    QVERIFY(one.last().first < two.first().first);
    // Select All was used, so this shows that the locked device is left out of the run as well.
    QVERIFY(commandsOf(m_deviceLog, "Marvo-3", from).isEmpty());
    QVERIFY(!commandsOf(m_deviceLog, "Marvo-4", from).isEmpty());
    // The silent device comes last and still received commands: its failure is about missing
    // answers, not about being skipped.
    QVERIFY(two.last().first < commandsOf(m_deviceLog, "Marvo-4", from).first().first);
    // From the first 50 on, only 100 may follow: 0, 50, 100 passes, while 0, 50, 75, 100 or a fall
    // back to 0 fails.
    QCOMPARE(progress.mid(progress.indexOf("50")), (QStringList { "50", "100" }));
    QCOMPARE(cell("Marvo-2", 3, Qt::AccessibleTextRole).toString(), QString("100"));
    QCOMPARE(cell("Marvo-4", 2, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    // A name without a colour of its own is how a row that did not fail looks.
    QVERIFY(!cell("Marvo-1", 2, Qt::ForegroundRole).isValid());
    QVERIFY(widget<QPushButton>("close_pushButton")->isEnabled());
}

// Devices that restart on the preset's network settings (its last command, WGBL) answer
// neither the store nor the closing query: each ends done once its closing query has gone
// unanswered, within 40 s of it, whatever the device bound and however busy the machine.
void TestPresloEndToEnd::restartedDevicesEndDone()
{
    if (m_noNetwork)
        QSKIP("no network");
    // Choosing the file again builds the list anew, so the rows do not carry over the results of
    // the previous test.
    chooseFile(m_presetPath);
    QTRY_COMPARE(rowNames(), marvos);
    const QStringList loaded { "Marvo-1", "Marvo-2" };
    tick(loaded);
    widget<QCheckBox>("enable_save_preset_checkBox")->setChecked(true);
    widget<QComboBox>("preset_comboBox")->setCurrentIndex(3);
    for (const QString &name : loaded)
        QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", name }, { "mode", "restart" } }));
    // Back up for the tests that follow, also when this one fails.
    const auto restarted = qScopeGuard([&] {
        for (const QString &name : loaded)
            simOk(m_deviceControl, { { "op", "fault" }, { "device", name }, { "mode", "none" } });
    });
    const int from = simEvents(m_deviceLog, "udp_command").size();
    const RunTimes times = timedRun(loaded);
    // Collected before the first check, so that a run that times out reports where each device
    // stood, for example "Marvo-1 100 - sent 4200 ended 34100"; -1 marks an event that was not
    // seen.
    QStringList rows;
    for (const QString &name : loaded)
        rows << QStringLiteral("%1 %2 %3 sent %4 ended %5")
                    .arg(name, cell(name, 3, Qt::AccessibleTextRole).toString())
                    .arg(cell(name, 2, Qt::ForegroundRole).isValid() ? "red" : "-")
                    .arg(times.queried.value(name, -1))
                    .arg(times.ended.value(name, -1));
    QVERIFY2(times.finished >= 0,
        qPrintable(presloWindow()->findChild<QStatusBar *>()->currentMessage() + " | " + rows.join(" | ")));
    for (const QString &name : loaded) {
        const QStringList sent = texts(commandsOf(m_deviceLog, name, from));
        // The preset up to its commit, then the store and the closing query, unanswered.
        const QStringList tail = sent.mid(sent.indexOf("WGBL\r"));
        QVERIFY2(tail.size() > 2 && tail.contains("SAVE 3\r") && tail.last() == "QUERY\r",
            qPrintable(tail.join('|')));
        // Counted from the first send of the query, so repeats of it fall within the 40 s.
        const qint64 after = times.endedAfterQuery(name);
        QVERIFY2(after >= 0, qPrintable(name));
        qInfo("%s: ended %lld ms after its closing query", qPrintable(name), after);
        QVERIFY2(!cell(name, 2, Qt::ForegroundRole).isValid(), qPrintable(name));
        QCOMPARE(cell(name, 3, Qt::AccessibleTextRole).toString(), QString("100"));
        QVERIFY2(after < 40000, qPrintable(name));
    }
}

// A device that restarts on its preset yet keeps reporting of its own accord, unasked, never
// answers its closing query: its reports, which do not answer it, do not hold its row. It ends
// done within the loader's stall (30 s) of the query's send, and the next device is loaded.
void TestPresloEndToEnd::chatteringDeviceEndsAtTheStall()
{
    if (m_noNetwork)
        QSKIP("no network");
    // Serves only as the limit checked below; it does not set the loader's own stall.
    constexpr qint64 stallMs = 30000;
    // The reports stop by themselves this long after the closing query, so that a run that
    // waits for their end still finishes.
    constexpr qint64 reportsMs = 75000;
    const QString chatty = QStringLiteral("Marvo-1");
    const QString next = QStringLiteral("Marvo-2");
    chooseFile(m_presetPath);
    QTRY_COMPARE(rowNames(), marvos);
    tick({ chatty, next });
    // No store in this run, so the closing query directly follows the preset.
    widget<QCheckBox>("enable_save_preset_checkBox")->setChecked(false);
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", chatty }, { "mode", "chatter" }, { "delay_ms", 500 } }));
    const auto quiet = qScopeGuard([&] {
        simOk(m_deviceControl, { { "op", "fault" }, { "device", chatty }, { "mode", "none" } });
    });
    const int from = simEvents(m_deviceLog, "udp_command").size();
    // Replies are a separate event list with its own positions, so the command position cannot be
    // used for them.
    const int repliesFrom = simEvents(m_deviceLog, "udp_reply").size();
    bool stopped = false;
    const RunTimes times = timedRun({ chatty, next }, [&](const RunTimes &t, qint64 now) {
        // Both times come from the clock of timedRun. The flag makes this happen once, though the
        // callback runs at each sample.
        if (!stopped && t.queried.contains(chatty) && now - t.queried.value(chatty) > reportsMs) {
            stopped = true;
            simOk(m_deviceControl, { { "op", "fault" }, { "device", chatty }, { "mode", "none" } });
        }
    });
    const qint64 after = times.endedAfterQuery(chatty);
    qInfo("run with a chattering device: %.1f s; %s ended %lld ms after its closing query",
        times.finished / 1000.0, qPrintable(chatty), after);
    QVERIFY2(times.finished >= 0, qPrintable(presloWindow()->findChild<QStatusBar *>()->currentMessage()));
    // The extra 2 s allow for timer and sampling delay: a row that ended after 31.5 s passes, one
    // after 32 s or more does not.
    QVERIFY2(after >= 0 && after < stallMs + 2000, qPrintable(QString::number(after)));
    // The reports went on until the run was over, so their end cannot be what released the row. It
    // also means that the run ended within about 75 s of the query.
    QVERIFY(!stopped);
    // Done, as a closing query that goes unanswered counts; the device reported all along.
    QVERIFY(!cell(chatty, 2, Qt::ForegroundRole).isValid());
    QCOMPARE(cell(chatty, 3, Qt::AccessibleTextRole).toString(), QString("100"));
    int reports = 0;
    // Counts the unasked level reports alone, as each matching reply adds 1 to the sum.
    for (const QJsonObject &e : simEvents(m_deviceLog, "udp_reply").mid(repliesFrom))
        reports += e.value("device").toString() == chatty && e.value("data").toString().startsWith("ACK RLI 0 ");
    // Proves that the device really was talking. At one report per 500 ms a wait of 30000 ms
    // brings about 60, and more than 30 are required, which leaves room for a busy machine.
    QVERIFY2(reports * 1000 > after, qPrintable(QString::number(reports)));
    const auto one = commandsOf(m_deviceLog, chatty, from);
    // Nothing may follow the query, so a row that ended is not sent to again.
    QVERIFY2(!one.isEmpty() && one.last().second == "QUERY\r", qPrintable(texts(one).join('|')));
    // The next device was loaded after it, to its end.
    const auto two = commandsOf(m_deviceLog, next, from);
    // Positions in the shared log show that the second device was first sent to after the last
    // command of the first.
    QVERIFY2(!two.isEmpty() && one.last().first < two.first().first, qPrintable(texts(two).join('|')));
    QCOMPARE(texts(two).last(), QString("QUERY\r"));
    QCOMPARE(cell(next, 3, Qt::AccessibleTextRole).toString(), QString("100"));
    QVERIFY(!cell(next, 2, Qt::ForegroundRole).isValid());
}

void TestPresloEndToEnd::refusedFile()
{
    if (m_noNetwork)
        QSKIP("no network");
    QFile in(m_presetPath);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray file = in.readAll();
    const MarvoSnapshotLayout layout = MarvoSnapshotLayout::read(file);
    const QString version = layout.texts.value("FILE_VER");
    QVERIFY(!version.isEmpty());
    // Only the version changes, so a refusal can come from nothing else in the file.
    file.replace("<FILE_VER>" + version.toLatin1() + "</FILE_VER>", "<FILE_VER>1.0</FILE_VER>");
    const QString old = m_home.filePath("old.cfg");
    QFile out(old);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    // Closed by hand, because the object is still in scope when the loader reads the file.
    out.close();
    QString title;
    answerFileChooser(old, &title);
    widget<QPushButton>("select_file_pushButton")->click();
    QCOMPARE(widget<QLabel>("file_name")->text(), old);
    // The devices are still offered: an old version is refused at the run, unlike a damaged file,
    // which is refused when chosen.
    QTRY_COMPARE(rowNames(), marvos);
    const int from = simEvents(m_deviceLog, "udp_command").size();
    BoxAnswerer boxes;
    runWithOk(boxes);
    QTRY_COMPARE_WITH_TIMEOUT(presloWindow()->findChild<QStatusBar *>()->currentMessage(), QString(finishText), 30000);
    // Marvo-3 is left out because its lock keeps it from being ticked.
    for (const char *name : { "Marvo-1", "Marvo-2", "Marvo-4" }) {
        QCOMPARE(cell(name, 3, Qt::AccessibleTextRole).toString(), QString("Old preset file not supported by device."));
        QCOMPARE(cell(name, 2, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(commandsOf(m_deviceLog, name, from).isEmpty());
    }
}

// Needs Pirra-1 found and its factory known. damagedFileRefusedAtChoice waits for that, and
// unfinishedDeviceEnds, which runs later, relies on it.
QByteArray TestPresloEndToEnd::pirraPreset() const
{
    TavroPluginFactory *factory = danteDevice("Pirra-1")->pluginFactory();
    std::unique_ptr<TavroPlugin> pirra(factory->createPlugin(nullptr));
    factory->initPlugin(pirra.get(), nullptr, nullptr);
    pirra->setDeviceNoConnect(danteDevice("Pirra-1"));
    QByteArray file;
    pirra->recvSnapshotData(file);
    return file;
}

// For a loader that is already open. The title is checked without waiting, as the chooser opens
// and is answered within the click.
void TestPresloEndToEnd::chooseFile(const QString &path)
{
    QString title;
    answerFileChooser(path, &title);
    widget<QPushButton>("select_file_pushButton")->click();
    QCOMPARE(title, QString("Select Preset cfg File"));
}

// Only these rows checked.
void TestPresloEndToEnd::tick(const QStringList &names)
{
    // A click on a check box toggles it, so the rows have to be cleared first or one already
    // ticked would be switched off.
    widget<QPushButton>("deselect_all_pushButton")->click();
    auto *view = widget<QTableView>("tableView");
    for (const QString &name : names) {
        const QRect rect = view->visualRect(view->model()->index(rowOf(name), 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Start becoming enabled shows that something is ticked, not which rows; the callers' log
    // checks tell that.
    QTRY_VERIFY(widget<QPushButton>("start_pushButton")->isEnabled());
}

// A preset file cut short is refused when it is chosen, with the box the panels show for it:
// no row is offered, so nothing reaches a device.
void TestPresloEndToEnd::damagedFileRefusedAtChoice()
{
    if (m_noNetwork)
        QSKIP("no network");
    // The first test to use the Pirra devices, so their discovery is waited for here.
    for (const QString &name : pirras)
        QTRY_VERIFY_WITH_TIMEOUT(danteDevice(name) && danteDevice(name)->pluginFactory()
                && danteDevice(name)->discoveryMachine()
                && danteDevice(name)->discoveryMachine()->state() == DevDisco::StateDone,
            30000);
    const QByteArray good = pirraPreset();
    QVERIFY(good.contains("<PRODUCT_NAME>Pirra</PRODUCT_NAME>"));
    const int cut = good.indexOf("<SNAPSHOT_DATA>");
    QVERIFY(cut > 0);
    const QString path = m_home.filePath("pirra-cut.cfg");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Keeps everything up to the tag and half of the rest: with the tag at 200 in a file of 1200
    // bytes, the first 700 remain, so the data section has begun but its end is missing.
    out.write(good.left(cut + (good.size() - cut) / 2));
    out.close();
    const int from = simEvents(m_deviceLog, "udp_command").size();
    BoxAnswerer boxes;
    chooseFile(path);
    QCOMPARE(boxes.titles(), QStringList { "Corrupt preset file" });
    QCOMPARE(boxes.texts(), QStringList { "The selected preset file is corrupt and cannot be loaded into the device." });
    // The rows of the file chosen before must go too, or Start could act on a list that no longer
    // has a file.
    QCOMPARE(rowNames(), QStringList());
    QCOMPARE(widget<QLabel>("file_name")->text(), QString());
    QVERIFY(!widget<QPushButton>("start_pushButton")->isEnabled());
    QVERIFY(!widget<QPushButton>("clear_file_pushButton")->isEnabled());
    // Gives a command sent by mistake the time to reach the log, since an absence checked at once
    // would prove little.
    QTest::qWait(500);
    for (const QString &name : pirras)
        QVERIFY(commandsOf(m_deviceLog, name, from).isEmpty());
}

// A device whose run does not end is not waited for without end: a plug-in that never reports
// its load, or keeps polling its device, would hold the run, Cancel, the buttons and the
// host's close for good, so the loader bounds each device's run (here by
// TAVRO_PRESLO_DEVICE_LIMIT_MS) from the device's last progress. A Pirra that answers every
// command late but inside its time-out takes longer than the bound in all and still loads
// to its end, also after Cancel; one that goes silent mid-run ends at its request's time-out.
void TestPresloEndToEnd::unfinishedDeviceEnds_data()
{
    // Each row gives the fault for Pirra-1, the rows to tick, whether to press Cancel, and whether
    // Pirra-1 is expected to end done or failed.
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("done");
    const QJsonObject slow { { "op", "fault" }, { "device", "Pirra-1" }, { "mode", "delay" }, { "delay_ms", 700 } };
    // Drops only the commands with the word IG and answers the others, so the device falls silent
    // in the middle of its preset and not at the start.
    const QJsonObject silent { { "op", "fault" }, { "device", "Pirra-1" }, { "mode", "drop" },
        { "words", QJsonArray { "IG" } } };
    QTest::newRow("slow but answering: done after the bound") << slow << QStringList { "Pirra-1" } << false << true;
    QJsonObject slower = slow;
    // Changes the copy only; the cancel row below still uses 700 ms.
    slower["delay_ms"] = 1600;
    QTest::newRow("answering near its time-out: done") << slower << QStringList { "Pirra-1" } << false << true;
    // Expects done for Pirra-1: Cancel lets the device under way finish and keeps the next one
    // from starting.
    QTest::newRow("cancel while a slow device is under way") << slow << pirras << true << true;
    QTest::newRow("silent mid-run: failed at its time-out") << silent << QStringList { "Pirra-1" } << false << false;
}

void TestPresloEndToEnd::unfinishedDeviceEnds()
{
    if (m_noNetwork)
        QSKIP("no network");
    QFETCH(QJsonObject, fault);
    QFETCH(QStringList, ticked);
    QFETCH(bool, cancel);
    QFETCH(bool, done);
    bool set = false;
    // The flag is also false when the value is not a number, so the test skips rather than runs
    // with a bound of 0.
    const int bound = qEnvironmentVariableIntValue("TAVRO_PRESLO_DEVICE_LIMIT_MS", &set);
    if (!set || bound <= 0)
        QSKIP("needs TAVRO_PRESLO_DEVICE_LIMIT_MS (run through ctest)");
    const QString path = m_home.filePath("pirra.cfg");
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(pirraPreset());
    }
    chooseFile(path);
    QTRY_COMPARE(rowNames(), pirras);
    tick(ticked);
    // Set only after the file was made and the rows ticked, so that the fault meets nothing but
    // the run.
    QVERIFY(simOk(m_deviceControl, fault));
    const int from = simEvents(m_deviceLog, "udp_command").size();
    auto *cancelButton = widget<QPushButton>("cancel_pushButton");
    BoxAnswerer boxes;
    boxes.answers = { QMessageBox::Ok };
    QElapsedTimer clock;
    clock.start();
    widget<QPushButton>("start_pushButton")->click();
    QCOMPARE(boxes.texts(), QStringList { "The configuration is about to be applied..." });
    QVERIFY(cancelButton->isEnabled());
    if (cancel) {
        // Waits for the first command in the log, so that Cancel arrives while Pirra-1 is being
        // loaded and not before it began.
        QTRY_VERIFY_WITH_TIMEOUT(!commandsOf(m_deviceLog, "Pirra-1", from).isEmpty(), 10000);
        cancelButton->click();
    }
    // Cancel is enabled only while a run is on, so its going off marks the end. The limit grows
    // with the bound: 10000 ms gives 60000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(!cancelButton->isEnabled(), 3 * bound + 30000);
    const qint64 took = clock.elapsed();
    QVERIFY(simOk(m_deviceControl, { { "op", "fault" }, { "device", "Pirra-1" }, { "mode", "none" } }));
    QCOMPARE(presloWindow()->findChild<QStatusBar *>()->currentMessage(), QString(finishText));
    const QStringList sent = texts(commandsOf(m_deviceLog, "Pirra-1", from));
    if (done) {
        // The whole preset and its closing query, slower in all than the bound.
        QVERIFY2(took > bound, qPrintable(QString::number(took)));
        QVERIFY2(sent.size() > 2 && sent.contains("QUERY\r"), qPrintable(sent.join('|')));
        QVERIFY(!cell("Pirra-1", 2, Qt::ForegroundRole).isValid());
        QCOMPARE(cell("Pirra-1", 3, Qt::AccessibleTextRole).toString(), QString("100"));
        qInfo("Pirra-1: %d commands, %lld ms at %d ms an answer", int(sent.size()), took,
            fault.value("delay_ms").toInt());
    } else {
        // Part of its preset, then it failed.
        QVERIFY2(took < bound, qPrintable(QString::number(took)));
        QVERIFY2(!sent.isEmpty() && !sent.contains("QUERY\r"), qPrintable(sent.join('|')));
        QCOMPARE(cell("Pirra-1", 2, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    }
    // Not ticked, or cancelled before its turn: the row stays waiting, untouched.
    if (!ticked.contains("Pirra-2") || cancel) {
        QVERIFY(commandsOf(m_deviceLog, "Pirra-2", from).isEmpty());
        QVERIFY(!cell("Pirra-2", 2, Qt::ForegroundRole).isValid());
        QCOMPARE(cell("Pirra-2", 3, Qt::AccessibleTextRole).toString(), QString("0"));
    }
    // The controls are back.
    for (const char *name : { "select_file_pushButton", "clear_file_pushButton", "select_all_pushButton",
             "deselect_all_pushButton", "close_pushButton" })
        QVERIFY2(widget<QPushButton>(name)->isEnabled(), name);
    // Shows that a row can still be ticked and Start comes back after the run, not just that the
    // buttons are enabled.
    tick({ "Pirra-2" });
}

void TestPresloEndToEnd::aboutPlugins()
{
    if (m_noNetwork)
        QSKIP("no network");
    QStringList rows;
    // Kept so that it can be put back: the replacement refers to the local list and must not be
    // called after this test.
    const auto standard = ShellPrompts::runDialog;
    // Reads the table without running the dialog, so nothing modal waits for a click.
    ShellPrompts::runDialog = [&rows](QDialog &dialog) {
        auto *table = dialog.findChild<QTableWidget *>();
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text() + '|' + table->item(r, 1)->text();
        return int(QDialog::Rejected);
    };
    // Invoked by name through the meta-object. The window lives in this thread, so the call is
    // direct and the rows are filled when it returns.
    QMetaObject::invokeMethod(m_window.get(), "handleShowAboutPlugins");
    ShellPrompts::runDialog = standard;
    // Matches the cell texts exactly, with their leading spaces: version, bar, name.
    QVERIFY2(rows.contains("   1.0| Preslo"), qPrintable(rows.join(", ")));
}

// Closed by its own button, the loader lets the program end without asking.
void TestPresloEndToEnd::exitAfterClose()
{
    if (m_noNetwork)
        QSKIP("no network");
    QVERIFY(presloWindow());
    widget<QPushButton>("close_pushButton")->click();
    // Waited for, as the host may let go of the plug-in only after the click has returned.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 5000);
    // Boxes from earlier tests are dropped, so that one found below must come from the exit.
    m_hostBoxes.clear();
    QAction *exit = m_window->findChild<QAction *>("actionExit");
    QVERIFY(exit);
    exit->trigger();
    QVERIFY(m_hostBoxes.isEmpty());
    QVERIFY(!m_window->isVisible());
}

QTEST_MAIN(TestPresloEndToEnd)
#include "tst_preslo_e2e.moc"
