/*
 * Drives the main window, the plug-in manager and the command routing with real plug-in libraries
 * and in-memory factories, and checks how panels are found, opened, sized, answered and closed.
 * Before each test the framework's prompts and its sending of commands are replaced by hooks: a
 * box takes the next scripted answer, and a command is recorded and may be answered from a table
 * through the Dante module's signal. Scripted answers have to be set after startWindow, which
 * clears them, and before the action that raises the box. The plug-in folder beside the program
 * and a private home are prepared once, ahead of the first window.
 */
#include <AboutPluginsDialog.h>
#include <InfoView.h>
#include <MainWindow.h>
#include <NetworkInterfaceDialog.h>
#include <PluginHost.h>
#include <PluginManager.h>
#include <PluginRouting.h>
#include <PresetsDialog.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroThreads.h>

#include <AES67Device.h>
#include <AES67Stream.h>
#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <VCTRLDevice.h>
#include <taDevices.h>

#include <QListWidget>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QPluginLoader>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <cstdio>
#include <memory>

#include "TestChild.h"

namespace {

// initTestCase keeps the first two in the plug-in folder that the window scans; the third is used
// by scanFolder alone.
const QString deviceFile = "ShellDevice_plugin.so";
const QString toolFile = "ShellTool_plugin.so";
const QString otherFile = "ShellOtherInterface.so";
const QString deviceName = "shell-dev-1";
// answerFrameworkBox compares this with the box's whole text, so the double space after the colon
// matters.
const char *timeoutText = "Warning:  Communications with the device have timed out.";

QString fixture(const QString &name)
{
    return QString(SHELL_FIXTURES) + "/" + name;
}

// A factory made in the test, for the registry rules that need many plug-in variants.
class FakeFactory : public TavroPluginFactory
{
public:
    // One list serves as both model ids and model names, since the registry tests look at the ids
    // alone.
    FakeFactory(int kind, QString name, QString version, QString minimum, QStringList models)
        : m_kind(kind)
        , m_name(std::move(name))
        , m_version(std::move(version))
        , m_minimum(std::move(minimum))
        , m_models(std::move(models))
    { }
    // No plug-in can come from this factory, so it serves lookups and the open that
    // noNetworkForNetworkTools expects to be refused.
    TavroPlugin *createPlugin(QWidget *) override { return nullptr; }
    QString pluginName() const override { return m_name; }
    QString pluginVersion() const override { return m_version; }
    QString manufacturerId() const override { return "VelmarT"; }
    QString manufacturerName() const override { return "Velmar Dude"; }
    QString productId() const override { return "7"; }
    QStringList modelIds() const override { return m_models; }
    void initPlugin(TavroPlugin *, taDevices *, taDevice *) override { }
    QStringList modelNames() const override { return m_models; }
    QPixmap pluginImage() const override { return QPixmap(); }
    bool hasPresets() const override { return false; }
    int presetCount() const override { return 0; }
    QString minMcuVersion() const override { return m_minimum; }
    int pluginKind() const override { return m_kind; }
    int aes67RxChannelCount() const override { return 0; }
    int aes67TxChannelCount() const override { return 0; }
    QString minFeatureVersion() const override { return "NA"; }

private:
    int m_kind;
    QString m_name, m_version, m_minimum;
    QStringList m_models;
};

// One command as the send hook saw it: the route chosen for it and the bytes handed over,
// terminator included.
struct SentCommand
{
    PluginCommandRoute route;
    QByteArray bytes;
};

QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (QAction *action : actions)
        texts << action->text();
    return texts;
}

// Presses the button with this text on the next message box that the framework runs itself.
void answerFrameworkBox(const QString &text, QMessageBox::StandardButton button)
{
    // Lives on the heap because the box comes up after this function has returned. A modal box
    // runs its own event loop, which keeps the timer firing, and so a click can reach the box
    // while the code that opened it is still waiting.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, text, button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->text() != text)
            return;
        // Stopped before the click, since the click may run further events and the timer must not
        // answer a second box.
        timer->stop();
        // The timer is the sender of the running signal and holds this lambda, so it is deleted
        // later and not on the spot.
        timer->deleteLater();
        // The box has to offer this button: button() returns null for a standard button the box
        // does not have.
        box->button(button)->click();
    });
    timer->start(20);
}

// A screen larger than the main window's minimum and lower than a tall panel (xvfb-run's).
bool screenBelowTallPanel()
{
    // A height under 1300 means the 950x1300 form cannot be shown whole and has to scroll; a width
    // of 1200 or more leaves room for its 950. Without a screen the answer is false and the tests
    // that ask are skipped.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->availableGeometry().width() >= 1200
        && screen->availableGeometry().height() < 1300;
}

} // namespace

// Qt Test pairs each slot ending in _data with the test of the same name and runs init and cleanup
// around every row, so hooks, scripted answers and recorded commands start afresh for a row. The
// temporary home and the plug-in folder last for the whole run.
class TestShellPlugins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scanFolder();
    void missingFolderLogsOnlyTheScan();
    void realPluginFolderRegistersMarvo();
    void findFactory_data();
    void findFactory();
    void aboutPlugins();

    void windowListsPlugins();
    void routing_data();
    void routing();
    void openWireAndRoundTrip();
    void panelMessageGoesWithPanel();
    void panelGetsItsRoom();
    void panelGrowsAfterItShows_data();
    void panelGrowsAfterItShows();
    void simulatedDeviceAnswers();
    void windowCloseAsksFirst_data();
    void windowCloseAsksFirst();
    void refusingPluginEndsWithTheProgram();
    void networkChangeAsksFirst_data();
    void networkChangeAsksFirst();
    void networkQuestionEndsProgram_data();
    void networkQuestionEndsProgram();
    void childPluginLookup_data();
    void childPluginLookup();
    void closeQuestion_data();
    void closeQuestion();
    void closeAskedDuringConfirmation();
    void pluginThatCannotClose_data();
    void pluginThatCannotClose();
    void firmwareCheck_data();
    void firmwareCheck();
    void noNetworkForNetworkTools();
    void panelScrollsOnASmallScreen_data();
    void panelScrollsOnASmallScreen();
    void toolShowsTheDeviceView_data();
    void toolShowsTheDeviceView();
    void timeoutCancelClosesPlugin();
    void presetsForm_data();
    void presetsForm();
    void presetsActions_data();
    void presetsActions();

private:
    std::unique_ptr<MainWindow> startWindow();
    // The panel's window is held by the host's scroll area, the one widget on the device view.
    static bool hostedOnDeviceView(MainWindow *window, QWidget *panel);
    // mcu holds the major version in the upper 16 bits and the minor in the lower, so 1.3 is (1u
    // << 16) | 3.
    DanteDevice *addDanteDevice(MainWindow *window, quint32 mcu, quint32 caps = 0);
    void openDevice(MainWindow *window, taDevice *device);
    // A present device that meets the plug-in's minimum, opened; the open plug-in.
    TavroPlugin *openDevicePlugin(MainWindow *window);
    void openTool(MainWindow *window);
    // The lines of the window's log (its plug-in scan among them), for failure messages.
    static QString windowLog(MainWindow *window);
    void answerHub(const QByteArray &word, const QByteArray &reply);

    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_home;
    // What the boxes were called, in the order shown; a box without a window title is entered by
    // its text.
    QStringList m_titles;
    QList<QMessageBox *> m_boxes;
    // Filled by the same hook as m_titles, one entry for a box, even when the detailed text is
    // empty.
    QStringList m_detailed;
    // Standard button values, used up from the front. Once the list is empty a box gets its
    // default button.
    QList<int> m_answers;
    // Plays the user in a dialog; what it returns is taken as the dialog's result. A test replaces
    // it to read or operate the dialog, and init sets it back to a rejection.
    std::function<int(QDialog &)> m_dialog;
    QList<SentCommand> m_sent;
    // Replies by the first word of a command: the key "SAVE" answers "SAVE 0\r". A word with no
    // entry gets no reply, which is how a time-out is provoked.
    QMap<QByteArray, QByteArray> m_replies;
    // Borrowed from the window that startWindow made last. While it is null the send hook records
    // commands but answers none.
    DanteModule *m_dante = nullptr;
};

void TestShellPlugins::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Home and the XDG folders are moved into the temporary directory before a window exists, so
    // paths derived from them stay clear of the user's own configuration.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
    QCoreApplication::setOrganizationName("VelmarDude");
    QCoreApplication::setApplicationName("Tavro Control Panel");
    // A queued connection looks its argument types up by name, so the enum has to be registered
    // under its qualified name to travel in one.
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    // The test copy of the plug-in folder beside this program, scanned by the window. Another
    // run of this program (one started by hand beside ctest) may be scanning it meanwhile: the
    // folder is never emptied, and each plug-in is replaced whole, by a rename of a hidden copy.
    QDir programDir(QCoreApplication::applicationDirPath());
    // mkpath also succeeds when the folder is already there, as it is on a second run.
    QVERIFY(programDir.mkpath("plugins"));
    QDir plugins(programDir.filePath("plugins"));
    const QStringList names { deviceFile, toolFile };
    for (const QString &name : names) {
        // With process id 1234 the first copy is called .ShellDevice_plugin.so.1234. The id keeps
        // two runs from writing the same file, and the leading dot hides the half-written copy
        // from an ordinary listing.
        const QString copy = plugins.filePath(
            QString(".%1.%2").arg(name).arg(QCoreApplication::applicationPid()));
        // QFile::copy does not overwrite, so a copy left by an earlier run with the same process
        // id would make the next step fail.
        QFile::remove(copy);
        QVERIFY(QFile::copy(fixture(name), copy));
        // The system call replaces an existing target in one step, whereas QFile::rename refuses
        // when the target exists. A program scanning the folder therefore finds either the old
        // library or the new one, complete.
        QCOMPARE(::rename(QFile::encodeName(copy).constData(),
                     QFile::encodeName(plugins.filePath(name)).constData()),
            0);
    }
    // A stray library would add entries to the lists that the tests compare in full. Hidden files
    // are not listed here, so the unfinished copy of another run is left alone.
    for (const QString &name : plugins.entryList(QDir::Files)) {
        if (!names.contains(name))
            QVERIFY(plugins.remove(name));
    }
}

