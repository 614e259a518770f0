/*
 * Tests the main window with no network interface set, by putting device records into its lists
 * and emitting the modules' signals by hand. The checks then compare the trees, menus, boxes and
 * started programs with what is expected. Around each test and data row, init installs recording
 * handlers and removes the settings file, and cleanup restores the real handlers. Most signals and
 * window calls name a device by its position in a record list, which can differ from its row in
 * the tree, and several tests turn on that difference.
 */
#include <DanteServices.h>
#include <DeviceMenus.h>
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>

#include <AES67Device.h>
#include <AES67Devices.h>
#include <AES67Module.h>

#include <VCTRLDevice.h>
#include <VCTRLDevices.h>
#include <VCTRLModule.h>

#include <taDevices.h>

#include <DomainLoginDialog.h>

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// What the user would have seen of one box. The file chooser is logged in the same form, so a test
// can check the order of both in one list.
struct SeenBox
{
    QString title;
    QString text;
    // The box's detailed text; empty for the file chooser.
    QString detail;
};

struct MenuSeen
{
    // Texts of the top level, in menu order.
    QStringList entries;
    // Lines of all submenus in one list, with the marker "(enabled)" after a line that can be
    // chosen.
    QStringList info;
    // Keyed by entry text, and filled just for entries with a tool tip of their own.
    QMap<QString, QString> toolTips;
};

// Copies the texts out, since the menu may be gone by the time the test looks at them. It goes one
// submenu deep.
MenuSeen readMenu(QMenu &menu)
{
    MenuSeen seen;
    for (QAction *action : menu.actions()) {
        seen.entries << action->text();
        // Qt falls back to the action's text when no tool tip was set, so an equal text counts as
        // none.
        if (!action->toolTip().isEmpty() && action->toolTip() != action->text())
            seen.toolTips.insert(action->text(), action->toolTip());
        if (action->menu()) {
            for (QAction *line : action->menu()->actions()) {
                seen.info << line->text();
                // danteMenu counts these markers and expects none, as the device info is there to
                // be read, not clicked.
                if (line->isEnabled())
                    seen.info << "(enabled)";
            }
        }
    }
    return seen;
}

} // namespace

// The window without a network: Dante Controller start and the Dante device menu.
class TestShell3Window : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this before each test and again before each data row, and cleanup after it.
    void init();
    void cleanup();
    void danteController_data();
    void danteController();
    void helpPage_data();
    void helpPage();
    void danteMenu_data();
    void danteMenu();
    void channelRows();
    void doubleClickOnLostDevice();
    void aes67RowsFollowTheirRecords();
    void rowsAmongManyRecords();
    void allDevicesFollowTheLists();
    void domainWithoutManager();

private:
    std::unique_ptr<MainWindow> startWindow();
    DanteDevice *addDante(MainWindow *window, const QString &name);
    // The numbering starts at first, which lets a test add records that do not clash with earlier
    // ones.
    static void addAes67(AES67Devices *list, int n, const QString &prefix, int first = 0);
    static void addControl(VCTRLDevices *list, int n, const QString &prefix);
    // The names the tree shows, in its (sorted) row order, and each top-level row's record.
    static QStringList shownNames(QTreeView *tree);
    void rightClick(QTreeView *view, int row, const QModelIndex &parent = {});

    QTemporaryDir m_home;
    // Stays empty and serves as the whole PATH, so a program lookup there finds nothing.
    QTemporaryDir m_bin;
    QList<SeenBox> m_boxes;
    // Button texts to press, one used up per box, in order.
    QStringList m_clicks;
    // One entry per program start: the path, a bar, then the arguments joined by spaces.
    QStringList m_started;
    // The answer of the replaced file chooser. init does not reset it, so a test that needs it
    // sets it.
    QString m_chosenFile;
    QList<MenuSeen> m_menus;
};

// The environment must be in place before the first window, so that settings and data land in the
// temporary home and not in the user's own. The application names also enter into Qt's default
// paths.
void TestShell3Window::initTestCase()
{
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
    // No Dante Controller on the search path.
    qputenv("PATH", m_bin.path().toLocal8Bit());
    QCoreApplication::setOrganizationName("VelmarDude");
    QCoreApplication::setApplicationName("Tavro Control Panel");
}

