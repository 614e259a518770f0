/*
 * Drives the real MainWindow, its dialogs, the InfoView and the ShellPlatform rules from outside,
 * mostly by finding widgets by object name and reading their texts. A typical test writes an ini
 * file, builds a window that reads it, then compares widgets, the stored settings and the thread
 * count with what is expected. Modal boxes, dialogs and process exit go through the ShellPrompts
 * hooks, which answer from the fixture's queue and record what was asked. Settings and answers
 * must be in place before the window is built, because its constructor already asks the network
 * question. Tests that need a live network look for the interface tvh0 and skip without it.
 */
#include <AboutDialog.h>
#include <InfoView.h>
#include <MainWindow.h>
#include <NetworkInterfaceDialog.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroThreads.h>

#include <AES67Module.h>
#include <DanteModule.h>
#include <TavroMdnsModule.h>
#include <VCTRLModule.h>
#include <VCompromisedModule.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QFileDialog>
#include <QStandardItemModel>
#include <QToolButton>
#include <QScrollBar>
#include <QListView>
#include <QTableView>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Holds copies of a message box's title, text and icon, so that a test can look at them after the
// box itself is gone.
struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

// Threads of the process, leaving out the DNS-SD engine, which lives as long as the process
// (it stands where the DNS-SD daemon stands) once anything has browsed.
int threadCount()
{
    // Linux gives each thread of the process a directory under /proc/self/task, and the file comm
    // in it holds the thread's name followed by a newline, hence the trimming before the
    // comparison. A thread whose comm cannot be opened is still counted.
    int count = 0;
    const QDir tasks("/proc/self/task");
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "dnssd-engine")
            continue;
        ++count;
    }
    return count;
}

// The initialised flag of every hub, in creation order.
QList<bool> hubsInitialised(TavroThreads *threads)
{
    return { threads->getDanteModule()->isInitialized(), threads->getAES67Module()->isInitialized(),
        threads->getVCTRLModule()->isInitialized(),
        threads->getVCompromisedModule()->isInitialized(),
        threads->getTavroMdnsModule()->isInitialized() };
}

// Turns separators into "-", so that one list comparison checks the texts, their order and the
// places of the separators together.
QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (QAction *action : actions)
        texts << (action->isSeparator() ? QString("-") : action->text());
    return texts;
}

// Compared with the text of the box character by character, so the line ends and the indenting
// spaces count too. startupQuestion() picks this one when the interface dialog lists more than one
// entry.
const char *invalidNetworkText
    = "Warning: Some devices will not be available without a valid network.\r\n\r\n"
      "          The previously selected network is invalid. Do you wish to\r\n"
      "          continue without a network? Selecting \"Yes\" will continue\r\n"
      "          allowing a selection to be made at a later time. Selecting\r\n"
      "          \"No\" will provide a prompt to select a new network.";
// The question expected when the interface dialog holds a single entry, which means there is no
// interface to pick. Here "No" ends the program instead of leading to the dialog, so tests that
// answer "No" skip on such a machine.
const char *noInterfaceText
    = "Warning: Some devices will not be available without a valid network.\r\n\r\n"
      "          There are no valid network interfaces available on this system.\r\n\r\n"
      "          Do you want to continue without a network?\r\n"
      "          Selecting \"Yes\" will continue without a network.  Selecting\r\n"
      "          \"No\" will exit the application.\r\n";

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the test of the same name, and init() and cleanup() run around each row of it, so
// rows share nothing except the temporary home.
class TestShellWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formTexts();
    void menusAndToolBar_data();
    void menusAndToolBar();
    void startupWithoutNetwork_data();
    void startupWithoutNetwork();
    void invalidNetworkQuestionShown_data();
    void invalidNetworkQuestionShown();
    void chooseInterface_data();
    void chooseInterface();
    void closeSavesGeometryAndStopsThreads();
    void firstStartReadsEverything();
    void disabledFieldsLookDimmed();
    void discoveredDevicesCounted();
    void restoreSettings_data();
    void restoreSettings();
    void statusCounters_data();
    void statusCounters();
    void menuLeavesTheStatusMessage();
    void boxesCentreOnTheirWindow_data();
    void boxesCentreOnTheirWindow();
    void darkThemeHasNoLightParts();
    void interfaceUpAndRunning_data();
    void interfaceUpAndRunning();
    void infoLogLines();
    void saveLog_data();
    void saveLog();
    void interfaceRules_data();
    void interfaceRules();
    void dialogResultLeavesSettings_data();
    void dialogResultLeavesSettings();
    void countsAfterADialogThatChangesNothing_data();
    void countsAfterADialogThatChangesNothing();
    void aboutDialog();

private:
    void writeSettings(const QVariantMap &values);
    QVariant storedValue(const QString &key) const;
    std::unique_ptr<MainWindow> startWindow(const QVariantMap &values);
    QString startupQuestion() const;
    static int hostInterfaceIndex();

    // Stands in for the home directory for the whole run and is deleted with the fixture.
    QTemporaryDir m_home;
    // Boxes in the order they were asked. Both init() and startWindow() clear it, so after
    // startWindow() it holds just what the test itself provokes.
    QList<SeenBox> m_boxes;
    // Answers for coming boxes, taken from the front. Once it is empty, a box is answered with its
    // own default button, or Ok if it has none.
    QList<int> m_answers;
    // Codes handed to the exit hook. The hook returns to its caller, so an "exit" leaves the
    // window alive to be examined.
    QList<int> m_exitCodes;
    // Called in place of running a modal dialog; its return value is the dialog's result. It may
    // fill in the dialog first, as chooseInterface() does.
    std::function<int(QDialog &)> m_dialogAnswer;
};

// The environment must point into the temporary home before anything asks for the settings path,
// or the tests would delete and rewrite the settings of the user who runs them.
void TestShellWindow::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
    QCoreApplication::setOrganizationName("VelmarDude");
    QCoreApplication::setApplicationName("Tavro Control Panel");
    // Guards the real settings: if the path lies outside the temporary home the run stops here,
    // before init() removes the file.
    QVERIFY(ShellPlatform::settingsFile().startsWith(m_home.path()));
    // The folder name has a space that the organisation name set above lacks, and the file name
    // carries "(2.0)", so the path is not simply those two names joined.
    QVERIFY(ShellPlatform::settingsFile().endsWith("/Velmar Dude/Tavro Control Panel (2.0).ini"));
}

// Puts the fixture and the hooks back to a known state before each row, and removes the settings
// file so that no row inherits what an earlier window saved.
void TestShellWindow::init()
{
    m_boxes.clear();
    m_answers.clear();
    m_exitCodes.clear();
    m_dialogAnswer = [](QDialog &) { return int(QDialog::Rejected); };
    // Records the box without showing it. An unexpected box therefore never blocks the run; it
    // turns up in m_boxes instead.
    ShellPrompts::runBox = [this](QMessageBox &box) {
        m_boxes << SeenBox { box.windowTitle(), box.text(), box.icon() };
        return m_answers.isEmpty()
            ? int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok)
            : m_answers.takeFirst();
    };
    ShellPrompts::runDialog = [this](QDialog &dialog) { return m_dialogAnswer(dialog); };
    // Must not end the process, which would end the test run as well. Code after the exit call
    // goes on running, and tests read the window's state from there.
    ShellPrompts::exitProcess = [this](int code) { m_exitCodes << code; };
    QFile::remove(ShellPlatform::settingsFile());
}