void TestShellPlugins::init()
{
    m_titles.clear();
    m_detailed.clear();
    m_answers.clear();
    m_sent.clear();
    m_replies.clear();
    // A dialog that a test has not prepared for is cancelled at once.
    m_dialog = [](QDialog &) { return int(QDialog::Rejected); };
    // Takes the place of running a box, so nothing waits for a user. Title and detailed text are
    // noted before an answer is picked, and thus a box is on record whichever way it is answered.
    ShellPrompts::runBox = [this](QMessageBox &box) {
        m_titles << (box.windowTitle().isEmpty() ? box.text() : box.windowTitle());
        m_detailed << box.detailedText();
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        // With no scripted answer left, the box's default button is pressed, or Ok where none is
        // set.
        return int(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::Ok);
    };
    ShellPrompts::runDialog = [this](QDialog &dialog) { return m_dialog(dialog); };
    // A real exit would end the test program in the middle of a test.
    ShellPrompts::exitProcess = [](int) {};
    // Catches commands after routing, so a test can compare the chosen route without any datagram
    // being sent.
    PluginRouting::sendHook = [this](const PluginCommandRoute &route, const QByteArray &bytes) {
        m_sent << SentCommand { route, bytes };
        // The word is cut at the first space and then trimmed, so "SAVE 0\r" gives SAVE and
        // "QUERY\r" gives QUERY without its carriage return.
        const QByteArray word = bytes.split(' ').first().trimmed();
        if (m_replies.contains(word) && m_dante) {
            const QString name = route.name;
            const QByteArray reply = m_replies.value(word);
            // The reply is emitted from a later turn of the event loop, as one from a device would
            // be, and not from inside the send. With the module as context the shot is dropped if
            // the module is destroyed first.
            QTimer::singleShot(
                0, m_dante, [this, name, reply] { emit m_dante->commandResponse(name, reply); });
        }
    };
    // Starts without stored settings, so a page, folder or interface saved by the previous test
    // has no effect. A test that needs a setting writes it before startWindow.
    QFile::remove(ShellPlatform::settingsFile());
}

void TestShellPlugins::cleanup()
{
    // The hooks capture this object and in some tests local variables as well, so they must not
    // outlive the test that set them.
    ShellPrompts::restoreDefaults();
    PluginRouting::sendHook = nullptr;
    m_dante = nullptr;
}

std::unique_ptr<MainWindow> TestShellPlugins::startWindow()
{
    {
        // The inner block ends the QSettings before the window is built, and its destructor writes
        // the value out to the file.
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("network/interface", -1);
    }
    // The start-up question about going on without a network.
    m_answers << QMessageBox::Yes;
    auto window = std::make_unique<MainWindow>();
    // The start-up box and any unused answer are dropped, so that records and script cover only
    // what the test does next. m_replies and m_sent are not touched.
    m_titles.clear();
    m_detailed.clear();
    m_answers.clear();
    m_dante = window->threads()->getDanteModule();
    return window;
}

bool TestShellPlugins::hostedOnDeviceView(MainWindow *window, QWidget *panel)
{
    QWidget *view = window->findChild<QWidget *>("DeviceView");
    PluginHost *host = window->pluginHost();
    // Follows the chain both ways: the view's layout holds the host and nothing else, the host
    // names the panel as its window, and the panel is a child of the host's viewport, which is
    // where a scroll area puts its widget. A missing link gives false instead of a crash.
    return view && host && view->layout() && view->layout()->count() == 1
        && view->layout()->itemAt(0)->widget() == host && host->window() == panel
        && panel->parentWidget() == host->viewport();
}

DanteDevice *TestShellPlugins::addDanteDevice(MainWindow *window, quint32 mcu, quint32 caps)
{
    auto *device = new DanteDevice;
    device->setName(deviceName);
    device->setDevType(taDevice::DEV_TYPE_DANTE);
    device->setPresent(true);
    device->setModel("SHDEV");
    device->setManufacturer("Velmar Dude");
    device->setMcuVersion(mcu);
    device->setCapabilities(caps);
    // Transport 2 together with an address is what routing sends by datagram; with 1 the command
    // would go by conmon.
    device->setCommandTransport(2);
    // Taken from a range reserved for documentation, so it belongs to no real device.
    device->setAddress(QHostAddress("192.0.2.50"));
    window->threads()->getDanteModule()->getDanteDevices()->addDevice(device);
    // The factory is looked up with the highest version number, which passes the plug-in's minimum
    // whatever mcu says. A device with old firmware thus still gets a factory, and it is the
    // opening that must refuse it, as firmwareCheck expects.
    device->setPluginFactory(window->pluginManager()->findFactory(0xFFFFFFFF, "SHDEV", false));
    return device;
}

void TestShellPlugins::openDevice(MainWindow *window, taDevice *device)
{
    // Does the work of a menu entry. The slot takes no argument, so the device's address travels
    // as an integer in the action's data. The connection is direct, so the slot has returned
    // before this local action is destroyed.
    QAction action;
    action.setData(quint64(quintptr(device)));
    connect(&action, SIGNAL(triggered()), window, SLOT(openDevPlugin()));
    action.trigger();
}

TavroPlugin *TestShellPlugins::openDevicePlugin(MainWindow *window)
{
    openDevice(window, addDanteDevice(window, (1u << 16) | 3));
    // QVERIFY returns without a value and cannot be used in a function that returns a pointer. The
    // log is printed here instead, and the caller has to check the result for null.
    if (!window->openPlugin())
        qWarning("no plug-in opened; the window's log: %s", qPrintable(windowLog(window)));
    return window->openPlugin();
}

void TestShellPlugins::openTool(MainWindow *window)
{
    auto *tools = window->findChild<QMenu *>("menuTools");
    // A failure leaves this helper only; the calling test goes on and meets its own check of the
    // open plug-in.
    QVERIFY2(!tools->actions().isEmpty(), qPrintable(windowLog(window)));
    // The test folder holds a single application, so the first entry is the Shell Tool. With a
    // device plug-in open, this also sets off the closing of that one.
    tools->actions().first()->trigger();
}

QString TestShellPlugins::windowLog(MainWindow *window)
{
    QStringList lines;
    QListWidget *list = window->infoView()->listWidget();
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines.join(" | ");
}

void TestShellPlugins::scanFolder()
{
    QTemporaryDir dir;
    QDir plugins(dir.path());
    // The subfolder sits among the files to show that it is passed over: none of the ten expected
    // log lines names it.
    QVERIFY(plugins.mkpath("plugins/zdir"));
    plugins.cd("plugins");
    {
        // Closed at the end of the block, so the text is on disk before the scan tries to load the
        // file.
        QFile text(plugins.filePath("Alpha.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a library\n");
    }
    // The mixed case of the names tests the order of the scan. Ignoring case it is Alpha,
    // beta_other, ShellDevice, shellTool_a, ShellTool_b; a case-sensitive sort would put
    // beta_other and shellTool_a last.
    QVERIFY(QFile::copy(fixture(otherFile), plugins.filePath("beta_other.so")));
    QVERIFY(QFile::copy(fixture(deviceFile), plugins.filePath(deviceFile)));
    QVERIFY(QFile::copy(fixture(toolFile), plugins.filePath("shellTool_a.so")));
    QVERIFY(QFile::copy(fixture(toolFile), plugins.filePath("ShellTool_b.so")));

    // The second copy of the application plug-in, loaded here first, must be deleted.
    QPluginLoader second(plugins.filePath("ShellTool_b.so"));
    // Loaders of the same library file share one root object, so this guard turns null when the
    // manager deletes the root it got through its own loader.
    QPointer<QObject> secondRoot = second.instance();
    QVERIFY(secondRoot);

    PluginManager manager(nullptr);
    QStringList log;
    connect(&manager, &PluginManager::LogData, [&log](const QString &line) { log << line; });
    manager.scanPluginFolder(dir.path());

    // One line for the start, one for each of the two rejected files, three for the device plug-in
    // with its two models, and two for each copy of the tool: 1 + 2 + 3 + 4 = 10.
    QCOMPARE(log.size(), 10);
    QCOMPARE(log.at(0), QString("Scanning for plugins..."));
    // The expected beginning is 34 characters long, so a longer line shows that a reason follows
    // it. The reason's wording is left open.
    QVERIFY2(log.at(1).startsWith("Error loading plugin [Alpha.txt]: ") && log.at(1).size() > 34,
        qPrintable(log.at(1)));
    QVERIFY2(log.at(2).startsWith("Invalid Interface - loading plugin [beta_other.so]: "),
        qPrintable(log.at(2)));
    QCOMPARE(log.mid(3),
        QStringList({ "Registering plugin: ShellDevice_plugin.so",
            "Plugin: (ShellDevice_plugin.so) for Model Name: SHDEV, Successfully registered.",
            "Plugin: (ShellDevice_plugin.so) for Model Name: SHDEV_X, Successfully registered.",
            "Registering plugin: shellTool_a.so",
            "Plugin: (shellTool_a.so, Successfully registered.",
            "Registering plugin: ShellTool_b.so",
            "Plugin: (ShellTool_b.so, has already been registered under another filename." }));

    // The rejected duplicate is gone, while the copy registered first stays usable below.
    QVERIFY(!secondRoot);
    const QList<PluginEntry> apps = manager.appEntries();
    QCOMPARE(apps.size(), 1);
    QCOMPARE(apps.first().fileName, QString("shellTool_a.so"));
    QCOMPARE(manager.appFactory("Shell Tool"), apps.first().factory);
    // Names of applications are matched with their case.
    QVERIFY(!manager.appFactory("shell tool"));
    const QList<PluginEntry> devices = manager.deviceEntries();
    // One library with two model ids makes two entries, and looking up the second id leads to the
    // factory held by the first entry.
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(0).factory->modelIds(), QStringList({ "SHDEV", "SHDEV_X" }));
    QCOMPARE(manager.findFactory(0xFFFFFFFF, "SHDEV_X", false), devices.at(0).factory);
    QCOMPARE(manager.findFactory(0xFFFFFFFF, "SHTOOL", true), apps.first().factory);
}