void TestShell3Window::init()
{
    m_boxes.clear();
    m_clicks.clear();
    m_started.clear();
    m_menus.clear();
    // With Search queued, the first box gets Search pressed and the next one finds the queue empty
    // and is answered with Yes. A queued text that no button carries is used up as well and also
    // ends in Yes.
    ShellPrompts::runBox = [this](QMessageBox &box) {
        m_boxes << SeenBox { box.windowTitle(), box.text(), box.detailedText() };
        const QString wanted = m_clicks.isEmpty() ? QString() : m_clicks.takeFirst();
        for (QAbstractButton *button : box.buttons()) {
            if (!wanted.isEmpty() && button->text() == wanted) {
                // A real click matters because standardButton gives NoButton for a button added
                // with its own text; the box then knows the choice from the click alone.
                button->click();
                return int(box.standardButton(button));
            }
        }
        return int(QMessageBox::Yes);
    };
    ShellPrompts::runDialog = [](QDialog &) { return int(QDialog::Rejected); };
    ShellPrompts::exitProcess = [](int) {};
    // Logged among the boxes, which is how danteController sees that the chooser came after the
    // warning.
    DanteServices::openFileName = [this](const QString &title, const QString &, const QString &) {
        m_boxes << SeenBox { "file dialog", title, QString() };
        return m_chosenFile;
    };
    // Reports success without starting anything.
    DanteServices::startDetached = [this](const QString &program, const QStringList &arguments) {
        m_started << program + "|" + arguments.join(' ');
        return true;
    };
    // Reads the menu and picks nothing, so no entry takes effect.
    DeviceMenus::runMenu = [this](QMenu &menu, const QPoint &) -> QAction * {
        m_menus << readMenu(menu);
        return nullptr;
    };
    // A path or interface remembered by the previous test would change how the next window starts.
    QFile::remove(ShellPlatform::settingsFile());
}

// The handlers hold a pointer to this object and some refer to a test's local variables, so they
// must not stay in place after the test.
void TestShell3Window::cleanup()
{
    ShellPrompts::restoreDefaults();
    DanteServices::restoreDefaults();
    DeviceMenus::restoreDefaults();
}

// Building the window without a network may raise boxes of its own. They are dropped here, so that
// tests count just the boxes they cause.
std::unique_ptr<MainWindow> TestShell3Window::startWindow()
{
    auto window = std::make_unique<MainWindow>();
    m_boxes.clear();
    window->show();
    return window;
}

// The record is complete and in the list before the signal goes out, because the signal carries
// nothing but its position. The first device added to an empty list is announced as 0.
DanteDevice *TestShell3Window::addDante(MainWindow *window, const QString &name)
{
    DanteModule *dante = window->threads()->getDanteModule();
    auto *dev = new DanteDevice;
    dev->setName(name);
    dev->setPresent(true);
    dante->getDanteDevices()->addDevice(dev);
    emit dante->danteThreadsDeviceAdd(dante->getDanteDevices()->danteDevices().indexOf(dev));
    return dev;
}

// The event is handled before this returns, so m_menus can be checked directly afterwards. A child
// row needs its parent expanded, or there is no place to click.
void TestShell3Window::rightClick(QTreeView *view, int row, const QModelIndex &parent)
{
    const QModelIndex index = view->model()->index(row, 0, parent);
    view->scrollTo(index);
    const QPoint pos = view->visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
}

void TestShell3Window::danteController_data()
{
    // Empty for no remembered path; "exe" and "plain" stand for the two files the test creates,
    // whose real paths are not known here.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("boxes");
    // Whether a program start is expected.
    QTest::addColumn<bool>("starts");
    QTest::newRow("searched and remembered")
        << "" << QStringList { "Search" } << false
        << QStringList { "Warning:  Dante Controller executable not found.",
               "Select Dante Controller application" }
        << true;
    QTest::newRow("cancelled") << "" << QStringList { "Cancel" } << false
                               << QStringList { "Warning:  Dante Controller executable not found." }
                               << false;
    QTest::newRow("remembered") << "exe" << QStringList() << false << QStringList() << true;
    QTest::newRow("remembered file not executable")
        << "plain" << QStringList { "Cancel" } << false
        << QStringList { "Warning:  Dante Controller executable not found." } << false;
    QTest::newRow("already running")
        << "exe" << QStringList() << true
        << QStringList { "Warning:  Dante Controller is already running." } << false;
}