// The hooks capture the fixture, and some tests install ones that refer to their own local
// variables, so they must not stay in place once the test has returned. Qt Test calls this after a
// failed check too.
void TestShellWindow::cleanup()
{
    ShellPrompts::restoreDefaults();
}

// Replaces the whole file instead of adding to it: keys that are not in the map are absent, and
// the window meets them as on a first start.
void TestShellWindow::writeSettings(const QVariantMap &values)
{
    QFile::remove(ShellPlatform::settingsFile());
    QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key(), it.value());
    settings.sync();
}

// Opens the file anew on each call, so it sees what the window has stored. A missing key gives an
// invalid value, whose toInt() is 0; comparing with -1 or a real index therefore also shows that
// the key is there.
QVariant TestShellWindow::storedValue(const QString &key) const
{
    QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
    return settings.value(key);
}

// Gives 0 when the machine has no tvh0, since an invalid QNetworkInterface has index 0 and real
// ones start at 1. Callers use that to skip or to leave out the network setting.
int TestShellWindow::hostInterfaceIndex()
{
    return QNetworkInterface::interfaceFromName("tvh0").index();
}

// Does the common start: writes the settings, queues the answer to the network question where
// needed, builds the window and forgets the boxes of the start. The window is returned unshown, so
// isVisible() is false for all its children until the test calls show().
std::unique_ptr<MainWindow> TestShellWindow::startWindow(const QVariantMap &values)
{
    writeSettings(values);
    // Every start without a usable choice asks first; "Yes" goes on without a network.
    if (!values.contains("network/interface") || !hostInterfaceIndex())
        m_answers << QMessageBox::Yes;
    // The constructor asks the start-up question, so the answer has to be in the queue by now.
    auto window = std::make_unique<MainWindow>();
    m_boxes.clear();
    return window;
}

// Works out which of the two questions this machine will get, by building an interface dialog of
// its own and counting the entries. A count of 1 is the list without an interface in it.
QString TestShellWindow::startupQuestion() const
{
    NetworkInterfaceDialog probe;
    return probe.entryCount() == 1 ? noInterfaceText : invalidNetworkText;
}

void TestShellWindow::formTexts()
{
    auto window = startWindow({});
    QCOMPARE(window->windowTitle(), QString("Tavro Control Panel"));
    QCOMPARE(window->minimumSize(), QSize(1024, 685));
    auto *search = window->findChild<QLineEdit *>("searchField");
    QCOMPARE(search->maxLength(), 32);
    QCOMPARE(search->placeholderText(), QString("Search"));
    auto *tabs = window->findChild<QTabWidget *>("devtree_tabWidget");
    QCOMPARE(QStringList({ tabs->tabText(0), tabs->tabText(1), tabs->tabText(2) }),
        QStringList({ "Dante", "AES67", "Control" }));
    // Asks isHidden() and not isVisible(): the window has not been shown, so isVisible() would be
    // false even for a button that was meant to appear.
    QVERIFY(window->findChild<QPushButton *>("compromised_devs_pushButton")->isHidden());
    auto *domains = window->findChild<QComboBox *>("domains_comboBox");
    QCOMPARE(domains->count(), 1);
    QCOMPARE(domains->itemText(0), QString("DDM server unavailable"));
    QVERIFY(!domains->isEnabled());
    auto *filter = window->findChild<QComboBox *>("filterComboBox");
    // The count is checked as well because itemText(0) also returns an empty string when there is
    // no entry at all.
    QCOMPARE(filter->count(), 1);
    QCOMPARE(filter->itemText(0), QString());

    // A size below the minimum is raised to it, so 800 by 600 becomes 1024 by 685.
    window->resize(800, 600);
    QCOMPARE(window->size(), QSize(1024, 685));
}

// Each row names a widget by its object name, its title and the texts of its actions in order,
// with "-" for a separator. Tools is expected to be an empty menu.
void TestShellWindow::menusAndToolBar_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("File") << "menuFile"
                          << "File"
                          << QStringList { "Refresh Device List", "Change Networks", "-",
                                 "Dante Controller", "-", "Exit" };
    QTest::newRow("Tools") << "menuTools"
                           << "Tools" << QStringList {};
    QTest::newRow("Help") << "menuHelp"
                          << "Help"
                          << QStringList { "About", "About Plugins", "-", "Application Help" };
    QTest::newRow("tool bar") << "toolBar"
                              << "toolBar"
                              << QStringList { "Refresh Device List", "Network Interface",
                                     "Dante Controller", "Help", "-", "Info View", "System View",
                                     "Device View", "DDM Login", "-", "Save Presets",
                                     "Load Presets" };
}

void TestShellWindow::menusAndToolBar()
{
    QFETCH(QString, object);
    QFETCH(QString, title);
    QFETCH(QStringList, entries);
    auto window = startWindow({});
    // Looked up as a plain QWidget because the rows mix menus and a tool bar. A menu keeps its
    // name in title(), a tool bar in windowTitle(), which is why the comparison branches below.
    QWidget *holder = window->findChild<QWidget *>(object);
    QVERIFY(holder);
    if (auto *menu = qobject_cast<QMenu *>(holder))
        QCOMPARE(menu->title(), title);
    else
        QCOMPARE(holder->windowTitle(), title);
    QCOMPARE(actionTexts(holder->actions()), entries);
    QCOMPARE(actionTexts(window->menuBar()->actions()), QStringList({ "File", "Tools", "Help" }));
    // The File entry and the tool-bar button are one action.
    auto *file = window->findChild<QMenu *>("menuFile");
    auto *toolBar = window->findChild<QToolBar *>("toolBar");
    // Compares pointers, not texts: two separate actions with the same text would fail here.
    QCOMPARE(file->actions().first(), toolBar->actions().first());
}

// The dialog result matters just in the row that answers "No", since that answer is what leads to
// the interface dialog. The exits column tells whether the exit hook must have been called.
void TestShellWindow::startupWithoutNetwork_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("dialogResult");
    QTest::addColumn<bool>("exits");
    QTest::newRow("go on without a network") << int(QMessageBox::Yes) << 0 << false;
    QTest::newRow("box closed") << int(QMessageBox::Close) << 0 << true;
    QTest::newRow("choice cancelled") << int(QMessageBox::No) << int(QDialog::Rejected) << true;
}