void TestShellPlugins::missingFolderLogsOnlyTheScan()
{
    QTemporaryDir dir;
    PluginManager manager(nullptr);
    QStringList log;
    connect(&manager, &PluginManager::LogData, [&log](const QString &line) { log << line; });
    // The temporary directory has no plug-in folder inside, so the scan has to stop quietly after
    // announcing itself: no error line and no entries.
    manager.scanPluginFolder(dir.path());
    QCOMPARE(log, QStringList({ "Scanning for plugins..." }));
    QVERIFY(manager.deviceEntries().isEmpty());
    QVERIFY(manager.appEntries().isEmpty());
}

void TestShellPlugins::realPluginFolderRegistersMarvo()
{
    PluginManager manager(nullptr);
    QStringList log;
    connect(&manager, &PluginManager::LogData, [&log](const QString &line) { log << line; });
    manager.scanPluginFolder(TAVRO_BUILD_ROOT);
    QVERIFY2(
        log.contains("Plugin: (Marvo_plugin.so) for Model Name: Marvo, Successfully registered."),
        qPrintable(log.join('\n')));
    // Looks at the whole log, so another library in the folder that fails to load breaks the test
    // too, even when Marvo itself registers.
    for (const QString &line : log)
        QVERIFY2(!line.startsWith("Error") && !line.startsWith("Invalid"), qPrintable(line));
    TavroPluginFactory *marvo = manager.findFactory(0xFFFFFFFF, "Marvo", false);
    QVERIFY(marvo);
    QCOMPARE(marvo->pluginName(), QString("Marvo_Plugin"));
}

void TestShellPlugins::findFactory_data()
{
    // Each factory: "kind|version|minimum|model;model"; registered in this order.
    QTest::addColumn<QStringList>("factories");
    QTest::addColumn<quint32>("deviceVersion");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("amongApps");
    QTest::addColumn<int>("expected");
    // The highest possible number, for rows in which the device's firmware must not decide the
    // result.
    const quint32 any = 0xFFFFFFFF;
    // Version parts compare as numbers: 10 is above 2, though as text "1.10" sorts before "1.2".
    // The last column is the index of the factory expected, with -1 for none.
    QTest::newRow("1.10 is newer than 1.2")
        << QStringList { "0|1.2|1.0|M", "0|1.10|1.0|M" } << any << "M" << false << 1;
    QTest::newRow("1.10 registered first still wins")
        << QStringList { "0|1.10|1.0|M", "0|1.2|1.0|M" } << any << "M" << false << 0;
    // On a tie the later factory replaces the earlier one, so the order of registration matters
    // here.
    QTest::newRow("equal versions: the later registered")
        << QStringList { "0|2.0|1.0|M", "0|2.0|1.0|M" } << any << "M" << false << 1;
    // The device is at 1.2, which is below both 1.3 and 2.0.
    QTest::newRow("device below every minimum")
        << QStringList { "0|1.0|1.3|M", "0|1.1|2.0|M" } << ((1u << 16) | 2) << "M" << false << -1;
    // At 1.3 the device is too old for the newer plug-in, which wants 2.0, so the older plug-in at
    // index 0 wins.
    QTest::newRow("device meets only the lower minimum")
        << QStringList { "0|1.0|1.3|M", "0|1.1|2.0|M" } << ((1u << 16) | 3) << "M" << false << 0;
    // Two parts fill the upper and lower 16 bits; with three the first moves up to bit 24, the
    // second stays at bit 16 and the third takes the low bits. Thus 1.2.3 becomes 0x01020003,
    // which this device just meets.
    QTest::newRow("three-part minimum packs into the top byte")
        << QStringList { "0|1.0|1.2.3|M" } << ((1u << 24) | (2u << 16) | 3) << "M" << false << 0;
    // One step lower in the last part, 0x01020002, and the plug-in is refused.
    QTest::newRow("three-part minimum not met")
        << QStringList { "0|1.0|1.2.3|M" } << ((1u << 24) | (2u << 16) | 2) << "M" << false << -1;
    // Not even the highest device version makes this plug-in eligible.
    QTest::newRow("four-part minimum is invisible")
        << QStringList { "0|1.0|1.2.3.4|M" } << any << "M" << false << -1;
    QTest::newRow("plug-in version 0.0 is never chosen")
        << QStringList { "0|0.0|1.0|M" } << any << "M" << false << -1;
    QTest::newRow("model ids match case-sensitively")
        << QStringList { "0|1.0|1.0|M" } << any << "m" << false << -1;
    QTest::newRow("any listed model id")
        << QStringList { "0|1.0|1.0|A;M" } << any << "M" << false << 0;
    QTest::newRow("device search ignores applications")
        << QStringList { "1|1.0|1.0|M" } << any << "M" << false << -1;
    // The first application lists M second and is passed over for it; the second has M in first
    // place, hence index 1.
    QTest::newRow("applications match their first model id only")
        << QStringList { "1|1.0|1.0|A;M", "1|1.0|1.0|M" } << any << "M" << true << 1;
    QTest::newRow("application without model ids passed over")
        << QStringList { "1|1.0|1.0|" } << any << "" << true << -1;
}

void TestShellPlugins::findFactory()
{
    QFETCH(QStringList, factories);
    QFETCH(quint32, deviceVersion);
    QFETCH(QString, key);
    QFETCH(bool, amongApps);
    QFETCH(int, expected);
    // The manager is handed plain pointers. Declared ahead of it, this list is destroyed after it,
    // so the factories are there for as long as the manager is.
    std::vector<std::unique_ptr<FakeFactory>> made;
    PluginManager manager(nullptr);
    for (int i = 0; i < factories.size(); ++i) {
        const QStringList f = factories.at(i).split('|');
        // Splitting an empty string would give a list with one empty id, and the row about an
        // application without ids needs a list with none.
        const QStringList models = f.at(3).isEmpty() ? QStringList() : f.at(3).split(';');
        // The names App 0, App 1 and so on differ, because a second application of the same name
        // counts as already registered and would not be entered.
        made.push_back(std::make_unique<FakeFactory>(
            f.at(0).toInt(), QString("App %1").arg(i), f.at(1), f.at(2), models));
        manager.registerPlugin(QString("f%1.so").arg(i), made.back().get());
    }
    TavroPluginFactory *found = manager.findFactory(deviceVersion, key, amongApps);
    QCOMPARE(found, expected < 0 ? nullptr : made.at(size_t(expected)).get());
}

void TestShellPlugins::aboutPlugins()
{
    auto window = startWindow();
    AboutPluginsDialog *dialog = window->pluginManager()->aboutDialog();
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QString("About Tavro Control Plugins"));
    QStringList rows;
    // Reads the table at the moment the dialog would be on screen. The rows are cleared on each
    // call, so the second showing is compared by itself and would reveal lines added twice.
    m_dialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>("tableWidget");
        rows.clear();
        rows << table->horizontalHeaderItem(0)->text() + "|"
                + table->horizontalHeaderItem(1)->text();
        for (int r = 0; r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text() + "|" + table->item(r, 1)->text();
        return int(QDialog::Accepted);
    };
    // The device plug-in takes two rows, one for each of its entries, both labelled with its first
    // model id. Versions are padded on the left to six characters.
    const QStringList expected { "Version|Plugin", "   2.1| SHDEV", "   2.1| SHDEV",
        "   1.0| SHTOOL" };
    window->findChild<QAction *>("actionAbout_Plugins")->trigger();
    QCOMPARE(rows, expected);
    // Shown again: refilled, not added to.
    window->findChild<QAction *>("actionAbout_Plugins")->trigger();
    QCOMPARE(rows, expected);
}