void TestShell3Window::danteController()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, clicks);
    QFETCH(bool, running);
    QFETCH(QStringList, boxes);
    QFETCH(bool, starts);
    QTemporaryDir files;
    // Spaces and a semicolon in the name would show in m_started if the path were split or put
    // through a shell.
    const QString exe = files.filePath("Dante Controller; rm -rf x");
    const QString plain = files.filePath("notes.txt");
    for (const QString &path : { exe, plain }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    // The execute bit is the one thing that sets the two files apart, so the row with the plain
    // file tests the permission and not the content.
    QFile(exe).setPermissions(QFile::permissions(exe) | QFileDevice::ExeOwner);
    QTemporaryDir proc;
    // Laid out like Linux's /proc, with one numbered folder per process. When nothing is meant to
    // run, folder 42 has no comm file, so a process without a readable name is covered too.
    QDir(proc.path()).mkpath("42");
    if (running) {
        QFile comm(proc.filePath("42/comm"));
        QVERIFY(comm.open(QIODevice::WriteOnly));
        // Linux ends a comm file with a newline, so the name has to be matched with that in mind.
        comm.write("DanteController\n");
    }
    DanteServices::procFolder = proc.path();
    m_chosenFile = exe;

    auto window = startWindow();
    // Stored after the window was built, so the path must be looked up when the action is
    // triggered and not at start-up.
    if (!stored.isEmpty())
        window->settings()->setValue("DanteController_Path", stored == "exe" ? exe : plain);
    // Queued after startWindow, because a box raised during construction would use up the first
    // click.
    m_clicks = clicks;
    window->findChild<QAction *>("actionDante_Controller")->trigger();
    QStringList seen;
    for (const SeenBox &box : m_boxes)
        seen << box.text;
    QCOMPARE(seen, boxes);
    // The detailed text belongs to the not-found warning alone, so the other rows skip it.
    if (boxes.value(0).contains("not found"))
        QCOMPARE(m_boxes.first().detail,
            QString("Either Dante Controller has not been installed,\n"
                    "or it has been installed to a non-default location.\n\n"
                    "Click \"Search\" to manually locate the executable.\n\n"
                    "NOTE:\nThe location of the app from the search will be\n"
                    "remembered for future refrence."));
    // A program path alone: no shell, no arguments.
    QCOMPARE(m_started, starts ? QStringList { exe + "|" } : QStringList());
    // After a search the chosen path must be stored, so a second trigger starts the program with
    // no box and m_started grows from one entry to two.
    if (clicks.value(0) == "Search") {
        QSettings file(ShellPlatform::settingsFile(), QSettings::IniFormat);
        QCOMPARE(file.value("DanteController_Path").toString(), exe);
        m_boxes.clear();
        window->findChild<QAction *>("actionDante_Controller")->trigger();
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(m_started.size(), 2);
    }
}

void TestShell3Window::helpPage_data()
{
    QTest::addColumn<QString>("action");
    // What the replaced openUrl returns; false plays a system that cannot open the page.
    QTest::addColumn<bool>("opens");
    QTest::newRow("help view") << "actionHelp_View" << true;
    QTest::newRow("application help, no handler") << "actionApplication_Help" << false;
}

void TestShell3Window::helpPage()
{
    QFETCH(QString, action);
    QFETCH(bool, opens);
    auto window = startWindow();
    QList<QUrl> opened;
    DanteServices::openUrl = [&](const QUrl &url) {
        opened << url;
        return opens;
    };
    window->findChild<QAction *>(action)->trigger();
    // Both actions ask for the same page, once per trigger, whether or not it opens.
    QCOMPARE(opened, QList<QUrl> { QUrl(DanteServices::helpUrl()) });
    QCOMPARE(m_boxes.size(), opens ? 0 : 1);
    if (!opens) {
        QCOMPARE(m_boxes.first().text, QString("Warning:  Could not load page."));
        QCOMPARE(m_boxes.first().detail,
            QString("Please ensure that you have a connection to the Internet."));
    }
}