void TestShellWindow::startupWithoutNetwork()
{
    QFETCH(int, answer);
    QFETCH(int, dialogResult);
    QFETCH(bool, exits);
    // The probe dialog is built and destroyed here, before the threads are counted, so it cannot
    // disturb the comparison below.
    const QString question = startupQuestion();
    if (question == noInterfaceText && answer != QMessageBox::Yes)
        QSKIP("this machine has no selectable interface, so the other question is asked");
    writeSettings({ { "network/interface", -1 } });
    m_answers << answer;
    m_dialogAnswer = [dialogResult](QDialog &) { return dialogResult; };

    // Taken right before the window is built, so that a difference afterwards comes from the
    // window.
    const int before = threadCount();
    MainWindow window;
    // Without a network no hub starts a worker.
    QCOMPARE(threadCount(), before);
    QCOMPARE(hubsInitialised(window.threads()).count(), 5);
    QVERIFY(!m_boxes.isEmpty());
    QCOMPARE(m_boxes.first().text, question);
    QCOMPARE(m_boxes.first().icon, QMessageBox::Warning);
    // One exit with code 0, or none. The hook returns, so the checks that follow hold for the
    // exiting rows as well.
    QCOMPARE(m_exitCodes, exits ? QList<int> { 0 } : QList<int> {});
    QCOMPARE(window.networkIndex(), -1);
    QCOMPARE(window.threads()->networkIndex(), -1);
    QVERIFY(window.threads()->isReady());
    QCOMPARE(
        window.statusBar()->currentMessage(), QString("Running with no Network Interface...  "));
    // The file started with -1 and a missing key would read as 0, so this shows that going on
    // without a network leaves -1 stored.
    if (question == invalidNetworkText && answer == QMessageBox::Yes)
        QCOMPARE(storedValue("network/interface").toInt(), -1);

    // The trailing spaces in the expected texts are part of the labels and are compared too.
    auto text = [&](const char *name) { return window.findChild<QLabel *>(name)->text(); };
    QCOMPARE(text("statusKindLabel"), QString("Dante "));
    QCOMPARE(text("statusDevicesLabel"), QString("Devices: 0  "));
    QCOMPARE(text("statusErrorsLabel"), QString("Errors: 0  "));
    QCOMPARE(text("statusClkMasterLabel"), QString("CLK Master: xx:xx:xx:xx:xx:xx:xx:xx "));
    QCOMPARE(text("statusBandwidthLabel"), QString("Bandwidth: -- Mbps  "));
    QVERIFY(window.findChild<QLabel *>("statusClkMasterLabel")->isHidden());
    QVERIFY(window.findChild<QLabel *>("statusBandwidthLabel")->isHidden());

    // The lines written before the debug switch (off) is applied: this one, then the scan's.
    auto *list = window.findChild<QListWidget *>("listWidget");
    QVERIFY(list->count() >= 1);
    // Checks the shape of the time stamp, date and time joined by a T in square brackets, and not
    // its value, which changes with each run.
    QVERIFY(QRegularExpression(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\] - Application Startup:$)")
                .match(list->item(0)->text())
                .hasMatch());
}

// Both ways of dismissing the box have to end in the same answer, Close, and so in the same exit.
void TestShellWindow::invalidNetworkQuestionShown_data()
{
    QTest::addColumn<bool>("escape"); // else the title bar's close
    QTest::newRow("escape") << true;
    QTest::newRow("closed") << false;
}

// The box as it is really shown, in the program's theme: Yes and No, the Close it ends with
// on escape or on its title-bar button kept hidden.
void TestShellWindow::invalidNetworkQuestionShown()
{
    QFETCH(bool, escape);
    if (startupQuestion() != invalidNetworkText)
        QSKIP("this machine has no selectable interface, so the other question is asked");
    writeSettings({ { "network/interface", -1 } });
    QList<QMessageBox::StandardButton> shown;
    QStringList texts;
    int answer = 0;
    // Replaces the hook from init() with one that really runs the box, because visible buttons and
    // the escape key can be tested only on a box that is on screen.
    ShellPrompts::runBox = [&](QMessageBox &box) {
        texts << box.text();
        // Queued before exec() starts, so it fires inside the box's own event loop. With the box
        // as its context the timer is dropped if the box is destroyed first.
        QTimer::singleShot(0, &box, [&] {
            if (!QTest::qWaitFor([&] { return box.isVisible(); }))
                qWarning("the box was not shown");
            // buttons() also returns hidden ones, so the visibility test is what separates Yes and
            // No from the hidden Close.
            for (QAbstractButton *button : box.buttons())
                if (button->isVisible())
                    shown << box.standardButton(button);
            if (escape)
                QTest::keyClick(&box, Qt::Key_Escape);
            else
                box.close();
        });
        // Ends a box that the above did not end.
        QTimer::singleShot(10000, &box, [&box] { box.done(-1); });
        // Blocks until the key, the close or the ten-second timer ends the box. The timer ends it
        // with -1, which fails the comparison with Close below instead of hanging the run.
        answer = box.exec();
        return answer;
    };
    MainWindow window;
    QCOMPARE(texts, QStringList { invalidNetworkText });
    QCOMPARE(shown, (QList<QMessageBox::StandardButton> { QMessageBox::Yes, QMessageBox::No }));
    QCOMPARE(answer, int(QMessageBox::Close));
    QCOMPARE(m_exitCodes, QList<int> { 0 });
}

void TestShellWindow::chooseInterface_data()
{
    QTest::addColumn<bool>("atStartup");
    QTest::newRow("at start-up") << true;
    QTest::newRow("while running") << false;
}

// Covers both ways to a network: choosing in the dialog that the start-up question leads to, and
// starting without one and choosing later from the tool bar's action. Both must end in the same
// state, so the checks after the branch are shared.
void TestShellWindow::chooseInterface()
{
    QFETCH(bool, atStartup);
    const int index = hostInterfaceIndex();
    if (index <= 0)
        QSKIP("needs the test network's interface tvh0");
    // Set by whoever runs the test when tvh0 has IPv6 switched on; it decides whether the IPv6
    // warning is expected as a second box.
    const bool expectIpv6 = qEnvironmentVariableIsSet("SHELL_TEST_EXPECT_IPV6");
    writeSettings({ { "network/interface", -1 }, { "mainwindow/debug", true } });
    // The first answer goes to the start-up question: "No" opens the dialog at once, "Yes" goes on
    // without a network. Ok is for the IPv6 warning and stays in the queue when that does not
    // come.
    m_answers << (atStartup ? QMessageBox::No : QMessageBox::Yes) << QMessageBox::Ok;
    // Serves the start-up row, where the dialog runs through the hook. If tvh0 is not listed it
    // cancels, which counts as an exit and shows up in m_exitCodes. In the other row the test
    // works the visible dialog itself.
    m_dialogAnswer = [index](QDialog &dialog) {
        auto *netDialog = qobject_cast<NetworkInterfaceDialog *>(&dialog);
        if (!netDialog || !netDialog->containsInterface(index))
            return int(QDialog::Rejected);
        netDialog->setSelectedIndex(index);
        return int(QDialog::Accepted);
    };
    const int before = threadCount();
    {
        // The inner block destroys the window before the last thread count.
        MainWindow window;
        auto *list = window.findChild<QListWidget *>("listWidget");
        if (!atStartup) {
            window.show();
            QCOMPARE(threadCount(), before);
            // Drops the lines of the start, so that the one "Adding interface" line counted below
            // comes from the list built for this dialog.
            list->clear();
            window.findChild<QAction *>("actionNetworkInterface")->trigger();
            QVERIFY(window.networkDialog()->isVisible());
            window.networkDialog()->setSelectedIndex(index);
            window.networkDialog()->accept();
        }
        QCOMPARE(m_exitCodes, QList<int> {});
        QCOMPARE(m_boxes.first().text, QString(invalidNetworkText));
        QCOMPARE(m_boxes.count(), expectIpv6 ? 2 : 1);
        if (expectIpv6) {
            QCOMPARE(m_boxes.at(1).title, QString("Warning:  IPv6"));
            QCOMPARE(m_boxes.at(1).text,
                QString("The selected interface has IPv6 enabled and may cause communication\n"
                        "issues with AES67 devices.  If problems occur, please try disabling\n"
                        "the IPv6 option on this interface under the Windows adapter "
                        "properties.\n"));
        }
        QCOMPARE(storedValue("network/interface").toInt(), index);
        QCOMPARE(window.networkIndex(), index);
        QCOMPARE(window.threads()->networkIndex(), index);
        QCOMPARE(window.statusBar()->currentMessage(),
            QString("Scanning Dante Network Interface...  [tvh0]"));
        QVERIFY(window.networkInterfaceName().startsWith("[ 192.0.2.1 ]   tvh0"));
        // With a network chosen each of the five hubs must report itself initialised, whichever
        // way the choice was made.
        QCOMPARE(hubsInitialised(window.threads()), QList<bool>({ true, true, true, true, true }));
        QVERIFY(threadCount() > before);

        // Building the list logs while the debug switch is on.
        if (atStartup)
            window.netInterfaceShow();
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        // Digits stand in for the index, which differs between machines, while the two names must
        // both be tvh0. Exactly one line may match, so an interface listed twice fails.
        const QRegularExpression adding(R"(^\[[-0-9T:]+\] -   Adding interface idx\(\d+\} - )"
                                        R"(HumanReadableName: tvh0  -  Windows_Name: tvh0$)");
        QCOMPARE(lines.filter(adding).count(), 1);
        window.networkDialog()->reject();
        window.close();
    }
    // the window's threads end after it, later on a loaded machine
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), before, 20000);
}