void TestShellPlugins::windowListsPlugins()
{
    auto window = startWindow();
    auto *filter = window->findChild<QComboBox *>("filterComboBox");
    QStringList items;
    for (int i = 0; i < filter->count(); ++i)
        items << filter->itemText(i);
    // The empty first item stands for no filter; the two names come from the fixture's one string,
    // parted at the space.
    QCOMPARE(items, QStringList({ "", "ShellDev", "ShellDevMk2" }));
    auto *tools = window->findChild<QMenu *>("menuTools");
    QCOMPARE(actionTexts(tools->actions()), QStringList({ "Shell Tool" }));
    QCOMPARE(tools->actions().first()->data().toString(), QString("Shell Tool"));
    // Without a network the tools that need one are disabled, the others stay usable.
    QAction *rondel = tools->addAction("Rondel");
    // The entry was added by hand after start-up, so its state has to be brought up to date here.
    window->updateNetworkActions();
    QVERIFY(!rondel->isEnabled());
    QVERIFY(tools->actions().first()->isEnabled());

    // The Dante hub picks factories through the manager.
    auto *device = new DanteDevice;
    device->setName("finder");
    device->setManufacturer("Velmar Dude");
    // The module sets the factory on the device it is given; the device need not be in its list
    // for that.
    window->threads()->getDanteModule()->updatePlugin(device, "SHDEV");
    QVERIFY(device->pluginFactory());
    QCOMPARE(device->pluginFactory()->pluginName(), QString("ShellDevice_Plugin"));
    // This device was never added to a list, so the test deletes it.
    delete device;
}

void TestShellPlugins::routing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("aes67");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    const int dante = taDevice::DEV_TYPE_DANTE, aes = taDevice::DEV_TYPE_AES67,
              ctrl = taDevice::DEV_TYPE_CTRL, stream = taDevice::DEV_TYPE_AES67_STREAM;
    // Commands sent to an address use port 49494 and configuration uses 49495. Dropped and conmon
    // routes are expected with an empty address and port 0.
    QTest::newRow("dante by datagram")
        << "udp" << dante << false << int(PluginCommandRoute::DanteUdp) << "10.0.0.1" << 49494;
    // A datagram needs a destination, so without an address the command is dropped and does not
    // fall back to conmon.
    QTest::newRow("dante by datagram without address")
        << "udp-noaddr" << dante << false << int(PluginCommandRoute::Drop) << "" << 0;
    // The device set up for this row does have an address, yet the route leaves it empty.
    QTest::newRow("dante by conmon")
        << "conmon" << dante << false << int(PluginCommandRoute::DanteConmon) << "" << 0;
    QTest::newRow("aes67 control")
        << "aes" << aes << false << int(PluginCommandRoute::AES67Control) << "10.0.0.2" << 49494;
    QTest::newRow("control device")
        << "ctrl" << ctrl << false << int(PluginCommandRoute::VCTRLControl) << "10.0.0.3" << 49494;
    QTest::newRow("stream takes no command")
        << "stream" << stream << false << int(PluginCommandRoute::Drop) << "" << 0;
    QTest::newRow("unknown name") << "nobody" << dante << false << int(PluginCommandRoute::Drop)
                                  << "" << 0;
    // The name exists but belongs to an AES67 device; name and type have to match together.
    QTest::newRow("name of another type")
        << "aes" << ctrl << false << int(PluginCommandRoute::Drop) << "" << 0;
    QTest::newRow("aes67 configuration")
        << "aes" << aes << true << int(PluginCommandRoute::AES67Config) << "10.0.0.2" << 49495;
    // Configuration goes to AES67 devices, so a control device found by name and type still gets
    // none.
    QTest::newRow("configuration for a control device")
        << "ctrl" << ctrl << true << int(PluginCommandRoute::Drop) << "" << 0;
}

void TestShellPlugins::routing()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(bool, aes67);
    QFETCH(int, kind);
    QFETCH(QString, address);
    QFETCH(int, port);

    DanteDevices dante;
    auto addDante = [&](const QString &n, int transport, const QString &addr) {
        auto *d = new DanteDevice;
        d->setName(n);
        d->setDevType(taDevice::DEV_TYPE_DANTE);
        d->setCommandTransport(transport);
        // Leaves the address unset, which is the state the row without an address is about.
        if (!addr.isEmpty())
            d->setAddress(QHostAddress(addr));
        dante.addDevice(d);
    };
    addDante("udp", 2, "10.0.0.1");
    addDante("udp-noaddr", 2, "");
    addDante("conmon", 1, "10.0.0.9");
    // Parent of the three devices that are not Dante ones, so they are deleted with it at the end
    // of the test.
    QObject owner;
    auto *aes = new AES67Device(&owner);
    aes->setName("aes");
    aes->setDevType(taDevice::DEV_TYPE_AES67);
    aes->setAddress(QHostAddress("10.0.0.2"));
    auto *ctrl = new VCTRLDevice(&owner);
    ctrl->setName("ctrl");
    ctrl->setDevType(taDevice::DEV_TYPE_CTRL);
    ctrl->setAddress(QHostAddress("10.0.0.3"));
    auto *stream = new AES67Stream(&owner);
    stream->setName("stream");
    stream->setDevType(taDevice::DEV_TYPE_AES67_STREAM);
    stream->setAddress(QHostAddress("10.0.0.4"));

    taDevices all;
    // The combined list holds the Dante devices and the other three, while the Dante list is also
    // passed on its own to routeCommand.
    all.appendDevices(&dante);
    for (taDevice *d : std::initializer_list<taDevice *> { aes, ctrl, stream })
        all.addDeviceByName(d, d->devType());

    const auto t = taDevice::e_dev_type(type);
    const PluginCommandRoute route = aes67 ? PluginRouting::routeAES67Command(&all, name, t)
                                           : PluginRouting::routeCommand(&all, &dante, name, t);
    QCOMPARE(int(route.kind), kind);
    // A dropped route's name is left unchecked.
    if (kind != PluginCommandRoute::Drop)
        QCOMPARE(route.name, name);
    QCOMPARE(route.address.toString(), address);
    QCOMPARE(route.port, port);
    all.clear();
}

void TestShellPlugins::openWireAndRoundTrip()
{
    auto window = startWindow();
    DanteDevice *device = addDanteDevice(window.get(), (1u << 16) | 3);
    openDevice(window.get(), device);
    TavroPlugin *plugin = window->openPlugin();
    QVERIFY(plugin);
    QCOMPARE(plugin->device(), static_cast<taDevice *>(device));
    QCOMPARE(plugin->devices(), window->allDeviceList());
    QVERIFY(window->allDeviceList()->devices().contains(device));
    QWidget *panel = plugin->mainWindow();
    // Checked with the main window never shown, so the test below asks isHidden, which tells an
    // explicit hide from a parent that is not on screen.
    QVERIFY(hostedOnDeviceView(window.get(), panel));
    QVERIFY(!panel->isHidden());
    // The panel must not delete itself on being closed; closing the plug-in disposes of it, as
    // panelGuard shows further down.
    QVERIFY(!panel->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(window->findChild<QAction *>("actionSave_Snapshot")->isVisible());
    QVERIFY(window->findChild<QAction *>("actionLoad_Snapshot")->isVisible());

    // A command goes queued to the routing, the reply back queued to the plug-in's window.
    m_replies.insert("QUERY", "ACK QUERY ID=0\r\n");
    plugin->queueAsciiGet(deviceName, "QUERY\r");
    // Nothing has been sent yet, which proves that the command waits in the event queue and is not
    // routed from inside the call.
    QVERIFY(m_sent.isEmpty());
    // Turns the event loop until the reply has made its way through the module's signal to the
    // panel.
    QTRY_COMPARE(panel->property("lastReply").toByteArray(), QByteArray("ACK QUERY ID=0\r\n"));
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(int(m_sent.first().route.kind), int(PluginCommandRoute::DanteUdp));
    QCOMPARE(m_sent.first().route.address, QHostAddress("192.0.2.50"));
    QCOMPARE(m_sent.first().route.port, 49494);
    QCOMPARE(m_sent.first().bytes, QByteArray("QUERY\r"));

    // Status goes straight to the status bar.
    QMetaObject::invokeMethod(plugin, "updateMainWindowStatus", Q_ARG(QString, "from plug-in"));
    // Read without turning the event loop, so the text must have arrived during the call.
    QCOMPARE(window->statusBar()->currentMessage(), QString("from plug-in"));

    // Closing through the plug-in's own request: window closed, wiring gone, pointer cleared.
    QPointer<QWidget> panelGuard(panel);
    QMetaObject::invokeMethod(plugin, "pluginRequestClose");
    QVERIFY(!window->openPlugin());
    QVERIFY(!panelGuard);
    QVERIFY(!window->findChild<QAction *>("actionSave_Snapshot")->isVisible());
    QVERIFY(!window->findChild<QAction *>("actionLoad_Snapshot")->isVisible());
    // No settings were changed, so closing raised no question.
    QVERIFY(m_titles.isEmpty());
}

// "Preset saved to device." is about the panel: once the panel is closed, the status bar shows
// again what stood before it, unless the window has written something since.
void TestShellPlugins::panelMessageGoesWithPanel()
{
    auto window = startWindow();
    window->show();
    window->updateStatus("Removed Dante Device [x].");
    DanteDevice *device = addDanteDevice(window.get(), (1u << 16) | 3);
    openDevice(window.get(), device);
    TavroPlugin *plugin = window->openPlugin();
    QVERIFY(plugin);
    QMetaObject::invokeMethod(
        plugin, "updateMainWindowStatus", Q_ARG(QString, "Device connected..."));
    // A second message from the panel: what comes back on closing has to be the window's own text
    // and not the panel's earlier "Device connected...".
    QMetaObject::invokeMethod(
        plugin, "updateMainWindowStatus", Q_ARG(QString, "Preset saved to device."));
    QCOMPARE(window->statusBar()->currentMessage(), QString("Preset saved to device."));
    QMetaObject::invokeMethod(plugin, "pluginRequestClose");
    QVERIFY(!window->openPlugin());
    QCOMPARE(window->statusBar()->currentMessage(), QString("Removed Dante Device [x]."));

    // A message of the window's own after the panel's is the one that stands.
    openDevice(window.get(), device);
    plugin = window->openPlugin();
    QVERIFY(plugin);
    QMetaObject::invokeMethod(
        plugin, "updateMainWindowStatus", Q_ARG(QString, "Preset saved to device."));
    // Written while the panel is still open, so restoring the text from before the panel would
    // wrongly wipe out newer news.
    window->updateStatus("Dante device [y] found.");
    QMetaObject::invokeMethod(plugin, "pluginRequestClose");
    QVERIFY(!window->openPlugin());
    QCOMPARE(window->statusBar()->currentMessage(), QString("Dante device [y] found."));
}

void TestShellPlugins::panelGetsItsRoom()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || screen->availableGeometry().width() < 1200)
        QSKIP("needs a screen wider than the panel (run under xvfb-run)");
    // The panel's constructor reads the variable, so it is set before the plug-in opens and
    // removed right after; the panel opened next then has no form and asks for no extra room.
    qputenv("SHELL_DEVICE_FORM_SIZE", "950x500");
    auto window = startWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QSize before = window->size();
    QWidget *view = window->findChild<QWidget *>("DeviceView");
    // The view has to start narrower than the form, or the growth checked below would prove
    // nothing.
    QVERIFY(view->width() < 950);
    DanteDevice *device = addDanteDevice(window.get(), (1u << 16) | 3);
    openDevice(window.get(), device);
    qunsetenv("SHELL_DEVICE_FORM_SIZE");
    TavroPlugin *plugin = window->openPlugin();
    QVERIFY(plugin);
    // The window grows by what the form lacks, and the panel is shown whole.
    QTRY_VERIFY(plugin->mainWindow()->width() >= 950);
    QVERIFY(window->width() > before.width());
    QVERIFY(window->width() <= screen->availableGeometry().width());
    // Only the width was short: the form's height of 500 fits, so the height must stay.
    QCOMPARE(window->height(), before.height());
    QMetaObject::invokeMethod(plugin, "pluginRequestClose");

    // Closed, the panel gives its room back.
    QVERIFY(!window->openPlugin());
    // The size comes back through later layout and window events, so it is waited for.
    QTRY_COMPARE(window->size(), before);

    // A panel that fits changes nothing.
    openDevice(window.get(), device);
    QVERIFY(window->openPlugin());
    QCOMPARE(window->size(), before);
    QMetaObject::invokeMethod(window->openPlugin(), "pluginRequestClose");
    QCOMPARE(window->size(), before);

    // A size the user chose while a large panel was open is the user's to keep.
    qputenv("SHELL_DEVICE_FORM_SIZE", "950x500");
    openDevice(window.get(), device);
    qunsetenv("SHELL_DEVICE_FORM_SIZE");
    QVERIFY(window->openPlugin());
    QTRY_VERIFY(window->width() > before.width());
    // Ten pixels taller than the window made itself, so this size can only be the user's.
    const QSize chosen(window->width(), window->height() + 10);
    window->resize(chosen);
    QTRY_COMPARE(window->size(), chosen);
    QMetaObject::invokeMethod(window->openPlugin(), "pluginRequestClose");
    QVERIFY(!window->openPlugin());
    // Gives a pending return to the old size its chance to happen before the size is compared.
    QCoreApplication::processEvents();
    QCOMPARE(window->size(), chosen);
}

