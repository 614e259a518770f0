/*
 * Drives the real main window against simulated devices and judges the result from two sides: the
 * commands recorded in the device log and what the panel's widgets show. A typical case opens a
 * panel with open(), waits until plugin_frame is enabled, takes logSize() as a mark, acts through
 * widgets found by w(), and compares commandsOf() from that mark with exact JSON text. The window,
 * the log and the simulated devices are shared by the cases, so a setting applied in one may still
 * be on the device in a later one. Hooks in ShellPrompts answer message boxes in place of a
 * person.
 */
#include <AES67Device.h>
#include <AES67Devices.h>
#include <AES67Module.h>
#include <InfoView.h>
#include <MainWindow.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TavroThreads.h>

#include "BoxAnswerer.h"
#include "VmCmdStr.h"
#include "VmLED.h"
#include "E2eHost.h"
#include "SimProcess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QScreen>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// A name serves twice: it finds the device in the AES67 list when a panel is opened, and it must
// equal the "device" field of the log events in commandsOf().
const char *const Corvan21 = "Corvan-21";
const char *const Corvan19 = "Corvan-19";
const char *const Corvan20 = "Corvan-20";

// The start-up reads in their order; the data model leaves some out or moves one.
QStringList queryFor(bool v21)
{
    // These texts are compared with the log byte for byte, so an added blank or a changed order
    // fails the test. The USB settings come from a different path depending on the flag, but keep
    // their place in the order.
    QStringList q { R"({"get":"/info"})", R"({"get":"/system/device_name"})", R"({"get":"/system/network_mode"})",
        R"({"get":"/system/ctrl_network"})", R"({"get":"/system/aes67_network"})", R"({"get":"/system/flex_io_modes"})",
        v21 ? R"({"get":"/system/usb"})" : R"({"get":"/preset/usb"})", R"({"get":"/status"})",
        R"({"get":"/system/daisy_power"})", R"({"get":"/preset/logic_in"})", R"({"get":"/preset/logic_out"})" };
    // With v21 the list has 27 reads: the 11 above, this one, the 14 below and the events read at
    // the end. Without it there are 25.
    if (v21)
        q << R"({"get":"/preset/logic_out_port"})";
    q << R"({"get":"/system/aes67/qos/audio"})" << R"({"get":"/system/aes67/qos/ptp"})" << R"({"get":"/system/aes67/ptp"})"
      << R"({"get":"/preset/inputs"})" << R"({"get":"/preset/outputs"})" << R"({"get":"/preset/dsp/analog_in"})"
      << R"({"get":"/preset/dsp/aes67_in"})" << R"({"get":"/preset/dsp/usb_in"})" << R"({"get":"/preset/dsp/analog_out"})"
      << R"({"get":"/preset/dsp/aes67_out"})" << R"({"get":"/preset/dsp/usb_out"})"
      << R"({"get_bin":"/preset/dsp/mixer_gains"})" << R"({"get_bin":"/preset/dsp/mixer_mutes"})"
      << R"({"get":"/system/function_gen"})";
    if (v21)
        q << R"({"get":"/preset/events"})";
    return q;
}

} // namespace

// The program's window on the test network with two simulated Corvans: the plug-in registers,
// each device opens from the AES67 tree, reads its device in the query order and shows it.
class TestE2eCorvan : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the test slots in the order they are declared here, calls cleanup() after each
    // case and data row, and feeds a case from the slot with its name plus _data. Moving a slot
    // changes the device state that the following cases start from.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void screenshotAtDefaultSize();
    void registersAndListsThePlugin();
    void opensFromTheTree_data();
    void opensFromTheTree();
    void pollsIdentifyRefreshAndClose();
    void droppedReplyBringsRetry();
    void refusedCloseLeavesIdentifyAlone();
    void logicInputAndOutput();
    void logicInputWithoutModeKeyOn20();
    void eventsApplyInOrder();
    void networkModeAsksFirst_data();
    void networkModeAsksFirst();
    void factoryResetReadsAgain();
    void statusFromTheDevice();