// Closing has to write the geometry at once, as the stored values are read while the window object
// still exists. The threads are counted only after the object is destroyed.
void TestShellWindow::closeSavesGeometryAndStopsThreads()
{
    const int index = hostInterfaceIndex();
    QVariantMap values { { "mainwindow/num_displays", QGuiApplication::screens().count() } };
    // With tvh0 present the hubs run their workers, which makes the thread count at the end
    // meaningful. Without it the test still covers the saved geometry.
    if (index > 0)
        values.insert("network/interface", index);
    const int before = threadCount();
    {
        auto window = startWindow(values);
        window->show();
        window->resize(1200, 800);
        window->move(40, 50);
        // Read back instead of assuming 40, 50, because a window manager may place the window
        // elsewhere than asked.
        const QPoint pos = window->pos();
        QVERIFY(window->close());
        QCOMPARE(storedValue("mainwindow/size").toSize(), QSize(1200, 800));
        QCOMPARE(storedValue("mainwindow/pos").toPoint(), pos);
        QCOMPARE(storedValue("mainwindow/fullScreen").toBool(), false);
        QCOMPARE(
            storedValue("mainwindow/num_displays").toInt(), QGuiApplication::screens().count());
        QCOMPARE(storedValue("mainwindow/stacked_widget_idx").toInt(), 0);
    }
    // the window's threads end after it, later on a loaded machine
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), before, 20000);
}

// Without a saved size the window opens at one where every text of the column and the
// status bar reads, on both tree pages; the minimums stay.
void TestShellWindow::firstStartReadsEverything()
{
    const int index = hostInterfaceIndex();
    QVariantMap values;
    if (index > 0)
        values.insert("network/interface", index);
    // A desktop's default font; the offscreen platform falls back to a 12-pt one no desktop uses.
    struct FontBack
    {
        // Remembers the font when it is created and restores it in the destructor, so that a
        // failed check or a skip, both of which return early, does not leave the font changed for
        // later tests.
        QFont font = QApplication::font();
        ~FontBack() { QApplication::setFont(font); }
    } back;
    // Set before the window is built, so that the opening size is worked out with this font.
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
    auto window = startWindow(values);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->minimumSize(), QSize(1024, 685));
    QVERIFY(window->width() >= 1024 && window->height() >= 685);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window may not be wider than the screen unless its own minimum forces it: on a screen
    // 800 wide the limit is 1024, on one 1920 wide it is 1920.
    QVERIFY(window->width() <= qMax(1024, screen.width()));
    if (screen.width() < window->sizeHint().width())
        QSKIP("the screen is narrower than the window asks for (the X server run has room)");
    auto *button = window->findChild<QPushButton *>("compromised_devs_pushButton");
    // Hidden while no compromised device is known, so it is shown here by hand: the column must
    // have room for its text too.
    button->show();
    auto *tabs = window->findChild<QTabWidget *>("devtree_tabWidget");
    for (int page = 0; page < 2; ++page) {
        tabs->setCurrentIndex(page);
        // Gives the event loop time to lay out the page that was just opened before widths are
        // read.
        QTest::qWait(50);
        QVERIFY2(button->width() >= button->sizeHint().width(),
            qPrintable(QString("button %1 < %2").arg(button->width()).arg(button->sizeHint().width())));
        QTabBar *bar = tabs->tabBar();
        // A tab that is cut off or scrolled out of view has a rectangle reaching beyond the bar,
        // and its text names it in the failure.
        for (int t = 0; t < bar->count(); ++t)
            QVERIFY2(bar->rect().contains(bar->tabRect(t)), qPrintable(bar->tabText(t)));
        for (const char *name : { "aesdevs_treeView", "aesstreams_treeView" }) {
            QHeaderView *header = window->findChild<QTreeView *>(name)->header();
            for (int c = 0; c < header->count(); ++c)
                QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                    qPrintable(QString("%1 column %2: %3 < %4")
                                   .arg(name)
                                   .arg(c)
                                   .arg(header->sectionSize(c))
                                   .arg(header->sectionSizeHint(c))));
        }
        QStatusBar *bar2 = window->statusBar();
        // Finds where the message must stop: the left edge of the leftmost visible label that has
        // a name, or the full width of the bar if there is none. Unnamed labels are passed over.
        int right = bar2->width();
        for (QLabel *label : bar2->findChildren<QLabel *>())
            if (label->isVisible() && !label->objectName().isEmpty())
                right = qMin(right, label->x());
        const QString message = bar2->currentMessage();
        // The text starts 6 pixels in, so that offset plus its width must not pass the first
        // label. With a label at 400, a message may be at most 394 wide.
        QVERIFY2(6 + bar2->fontMetrics().horizontalAdvance(message) <= right,
            qPrintable(QString("%1 runs to %2").arg(message).arg(right)));
    }
}

// Under the program's style sheet a disabled field does not look like an enabled one.
void TestShellWindow::disabledFieldsLookDimmed()
{
    auto window = startWindow({});
    window->show();
    // Both fields get the same text, size and parent, which leaves the enabled state as the one
    // difference that can change the picture.
    auto *on = new QLineEdit("10.0.0.1", window->centralWidget());
    auto *off = new QLineEdit("10.0.0.1", window->centralWidget());
    off->setEnabled(false);
    for (QLineEdit *edit : { on, off }) {
        edit->resize(120, 24);
        edit->show();
    }
    const QImage a = on->grab().toImage();
    const QImage b = off->grab().toImage();
    // Compares one pixel near the right edge at half height, 116, 12 in a field of 120 by 24 at
    // normal scale. The short text ends well before it, so the background is compared and not the
    // letters.
    QVERIFY(a.pixel(a.width() - 4, a.height() / 2) != b.pixel(b.width() - 4, b.height() / 2));
}