void TestShellPlugins::panelGrowsAfterItShows_data()
{
    // userShrinks narrows the window before the panel grows, elsewhere lets it grow while another
    // page is up, and down tells whether a vertical scroll bar is expected in the end.
    QTest::addColumn<QSize>("grown");
    QTest::addColumn<bool>("userShrinks");
    QTest::addColumn<bool>("elsewhere");
    QTest::addColumn<bool>("down");
    // Shown at 950x500, the panel then asks for more, as replies fill it.
    QTest::newRow("within the screen") << QSize(950, 600) << false << false << false;
    // The screen is lower than 1300, so this panel has to scroll.
    QTest::newRow("past the screen") << QSize(950, 1300) << false << false << true;
    QTest::newRow("after the user shrank the window")
        << QSize(950, 600) << true << false << false;
    QTest::newRow("while another page shows") << QSize(950, 600) << false << true << false;
}

// A panel that asks for more room after it shows gets it as far as the screen has it, and gives
// it back when it goes; a size the user chose stands until the panel asks for more.
void TestShellPlugins::panelGrowsAfterItShows()
{
    QFETCH(QSize, grown);
    QFETCH(bool, userShrinks);
    QFETCH(bool, elsewhere);
    QFETCH(bool, down);
    if (!screenBelowTallPanel())
        QSKIP("needs a screen larger than the window's minimum, smaller than the panel (run under "
              "xvfb-run)");
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect screenRoom = screen->availableGeometry();
    auto window = startWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QSize before = window->size();
    qputenv("SHELL_DEVICE_FORM_SIZE", "950x500");
    openDevice(window.get(), addDanteDevice(window.get(), (1u << 16) | 3));
    // Removed as soon as the panel exists; later growth is asked for through the form itself.
    qunsetenv("SHELL_DEVICE_FORM_SIZE");
    TavroPlugin *plugin = window->openPlugin();
    QVERIFY(plugin);
    QWidget *panel = plugin->mainWindow();
    auto *form = panel->findChild<QWidget *>("form");
    QVERIFY(form);
    PluginHost *host = window->pluginHost();
    QTRY_VERIFY(panel->isVisible() && panel->width() >= 950);
    // One pass over the queue may post new layout and resize events, so three are made before a
    // size is taken as final.
    const auto settled = [&] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    settled();
    // The size to be restored on closing: that at start-up, unless the user picks another while
    // the panel is open.
    QSize returnTo = before;
    if (userShrinks) {
        // 80 pixels narrower, so the panel no longer fits across and the horizontal bar appears,
        // which shows that the user's size is respected.
        const QSize chosen(window->width() - 80, window->height());
        window->resize(chosen);
        QTRY_COMPARE(window->size(), chosen);
        QTRY_VERIFY(host->horizontalScrollBar()->isVisible());
        // A change of the panel that asks for no more room leaves the user's size.
        form->updateGeometry();
        settled();
        QCOMPARE(window->size(), chosen);
        // From here on the user's size is the one to go back to, even though the window grows
        // again for the panel.
        returnTo = chosen;
    }

    if (elsewhere)
        window->findChild<QAction *>("actionDevDetails")->trigger();
    // Stands for a panel filled by replies: its minimum rises while it is already open.
    form->setMinimumSize(grown);
    if (elsewhere) {
        settled();
        // The growth happened on a hidden page, so the room has to be made once the device view
        // shows again.
        window->findChild<QAction *>("actionDeviceView")->trigger();
    }
    // Where the panel is to scroll, its height is not part of the wait but is checked further
    // down.
    QTRY_VERIFY(panel->width() >= grown.width()
        && host->verticalScrollBar()->isVisible() == down
        && (down || panel->height() >= grown.height()));
    settled();
    // Compares the frame with its position, so growth that pushes the window over the screen's
    // edge fails as well.
    QVERIFY(screenRoom.contains(window->frameGeometry()));
    // A vertical bar takes some width for itself. The window has to add that too, or a horizontal
    // bar would follow from it.
    QVERIFY(!host->horizontalScrollBar()->isVisible());
    QCOMPARE(host->verticalScrollBar()->isVisible(), down);
    if (down) {
        // Where the screen has no more room, the window takes all of its height and scrolls.
        QVERIFY(window->frameGeometry().height() >= screenRoom.height() - 1);
        QVERIFY(panel->height() >= grown.height());
    }

    QMetaObject::invokeMethod(plugin, "pluginRequestClose");
    QVERIFY(!window->openPlugin());
    QTRY_COMPARE(window->size(), returnTo);
}