private:
    QStringList commandsOf(const QString &device, int from) const;
    // Counts the events of all devices together, which is the numbering commandsOf() expects for
    // its start. Take the mark before the action under test, or the first command of that action
    // can fall in front of it.
    int logSize() const { return simEvents(m_host.deviceLog, "udp_command").size(); }
    QWidget *open(const QString &device);
    void closePanel();
    // Looks the widget up afresh under the panel that is open now, so no pointer has to be kept
    // across a close. Without a panel or a match it prints the name and returns null; a caller
    // that dereferences the result directly needs the panel to be open.
    template <typename T> T *w(const char *name) const
    {
        QWidget *panel = m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
        T *found = panel ? panel->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!found)
            qWarning("no %s", name);
        return found;
    }

    // Members are destroyed in reverse order, so the window goes before the host data, and the
    // temporary home directory, which QTemporaryDir removes from disk, goes last.
    QTemporaryDir m_home;
    E2eHost m_host;
    std::unique_ptr<MainWindow> m_window;
};

void TestE2eCorvan::initTestCase()
{
    // A skip here keeps Qt Test from running any of the cases, while cleanupTestCase() is still
    // called.
    if (!startE2EHost(m_home.path(), m_window))
        QSKIP("needs the simulator in the test network (run through ctest as root)");
}

void TestE2eCorvan::cleanupTestCase()
{
    // The window goes first, while the prompt hooks are still in place, so that a box raised
    // during its teardown meets a hook and not the default behaviour.
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// A test that failed half-way leaves no panel open for the next one.
void TestE2eCorvan::cleanup()
{
    // A failed QVERIFY returns from its case at once, so the closePanel() at the end of that case
    // is not reached. After a case that closed its own panel there is nothing to do here.
    if (m_window->openPlugin())
        closePanel();
}

QStringList TestE2eCorvan::commandsOf(const QString &device, int from) const
{
    // The log events are fetched again on each call, which lets the callers put this function
    // inside a QTRY macro and see commands that arrive while they wait.
    QStringList out;
    const QList<QJsonObject> events = simEvents(m_host.deviceLog, "udp_command");
    // The index runs over the events of all devices and the device is filtered afterwards. A start
    // at or past the end gives an empty list.
    for (int i = from; i < events.size(); ++i) {
        const QString data = events.at(i).value("data").toString();
        // The host's own discovery reads of the device have a blank after the colon.
        if (events.at(i).value("device").toString() == device && !data.startsWith(R"({"get": )"))
            out << data;
    }
    return out;
}

QWidget *TestE2eCorvan::open(const QString &device)
{
    AES67Devices *list = m_window->threads()->getAES67Module()->getAES67Devices();
    // The QTRY macros leave the enclosing function with a plain return, which does not compile in
    // a function that returns a pointer; the lambda gives them a void function. A timeout
    // therefore ends only the lambda: the case is marked as failed, but open() goes on and may
    // return null, so callers check the result.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(list->findByName(device) && list->findByName(device)->isPresent(), 30000); }();
    // Calls the handler for a double click with the device's name, so no mouse event or tree
    // position is needed.
    m_window->handleAESDevTreeItemDblClick(device);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(m_window->openPlugin() && m_window->openPlugin()->mainWindow(), 15000); }();
    // The panel exists by now but may still be reading its device. Callers wait for plugin_frame
    // to be enabled before they use the widgets.
    return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
}

void TestE2eCorvan::closePanel()
{
    if (!m_window->openPlugin())
        return;
    // Settings the test changed are not kept in the device's power-on settings: close anyway.
    const auto standard = ShellPrompts::runBox;
    // Only the "Configuration Warning" box is answered here. Any other box goes on to the hook
    // that was in place before, for example one that the running case put there.
    ShellPrompts::runBox = [standard](QMessageBox &box) {
        return box.windowTitle() == "Configuration Warning" ? int(QMessageBox::Close) : standard(box);
    };
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
    // Put back after the panel is gone and not straight after the click, because the warning may
    // appear after click() has returned.
    ShellPrompts::runBox = standard;
}