void TestShell3Window::danteMenu_data()
{
    QTest::addColumn<bool>("present");
    // Shown as the control type: 2 gives -U, 1 gives -B/C and 0 gives NA.
    QTest::addColumn<int>("transport");
    // Bit 0 stands for identify, so 1 offers the entry and 2 does not. The lost device has the bit
    // set and still gets no identify entry, just the one for removal.
    QTest::addColumn<quint32>("danteCaps");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("someInfo");
    // The querying state is what a device shows while it is present but its details have not all
    // arrived, so the sample rate and latency lines end after the tab.
    QTest::newRow("querying, identify")
        << true << 2 << quint32(1)
        << QStringList { "Status: \tQuerying Device", "Device Info", "Identify Device" }
        << QStringList { "Control Type: \t-U", "ModelVer: \tV1.2.3", "MCU Ver: \tV1.4",
               "Sample Rate: \t", "Latency: \t", "Capabilities: \t0x1f0" };
    QTest::newRow("no identify bit")
        << true << 0 << quint32(2) << QStringList { "Status: \tQuerying Device", "Device Info" }
        << QStringList { "Control Type: \tNA", "Dante Lockdown: \tFALSE" };
    QTest::newRow("lost") << false << 1 << quint32(1)
                          << QStringList { "Status: \tDevice Error", "Device Info",
                                 "Remove from list" }
                          << QStringList { "Control Type: \t-B/C" };
}

void TestShell3Window::danteMenu()
{
    QFETCH(bool, present);
    QFETCH(int, transport);
    QFETCH(quint32, danteCaps);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, someInfo);
    auto window = startWindow();
    DanteDevice *dev = addDante(window.get(), "Amp-1");
    // Changed after the row was made and without a signal; the menu still has to follow, as it
    // must read the record at the time of the click.
    dev->setPresent(present);
    dev->setCommandTransport(transport);
    dev->setDanteCapabilities(danteCaps);
    dev->setCapabilities(0x1f0);
    // The top byte, the next byte and the low 16 bits are the three parts, so 0x01020003 reads
    // V1.2.3. The MCU version below has two halves of 16 bits, so 0x00010004 reads V1.4.
    dev->setFirmwareVersion((1u << 24) | (2u << 16) | 3u);
    dev->setMcuVersion((1u << 16) | 4u);
    auto *tree = window->findChild<QTreeView *>("treeView");
    QCOMPARE(tree->model()->rowCount(), 1);
    rightClick(tree, 0);
    QCOMPARE(m_menus.size(), 1);
    QCOMPARE(m_menus.first().entries, entries);
    QCOMPARE(m_menus.first().info.count("(enabled)"), 0);
    for (const QString &line : someInfo)
        QVERIFY2(m_menus.first().info.contains(line), qPrintable(line));
    if (present)
        QCOMPARE(m_menus.first().toolTips.value("Status: \tQuerying Device"),
            QString("The Device is currently being queried for its information"));
    // Empty space gives no menu.
    m_menus.clear();
    // Three pixels above the lower edge of the viewport, well below the single row.
    const QPoint below(5, tree->viewport()->height() - 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, below, tree->viewport()->mapToGlobal(below));
    QApplication::sendEvent(tree->viewport(), &event);
    QVERIFY(m_menus.isEmpty());
}

void TestShell3Window::channelRows()
{
    auto window = startWindow();
    DanteDevice *dev = addDante(window.get(), "Amp-1");
    dev->setTxChannelNames({ "T1", "T2", "T3", "T4" });
    dev->setRxChannelNames({ "R1", "R2" });
    DanteModule *dante = window->threads()->getDanteModule();
    // The argument is the device's position in the list, not a channel. Changing the names alone
    // is not taken as notice to the tree; this signal is.
    emit dante->danteThreadsDeviceChannelsChanged(0);
    auto *tree = window->findChild<QTreeView *>("treeView");
    const QModelIndex device = tree->model()->index(0, 0);
    // Four transmit and two receive channels.
    QCOMPARE(tree->model()->rowCount(device), 6);
    // Fewer channels later: the rows follow.
    dev->setTxChannelNames({ "T1" });
    emit dante->danteThreadsDeviceChannelsChanged(0);
    // The index is fetched again because a plain QModelIndex must not be kept across changes to
    // its model. One transmit and two receive channels are left.
    QCOMPARE(tree->model()->rowCount(tree->model()->index(0, 0)), 3);
    // A channel row offers only its rename.
    tree->expandAll();
    rightClick(tree, 1, tree->model()->index(0, 0));
    QCOMPARE(m_menus.size(), 1);
    QCOMPARE(m_menus.first().entries, QStringList { "Rename Channel" });
    // Positions without a record change nothing.
    QVERIFY(!window->addDevice(5));
    // Both calls report false: 5 lies past the single record and -1 before it.
    QVERIFY(!window->updateChannels(-1));
    // For a Dante device the row and the record go together, so dev must not be used after this
    // line.
    QVERIFY(window->delDevice(0));
    QCOMPARE(tree->model()->rowCount(), 0);
    QVERIFY(dante->getDanteDevices()->danteDevices().isEmpty());
}