void TestShellPlugins::simulatedDeviceAnswers()
{
    QUdpSocket probe;
    // Port 0 lets the system choose a free port. The number is read and the socket closed again,
    // so that the simulator can bind it.
    QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = probe.localPort();
    probe.close();
    QTemporaryDir dir;
    const QString config = dir.filePath("device.json");
    const QString ready = dir.filePath("ready");
    {
        QJsonObject device { { "name", deviceName }, { "kind", "dante" }, { "model", "SHDEV" },
            { "address", "127.0.0.1" },
            { "commands", QJsonObject { { "QUERY", "ACK QUERY ID=1 LOCKP=0\r\n" } } } };
        // The simulator listens on the port found above, on loopback, and answers QUERY with the
        // given line.
        QJsonObject root { { "command_port", port }, { "devices", QJsonArray { device } } };
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(root).toJson());
    }
    TestChild sim;
    sim.setWorkingDirectory(TAVRO_SIM_DIR);
    // Its output appears among that of the test, which helps when it fails to start.
    sim.setProcessChannelMode(QProcess::ForwardedChannels);
    sim.start(TAVRO_PYTHON,
        { "-m", "tavro_sim", "--config", config, "--only", "udp_command", "--ready", ready });
    QVERIFY(sim.waitForStarted());
    // The process may be running before its socket is bound, and a datagram sent then would be
    // lost. The ready file is the sign to go on.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 20000);

    auto window = startWindow();
    TavroPlugin *plugin = openDevicePlugin(window.get());
    QVERIFY(plugin);

    // The hub's datagram goes to the simulated device on loopback instead of its address.
    QUdpSocket hub;
    QVERIFY(hub.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // A reply datagram does not say which device it is from, so the send hook notes the name here
    // for the reader to pass on.
    QString routedName;
    connect(&hub, &QUdpSocket::readyRead, [&] {
        while (hub.hasPendingDatagrams())
            emit m_dante->commandResponse(routedName, hub.receiveDatagram().data());
    });
    // Replaces the hook from init, so the answer comes from the simulator and not from m_replies.
    PluginRouting::sendHook = [&](const PluginCommandRoute &route, const QByteArray &bytes) {
        m_sent << SentCommand { route, bytes };
        routedName = route.name;
        hub.writeDatagram(bytes, QHostAddress::LocalHost, port);
    };
    plugin->queueAsciiGet(deviceName, "QUERY\r");
    // the simulator's answer, later on a loaded machine
    QTRY_COMPARE_WITH_TIMEOUT(plugin->mainWindow()->property("lastReply").toByteArray(),
        QByteArray("ACK QUERY ID=1 LOCKP=0\r\n"), 15000);
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(int(m_sent.first().route.kind), int(PluginCommandRoute::DanteUdp));
    // The route still carries the ordinary command port; only the hook diverted the bytes to the
    // simulator's.
    QCOMPARE(m_sent.first().route.port, 49494);
    // The hook refers to local variables, so it goes before they do.
    PluginRouting::sendHook = nullptr;
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
}

void TestShellPlugins::windowCloseAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("cancel keeps the window") << int(QMessageBox::Cancel) << false;
    QTest::newRow("close ends plug-in and window") << int(QMessageBox::Close) << true;
}

void TestShellPlugins::windowCloseAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    auto window = startWindow();
    window->show();
    QVERIFY(openDevicePlugin(window.get()));
    // Without unsaved changes the window would close and raise no question.
    window->openPlugin()->setSettingsChanged(true);
    m_answers << answer;
    // close() returns whether the window accepted, so Cancel must make it false.
    QCOMPARE(window->close(), closes);
    QCOMPARE(m_titles, QStringList({ "Configuration Warning" }));
    // The plug-in shares the window's fate: kept on Cancel, gone on Close.
    QCOMPARE(window->openPlugin() == nullptr, closes);
}

void TestShellPlugins::refusingPluginEndsWithTheProgram()
{
    auto window = startWindow();
    window->show();
    TavroPlugin *plugin = openDevicePlugin(window.get());
    QVERIFY(plugin);
    // The panel now ignores its close event, so the plug-in cannot be closed in the usual way.
    plugin->mainWindow()->setProperty("refuseClose", true);
    QPointer<TavroPlugin> guard(plugin);
    QVERIFY(window->close());
    // The window has closed over the refusal, and the plug-in is still the open one. It is
    // destroyed only with the window, which the guard checks next.
    QCOMPARE(window->openPlugin(), plugin);
    window.reset();
    QVERIFY(!guard);
}

void TestShellPlugins::networkChangeAsksFirst_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("interface choice, cancelled")
        << "actionNetworkInterface" << int(QMessageBox::Cancel) << false;
    QTest::newRow("interface choice, closed")
        << "actionNetworkInterface" << int(QMessageBox::Close) << true;
    QTest::newRow("rediscovery, cancelled")
        << "actionDante_Rediscover_Devices" << int(QMessageBox::Cancel) << false;
}

void TestShellPlugins::networkChangeAsksFirst()
{
    QFETCH(QString, action);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    auto window = startWindow();
    TavroPlugin *plugin = openDevicePlugin(window.get());
    QVERIFY(plugin);
    plugin->setSettingsChanged(true);
    m_answers << answer;
    auto *trigger = window->findChild<QAction *>(action);
    // Start-up went on without a network, so the action may be disabled, and trigger() does
    // nothing on a disabled action.
    trigger->setEnabled(true);
    trigger->trigger();
    QVERIFY(!m_titles.isEmpty());
    // Only the first box is compared, because more may follow once the plug-in has closed and the
    // action goes on.
    QCOMPARE(m_titles.first(), QString("Configuration Warning"));
    QCOMPARE(window->openPlugin() == nullptr, closes);
    if (!closes)
        QVERIFY(!window->networkDialog()->isVisible());
    // Puts away the interface choice that may be up after the answer Close.
    window->networkDialog()->hide();
}

void TestShellPlugins::networkQuestionEndsProgram_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("question closed") << int(QMessageBox::Close);
    QTest::newRow("interface choice cancelled") << int(QMessageBox::No);
}

// After start-up as at start-up: an open plug-in with changes asks nothing, the program ends.
// The hubs' threads run by now: the window closes and the event loop ends with 0, so that the
// program leaves main through its normal end instead of exiting from under the threads.
void TestShellPlugins::networkQuestionEndsProgram()
{
    QFETCH(int, answer);
    auto window = startWindow();
    window->show();
    QPointer<TavroPlugin> plugin = openDevicePlugin(window.get());
    QVERIFY(plugin);
    plugin->setSettingsChanged(true);
    // Not even a plug-in that holds the program's close keeps it.
    QMetaObject::invokeMethod(plugin, "block_close_event", Q_ARG(bool, true));
    // Lets the plug-in's request reach the window if it was queued.
    QCoreApplication::processEvents();
    // Both ways out are recorded apart, to prove that the program took the orderly one.
    QList<int> exits, quits;
    ShellPrompts::exitProcess = [&exits](int code) { exits << code; };
    ShellPrompts::quitApplication = [&quits](int code) { quits << code; };
    m_answers << answer;
    m_titles.clear();
    window->checkNetworkAndDanteServices();
    // One request to leave the event loop, with code 0; a second would fail the comparison too.
    QCOMPARE(quits, QList<int> { 0 });
    QVERIFY(exits.isEmpty());
    QVERIFY(!m_titles.contains("Configuration Warning"));
    QVERIFY(!plugin);
    QVERIFY(!window->isVisible());
    window->networkDialog()->hide();
}

void TestShellPlugins::childPluginLookup_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("plugin");
    QTest::newRow("listed application") << "SHTOOL"
                                        << "Shell Tool";
    QTest::newRow("device model is no application") << "SHDEV"
                                                    << "";
    QTest::newRow("unknown model") << "NOPE"
                                   << "";
}

void TestShellPlugins::childPluginLookup()
{
    QFETCH(QString, model);
    QFETCH(QString, plugin);
    auto window = startWindow();
    TavroPlugin *open = openDevicePlugin(window.get());
    QVERIFY(open);
    // Watches for the signal that carries the answer back, and has to be in place before the
    // question is asked.
    QSignalSpy answers(open, SIGNAL(openChildPlugin(TavroPluginFactory *)));
    QMetaObject::invokeMethod(open, "getPlugin", Q_ARG(QString, model));
    QTRY_COMPARE(answers.count(), 1);
    // A failed lookup is answered as well, with a null factory, which the rows express as an empty
    // plug-in name.
    auto *factory = answers.first().first().value<TavroPluginFactory *>();
    QCOMPARE(factory ? factory->pluginName() : QString(), plugin);
}

void TestShellPlugins::closeQuestion_data()
{
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QByteArray>("saveReply");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("openAfter");
    const int save = QMessageBox::Save, close = QMessageBox::Close, cancel = QMessageBox::Cancel,
              yes = QMessageBox::Yes, no = QMessageBox::No;
    const QString warning = "Configuration Warning", confirm = "Confirmation";
    // The answers are used up one for a box, so each row lists as many as it has titles.
    QTest::newRow("cancel keeps the device plug-in")
        << QList<int> { cancel } << QByteArray() << QStringList { warning } << false << "device";
    QTest::newRow("close opens the tool")
        << QList<int> { close } << QByteArray() << QStringList { warning } << false << "tool";
    QTest::newRow("save, confirmed, acknowledged")
        << QList<int> { save, yes } << QByteArray("ACK SAVE\r\n")
        << QStringList { warning, confirm } << true << "tool";
    // The device's refusal counts as an answer, so the tool opens just as after an ACK.
    QTest::newRow("save refused by the device still ends the wait")
        << QList<int> { save, yes } << QByteArray("NACK SAVE\r\n")
        << QStringList { warning, confirm } << true << "tool";
    // No goes back to the first question, which the third answer then cancels, so nothing is sent
    // and the device plug-in stays.
    QTest::newRow("confirmation declined asks again")
        << QList<int> { save, no, cancel } << QByteArray()
        << QStringList { warning, confirm, warning } << false << "device";
}

void TestShellPlugins::closeQuestion()
{
    QFETCH(QList<int>, answers);
    QFETCH(QByteArray, saveReply);
    QFETCH(QStringList, titles);
    QFETCH(bool, saved);
    QFETCH(QString, openAfter);
    auto window = startWindow();
    TavroPlugin *plugin = openDevicePlugin(window.get());
    QVERIFY(plugin);
    plugin->setSettingsChanged(true);
    if (!saveReply.isEmpty())
        m_replies.insert("SAVE", saveReply);
    // Set after startWindow, which empties the script.
    m_answers = answers;
    // Opening another plug-in first has to close the one with changes, and that brings up the
    // question.
    openTool(window.get());
    QCOMPARE(m_titles, titles);
    QCOMPARE(m_sent.size(), saved ? 1 : 0);
    if (saved)
        QCOMPARE(m_sent.first().bytes, QByteArray("SAVE 0\r"));
    QVERIFY(window->openPlugin());
    QCOMPARE(window->openPlugin()->factory()->pluginName(),
        openAfter == "tool" ? QString("Shell Tool") : QString("ShellDevice_Plugin"));
}