void TestShellWindow::discoveredDevicesCounted()
{
    const int index = hostInterfaceIndex();
    // Needs more than the interface: a simulator must be announcing devices on it, which the
    // environment variable vouches for.
    if (index <= 0 || !qEnvironmentVariableIsSet("SHELL_TEST_SIM"))
        QSKIP("needs the simulator beside the test network's interface tvh0");
    auto window = startWindow({ { "network/interface", index } });
    QVERIFY(m_exitCodes.isEmpty());
    auto *tabs = window->findChild<QTabWidget *>("devtree_tabWidget");
    auto *devices = window->findChild<QLabel *>("statusDevicesLabel");
    auto *errors = window->findChild<QLabel *>("statusErrorsLabel");
    // One AES67 device and one control device announce themselves over mDNS.
    for (int tab : { 1, 2 }) {
        // The status bar shows the counts of the open tab, so each tab is opened before its count
        // is awaited. Discovery takes time, hence the 20 seconds.
        tabs->setCurrentIndex(tab);
        QTRY_COMPARE_WITH_TIMEOUT(devices->text(), QString("Devices: 1  "), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(errors->text(), QString("Errors: 0  "), 20000);
    }
    window->close();
}

void TestShellWindow::restoreSettings_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("maximised");
    // Rows that test something else store the real number of screens, because a different number
    // makes the window ignore the saved geometry.
    const int screens = QGuiApplication::screens().count();
    // A saved size below the minimum is raised to 1024 by 685, and without a saved position the
    // window opens at 0, 0.
    QTest::newRow("too small") << QVariantMap { { "size", QSize(800, 600) },
        { "num_displays", screens } }
                               << QSize(1024, 685) << QPoint(0, 0) << false;
    // A negative x is set to 0 while y and the size stay: -50, 30 becomes 0, 30.
    QTest::newRow("negative x") << QVariantMap { { "size", QSize(1100, 700) },
        { "pos", QPoint(-50, 30) }, { "num_displays", screens } }
                                << QSize(1100, 700) << QPoint(0, 30) << false;
    // One screen more than there is now: both the saved size and the saved position are dropped,
    // although each would be valid on its own.
    QTest::newRow("other screen count") << QVariantMap { { "size", QSize(1100, 700) },
        { "pos", QPoint(20, 30) }, { "num_displays", screens + 1 } }
                                        << QSize(1024, 685) << QPoint(0, 0) << false;
    // The invalid QSize tells the test not to compare the size, which for a maximised window
    // depends on the screen.
    QTest::newRow("maximised") << QVariantMap { { "fullScreen", true },
        { "num_displays", screens } }
                               << QSize() << QPoint(0, 0) << true;
}

void TestShellWindow::restoreSettings()
{
    QFETCH(QVariantMap, values);
    QFETCH(QSize, size);
    QFETCH(QPoint, pos);
    QFETCH(bool, maximised);
    QVariantMap stored;
    for (auto it = values.begin(); it != values.end(); ++it)
        stored.insert("mainwindow/" + it.key(), it.value());
    auto window = startWindow(stored);
    QCOMPARE(
        window->isMaximized() || window->windowState().testFlag(Qt::WindowMaximized), maximised);
    if (size.isValid())
        QCOMPARE(window->size(), size);
    QCOMPARE(window->pos(), pos);
}

// The six counts that the test sends are all different, 3 and 1, 5 and 2, 7 and 0, so a count
// shown on the wrong tab or in the wrong label cannot pass by chance.
void TestShellWindow::statusCounters_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("devices");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<bool>("aesLabels");
    QTest::newRow("Dante") << 0 << "Dante "
                           << "Devices: 3  "
                           << "Errors: 1  " << false;
    QTest::newRow("AES67") << 1 << "AES67 "
                           << "Devices: 5  "
                           << "Errors: 2  " << true;
    QTest::newRow("Control") << 2 << "Control"
                             << "Devices: 7  "
                             << "Errors: 0  " << false;
}

void TestShellWindow::statusCounters()
{
    QFETCH(int, tab);
    QFETCH(QString, kind);
    QFETCH(QString, devices);
    QFETCH(QString, errors);
    QFETCH(bool, aesLabels);
    auto window = startWindow({});
    // Must be shown, because the checks below use isVisible(), which is false for children of a
    // hidden window.
    window->show();
    // All kinds are updated before the tab is chosen, so the window has to keep the counts of tabs
    // that are not open and show them on the change.
    window->updateDanteDevCnt(3);
    window->updateDanteDevErrCnt(1);
    window->updateAESDevCnt(5);
    window->updateAESDevErrCnt(2);
    window->updateControlDevCnt(7);
    window->updateControlDevErrCnt(0);
    window->updateAESClkMaster("00:1d:c1:ff:fe:12:34:56");
    window->findChild<QTabWidget *>("devtree_tabWidget")->setCurrentIndex(tab);
    auto label = [&](const char *name) { return window->findChild<QLabel *>(name); };
    QCOMPARE(label("statusKindLabel")->text(), kind);
    QCOMPARE(label("statusDevicesLabel")->text(), devices);
    QCOMPARE(label("statusErrorsLabel")->text(), errors);
    QCOMPARE(label("statusClkMasterLabel")->isVisible(), aesLabels);
    QCOMPARE(label("statusBandwidthLabel")->isVisible(), aesLabels);
    // Holds on all three tabs: the clock master's text is updated even while its label is hidden.
    QCOMPARE(
        label("statusClkMasterLabel")->text(), QString("CLK Master: 00:1d:c1:ff:fe:12:34:56 "));

    auto *button = window->findChild<QPushButton *>("compromised_devs_pushButton");
    // The button follows the count both ways: it appears with the first compromised device and
    // goes again at 0.
    window->updateCompromisedDevCnt(1);
    QVERIFY(button->isVisible());
    window->updateCompromisedDevCnt(0);
    QVERIFY(!button->isVisible());
    window->updateStatus("Removed Dante Device [x].");
    QCOMPARE(window->statusBar()->currentMessage(), QString("Removed Dante Device [x]."));

    // Rediscovery starts the counts again; without a network it asks again, too.
    m_answers << QMessageBox::Yes;
    window->findChild<QAction *>("actionDante_Rediscover_Devices")->trigger();
    QCOMPARE(label("statusDevicesLabel")->text(), QString("Devices: 0  "));
    QCOMPARE(label("statusErrorsLabel")->text(), QString("Errors: 0  "));
    QCOMPARE(
        window->statusBar()->currentMessage(), QString("Running with no Network Interface...  "));
    // Just the question asked by the rediscovery, since startWindow() dropped the one from the
    // start.
    QCOMPARE(m_boxes.count(), 1);
    QVERIFY(window->isVisible());
}

void TestShellWindow::menuLeavesTheStatusMessage()
{
    auto window = startWindow({ { "network/interface", -1 } });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The message that has to come back once a status tip is gone.
    const QString standing = window->statusBar()->currentMessage();
    QCOMPARE(standing, QString("Running with no Network Interface...  "));
    // What a menu does as the pointer passes over its entries and leaves it: each entry's
    // status tip goes to the window through the menu bar, most of them empty.
    auto *file = window->findChild<QMenu *>("menuFile");
    QAction *refresh = file->actions().first();
    QAction *exit = file->actions().last();
    QVERIFY(exit->statusTip().isEmpty());
    // One entry with a tip and one without are needed: the first covers the message, the second,
    // with its empty tip, is what has to bring it back.
    refresh->setStatusTip("Looks for the devices again");
    QMenuBar *bar = window->menuBar();
    refresh->showStatusText(bar);
    QCOMPARE(window->statusBar()->currentMessage(), QString("Looks for the devices again"));
    exit->showStatusText(bar);
    QCOMPARE(window->statusBar()->currentMessage(), standing);
    // Puts a tip up again, so that the next message arrives while the bar is showing a tip and not
    // the standing message.
    refresh->showStatusText(bar);
    // A message written while the menu is open is the one that stays.
    window->updateStatus("Removed Dante Device [x].");
    exit->showStatusText(bar);
    QCOMPARE(window->statusBar()->currentMessage(), QString("Removed Dante Device [x]."));
    // The same through a menu that opens and closes.
    file->popup(window->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(file));
    // Highlighting the entry sends its empty tip as a pointer passing over it would; hiding the
    // menu then covers the way out.
    file->setActiveAction(exit);
    file->hide();
    QCOMPARE(window->statusBar()->currentMessage(), QString("Removed Dante Device [x]."));
}

