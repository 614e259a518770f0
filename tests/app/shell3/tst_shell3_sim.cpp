/*
 * Starts simulated Dante services, opens the main window on interface tvh0 and works it as a user
 * would, by clicks, menus and typed text. initTestCase replaces the box, dialog and menu hooks
 * with handlers that record what they are shown, then picks one of three set-ups from environment
 * variables: no services, services of another version, or the full simulation. Tests that belong
 * to another set-up skip themselves. Effects on the devices are read back from the simulator's
 * event logs, and since devices answer in their own time, those checks poll with a timeout.
 */
#include <ChannelRenameDialog.h>
#include <CompromisedDevicesDialog.h>
#include <DeviceMenus.h>
#include <MainWindow.h>
#include <NetworkInterfaceDialog.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroThreads.h>

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <DevDisco.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "ShellHome.h"
#include "SimProcess.h"

#include <memory>

namespace {

// Takes column 0 of one level without going into child rows; the default parent means the top
// level.
QStringList rowTexts(QAbstractItemModel *model, const QModelIndex &parent = {})
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(parent); ++row)
        texts << model->index(row, 0, parent).data().toString();
    return texts;
}

// Gives -1 when no top-level row has that text, so callers poll for 0 or more before they build an
// index from it. With equal texts the first row wins.
int rowOf(QAbstractItemModel *model, const QString &text)
{
    return rowTexts(model).indexOf(text);
}

} // namespace

// The real window on the test network's interface with the simulated devices around it.
class TestShell3Sim : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the tests in the order declared here, between initTestCase and cleanupTestCase,
    // and feeds a test from the slot of the same name with _data at its end.
    void initTestCase();
    void cleanupTestCase();
    void treesShowDevicesAndStreams();
    void compromisedDevicesDialog();
    void menusWithoutPlugin_data();
    void menusWithoutPlugin();
    void identifyFromMenu();
    void renameFromMenu_data();
    void renameFromMenu();
    void servicesMissing();
    void servicesVersion_data();
    void servicesVersion();

private:
    void rightClick(QTreeView *view, const QModelIndex &index);
    void writeSettings(int index);

    QTemporaryDir m_home;
    // Holds the simulator's ready file and host.log, in which identifyFromMenu looks for its
    // command.
    QTemporaryDir m_dir;
    TestChild m_sim;
    // Path of the device-side event log, taken from SHELL3_DEVICE_LOG and read by renameFromMenu.
    QString m_deviceLog;
    // Stays null in the set-ups without services or with another version; the device tests skip on
    // that.
    std::unique_ptr<MainWindow> m_window;
    // One entry per box shown: the title, a bar, then the text.
    QStringList m_boxes;
    // Text of the entry that the shared menu handler triggers.
    QString m_menuChoice;
    // Grows over successive menus, so a test that checks it clears it before its click.
    QStringList m_menuEntries;
    // Set by a test just around the click that opens a dialog. While it is empty, dialogs are
    // rejected.
    std::function<int(QDialog &)> m_dialog;
    // Kept so that menusWithoutPlugin can put the shared handler back after using its own.
    std::function<QAction *(QMenu &, const QPoint &)> m_runMenu;
};