void TestE2eCorvan::registersAndListsThePlugin()
{
    // The info view holds the start-up messages, so the registration is checked from its text.
    // Exactly one matching line is required: a plug-in registered twice fails as well as a missing
    // one.
    QListWidget *log = m_window->infoView()->listWidget();
    QStringList lines;
    for (int i = 0; log && i < log->count(); ++i)
        lines << log->item(i)->text();
    QVERIFY2(lines.filter("Plugin: (Corvan_plugin.so) for Model Name: CORVAN, Successfully registered.").size() == 1,
        qPrintable(lines.join("\n")));

    QStringList rows;
    const auto standard = ShellPrompts::runDialog;
    // The hook reads the table out of the dialog and returns Rejected, so nobody has to close it.
    // A row becomes "first column|second column", trimmed, as in "1.3|CORVAN".
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>();
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text().trimmed() + "|" + table->item(r, 1)->text().trimmed();
        return int(QDialog::Rejected);
    };
    // Calls the slot by name through the meta-object, so it need not be public. Window and test
    // live in the same thread, so the call is direct: rows is filled when it returns, and the
    // hook, which refers to that local list, can be taken out again.
    QMetaObject::invokeMethod(m_window.get(), "handleShowAboutPlugins");
    ShellPrompts::runDialog = standard;
    QVERIFY2(rows.contains("1.3|CORVAN"), qPrintable(rows.join(", ")));
}

void TestE2eCorvan::opensFromTheTree_data()
{
    // The flag picks the expected query and the widget states that differ between the data models.
    // Corvan-20 is not a row here; it has its own case for the logic input.
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("v21");
    QTest::newRow("data model 2.1") << Corvan21 << true;
    QTest::newRow("data model 1.9") << Corvan19 << false;
}

void TestE2eCorvan::opensFromTheTree()
{
    QFETCH(QString, device);
    QFETCH(bool, v21);
    // Taken before open(), because the query starts on its own as soon as the panel comes up.
    const int before = logSize();
    QWidget *panel = open(device);
    QVERIFY(panel);
    // The device is listed under AES67 devices.
    auto *tree = m_window->findChild<QTreeView *>("aesdevs_treeView");
    QVERIFY(tree && tree->model()->rowCount() > 0);
    // The search is recursive because the device may sit at any depth below the top-level rows;
    // one exact hit is enough.
    QVERIFY(!tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, device, 1,
        Qt::MatchRecursive | Qt::MatchExactly).isEmpty());
    TavroPlugin *plugin = m_window->openPlugin();
    QCOMPARE(plugin->factory()->pluginName(), QStringLiteral("Corvan_Plugin"));
    QCOMPARE(w<QLabel>("dev_model")->text(), QStringLiteral("CORVAN"));
    // The frame stays disabled while the device is being read, so once it is enabled the whole
    // query is in the log.
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);

    // One request per reply, in the table's order; the first commands of the device are the query.
    // A status poll the previous case's panel sent before it closed may be logged after `before`
    // on a busy machine: it always comes ahead of this panel's first read, so start there.
    const QStringList expected = queryFor(v21);
    QStringList sent = commandsOf(device, before);
    // If the log holds a late status poll and then the info read, first is 1: the one entry before
    // it must be a known poll, and the comparison starts at the info read.
    const int first = sent.indexOf(expected.first());
    QVERIFY2(first >= 0, qPrintable(sent.join("\n")));
    const QStringList polls { R"({"get":"/status"})", R"({"get":"/preset/logic_out"})",
        R"({"set":"/control/req_metering", "value":100})" };
    for (const QString &late : sent.mid(0, first))
        QVERIFY2(polls.contains(late), qPrintable(sent.mid(0, first).join("\n")));
    sent = sent.mid(first);
    // A query cut short fails too, since mid() then returns fewer entries than expected. The
    // failure message shows two commands more than the list, so that an inserted read can be seen.
    QVERIFY2(sent.mid(0, expected.size()) == expected, qPrintable(sent.mid(0, expected.size() + 2).join("\n")));

    auto *tabs = w<QTabWidget>("tabWidget");
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Audio Config"));
    QVERIFY(w<QWidget>("DSP_eqs")->isVisible());
    QQuickView *view = nullptr;
    // A QQuickView is a window and not a widget, so w() cannot find it among the panel's child
    // widgets; the application's window list has it.
    for (QWindow *win : QGuiApplication::allWindows()) {
        if (auto *v = qobject_cast<QQuickView *>(win))
            view = v;
    }
    QVERIFY(view);
    // Ready means that the QML source has loaded without errors; a broken file would still leave a
    // view object here.
    QCOMPARE(view->status(), QQuickView::Ready);
    QVERIFY(view->rootObject());
    QVERIFY(view->rootObject()->findChild<QQuickItem *>());
    bool pageInTab = false;
    // The class is matched by its name as text, so its header is not needed. Only direct children
    // count, which makes sure that the page was put into the tab itself.
    for (QWidget *child : w<QWidget>("AES67")->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        pageInTab = pageInTab || child->inherits("OxlenAES67_Page");
    QVERIFY(pageInTab);
    QCOMPARE(w<QTableWidget>("oxlen_aes_rx_tableWidget")->rowCount(), 8);

    // The banner and the Device Config page show the device's values.
    QCOMPARE(w<QLabel>("dev_name")->text(), device);
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString(v21 ? "192.0.2.61" : "192.0.2.62"));
    QCOMPARE(w<QComboBox>("qos_mode_comboBox")->currentIndex(), 1);
    QCOMPARE(w<QSpinBox>("ptp_clock_domain_spinBox")->value(), 7);
    QVERIFY(w<QRadioButton>("flexio_3_input_radioButton")->isChecked());
    QVERIFY(w<QRadioButton>("flexio_4_output_radioButton")->isChecked());
    QVERIFY(w<QRadioButton>("control_port_switch_radioButton")->isChecked());
    QVERIFY(w<QCheckBox>("audio_ip_apply_static_checkBox")->isChecked());
    QCOMPARE(w<QLineEdit>("audio_ip_address_lineEdit")->text(), QString(v21 ? "192.0.2.61" : "192.0.2.62"));
    QCOMPARE(w<QComboBox>("usb_mode_comboBox")->currentIndex(), 1);
    QVERIFY(w<QCheckBox>("usb_mode_aec_checkBox")->isChecked());
    // Both rows show the same mode, but the chooser is enabled only in the 2.1 row, where the
    // setting is read from /system/usb and not from /preset/usb.
    QCOMPARE(w<QComboBox>("usb_mode_comboBox")->isEnabled(), v21);
    // The telephony mode is offered only by a device with logic output ports.
    QCOMPARE(w<QComboBox>("in_3_mode_comboBox")->count(), v21 ? 3 : 2);
    // isHidden() asks for the box's own flag. isVisible() would also be false just because another
    // tab is in front, and the first tab is the current one here.
    QCOMPARE(!w<QWidget>("usb_telephony_groupBox")->isHidden(), v21);
    closePanel();
}