void TestShell3Window::doubleClickOnLostDevice()
{
    auto window = startWindow();
    DanteDevice *dev = addDante(window.get(), "Amp-1");
    dev->setPresent(false);
    auto *tree = window->findChild<QTreeView *>("treeView");
    const QModelIndex index = tree->model()->index(0, 0);
    // Qt's item views take a double click as one only if the same row was pressed before, so a
    // plain click comes first.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QString("Warning:  Device offline"));
    QVERIFY(m_boxes.first().text.startsWith(
        "Communications compromised - Please check the following: \n1) The PC network"));
    QVERIFY(m_boxes.first().text.endsWith(
        "4) IPv6 may need to be disabled for the network interface in use.\n"));
}

// Deleted AES67 rows leave their records in the list; later signals still reach the right rows.
void TestShell3Window::aes67RowsFollowTheirRecords()
{
    // Unlike addDante, this emits nothing after adding: the list itself has to bring the rows into
    // the tree.
    auto window = startWindow();
    AES67Devices *list = window->threads()->getAES67Module()->getAES67Devices();
    for (const QString &name : { QString("AES-1"), QString("AES-2") }) {
        auto *dev = new AES67Device;
        dev->setDevType(taDevice::DEV_TYPE_AES67);
        dev->setName(name);
        // The last character of the name makes the two addresses differ, so that the records count
        // as two devices.
        dev->setMacAddress("00:11:22:33:44:" + name.right(1));
        list->addDevice(dev);
    }
    QCOMPARE(list->aes67Devices().size(), 2);
    auto *tree = window->findChild<QTreeView *>("aesdevs_treeView");
    QCOMPARE(tree->model()->rowCount(), 2);
    // The row of record 0 goes but the record stays. From here on AES-2 is at row 0 of the tree
    // and still at position 1 of the list.
    emit list->AES67DevicesDevDeleted(0);
    QCOMPARE(list->aes67Devices().size(), 2);
    QCOMPARE(tree->model()->rowCount(), 1);
    QCOMPARE(tree->model()->index(0, 0).data().toString(), QString("AES-2"));
    QSignalSpy changed(tree->model(), &QAbstractItemModel::dataChanged);
    list->aes67Devices().at(1)->setPresent(false);
    // Changing the record may already have refreshed the row, and this check is about the signal
    // alone.
    changed.clear();
    emit list->AES67DevicesDevRemoved(1);
    QVERIFY(!changed.isEmpty());
    // Position 1 has to be translated to row 0; using it as a row number would miss the tree's
    // single row.
    QCOMPARE(changed.first().first().value<QModelIndex>().row(), 0);
    emit list->AES67DevicesDevDeleted(1);
    QCOMPARE(tree->model()->rowCount(), 0);
}

// Numbers are padded to four digits so that sorting by text equals sorting by number. The address
// carries the number in its last two bytes: 299 gives AES-0299 and an address ending in 01:2b. The
// same number thus gives the same address, whatever the prefix.
void TestShell3Window::addAes67(AES67Devices *list, int n, const QString &prefix, int first)
{
    for (int i = first; i < first + n; ++i) {
        auto *dev = new AES67Device;
        dev->setDevType(taDevice::DEV_TYPE_AES67);
        dev->setName(prefix + QString("%1").arg(i, 4, 10, QChar('0')));
        dev->setMacAddress(QString("00:11:22:33:%1:%2")
                               .arg(i / 256, 2, 16, QChar('0'))
                               .arg(i % 256, 2, 16, QChar('0')));
        list->addDevice(dev);
    }
}