void TestShell3Sim::initTestCase()
{
    useTemporaryHome(m_home.path());
    // The handlers go in before a window exists because its constructor can already raise boxes,
    // and a real modal box would block the run.
    ShellPrompts::runBox = [this](QMessageBox &box) {
        m_boxes << box.windowTitle() + "|" + box.text();
        return int(QMessageBox::Ok);
    };
    ShellPrompts::runDialog
        = [this](QDialog &dialog) { return m_dialog ? m_dialog(dialog) : int(QDialog::Rejected); };
    // Does nothing, so a request to exit cannot end the test process.
    ShellPrompts::exitProcess = [](int) {};
    m_runMenu = [this](QMenu &menu, const QPoint &) -> QAction * {
        for (QAction *action : menu.actions()) {
            m_menuEntries << action->text();
            // Stops at the chosen entry, so the entries after it are not recorded. Without a match
            // the whole menu is recorded and nullptr tells the caller that nothing was picked.
            if (action->text() == m_menuChoice) {
                action->trigger();
                return action;
            }
        }
        return nullptr;
    };
    DeviceMenus::runMenu = m_runMenu;
    // Qt gives index 0 for an unknown interface. A skip in initTestCase skips the tests as well.
    if (QNetworkInterface::interfaceFromName("tvh0").index() <= 0)
        QSKIP("needs the test network's interface tvh0 (run through ctest)");
    // Leaves m_window null; servicesMissing builds a window of its own.
    if (qEnvironmentVariableIsSet("SHELL3_NO_SERVICES"))
        return;
    const QString versionConfig = qEnvironmentVariable("SHELL3_VERSION_CONFIG");
    if (!versionConfig.isEmpty()) {
        // Local Dante services of another version than the program's.
        const QString ready = m_dir.filePath("ready");
        m_sim.setProcessChannelMode(QProcess::ForwardedChannels);
        m_sim.setWorkingDirectory(QStringLiteral(TAVRO_SIM_DIR));
        m_sim.start("/usr/bin/python3",
            { "-m", "tavro_sim", "--config", versionConfig, "--only",
                "conmon_server,config_service", "--ready", ready });
        // The simulator is told to use this file as its ready sign. If it does not appear within
        // 15 seconds, the check fails here and no test runs.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 15000);
        return;
    }
    const QString config = qEnvironmentVariable("SHELL3_CONFIG");
    m_deviceLog = qEnvironmentVariable("SHELL3_DEVICE_LOG");
    if (config.isEmpty())
        QSKIP("needs the simulator (run through ctest)");
    // The devices are not started by this process, so it waits for their ready file before it
    // starts the local services.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(qEnvironmentVariable("SHELL3_DEVICE_READY")), 15000);
    const QString ready = m_dir.filePath("ready");
    m_sim.setProcessChannelMode(QProcess::ForwardedChannels);
    m_sim.setWorkingDirectory(QStringLiteral(TAVRO_SIM_DIR));
    m_sim.start("/usr/bin/python3",
        { "-m", "tavro_sim", "--config", config, "--only", "conmon_server,config_service", "--log",
            m_dir.filePath("host.log"), "--ready", ready });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 15000);
    // The index must be stored before the window is built, and the last check here expects the
    // window to have taken it over.
    writeSettings(QNetworkInterface::interfaceFromName("tvh0").index());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(m_window->networkIndex(), QNetworkInterface::interfaceFromName("tvh0").index());
}

// Also runs after a skip, hence the null check. The window goes before the simulator stops, so its
// services do not vanish under it, and the hooks are restored last because closing may still use
// them.
void TestShell3Sim::cleanupTestCase()
{
    if (m_window)
        m_window->close();
    m_window.reset();
    stopSim(m_sim);
    ShellPrompts::restoreDefaults();
    DeviceMenus::restoreDefaults();
}

// Clearing first drops what an earlier window or data row stored, such as the debug flag of
// servicesVersion. The sync brings the value into the file before a window opens it.
void TestShell3Sim::writeSettings(int index)
{
    QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
    settings.clear();
    settings.setValue("network/interface", index);
    settings.sync();
}

// Sends the event straight to the viewport, whose coordinates visualRect uses. Delivery is
// synchronous, so the menu handler has finished on return. A row under a collapsed parent has an
// empty rectangle, so parents must be expanded first.
void TestShell3Sim::rightClick(QTreeView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    const QPoint pos = view->visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
}

void TestShell3Sim::treesShowDevicesAndStreams()
{
    if (!m_window)
        QSKIP("no simulator");
    auto *dante = m_window->findChild<QTreeView *>("treeView")->model();
    auto *aes = m_window->findChild<QTreeView *>("aesdevs_treeView")->model();
    auto *streams = m_window->findChild<QTreeView *>("aesstreams_treeView")->model();
    auto *ctrl = m_window->findChild<QTreeView *>("vctrl_treeView")->model();
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(dante, "Marvo-1") >= 0, 30000);
    // The macro evaluates the whole expression at each poll, so the row is looked up afresh while
    // other devices arrive and shift it.
    QTRY_COMPARE_WITH_TIMEOUT(dante->rowCount(dante->index(rowOf(dante, "Marvo-1"), 0)), 4, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(aes, "AES-1") >= 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(ctrl, "Ctrl-1") >= 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(streams, "AES-1 Stage") >= 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(
        streams->rowCount(streams->index(rowOf(streams, "AES-1 Stage"), 0)), 2, 20000);
    // No compromised device has a tree.
    for (QAbstractItemModel *model : { dante, aes, streams, ctrl })
        QVERIFY(!rowTexts(model).contains("Far-1"));
    // The bandwidth label is expected on page 1, the one with the AES67 device tree, and hidden
    // again on page 0.
    m_window->findChild<QTabWidget *>("devtree_tabWidget")->setCurrentIndex(1);
    auto *bandwidth = m_window->findChild<QLabel *>("statusBandwidthLabel");
    QTRY_COMPARE_WITH_TIMEOUT(bandwidth->text(), QString("Bandwidth: 2.934 Mbps  "), 20000);
    QVERIFY(bandwidth->isVisible());
    m_window->findChild<QTabWidget *>("devtree_tabWidget")->setCurrentIndex(0);
    QVERIFY(!bandwidth->isVisible());
}