// An empty name means no parent, "MainWindow" the window itself, and any other name a child looked
// up by object name. All three must centre on the window, not on the panel or the screen.
void TestShellWindow::boxesCentreOnTheirWindow_data()
{
    QTest::addColumn<QString>("parent");
    QTest::newRow("a box without a parent") << QString();
    QTest::newRow("a box on a panel inside the window") << QString("DeviceView");
    QTest::newRow("a box on the window") << QString("MainWindow");
}

void TestShellWindow::boxesCentreOnTheirWindow()
{
    QFETCH(QString, parent);
    auto window = startWindow({ { "network/interface", -1 } });
    window->move(0, 0);
    window->show();
    // A box without a parent says nothing about the window it belongs to, so this window has to be
    // the active one before the box opens.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QWidget *owner = parent.isEmpty() ? nullptr
        : parent == "MainWindow"      ? static_cast<QWidget *>(window.get())
                                      : window->findChild<QWidget *>(parent);
    // Fails if the named panel is missing; otherwise the row would quietly turn into the one
    // without a parent.
    QVERIFY(parent.isEmpty() || owner);
    QMessageBox box(QMessageBox::Warning, "Warning: Missing Menu",
        "The device reports that there is no menu configured.", QMessageBox::Ok, owner);
    QPoint centre;
    // Runs inside exec(), when the box is on screen and has its final place. The centre is stored
    // first, and accept() then ends exec().
    QTimer::singleShot(0, &box, [&] {
        centre = box.frameGeometry().center();
        box.accept();
    });
    box.exec();
    const QPoint want = window->frameGeometry().center();
    // Sum of the distances in x and y. Two pixels allow for rounding in both centres, one in each
    // direction, when a width or height is even.
    QVERIFY2((centre - want).manhattanLength() <= 2,
        qPrintable(QString("box centre %1,%2, window centre %3,%4")
                       .arg(centre.x())
                       .arg(centre.y())
                       .arg(want.x())
                       .arg(want.y())));
}

namespace {
// The mean grey level of a widget as drawn, 0 black to 255 white.
int meanGrey(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    // Nothing drawn counts as full white, so a part that has no size is reported as light instead
    // of passing as dark.
    if (image.isNull() || image.width() * image.height() == 0)
        return 255;
    // Needs 64 bits: at up to 255 for each pixel, an int would overflow beyond about 8.4 million
    // pixels.
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return int(sum / (qint64(image.width()) * image.height()));
}
} // namespace

void TestShellWindow::darkThemeHasNoLightParts()
{
    auto window = startWindow({ { "network/interface", -1 } });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QList<QPair<QString, QWidget *>> parts;

    auto *list = window->findChild<QListWidget *>("listWidget");
    // The list may be too short to need a scroll bar; forcing it on makes sure there is one to
    // draw.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    parts << qMakePair(QString("scroll bar"), static_cast<QWidget *>(list->verticalScrollBar()));
    auto *details = window->findChild<QTableView *>("device_detail_tableView");
    // Gives the table header something to draw. It is a local object, so it is taken off the view
    // again before the test ends.
    QStandardItemModel model(3, 2);
    model.setHorizontalHeaderLabels({ "Name", "Value" });
    details->setModel(&model);
    parts << qMakePair(QString("table header"), static_cast<QWidget *>(details->horizontalHeader()));

    auto *toolBar = window->findChild<QToolBar *>("toolBar");
    auto *button = qobject_cast<QToolButton *>(toolBar->widgetForAction(toolBar->actions().first()));
    QVERIFY(button);
    // Draws the pressed state without a click, which would trigger the button's action.
    button->setDown(true);
    parts << qMakePair(QString("pressed tool-bar button"), static_cast<QWidget *>(button));

    // Without a parent the box cannot inherit a style from the window, so it shows whether the
    // theme reaches boxes of their own.
    QMessageBox box(QMessageBox::Warning, "Corrupted File", "The file cannot be read.", QMessageBox::Ok);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    parts << qMakePair(QString("message box without a parent"), static_cast<QWidget *>(&box));

    QFileDialog chooser(nullptr, "Select File", m_home.path());
    // A native chooser would have no Qt widgets inside, and the side bar could not be found or
    // drawn.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    auto *sidebar = chooser.findChild<QListView *>("sidebar");
    QVERIFY(sidebar);
    // The viewport is the area the entries are drawn on, so a frame around it does not count in
    // the mean.
    parts << qMakePair(QString("file chooser side bar"), static_cast<QWidget *>(sidebar->viewport()));

    auto *combo = window->networkDialog()->findChild<QComboBox *>("comboBox");
    window->networkDialog()->show();
    // The popup's view becomes visible only once its dialog is shown, so the order of these two
    // calls matters.
    combo->showPopup();
    QTRY_VERIFY(combo->view()->isVisible());
    parts << qMakePair(QString("interface list"), static_cast<QWidget *>(combo->view()->viewport()));

    // Light parts are collected instead of failing on the first, so one run names them all with
    // their grey level. A mean of 110 still passes, 111 does not.
    QStringList light;
    for (const auto &part : parts) {
        const int grey = meanGrey(part.second);
        if (grey > 110)
            light << QString("%1 (%2)").arg(part.first).arg(grey);
    }
    // The widgets are put back before the check, because a failing QVERIFY2 returns from the test
    // at once.
    combo->hidePopup();
    window->networkDialog()->hide();
    button->setDown(false);
    details->setModel(nullptr);
    QVERIFY2(light.isEmpty(), qPrintable("light on the dark theme: " + light.join(", ")));
}

void TestShellWindow::infoLogLines()
{
    auto window
        = startWindow({ { "mainwindow/debug", true }, { "mainwindow/stacked_widget_idx", 2 } });
    auto *list = window->findChild<QListWidget *>("listWidget");
    auto *pages = window->findChild<QStackedWidget *>("stackedWidget");
    QVERIFY(window->findChild<QAction *>("actionInfoView")->isVisible());
    // Waits for the page, so the test does not depend on whether it is restored in the constructor
    // or in a later turn of the event loop.
    QTRY_COMPARE(pages->currentIndex(), 2);
    list->clear();
    // Sends the signal a hub would use, so the path from the hubs' log to the list is tested
    // without a network.
    emit window->threads()->logData("from a hub");
    QCOMPARE(list->count(), 1);
    QVERIFY(QRegularExpression(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\] - from a hub$)")
                .match(list->item(0)->text())
                .hasMatch());
    window->findChild<QPushButton *>("clearLogButton")->click();
    QCOMPARE(list->count(), 0);

    auto quiet = startWindow({ { "mainwindow/debug", false } });
    auto *quietList = quiet->findChild<QListWidget *>("listWidget");
    // Lines written before the switch is read are in the list even with debug off, so the test
    // compares with this count and not with 0.
    const int startupLines = quietList->count();
    emit quiet->threads()->logData("dropped");
    QCOMPARE(quietList->count(), startupLines);
    QVERIFY(!quiet->infoView()->isEnabled());
    QVERIFY(!quiet->findChild<QAction *>("actionInfoView")->isVisible());
    QVERIFY(!quiet->findChild<QAction *>("actionInfo_View")->isVisible());
    // The settings of the second window replaced the file, so page 2 from the first window is no
    // longer stored.
    QCOMPARE(quiet->findChild<QStackedWidget *>("stackedWidget")->currentIndex(), 0);
}