// Starts at 0 like the default of addAes67, but with other leading address bytes, so the two kinds
// of device do not share an address.
void TestShell3Window::addControl(VCTRLDevices *list, int n, const QString &prefix)
{
    for (int i = 0; i < n; ++i) {
        auto *dev = new VCTRLDevice;
        dev->setDevType(taDevice::DEV_TYPE_CTRL);
        dev->setName(prefix + QString("%1").arg(i, 4, 10, QChar('0')));
        dev->setMacAddress(QString("00:44:55:66:%1:%2")
                               .arg(i / 256, 2, 16, QChar('0'))
                               .arg(i % 256, 2, 16, QChar('0')));
        list->addDevice(dev);
    }
}

// Keeps the row order, so a comparison checks the sorting as well as the set of names.
QStringList TestShell3Window::shownNames(QTreeView *tree)
{
    QStringList names;
    for (int row = 0; row < tree->model()->rowCount(); ++row)
        names << tree->model()->index(row, 0).data().toString();
    return names;
}

// Rows added, refreshed and deleted among hundreds keep each tree and its list in step.
void TestShell3Window::rowsAmongManyRecords()
{
    auto window = startWindow();
    AES67Devices *aes = window->threads()->getAES67Module()->getAES67Devices();
    VCTRLDevices *ctrl = window->threads()->getVCTRLModule()->getVCTRLDevices();
    auto *aesTree = window->findChild<QTreeView *>("aesdevs_treeView");
    auto *ctrlTree = window->findChild<QTreeView *>("vctrl_treeView");
    addAes67(aes, 300, "AES-");
    addControl(ctrl, 300, "CTL-");
    QStringList aesNames, ctrlNames;
    // Built in ascending order with the same padding as the records, which is the order the sorted
    // trees must show.
    for (int i = 0; i < 300; ++i) {
        aesNames << QString("AES-%1").arg(i, 4, 10, QChar('0'));
        ctrlNames << QString("CTL-%1").arg(i, 4, 10, QChar('0'));
    }
    QCOMPARE(shownNames(aesTree), aesNames);
    QCOMPARE(shownNames(ctrlTree), ctrlNames);
    // A known device announced again adds no row.
    addAes67(aes, 1, "AES-");
    // The extra call made AES-0000 with the address it had before, so it is taken as the device
    // already listed.
    QCOMPARE(aes->aes67Devices().size(), 300);
    QCOMPARE(aesTree->model()->rowCount(), 300);

    // A lost device deep in the list: the signal reaches its own row only.
    QSignalSpy changed(aesTree->model(), &QAbstractItemModel::dataChanged);
    // Nothing has been deleted yet, so position 217 is also the number in the name.
    aes->aes67Devices().at(217)->setPresent(false);
    changed.clear();
    emit aes->AES67DevicesDevRemoved(217);
    // Exactly one change, so a refresh of the whole tree would fail here.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<QModelIndex>().data().toString(), aesNames.at(217));

    // Deleted rows: the AES67 record stays listed, the control record goes with its row.
    emit aes->AES67DevicesDevDeleted(150);
    // The expected names lose one entry while the AES67 list keeps all 300 records, so from row
    // 150 on rows and positions differ by one.
    aesNames.removeAt(150);
    QCOMPARE(shownNames(aesTree), aesNames);
    QCOMPARE(aes->aes67Devices().size(), 300);
    QVERIFY(window->delVCTRLDevice(42));
    ctrlNames.removeAt(42);
    QCOMPARE(shownNames(ctrlTree), ctrlNames);
    QCOMPARE(ctrl->ctrlDeviceList().size(), 299);
    QVERIFY(!ctrl->findByName("CTL-0042"));
    // Later positions name the records that moved up; the record at 42 is now CTL-0043.
    QSignalSpy ctrlChanged(ctrlTree->model(), &QAbstractItemModel::dataChanged);
    // This marks the row as changed and takes nothing away; the row count at the end is still 299.
    QVERIFY(window->removeVCTRLDevice(42));
    QCOMPARE(ctrlChanged.size(), 1);
    QCOMPARE(ctrlChanged.first().first().value<QModelIndex>().data().toString(),
        QString("CTL-0043"));
    // Positions past the end act on nothing.
    QVERIFY(!window->addVCTRLDevice(299));
    // This list still has 300 records, so 300 is the first position past its end, although the
    // tree shows 299 rows. The control list did shrink, which makes 299 its first invalid
    // position.
    QVERIFY(!window->removeAES67Device(300));
    QVERIFY(!window->delAES67Device(-1));
    QCOMPARE(aesTree->model()->rowCount(), 299);
    QCOMPARE(ctrlTree->model()->rowCount(), 299);
}