// The plug-in asks to be closed while "Confirmation" is up (its own time-out box answered
// Cancel): the nested question closes it, and the outer one ends without showing its box again.
void TestShellPlugins::closeAskedDuringConfirmation()
{
    auto window = startWindow();
    QPointer<TavroPlugin> plugin = openDevicePlugin(window.get());
    QVERIFY(plugin);
    plugin->setSettingsChanged(true);
    // The number of titles so far tells which box is up: the first is answered Save, the second
    // sends the plug-in's own close request, and the third, raised from within that request, is
    // answered Close.
    ShellPrompts::runBox = [this, &plugin](QMessageBox &box) {
        m_titles << box.windowTitle();
        if (m_titles.size() == 1)
            return int(QMessageBox::Save);
        if (m_titles.size() == 2) {
            // Runs to its end before the next line, so the plug-in has already been closed by the
            // nested question when the second box returns.
            emit plugin->pluginRequestClose();
            // On its own this answer would bring the first question back, as closeQuestion shows;
            // with the plug-in gone it must not.
            return int(QMessageBox::No);
        }
        return int(QMessageBox::Close);
    };
    openTool(window.get());
    QCOMPARE(m_titles,
        QStringList({ "Configuration Warning", "Confirmation", "Configuration Warning" }));
    QVERIFY(!plugin);
    // Save was chosen at first but never confirmed, so no command may have gone out.
    QVERIFY(m_sent.isEmpty());
    QVERIFY(window->openPlugin());
    QCOMPARE(window->openPlugin()->factory()->pluginName(), QString("Shell Tool"));
}

void TestShellPlugins::pluginThatCannotClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("flag set by the plug-in") << "flag";
    QTest::newRow("window refuses to close") << "window";
}

void TestShellPlugins::pluginThatCannotClose()
{
    QFETCH(QString, how);
    auto window = startWindow();
    TavroPlugin *plugin = openDevicePlugin(window.get());
    QVERIFY(plugin);
    if (how == "flag") {
        QMetaObject::invokeMethod(plugin, "setPluginCannotClose", Q_ARG(bool, true));
        // Lets the flag reach the window if it was queued, before the tool is tried.
        QCoreApplication::processEvents();
    } else {
        plugin->mainWindow()->setProperty("refuseClose", true);
    }
    openTool(window.get());
    QCOMPARE(window->openPlugin(), plugin);
    // The flag is explained to the user in a box, while a panel that ignores its close event keeps
    // its place without one.
    QCOMPARE(m_titles, how == "flag" ? QStringList { "Active Plugin Warning" } : QStringList {});
    QVERIFY(plugin->mainWindow()->isVisible() || !window->isVisible());
    plugin->mainWindow()->setProperty("refuseClose", false);
    // A plug-in that goes away with its flag still set leaves nothing blocked behind.
    delete plugin;
    QVERIFY(!window->openPlugin());
    m_titles.clear();
    // The same step that was blocked above now succeeds, without a warning.
    openTool(window.get());
    QVERIFY(m_titles.isEmpty());
    QVERIFY(window->openPlugin());
}

void TestShellPlugins::firmwareCheck_data()
{
    QTest::addColumn<quint32>("mcu");
    QTest::addColumn<quint32>("caps");
    QTest::addColumn<bool>("opens");
    // 1.2 against the fixture's minimum of 1.3; the next row is exactly 1.3, which is enough.
    QTest::newRow("below the minimum") << ((1u << 16) | 2) << 0u << false;
    QTest::newRow("at the minimum") << ((1u << 16) | 3) << 0u << true;
    // The value has bits 31 and 4 set, and together they waive the check. The row after it has bit
    // 31 alone and is refused.
    QTest::newRow("below, but the device skips the check")
        << ((1u << 16) | 2) << 0x80000010u << true;
    QTest::newRow("below, one of the two bits") << ((1u << 16) | 2) << 0x80000000u << false;
}

void TestShellPlugins::firmwareCheck()
{
    QFETCH(quint32, mcu);
    QFETCH(quint32, caps);
    QFETCH(bool, opens);
    auto window = startWindow();
    DanteDevice *device = addDanteDevice(window.get(), mcu, caps);
    openDevice(window.get(), device);
    QCOMPARE(window->openPlugin() != nullptr, opens);
    if (opens) {
        QVERIFY(m_titles.isEmpty());
    } else {
        // This box has no window title, so the hook entered its text.
        QCOMPARE(m_titles, QStringList({ "Warning:  Device MCU firmware version not supported." }));
        // The box hands its detailed text back with plain line ends.
        QCOMPARE(m_detailed.first(),
            QString("The software requires the device MCU firmware version \n"
                    "to be greater or equal to 1.3"));
    }
}

void TestShellPlugins::noNetworkForNetworkTools()
{
    auto window = startWindow();
    FakeFactory rondel(1, "Rondel", "1.0", "1.0", { "Rondel" });
    window->pluginManager()->registerPlugin("rondel.so", &rondel);
    // The plug-in was registered after start-up, so an action made here carries its name in the
    // way the menu's entries do.
    QAction action;
    action.setData(QString("Rondel"));
    connect(&action, SIGNAL(triggered()), window.get(), SLOT(actionOpenAppPlugin()));
    action.trigger();
    QCOMPARE(m_titles, QStringList({ "No Network" }));
    QVERIFY(!window->openPlugin());
    // Any other application plug-in opens without a network, bound to the list and no device.
    openTool(window.get());
    TavroPlugin *tool = window->openPlugin();
    QVERIFY(tool);
    QVERIFY(!tool->device());
    QCOMPARE(tool->devices(), window->allDeviceList());
    QVERIFY(hostedOnDeviceView(window.get(), tool->mainWindow()));
    QVERIFY(!window->findChild<QAction *>("actionSave_Snapshot")->isVisible());
}

void TestShellPlugins::panelScrollsOnASmallScreen_data()
{
    // across and down say which scroll bars must show: the horizontal and the vertical one.
    QTest::addColumn<QSize>("form");
    QTest::addColumn<QString>("closedBy");
    QTest::addColumn<bool>("across");
    QTest::addColumn<bool>("down");
    // The host departs from a bare layout here: a panel taller or wider than the screen scrolls
    // instead of being cut; one that fits shows no scroll bar. Each way of closing it goes.
    QTest::newRow("taller, plug-in closes") << QSize(950, 1300) << "plug-in" << false << true;
    QTest::newRow("taller, host closes") << QSize(950, 1300) << "host" << false << true;
    QTest::newRow("taller, program exits") << QSize(950, 1300) << "exit" << false << true;
    QTest::newRow("wider, plug-in closes") << QSize(1700, 500) << "plug-in" << true << false;
    QTest::newRow("fits, host closes") << QSize(700, 450) << "host" << false << false;
    QTest::newRow("fits, program exits") << QSize(700, 450) << "exit" << false << false;
}

void TestShellPlugins::panelScrollsOnASmallScreen()
{
    QFETCH(QSize, form);
    QFETCH(QString, closedBy);
    QFETCH(bool, across);
    QFETCH(bool, down);
    if (!screenBelowTallPanel())
        QSKIP("needs a screen larger than the window's minimum, smaller than the panel (run under "
              "xvfb-run)");
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenRoom = screen->availableGeometry().size();
    auto window = startWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QSize before = window->size();
    qputenv("SHELL_DEVICE_FORM_SIZE", QByteArray::number(form.width()) + 'x'
            + QByteArray::number(form.height()));
    DanteDevice *device = addDanteDevice(window.get(), (1u << 16) | 3);
    openDevice(window.get(), device);
    qunsetenv("SHELL_DEVICE_FORM_SIZE");
    TavroPlugin *plugin = window->openPlugin();
    QVERIFY(plugin);
    // Guarded, as each way of closing has to destroy the panel and not just hide it.
    QPointer<QWidget> panel = plugin->mainWindow();
    QVERIFY(hostedOnDeviceView(window.get(), panel));
    PluginHost *host = window->pluginHost();
    QTRY_VERIFY(panel->isVisible());
    QCoreApplication::processEvents();

    // The main window stays on the screen; the panel is never squeezed below its form.
    const QSize outer = window->frameGeometry().size();
    QVERIFY2(outer.width() <= screenRoom.width() && outer.height() <= screenRoom.height(),
        qPrintable(QString("%1x%2").arg(outer.width()).arg(outer.height())));
    QTRY_VERIFY(panel->width() >= form.width() && panel->height() >= form.height());
    QCOMPARE(host->horizontalScrollBar()->isVisible(), across);
    QCOMPARE(host->verticalScrollBar()->isVisible(), down);
    // Scrolled to the end, the panel's far edge shows in the view.
    for (QScrollBar *bar : { host->horizontalScrollBar(), host->verticalScrollBar() })
        bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    // The panel's place as seen in the viewport; once scrolled, its top left may lie at negative
    // coordinates. With both bars at their maximum the bottom right corner has to be inside.
    const QRect shown(panel->mapTo(host->viewport(), QPoint(0, 0)), panel->size());
    QVERIFY(host->viewport()->rect().contains(shown.bottomRight()));

    // Guarded before the window may be destroyed, since asking the host for it afterwards would be
    // too late.
    QPointer<QWidget> viewport = host->viewport();
    if (closedBy == "plug-in") {
        QMetaObject::invokeMethod(plugin, "pluginRequestClose");
    } else if (closedBy == "host") {
        QVERIFY(window->closeOpenPlugin());
    } else {
        // Destroying the window stands for the end of the program with a panel still open.
        window.reset();
        QVERIFY(!panel);
        QVERIFY(!viewport);
        // The remaining checks need the window, which is gone in this case.
        return;
    }
    QVERIFY(!window->openPlugin());
    QVERIFY(!panel);
    QVERIFY(!host->window());
    // The host is kept and emptied, not replaced, so the next panel moves into the same one.
    QCOMPARE(window->pluginHost(), host);
    // The room the panel took is given back.
    QTRY_COMPARE(window->size(), before);
    QCOMPARE(host->verticalScrollBar()->isVisible(), false);
    // The empty host takes the next panel.
    openDevice(window.get(), device);
    QVERIFY(window->openPlugin());
    QVERIFY(hostedOnDeviceView(window.get(), window->openPlugin()->mainWindow()));
}