// Each row gives the name typed in the chooser, the file expected from it, the lines of the list
// and the bytes expected in the file.
void TestShellWindow::saveLog_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("extension added")
        << "log1"
        << "log1.log" << QStringList { "a", "b" } << QByteArray("a\nb\n");
    QTest::newRow("extension kept") << "log2.log"
                                    << "log2.log" << QStringList { "x" } << QByteArray("x\n");
    // The extension is compared with its case: "LOG" is not taken for "log", so the name gets a
    // second extension.
    QTest::newRow("capital extension")
        << "log3.LOG"
        << "log3.LOG.log" << QStringList { "y" } << QByteArray("y\n");
    // The file is written as Latin-1, one byte for each character: é becomes the byte E9, and the
    // euro sign, which Latin-1 lacks, becomes a question mark.
    QTest::newRow("Latin-1") << "log4"
                             << "log4.log" << QStringList { QString::fromUtf8("caf\u00e9 \u20ac") }
                             << QByteArray("caf\xe9 ?\n");
    // An empty list still gives a file, of length 0, unlike the cancelled row below, which leaves
    // the folder empty.
    QTest::newRow("empty list") << "log5"
                                << "log5.log" << QStringList {} << QByteArray();
    QTest::newRow("cancelled") << ""
                               << "" << QStringList { "z" } << QByteArray();
}

void TestShellWindow::saveLog()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QString proposed;
    // Stands in for the file chooser. A wrong title or filter gets the same empty answer as a
    // cancel, so in the rows that expect a file the test then fails on opening it.
    ShellPrompts::saveFileName
        = [&](const QString &title, const QString &name, const QString &filter) {
              proposed = name;
              if (title != "Open Info Logs" || filter != "Info Logs (*.log)")
                  return QString();
              return chosen.isEmpty() ? QString() : dir.filePath(chosen);
          };
    // The view is tested without a main window, on a list of its own. Declared before the view,
    // the list is destroyed after it.
    QListWidget list;
    InfoView view;
    view.setListWidget(&list);
    for (const QString &line : lines)
        list.addItem(line);
    view.saveLog();
    QVERIFY(proposed.endsWith("/Tavro_2.0_Info"));
    // The folder proposed to the user has to exist already when the chooser opens.
    QVERIFY(QDir(QFileInfo(proposed).path()).exists());
    if (written.isEmpty()) {
        QVERIFY(QDir(dir.path()).isEmpty());
        return;
    }
    QFile file(dir.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

void TestShellWindow::interfaceRules_data()
{
    using F = QNetworkInterface;
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("wireless");
    QTest::addColumn<bool>("selectable");
    // The flags of a usable wired interface. The other rows change one thing about it, the flags,
    // the type or the wireless mark, and each change alone must make it unselectable.
    const int up = F::IsUp | F::IsRunning | F::CanMulticast;
    QTest::newRow("wired, up") << up << int(F::Ethernet) << false << true;
    QTest::newRow("wired, down") << int(F::CanMulticast) << int(F::Ethernet) << false << false;
    QTest::newRow("loop-back") << (up | F::IsLoopBack) << int(F::Loopback) << false << false;
    QTest::newRow("point-to-point")
        << (up | F::IsPointToPoint) << int(F::Ethernet) << false << false;
    // Reported as Ethernet by type, so the separate wireless argument is what rules it out; the
    // next row is the reverse case.
    QTest::newRow("wireless by kernel") << up << int(F::Ethernet) << true << false;
    QTest::newRow("wireless by type") << up << int(F::Wifi) << false << false;
    QTest::newRow("tunnel") << up << int(F::Virtual) << false << false;
}

void TestShellWindow::interfaceRules()
{
    QFETCH(int, flags);
    QFETCH(int, type);
    QFETCH(bool, wireless);
    QFETCH(bool, selectable);
    // Takes plain values and not a live interface, so the rules can be tested on a machine that
    // has none of these kinds.
    QCOMPARE(ShellPlatform::isSelectableInterface(QNetworkInterface::InterfaceFlags(flags),
                 QNetworkInterface::InterfaceType(type), wireless),
        selectable);
    // Does not depend on the row: an ordinary IPv4 address can be chosen, the loop-back address
    // and an IPv6 one cannot.
    QVERIFY(ShellPlatform::isSelectableAddress("192.0.2.1"));
    QVERIFY(!ShellPlatform::isSelectableAddress("127.0.0.1"));
    QVERIFY(!ShellPlatform::isSelectableAddress("fe80::1"));
}

// The selection column is a tag for the branch taken in the test, not the index that gets
// selected: -1 touches nothing, 424242 selects the window's current index, and 0 selects an
// interface that then vanishes.
void TestShellWindow::dialogResultLeavesSettings_data()
{
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("selection");
    QTest::newRow("cancel") << 0 << -1;
    QTest::newRow("same interface") << 1 << 424242;
    QTest::newRow("vanished interface") << 1 << 0;
}

void TestShellWindow::dialogResultLeavesSettings()
{
    QFETCH(int, finished);
    QFETCH(int, selection);
    // A remembered interface that no longer exists: the rebuilt list selects nothing.
    writeSettings({ { "network/interface", 424242 } });
    m_answers << QMessageBox::Yes;
    MainWindow window;
    QCOMPARE(window.networkIndex(), -1);
    // Changes the file behind the window's back. The window knows -1, so if the dialog's result
    // stored anything, the 7 would be gone.
    writeSettings({ { "network/interface", 7 } });
    if (selection == 424242)
        window.networkDialog()->setSelectedIndex(window.networkIndex());
    else if (selection == 0) {
        window.networkDialog()->setSelectedIndex(424242);
        // Building the list again drops the selection, as 424242 is not among the entries, and the
        // selected index falls to 0.
        window.networkDialog()->fillInterfaceList();
        QCOMPARE(window.networkDialog()->selectedIndex(), 0);
    }
    const QString message = window.statusBar()->currentMessage();
    // Called directly with the result code, so the three rows differ only in that code and in what
    // is selected, without showing the dialog.
    window.netIfDialogResult(finished);
    QCOMPARE(storedValue("network/interface").toInt(), 7);
    QCOMPARE(window.threads()->networkIndex(), -1);
    QCOMPARE(window.statusBar()->currentMessage(), message);
}

// A finished value of 1 is an accepted dialog, 0 a cancelled one. A selection of -1 here means
// that the test leaves the dialog's choice alone.
void TestShellWindow::countsAfterADialogThatChangesNothing_data()
{
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("selection");
    QTest::addColumn<bool>("countDuring");
    QTest::newRow("cancel") << 0 << -1 << false;
    QTest::newRow("same interface") << 1 << -1 << false;
    QTest::newRow("vanished interface") << 1 << 424242 << false;
    QTest::newRow("cancel, a count meanwhile") << 0 << -1 << true;
}

// Opening the interface dialog resets the counts; a dialog that changes nothing leaves the hubs
// and their lists as they were, so the counts come back (a count sent meanwhile is newer).
void TestShellWindow::countsAfterADialogThatChangesNothing()
{
    QFETCH(int, finished);
    QFETCH(int, selection);
    QFETCH(bool, countDuring);
    auto window = startWindow({ { "network/interface", -1 } });
    window->show();
    // Distinct counts on two tabs, so the test can tell that both tabs get their own numbers back.
    window->updateDanteDevCnt(28);
    window->updateDanteDevErrCnt(2);
    window->updateAESDevCnt(5);
    window->updateAESDevErrCnt(1);
    window->updateCompromisedDevCnt(1);
    auto label = [&](const char *name) { return window->findChild<QLabel *>(name)->text(); };
    auto *tabs = window->findChild<QTabWidget *>("devtree_tabWidget");
    auto *compromised = window->findChild<QPushButton *>("compromised_devs_pushButton");

    window->netInterfaceShow();
    QVERIFY(window->networkDialog()->isVisible());
    QCOMPARE(label("statusDevicesLabel"), QString("Devices: 0  "));
    QVERIFY(!compromised->isVisible());
    // Arrives after the reset and before the dialog ends. The device count then returns to 28, but
    // the error count stays at the newer 0 and does not go back to 2.
    if (countDuring)
        window->updateDanteDevErrCnt(0);
    if (selection != -1)
        window->networkDialog()->setSelectedIndex(selection);
    // Ends the real dialog, so the result reaches the window by its usual path and not by a direct
    // call.
    window->networkDialog()->done(finished);

    QCOMPARE(label("statusDevicesLabel"), QString("Devices: 28  "));
    QCOMPARE(
        label("statusErrorsLabel"), countDuring ? QString("Errors: 0  ") : QString("Errors: 2  "));
    QVERIFY(compromised->isVisible());
    // The counts of a tab that was not open during the dialog have to come back as well.
    tabs->setCurrentIndex(1);
    QCOMPARE(label("statusDevicesLabel"), QString("Devices: 5  "));
    QCOMPARE(label("statusErrorsLabel"), QString("Errors: 1  "));
    QCOMPARE(window->threads()->networkIndex(), -1);
}

void TestShellWindow::aboutDialog()
{
    auto window = startWindow({});
    QMap<QString, QString> fields;
    bool readOnly = true;
    // Reads the dialog while it exists, since it may be gone when about() returns. If another kind
    // of dialog comes, the map stays empty and the title comparison fails.
    m_dialogAnswer = [&](QDialog &dialog) {
        if (!qobject_cast<AboutDialog *>(&dialog))
            return int(QDialog::Rejected);
        fields.insert("title", dialog.windowTitle());
        for (QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
            fields.insert(edit->objectName(), edit->text());
            // Stays true only if each line edit of the dialog is read-only; one that can be edited
            // turns it false for good.
            readOnly = readOnly && edit->isReadOnly();
        }
        return int(QDialog::Accepted);
    };
    window->about();
    QCOMPARE(fields.value("title"), QString("About"));
    QCOMPARE(fields.value("company_lineEdit"), QString("VelmarDude"));
    QCOMPARE(fields.value("app_lineEdit"), QString("Tavro Control Panel"));
    QCOMPARE(fields.value("version_lineEdit"), QString("4.0.0.0"));
    QCOMPARE(fields.value("dante_version_lineEdit"), QString());
    QCOMPARE(fields.value("qt_version_lineEdit"), QString(QT_VERSION_STR));
    QVERIFY(readOnly);
}

// The loopback interface is up on an ordinary Linux system. Index 0 is no interface, and 999999
// stands for one that has gone away.
void TestShellWindow::interfaceUpAndRunning_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("upAndRunning");
    QTest::newRow("loopback") << QNetworkInterface::interfaceIndexFromName("lo") << true;
    QTest::newRow("no index") << 0 << false;
    QTest::newRow("an index no interface has") << 999999 << false;
}