void TestE2eCorvan::pollsIdentifyRefreshAndClose()
{
    QVERIFY(open(Corvan21));
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    // The mark comes after the query, so its own status read does not count. Two further status
    // reads then prove a repeating poll.
    int from = logSize();
    // The status poll and the metering request keep coming.
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).count(R"({"get":"/status"})") >= 2, 10000);
    QVERIFY(commandsOf(Corvan21, from).contains(R"({"get":"/preset/logic_out"})"));
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"set":"/control/req_metering", "value":100})"), 15000);

    from = logSize();
    w<QCheckBox>("identify_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"set":"/control/identify","value":true})"), 10000);
    // Closing also sends an identify command, with false. The wait gives the device time to
    // acknowledge this one, and the panel must not take that answer for the end of a close.
    QTest::qWait(1000);
    QVERIFY(m_window->openPlugin());

    // Refresh starts the query again at its first read.
    from = logSize();
    w<QPushButton>("refresh_pushButton")->click();
    // The first read has to be seen before the wait for the frame, which may still be enabled
    // right after the click and would let that wait pass too early.
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"get":"/info"})"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    QStringList gets;
    for (const QString &c : commandsOf(Corvan21, from)) {
        // Polls can fall between any two reads, so both poll texts are left out here and in the
        // expected list, which shrinks from 27 to 25. The prefix has no closing quote and
        // therefore takes in the get_bin reads too.
        if (c.startsWith(R"({"get)") && c != R"({"get":"/status"})" && c != R"({"get":"/preset/logic_out"})")
            gets << c;
    }
    QStringList expected = queryFor(true);
    expected.removeAll(R"({"get":"/status"})");
    expected.removeAll(R"({"get":"/preset/logic_out"})");
    QCOMPARE(gets.mid(0, expected.size()), expected);

    from = logSize();
    // Close first switches identify off on the device, and the panel goes away after that.
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"set":"/control/identify","value":false})"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
}