void TestShellPlugins::toolShowsTheDeviceView_data()
{
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("pageAction");
    QTest::addColumn<int>("page");
    // With "debug" on the window comes up on the log by itself.
    QTest::newRow("log at start-up") << true << QString() << 2;
    QTest::newRow("details chosen") << false << QString("actionDevDetails") << 3;
}

void TestShellPlugins::toolShowsTheDeviceView()
{
    QFETCH(bool, debug);
    QFETCH(QString, pageAction);
    QFETCH(int, page);
    {
        // Written before startWindow, which adds its own key to the same file. The block ends the
        // QSettings, and so the values are written out in time.
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("mainwindow/debug", debug);
        settings.setValue("mainwindow/stacked_widget_idx", 2);
    }
    auto window = startWindow();
    auto *stack = window->findChild<QStackedWidget *>("stackedWidget");
    if (!pageAction.isEmpty())
        window->findChild<QAction *>(pageAction)->trigger();
    // Makes sure that another page is up first, so that the change to the device view is the
    // tool's doing.
    QTRY_COMPARE(stack->currentIndex(), page);
    QVERIFY(!window->openPlugin());

    openTool(window.get());
    TavroPlugin *tool = window->openPlugin();
    QVERIFY(tool);
    QCOMPARE(stack->currentWidget(), window->findChild<QWidget *>("DeviceView"));
    // The main window is never shown here, so isVisible would be false; this asks whether the
    // panel would be seen if its page were.
    QVERIFY(tool->mainWindow()->isVisibleTo(stack->currentWidget()));
}

void TestShellPlugins::timeoutCancelClosesPlugin()
{
    auto window = startWindow();
    TavroPlugin *plugin = openDevicePlugin(window.get());
    QVERIFY(plugin);
    // Armed before the command goes out, because the box blocks the code that raises it until
    // somebody answers.
    answerFrameworkBox(timeoutText, QMessageBox::Cancel);
    // m_replies has no entry for QUERY, so the command is never answered and has to time out.
    plugin->queueAsciiGet(deviceName, "QUERY\r");
    QTRY_VERIFY_WITH_TIMEOUT(!window->openPlugin(), 15000);
    // Cancel must not send the command a second time.
    QCOMPARE(m_sent.size(), 1);
    QVERIFY(!window->findChild<QAction *>("actionSave_Snapshot")->isVisible());
}

void TestShellPlugins::presetsForm_data()
{
    QTest::addColumn<bool>("recall");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("sync");
    QTest::addColumn<bool>("lock");
    QTest::newRow("store, ten locations") << false << 10 << false << false;
    QTest::newRow("store, locked device") << false << 10 << false << true;
    QTest::newRow("recall with sync option") << true << 10 << true << false;
    // With no locations to offer, the device groups are hidden and files remain the one choice.
    QTest::newRow("no device presets") << true << 0 << false << false;
}

void TestShellPlugins::presetsForm()
{
    QFETCH(bool, recall);
    QFETCH(int, count);
    QFETCH(bool, sync);
    QFETCH(bool, lock);
    Presets dialog;
    dialog.configure(recall, count, sync, lock);
    const Ui_Presets &ui = dialog.form();
    QCOMPARE(dialog.windowTitle(), QString("Configuration Presets"));
    // Icons that name no resource come out empty.
    QVERIFY(!dialog.windowIcon().availableSizes().isEmpty());
    QVERIFY(!ui.btnSaveFile->icon().availableSizes().isEmpty());
    QVERIFY(!ui.btnLoadFile->icon().availableSizes().isEmpty());
    QCOMPARE(dialog.size(), QSize(480, 210));
    // Page 0 is for storing and page 1 for recalling.
    QCOMPARE(ui.stackedWidget->currentIndex(), recall ? 1 : 0);
    QComboBox *box = recall ? ui.cbPresetSelect_recall : ui.cbPresetSelect_store;
    QCOMPARE(box->count(), count);
    if (count == 10) {
        QCOMPARE(box->itemText(0), QString("Default"));
        QCOMPARE(box->itemText(4), QString("Preset 4"));
        QCOMPARE(box->itemText(9), QString("Preset 9"));
        // The location's number is kept as the item's data, so the command does not depend on the
        // text shown.
        QCOMPARE(box->itemData(4).toInt(), 4);
    }
    // The dialog is never shown in this test, so isVisible would be false for all its parts;
    // isHidden reports what configure set.
    QCOMPARE(!ui.storeDeviceGroup->isHidden(), count > 0);
    QCOMPARE(!ui.recallDeviceGroup->isHidden(), count > 0);
    // A locked device takes no presets, but saving to a file has nothing to do with the lock and
    // stays enabled, as the last check shows.
    QCOMPARE(ui.storeDeviceGroup->isEnabled(), !lock);
    QCOMPARE(!ui.suppress_sync_to_dev_checkBox->isHidden(), sync);
    QVERIFY(ui.storeFileGroup->isEnabled());
}

void TestShellPlugins::presetsActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QByteArray>("sent");
    // Looked at only in the rows that send no command; the others leave it invalid.
    QTest::addColumn<QVariant>("suppress");
    QTest::newRow("store to preset 4")
        << "actionSave_Snapshot"
        << "btnSaveDevice" << false << QByteArray("SAVE 4\r") << QVariant();
    QTest::newRow("restore defaults")
        << "actionSave_Snapshot"
        << "btnRestoreDefaults" << false << QByteArray("DEFAULTS\r") << QVariant();
    QTest::newRow("recall preset 4")
        << "actionLoad_Snapshot"
        << "btnLoadDevice" << false << QByteArray("LOAD 4\r") << QVariant();
    // The panel is told whether to suppress the sync, the opposite of what the box asks: ticked
    // passes false, not ticked passes true.
    QTest::newRow("file with sync ticked")
        << "actionLoad_Snapshot"
        << "btnLoadFile" << true << QByteArray() << QVariant(false);
    QTest::newRow("file with sync not ticked")
        << "actionLoad_Snapshot"
        << "btnLoadFile" << false << QByteArray() << QVariant(true);
}

void TestShellPlugins::presetsActions()
{
    QFETCH(QString, action);
    QFETCH(QString, button);
    QFETCH(bool, tick);
    QFETCH(QByteArray, sent);
    QFETCH(QVariant, suppress);
    auto window = startWindow();
    TavroPlugin *plugin = openDevicePlugin(window.get());
    QVERIFY(plugin);
    QWidget *panel = plugin->mainWindow();
    // The panel's answer about the sync option comes from this property, so it is set before the
    // dialog is opened.
    panel->setProperty("syncOption", true);

    const QString file = m_home.filePath("load.cfg");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("preset bytes");
    }
    // Gives the file only when title and filter are as expected. Otherwise the empty name looks
    // like a cancelled choice, nothing is loaded, and the comparison below fails.
    Presets::openFileName = [file](const QString &title, const QString &, const QString &filter) {
        return title == "Select Preset Configuration File" && filter == "cfg (*.cfg)" ? file
                                                                                      : QString();
    };
    m_dialog = [&](QDialog &dialog) {
        auto *presets = qobject_cast<Presets *>(&dialog);
        // Any dialog other than the presets one is turned down.
        if (!presets)
            return int(QDialog::Rejected);
        // Both pages are set to location 4, so the row need not say which of them is in use.
        presets->form().cbPresetSelect_store->setCurrentIndex(4);
        presets->form().cbPresetSelect_recall->setCurrentIndex(4);
        presets->form().suppress_sync_to_dev_checkBox->setChecked(tick);
        // The click runs the button's whole action before it returns, so the dialog's result can
        // be read right after.
        dialog.findChild<QPushButton *>(button)->click();
        return dialog.result();
    };
    window->findChild<QAction *>(action)->trigger();
    if (!sent.isEmpty()) {
        // The command is queued on its way out, so it is waited for, while the file's contents
        // below are there at once.
        QTRY_COMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent.first().bytes, sent);
    } else {
        QCOMPARE(panel->property("loadedSnapshot").toByteArray(), QByteArray("preset bytes"));
        QCOMPARE(panel->property("suppressSync"), suppress);
        // The chosen file's folder is remembered for the next time.
        QCOMPARE(window->settings()->value("presetFolder").toString(), m_home.path());
    }
}

// Supplies a main function with a QApplication, which the widgets need before the first of them is
// made.
QTEST_MAIN(TestShellPlugins)
#include "tst_shell_plugins.moc"