// allDevices holds every record of the four lists after each refill, and never one that left.
void TestShell3Window::allDevicesFollowTheLists()
{
    auto window = startWindow();
    AES67Devices *aes = window->threads()->getAES67Module()->getAES67Devices();
    VCTRLDevices *ctrl = window->threads()->getVCTRLModule()->getVCTRLDevices();
    taDevices *all = window->allDeviceList();
    // Builds the wanted list from the four sources at each call. The order is part of the check:
    // Dante devices, AES67 devices, AES67 streams, control devices, compared by pointer.
    const auto expected = [&] {
        QVector<taDevice *> want = window->threads()->getDanteModule()->getDanteDevices()->devices();
        want += aes->devices();
        want += window->threads()->getAES67Module()->getAES67Streams()->devices();
        want += ctrl->devices();
        return want;
    };
    addAes67(aes, 200, "AES-");
    addControl(ctrl, 200, "CTL-");
    addDante(window.get(), "Amp-1");
    window->updateAllDevices();
    QCOMPARE(all->devices(), expected());
    // 200 AES67 devices, 200 control devices and one Dante device; there are no streams.
    QCOMPARE(all->devices().size(), 401);
    // A record change alone leaves the same list.
    aes->aes67Devices().at(5)->setPresent(false);
    window->updateAllDevices();
    QCOMPARE(all->devices(), expected());
    // A deletion empties the copy at once; the next refill has the rest.
    QVERIFY(window->delVCTRLDevice(10));
    // The copy holds bare pointers, so it must not go on listing a record that has left its own
    // list, not even until the next refill.
    QVERIFY(all->devices().isEmpty());
    window->updateAllDevices();
    QCOMPARE(all->devices(), expected());
    QCOMPARE(all->devices().size(), 400);
    // A list that grows is taken in again, and so is a copy emptied by someone else.
    addAes67(aes, 1, "NEW-", 500);
    // Number 500 is outside the 0 to 199 used above, so its address is new and the list really
    // grows by one.
    window->updateAllDevices();
    QCOMPARE(all->devices(), expected());
    // None of the four lists has changed since the last refill, so updateAllDevices has to notice
    // the state of the copy itself.
    all->clear();
    window->updateAllDevices();
    QCOMPARE(all->devices(), expected());
}

void TestShell3Window::domainWithoutManager()
{
    auto window = startWindow();
    auto *domains = window->findChild<QComboBox *>("domains_comboBox");
    // The one entry is a placeholder text in a disabled box, and the login action stays hidden.
    QCOMPARE(domains->count(), 1);
    QCOMPARE(domains->itemText(0), QString("DDM server unavailable"));
    QVERIFY(!domains->isEnabled());
    QVERIFY(!window->findChild<QAction *>("actionDomain_Login")->isVisible());
    // Being told of a discovery while no manager is there must leave the placeholder alone.
    window->DanteDomainDiscovered();
    QCOMPARE(domains->itemText(0), QString("DDM server unavailable"));

    // No manager answers: the warning, emptied fields, the dialog again.
    DanteDomainLoginDialog *dialog = window->domainLoginDialog();
    dialog->openDialog();
    dialog->findChild<QLineEdit *>("user_lineEdit")->setText("admin");
    dialog->findChild<QLineEdit *>("password_lineEdit")->setText("secret");
    // The click is handled before this returns, so the warning box is already in m_boxes on the
    // next line.
    QTest::mouseClick(dialog->findChild<QPushButton *>("sign_in_pushButton"), Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QString("Dante Domain Warning"));
    QCOMPARE(m_boxes.first().text,
        QString("Unable to sign into the Dante Domain.\nPossible incorrect user or password.\n"));
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->findChild<QLineEdit *>("user_lineEdit")->text().isEmpty());
    QVERIFY(dialog->findChild<QLineEdit *>("password_lineEdit")->text().isEmpty());
    // The main window must be usable again after the failed sign-in, and its status line must
    // still report the missing interface.
    QVERIFY(window->centralWidget()->isEnabled());
    QCOMPARE(
        window->statusBar()->currentMessage(), QString("Running with no Network Interface...  "));
    // The failed sign-in left the dialog open, so it is hidden before the window is destroyed.
    dialog->hide();
}

QTEST_MAIN(TestShell3Window)
#include "tst_shell3_window.moc"