void TestE2eCorvan::droppedReplyBringsRetry()
{
    const QString dropped = R"({"get":"/preset/inputs"})";
    // The fault is set before the panel opens, because the read it hits is part of the opening
    // query.
    QVERIFY(simOk(m_host.deviceControl,
        { { "op", "fault" }, { "device", Corvan21 }, { "mode", "drop" }, { "words", QJsonArray { dropped } } }));
    BoxAnswerer boxes;
    // Lifts the fault while the timeout box is open, so the retry that follows gets its answer. If
    // the fault stayed, the retry would be dropped as well.
    boxes.onceOpen = [this] {
        simOk(m_host.deviceControl, { { "op", "fault" }, { "device", Corvan21 }, { "mode", "none" } });
    };
    const int before = logSize();
    QVERIFY(open(Corvan21));
    QTRY_VERIFY_WITH_TIMEOUT(boxes.texts().contains("Warning:  Communications with the device have timed out."), 20000);
    // Retry (the default) sends the same get again, and the query finishes.
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame") && w<QWidget>("plugin_frame")->isEnabled(), 30000);
    // One request that got no answer plus one retry makes two. A higher count would mean that the
    // read was repeated more often than needed.
    QCOMPARE(commandsOf(Corvan21, before).count(dropped), 2);
    closePanel();
}

// A close the device refuses leaves the panel open; a later identify the device acknowledges
// does not close it either.
void TestE2eCorvan::refusedCloseLeavesIdentifyAlone()
{
    QVERIFY(open(Corvan21));
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    // Makes the device answer the identify path with an error, which is the command that Close
    // depends on.
    QVERIFY(simOk(m_host.deviceControl,
        { { "op", "oxlen_errors" }, { "device", Corvan21 }, { "paths", QJsonArray { "/control/identify" } } }));
    int from = logSize();
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"set":"/control/identify","value":false})"), 10000);
    // There is no event that tells the panel stayed open, so the test waits a fixed time and then
    // looks.
    QTest::qWait(1500);
    QVERIFY(m_window->openPlugin());
    // An empty path list lifts the error, so the next identify is acknowledged and closePanel()
    // can succeed at the end.
    QVERIFY(simOk(m_host.deviceControl, { { "op", "oxlen_errors" }, { "device", Corvan21 }, { "paths", QJsonArray() } }));
    from = logSize();
    w<QCheckBox>("identify_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"set":"/control/identify","value":true})"), 10000);
    QTest::qWait(1500);
    QVERIFY(m_window->openPlugin());
    closePanel();
}