void TestShell3Sim::compromisedDevicesDialog()
{
    if (!m_window)
        QSKIP("no simulator");
    auto *button = m_window->findChild<QPushButton *>("compromised_devs_pushButton");
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), 30000);
    QStringList row;
    QString title;
    m_dialog = [&](QDialog &dialog) {
        title = dialog.windowTitle();
        auto *table = dialog.findChild<QTableWidget *>("devs_tableWidget");
        // A missing or empty table leaves the row list empty, so the comparison below fails
        // instead of the loop reading a null item.
        for (int c = 0; table && table->rowCount() > 0 && c < 3; ++c)
            row << table->item(0, c)->text();
        return int(QDialog::Accepted);
    };
    QTest::mouseClick(button, Qt::LeftButton);
    // The handler refers to local variables and must not outlive this call. The click is
    // synchronous, so the dialog is finished by now.
    m_dialog = nullptr;
    QCOMPARE(title, QString("Compromised Device List"));
    QCOMPARE(row, QStringList({ "Far-1", "00:11:22:33:44:88", "198.51.100.7" }));
}

void TestShell3Sim::menusWithoutPlugin_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("device");
    // Matched as a whole line, with its tab and spaces.
    QTest::addColumn<QString>("infoLine");
    QTest::newRow("AES67") << "aesdevs_treeView"
                           << "AES-1"
                           << "IP:    \t192.0.2.10";
    QTest::newRow("control") << "vctrl_treeView"
                             << "Ctrl-1"
                             << "MAC: \t00:11:22:33:44:66";
    // from the first listing on, not only once the device announced itself again
    QTest::newRow("control, its family") << "vctrl_treeView"
                                         << "Ctrl-1"
                                         << "ProductFamily: \tOxlen-Control";
}

// Without a plug-in for them the devices show their state and their fields only.
void TestShell3Sim::menusWithoutPlugin()
{
    QFETCH(QString, view);
    QFETCH(QString, device);
    QFETCH(QString, infoLine);
    if (!m_window)
        QSKIP("no simulator");
    auto *tree = m_window->findChild<QTreeView *>(view);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(tree->model(), device) >= 0, 30000);
    QStringList info;
    // Unlike the shared handler, this one also reads the submenus, and it triggers nothing.
    DeviceMenus::runMenu = [&](QMenu &menu, const QPoint &) -> QAction * {
        for (QAction *action : menu.actions()) {
            m_menuEntries << action->text();
            for (QAction *line : action->menu() ? action->menu()->actions() : QList<QAction *>())
                info << line->text();
        }
        return nullptr;
    };
    m_menuEntries.clear();
    // The page numbers follow the tab order: 1 holds the AES67 devices, 2 the control devices.
    int page = view == "aesdevs_treeView" ? 1 : 2;
    m_window->findChild<QTabWidget *>("devtree_tabWidget")->setCurrentIndex(page);
    rightClick(tree, tree->model()->index(rowOf(tree->model(), device), 0));
    m_window->findChild<QTabWidget *>("devtree_tabWidget")->setCurrentIndex(0);
    // Put back before the checks, because a failing QCOMPARE returns at once and would leave a
    // handler that refers to the dead local list.
    DeviceMenus::runMenu = m_runMenu;
    QCOMPARE(m_menuEntries, QStringList({ "Status: \tDevice Ready", "Device Info" }));
    QVERIFY2(info.contains(infoLine), qPrintable(info.join('|')));
}

void TestShell3Sim::identifyFromMenu()
{
    if (!m_window)
        QSKIP("no simulator");
    DanteDevices *list = m_window->threads()->getDanteModule()->getDanteDevices();
    QTRY_VERIFY_WITH_TIMEOUT(list->findByName("Marvo-1"), 30000);
    DanteDevice *dev = list->findByName("Marvo-1");
    // Bit 0 decides whether the menu offers the identify entry, so the click has to wait until the
    // device has reported it.
    QTRY_VERIFY_WITH_TIMEOUT(dev->danteCapabilities() & 1u, 30000);
    auto *view = m_window->findChild<QTreeView *>("treeView");
    // Reads the log anew at each call, so it can be polled. Characters 4 to 7 of the body text
    // count: a body starting 12340063 matches, one starting 00631234 does not.
    auto identified = [this] {
        for (const QJsonObject &e : simEvents(m_dir.filePath("host.log"), "conmon_control")) {
            // A Dante control message whose opcode is that of identify.
            if (e.value("device").toString() == "Marvo-1"
                && e.value("body").toString().mid(4, 4) == "0063")
                return true;
        }
        return false;
    };
    // Without this check an identify logged earlier could pass for the result of the click.
    QVERIFY(!identified());
    m_menuChoice = "Identify Device";
    m_menuEntries.clear();
    rightClick(view, view->model()->index(rowOf(view->model(), "Marvo-1"), 0));
    QVERIFY2(m_menuEntries.contains("Identify Device"), qPrintable(m_menuEntries.join(',')));
    QTRY_VERIFY_WITH_TIMEOUT(identified(), 10000);
}