// Asked on every device notice: the same answer each time, one descriptor while the check
// lives and none once it is gone (a window's shutdown leaves no socket).
void TestShellWindow::interfaceUpAndRunning()
{
    QFETCH(int, index);
    QFETCH(bool, upAndRunning);
    // The descriptors the check opens and keeps, counted in a child of this process: only the
    // forking thread runs there, so no other thread's sockets come and go meanwhile. On Linux the
    // check makes system calls only, and so does the rest of the child: a lock another thread
    // held at the fork stays held there.
    int highest = 0;
    // Read in the parent, since listing a directory allocates memory, which the child must not do.
    // QDir::System is needed because entries for sockets and pipes are links without a real
    // target.
    for (const QString &fd : QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot))
        highest = qMax(highest, fd.toInt());
    // New descriptors take the lowest free number, so 64 above the highest one leaves ample room
    // for what the check opens. The count stays cheap compared with trying the whole possible
    // range.
    const int limit = highest + 64;
    // fcntl() with F_GETFD fails with -1 on a number that is not open, so each open one adds 1. It
    // makes system calls and nothing else, as the child requires.
    const auto openDescriptors = [limit] {
        int n = 0;
        for (int fd = 0; fd < limit; ++fd)
            n += ::fcntl(fd, F_GETFD) != -1;
        return n;
    };
    // Separate bits, so the child can report several failures in its one exit status: 6 means
    // descriptors kept for each call and after the end.
    enum { WrongAnswer = 1, KeptPerCall = 2, KeptAfterwards = 4 };
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // No QVERIFY or QCOMPARE in here: they would log and return into the test run a second time,
    // in the child. Failures are gathered in bits instead.
    if (child == 0) {
        int failures = 0;
        const int before = openDescriptors();
        {
            // The block ends the check's life before the last count, so its destructor has run by
            // then.
            const ShellPlatform::InterfaceCheck check;
            if (check.upAndRunning(index) != upAndRunning)
                failures |= WrongAnswer;
            // Counted after the first call, so a descriptor opened on first use belongs to the
            // base. The 200 calls that follow may not add one.
            const int open = openDescriptors();
            for (int i = 0; i < 200; ++i) {
                if (check.upAndRunning(index) != upAndRunning)
                    failures |= WrongAnswer;
            }
            if (openDescriptors() != open)
                failures |= KeptPerCall;
        }
        // The child then leaves through _exit(), which runs neither static destructors nor exit
        // handlers; those belong to the parent.
        if (openDescriptors() != before)
            failures |= KeptAfterwards;
        ::_exit(failures);
    }
    int status = 0;
    // Waits for the child and collects its status, so no zombie process is left behind.
    QCOMPARE(::waitpid(child, &status, 0), child);
    // False if a signal killed the child, in which case the exit status would mean nothing.
    QVERIFY(WIFEXITED(status));
    const int failures = WEXITSTATUS(status);
    QVERIFY2(!(failures & WrongAnswer), "a wrong answer");
    QVERIFY2(!(failures & KeptPerCall), "a descriptor kept for each call");
    QVERIFY2(!(failures & KeptAfterwards), "a descriptor kept after the check ended");
}

// Creates the QApplication that the widgets need and runs the fixture. The include after it brings
// in the moc output for the class, which is needed because Q_OBJECT is used in a source file and
// not in a header.
QTEST_MAIN(TestShellWindow)
#include "tst_shell_window.moc"