// Input 1 as Digital, Rising, UDP goes out as one compact set; an output toggles and its LED
// follows the poll.
void TestE2eCorvan::logicInputAndOutput()
{
    QVERIFY(open(Corvan21));
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    // isVisibleTo() asks whether the box would show if the given page were shown, so the test need
    // not bring the logic tab to the front.
    QVERIFY(w<QWidget>("usb_connection_groupBox")->isVisibleTo(w<QWidget>("Logic_Input_Ctrl")));
    QVERIFY(w<QWidget>("usb_telephony_groupBox")->isVisibleTo(w<QWidget>("Logic_Input_Ctrl")));
    QCOMPARE(w<QComboBox>("in_1_mode_comboBox")->itemText(2), QString("Telephony (mic mute)"));
    w<QComboBox>("in_1_mode_comboBox")->setCurrentIndex(1);
    // Index 0 is the rising edge: the payload ends up in on_rise and on_fall stays "none". The
    // case for Corvan-20 uses index 1 and gets the reverse.
    w<QComboBox>("in_1_digital_comboBox")->setCurrentIndex(0);
    w<QRadioButton>("in_1_udp_radioButton")->setChecked(true);
    w<QLineEdit>("in_1_IP_lineEdit")->setText("192.0.2.99");
    w<QLineEdit>("in_1_port_lineEdit")->setText("5000");
    w<VmCmdStr>("in_1_digital_high_vmcmdstr")->onSetData({ false, "go" });
    int from = logSize();
    w<QPushButton>("in_1_apply_settings_pushButton")->click();
    // Input 1 is path number 0, the port goes out as a number and not as text, and the keys stand
    // in alphabetical order, as QJsonObject writes them.
    const QString set = R"({"set":"/preset/logic_in/0","value":{"ip":"192.0.2.99","mode":"digital",)"
                        R"("on_fall":{"action":"none","data":""},"on_rise":{"action":"send_udp","data":"go"},"port":5000}})";
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(set), 10000);
    // The filter takes reads and sets alike, so one hit means that apply sent a single command for
    // the input and no separate one per field.
    QCOMPARE(commandsOf(Corvan21, from).filter("/preset/logic_in").size(), 1);
    QVERIFY(!w<QPushButton>("in_1_apply_settings_pushButton")->isEnabled());

    // A port the device cannot use is refused with the box.
    {
        BoxAnswerer boxes;
        w<QLineEdit>("in_1_port_lineEdit")->setText("70000");
        // setText() does not emit editingFinished as typing does, so the test emits it to let the
        // panel take up the new port. 70000 is above 65535, the largest port number.
        emit w<QLineEdit>("in_1_port_lineEdit")->editingFinished();
        QVERIFY(w<QPushButton>("in_1_apply_settings_pushButton")->isEnabled());
        from = logSize();
        w<QPushButton>("in_1_apply_settings_pushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(boxes.texts().contains("Invalid IP and/or port address"), 10000);
        QTest::qWait(500);
        QVERIFY(commandsOf(Corvan21, from).filter("/preset/logic_in").isEmpty());
    }

    VmLED *led = w<VmLED>("logic_out_1_vmled");
    // The LED has to be off beforehand, or seeing it on after the click would prove nothing.
    QVERIFY(!led->state());
    from = logSize();
    w<QPushButton>("logic_out_1_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"set":"/preset/logic_out/0", "value":1})"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(led->state(), 10000);
    closePanel();
}

void TestE2eCorvan::logicInputWithoutModeKeyOn20()
{
    QVERIFY(open(Corvan20));
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    QCOMPARE(w<QComboBox>("in_2_mode_comboBox")->count(), 2);
    w<QComboBox>("in_2_mode_comboBox")->setCurrentIndex(1);
    w<QComboBox>("in_2_digital_comboBox")->setCurrentIndex(1);
    w<QRadioButton>("in_2_tcp_radioButton")->setChecked(true);
    w<QLineEdit>("in_2_IP_lineEdit")->setText("192.0.2.98");
    w<QLineEdit>("in_2_port_lineEdit")->setText("6000");
    w<VmCmdStr>("in_2_digital_low_vmcmdstr")->onSetData({ false, "lo" });
    const int from = logSize();
    w<QPushButton>("in_2_apply_settings_pushButton")->click();
    // Same shape as the set for 2.1 but without the "mode" key, and input 2 is path number 1.
    const QString set = R"({"set":"/preset/logic_in/1","value":{"ip":"192.0.2.98",)"
                        R"("on_fall":{"action":"send_tcp","data":"lo"},"on_rise":{"action":"none","data":""},"port":6000}})";
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan20, from).contains(set), 10000);
    // Read back: Falling and TCP, although the rising edge is unused.
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan20, from).contains(R"({"get":"/info"})"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    // The set carried no mode, yet the panel has to come back with index 1 after reading the
    // device again.
    QCOMPARE(w<QComboBox>("in_2_mode_comboBox")->currentIndex(), 1);
    QCOMPARE(w<QComboBox>("in_2_digital_comboBox")->currentIndex(), 1);
    QVERIFY(w<QRadioButton>("in_2_tcp_radioButton")->isChecked());
    QCOMPARE(w<VmCmdStr>("in_2_digital_low_vmcmdstr")->getBytes(), QByteArray("lo"));
    closePanel();
}