void TestShell3Sim::renameFromMenu_data()
{
    // Index among the device's four channel rows, where 0 is a transmit channel and 3 a receive
    // channel. The two kinds are logged under different event names.
    QTest::addColumn<int>("channelRow");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("event");
    QTest::newRow("receive channel") << 3 << "Vocal"
                                     << "arcp_rx_rename";
    QTest::newRow("transmit channel") << 0 << "Lead"
                                      << "arcp_label";
}

void TestShell3Sim::renameFromMenu()
{
    QFETCH(int, channelRow);
    QFETCH(QString, name);
    QFETCH(QString, event);
    if (!m_window)
        QSKIP("no simulator");
    auto *view = m_window->findChild<QTreeView *>("treeView");
    QAbstractItemModel *model = view->model();
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(model, "Marvo-1") >= 0, 30000);
    const QModelIndex device = model->index(rowOf(model, "Marvo-1"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(device), 4, 30000);
    // Channel rows have no rectangle to click until their device is expanded.
    view->expandAll();
    // Takes the place of the modal run: it shows the dialog without blocking, types the name and
    // presses Return. The result read afterwards is the dialog's own answer to that key.
    m_dialog = [&](QDialog &dialog) {
        dialog.show();
        auto *edit = dialog.findChild<QLineEdit *>("lineEdit");
        edit->setFocus();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
        return dialog.result();
    };
    m_menuChoice = "Rename Channel";
    // Menu, rename entry and dialog all run inside this call, which is why m_dialog can be emptied
    // on the next line.
    rightClick(view, model->index(channelRow, 0, device));
    m_dialog = nullptr;
    auto renamed = [&] {
        for (const QJsonObject &e : simEvents(m_deviceLog, event)) {
            if (e.value("device").toString() == "Marvo-1" && e.value("name").toString() == name)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(renamed(), 15000);
}

void TestShell3Sim::servicesMissing()
{
    if (!qEnvironmentVariableIsSet("SHELL3_NO_SERVICES"))
        QSKIP("runs where no local Dante services answer");
    const int index = QNetworkInterface::interfaceFromName("tvh0").index();
    writeSettings(index);
    m_boxes.clear();
    // The box is raised while the window is being built, so m_boxes is emptied just before and
    // read right after.
    auto window = std::make_unique<MainWindow>();
    QCOMPARE(m_boxes.value(0),
        QString("Dante Services Warning|Error initializing the Dante Conmon services.\n\n"
                "This may be a result of one of the following:\n"
                "   1. Invalid or incompatible network interface.\n"
                "       Please ensure that you have selected the\n"
                "       correct network interface.\n"
                "   2. There is an issue with the Dante Windows\n"
                "       services.  Please try rebooting your PC.\n"
                "       If you continue to have issues please contact\n"
                "       Velmar Dude.\n"));
    // The window drops the stored index when the services fail, and offers the interface dialog
    // instead.
    QCOMPARE(window->networkIndex(), -1);
    QVERIFY(window->networkDialog()->isVisible());
    window->close();
}

void TestShell3Sim::servicesVersion_data()
{
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("debug") << true
                           << QStringList { "Dante Services Warning|The current intalled Dante "
                                            "Services is version (4.1.0).  Tavro Control\n"
                                            "Panel was built against version (4.0.3).  This "
                                            "indicates that a newer\nversion of Dante "
                                            "Controller has been installed.\n\nThere may be "
                                            "some instability running this combination of "
                                            "Tavro and\nthe current installed Dante services." };
    QTest::newRow("no debug") << false << QStringList();
}

void TestShell3Sim::servicesVersion()
{
    QFETCH(bool, debug);
    QFETCH(QStringList, boxes);
    if (!qEnvironmentVariableIsSet("SHELL3_VERSION_CONFIG"))
        QSKIP("runs beside local Dante services of another version");
    writeSettings(QNetworkInterface::interfaceFromName("tvh0").index());
    {
        // Comes after writeSettings, which clears the file. The inner scope ends this object, and
        // so writes the flag, before the window reads it.
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("mainwindow/debug", debug);
    }
    m_boxes.clear();
    auto window = std::make_unique<MainWindow>();
    // Compares the complete list, so an extra box fails too, and the row without debug demands
    // silence.
    QCOMPARE(m_boxes, boxes);
    // Another version is no more than a warning: the interface stays in use, unlike in
    // servicesMissing.
    QCOMPARE(window->networkIndex(), QNetworkInterface::interfaceFromName("tvh0").index());
    window->close();
}

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestShell3Sim)
#include "tst_shell3_sim.moc"