// Connect Local on Logic 2-B, Active Low; telephony off: the events go out in their order and
// come back from the device into the widgets.
void TestE2eCorvan::eventsApplyInOrder()
{
    QVERIFY(open(Corvan21));
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    w<QCheckBox>("usb_connection_event_en_checkBox")->click();
    w<QRadioButton>("usb_connection_local_radioButton")->setChecked(true);
    // Index 3 is the fourth output and becomes /preset/logic_out/3 in the events below.
    w<QComboBox>("usb_connection_local_comboBox")->setCurrentIndex(3);
    // Active low turns the values round: connecting sends 0 and disconnecting sends 1.
    w<QComboBox>("usb_connection_local_polarity_comboBox")->setCurrentIndex(1);
    QVERIFY(w<QPushButton>("usb_events_apply_pushButton")->isEnabled());
    // The telephony port command goes to the port its chooser shows.
    const int port = w<QComboBox>("usb_telephony_local_comboBox")->currentIndex();
    // An empty chooser would give -1, and that number would end up in the expected path.
    QVERIFY(port >= 0);
    const int from = logSize();
    w<QPushButton>("usb_events_apply_pushButton")->click();
    const QString free = R"({"set":"/preset/events/%1","value":{"data":"","trigger":"none","uri":""}})";
    // Eleven sets in all: four port modes, events 0 and 1 for connect and disconnect, event 2
    // cleared four times, and the telephony port last. The command inside "data" is itself JSON in
    // a string, so its quotes are escaped.
    const QStringList expected { R"({"set":"/preset/logic_out_port/0/mode", "value":"general_purpose"})",
        R"({"set":"/preset/logic_out_port/1/mode", "value":"general_purpose"})",
        R"({"set":"/preset/logic_out_port/2/mode", "value":"general_purpose"})",
        R"({"set":"/preset/logic_out_port/3/mode", "value":"general_purpose"})",
        R"({"set":"/preset/events/0","value":{"data":"{\"set\":\"/preset/logic_out/3\",\"value\":0}","trigger":"usb_connect","uri":"local:"}})",
        R"({"set":"/preset/events/1","value":{"data":"{\"set\":\"/preset/logic_out/3\",\"value\":1}","trigger":"usb_disconnect","uri":"local:"}})",
        free.arg(2), free.arg(2), free.arg(2), free.arg(2),
        QString(R"({"set":"/preset/logic_out_port/%1","value":{"mode":"general_purpose","polarity":["active_high","active_high"]}})")
            .arg(port) };
    // The first filter drops the metering request and the status poll, the second the reads under
    // /preset/ such as the logic output poll. What remains must match in content, number and
    // order.
    QTRY_COMPARE_WITH_TIMEOUT(commandsOf(Corvan21, from).filter("/preset/").filter(QRegularExpression("^\\{\"set\"")),
        expected, 15000);
    QVERIFY(!w<QPushButton>("usb_events_apply_pushButton")->isEnabled());
    // Shown again from the device.
    w<QPushButton>("refresh_pushButton")->click();
    // The frame has to be seen disabled first. The widgets still hold the values just entered, so
    // checking them before the new read would pass without the device.
    QTRY_VERIFY_WITH_TIMEOUT(!w<QWidget>("plugin_frame")->isEnabled(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    QVERIFY(w<QCheckBox>("usb_connection_event_en_checkBox")->isChecked());
    QCOMPARE(w<QComboBox>("usb_connection_local_comboBox")->currentIndex(), 3);
    QCOMPARE(w<QComboBox>("usb_connection_local_polarity_comboBox")->currentIndex(), 1);
    QVERIFY(!w<QCheckBox>("usb_telephony_event_en_checkBox")->isChecked());
    closePanel();
}

void TestE2eCorvan::networkModeAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No sends nothing") << false;
    QTest::newRow("Yes sends, reboots and closes") << true;
}

void TestE2eCorvan::networkModeAsksFirst()
{
    QFETCH(bool, yes);
    QVERIFY(open(Corvan21));
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    BoxAnswerer boxes;
    boxes.answers = { yes ? QMessageBox::Yes : QMessageBox::No };
    const int from = logSize();
    // This button is already the checked one on this device, as opensFromTheTree() verifies.
    // click() still emits clicked() then, while toggled() would not come.
    w<QRadioButton>("control_port_switch_radioButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(boxes.titles().contains("Configuration Warning"), 10000);
    if (!yes) {
        QTest::qWait(1500);
        QVERIFY(commandsOf(Corvan21, from).filter("network_mode").isEmpty());
        QVERIFY(commandsOf(Corvan21, from).filter("reboot").isEmpty());
        QVERIFY(w<QRadioButton>("control_port_switch_radioButton")->isChecked());
        closePanel();
        return;
    }
    // After Yes the panel closes by itself, so closePanel() is not used on this path.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 15000);
    QStringList sent = commandsOf(Corvan21, from);
    sent = sent.filter(QRegularExpression("network_mode|reboot|identify"));
    // The identify-off may go twice: the rebooting device answers it only after a retry.
    sent.removeDuplicates();
    QCOMPARE(sent, (QStringList { R"({"set":"/system/network_mode", "value":"switched"})",
                       R"({"set":"/control/reboot", "value":true})", R"({"set":"/control/identify","value":false})" }));
    // The device answers again after its reboot.
    QTest::qWait(1500);
}

void TestE2eCorvan::factoryResetReadsAgain()
{
    QVERIFY(open(Corvan21));
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    BoxAnswerer boxes;
    boxes.answers = { QMessageBox::Cancel };
    int from = logSize();
    w<QPushButton>("factory_reset_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(boxes.titles().contains("Device Factory Reset Warning"), 10000);
    // Long enough for a wrongly started reset or a new query to show in the log; neither may
    // appear after Cancel.
    QTest::qWait(2000);
    QVERIFY(commandsOf(Corvan21, from).filter("defaults").isEmpty());
    QVERIFY(!commandsOf(Corvan21, from).contains(R"({"get":"/info"})"));
    boxes.answers = { QMessageBox::Ok };
    from = logSize();
    w<QPushButton>("factory_reset_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"set":"/control/defaults","value":1})"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"get":"/info"})"), 10000);
    const QStringList sent = commandsOf(Corvan21, from);
    // Reading before the reset command would show the old values, so the order is checked and not
    // just the presence of both.
    QVERIFY(sent.indexOf(R"({"set":"/control/defaults","value":1})") < sent.indexOf(R"({"get":"/info"})"));
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    closePanel();
}

void TestE2eCorvan::statusFromTheDevice()
{
    QVERIFY(open(Corvan21));
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(w<QLineEdit>("power_source_lineEdit")->text(), QString("PoE+"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w<VmLED>("usb_connected_vmled")->state(), 10000);
    QObject *panel = m_window->openPlugin()->mainWindow();
    // The signal is named as text because the panel is known here only as a QObject. The spy is in
    // place before the device changes, so no report is missed.
    QSignalSpy host(panel, SIGNAL(usb_host_status_changed(QString, QString)));
    // Changes the values inside the simulated device. The panel is told nothing and has to find
    // out through its own reads.
    QVERIFY(simOk(m_host.deviceControl, { { "op", "set_aes67" }, { "device", Corvan21 },
        { "values", QJsonObject { { "corvan_paths", QJsonObject { { "/status/power", "PoE" },
            { "/status/usb_state", "disconnected" }, { "/status/usb/outputs/0/gain", -12.5 },
            { "/status/usb/outputs/0/mute", true } } } } } }));
    QTRY_COMPARE_WITH_TIMEOUT(w<QLineEdit>("power_source_lineEdit")->text(), QString("PoE"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w<VmLED>("usb_connected_vmled")->state(), 10000);
    // Gain and mute arrive as text although the device holds a number and a boolean. Only the last
    // report counts, since earlier ones may carry the old values.
    QTRY_VERIFY_WITH_TIMEOUT(!host.isEmpty() && host.last() == (QVariantList { "-12.5", "true" }), 10000);
    closePanel();
}

void TestE2eCorvan::screenshotAtDefaultSize()
{
    const QString path = qEnvironmentVariable("E2E_SCREENSHOT");
    if (path.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("takes a screenshot only under an X server with E2E_SCREENSHOT set");
    QWidget *panel = open(Corvan21);
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    QTest::qWait(500);
    qInfo("host %dx%d, panel %dx%d, needs %dx%d", m_window->width(), m_window->height(), panel->width(),
        panel->height(), panel->minimumSizeHint().width(), panel->minimumSizeHint().height());
    auto *tabs = w<QTabWidget>("tabWidget");
    for (int t = 0; t < 4; ++t) {
        tabs->setCurrentIndex(t);
        QTest::qWait(300);
        QScreen *screen = m_window->windowHandle()->screen();
        // The first tab shows the block diagram, a window of its own that QWidget::grab() does not
        // paint, so that picture is cut out of the screen. The other tabs are rendered from the
        // widgets.
        const QPixmap shot = t == 0 ? screen->grabWindow(0, m_window->x(), m_window->y(), m_window->width(),
                                          m_window->height())
                                    : m_window->grab();
        // With shot.png as the path, tab 0 gives shot.png and tab 1 gives shot_tab1.png. The path
        // must contain ".png", or each picture overwrites the one before.
        QVERIFY(shot.save(t == 0 ? path : QString(path).replace(".png", QString("_tab%1.png").arg(t))));
    }
    // One input page of the logic tab.
    tabs->setCurrentIndex(2);
    w<QTabWidget>("event_config_tabWidget")->setCurrentIndex(1);
    QTest::qWait(300);
    QVERIFY(m_window->grab().save(QString(path).replace(".png", "_input1.png")));
    w<QTabWidget>("event_config_tabWidget")->setCurrentIndex(0);
    closePanel();
}

QTEST_MAIN(TestE2eCorvan)
#include "tst_e2e_corvan.moc"
