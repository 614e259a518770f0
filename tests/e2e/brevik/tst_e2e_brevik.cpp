/*
 * Runs the real main window against two simulated AES67 devices and compares the JSON commands
 * they logged with those expected. The first test runs once per model: it opens the panel from the
 * tree, checks the start-up query, one control and the page layout, and closes it again. The
 * second reopens Brevik-1 and goes through device presets, factory reset and preset files.
 * Commands are read from an index noted just before the action, so every step that must not see
 * older traffic moves that index on first. An enabled plugin_frame is taken as the sign that a
 * query has ended.
 */
#include <AES67Device.h>
#include <AES67Devices.h>
#include <AES67Module.h>
#include <MainWindow.h>
#include <ShellPlatform.h>
#include <ShellPrompts.h>
#include <TavroPlugin.h>
#include <TavroThreads.h>

#include "BoxAnswerer.h"
#include "SimProcess.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The program's window on the test network with a simulated Brevik and Pontar: each opens its
// own plug-in from the AES67 tree (both report product id "5"), reads the device in the query
// order and sends a strip change; Close waits for the device's answer to identify off.
class TestE2eBrevik : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensEachModel_data();
    void opensEachModel();
    void settingsAndPresets();

private:
    QStringList commandsOf(const QString &device, int from) const;

    QTemporaryDir m_home;
    QString m_deviceLog;
    std::unique_ptr<MainWindow> m_window;
};

void TestE2eBrevik::initTestCase()
{
    m_deviceLog = qEnvironmentVariable("E2E_DEVICE_LOG");
    // An unknown interface name gives an invalid interface with index 0, which the check below
    // treats as not being in the test network.
    const int index = QNetworkInterface::interfaceFromName("tvh0").index();
    if (m_deviceLog.isEmpty() || index <= 0)
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    // The home directories and the application names are set before the settings path is asked for
    // and before the window is built, so the run reads and writes in the temporary home and leaves
    // the user's own settings alone.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
    QCoreApplication::setOrganizationName("VelmarDude");
    QCoreApplication::setApplicationName("Tavro Control Panel");
    {
        // The inner scope destroys the QSettings object, which writes the file out, before
        // MainWindow is constructed.
        QSettings settings(ShellPlatform::settingsFile(), QSettings::IniFormat);
        settings.setValue("network/interface", index);
    }
    // Answers message boxes without showing them, as a modal box would hold up the run. A
    // "Configuration Warning" gets Close; another box gets its default button, or Ok if it has
    // none. The text goes to the test output, so an unexpected box can be traced.
    ShellPrompts::runBox = [](QMessageBox &box) {
        qWarning("box: %s: %s", qPrintable(box.windowTitle()), qPrintable(box.text()));
        return int(box.windowTitle() == "Configuration Warning" ? QMessageBox::Close
                : box.defaultButton()                            ? box.standardButton(box.defaultButton())
                                                                 : QMessageBox::Ok);
    };
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

void TestE2eBrevik::cleanupTestCase()
{
    // The window goes first, so a box raised while it is torn down still meets the handler set
    // above and not a real dialog.
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

// from is an index into the commands of all devices together, so it has to come from the size of
// the full event list and not from an earlier result of this method.
QStringList TestE2eBrevik::commandsOf(const QString &device, int from) const
{
    QStringList out;
    const QList<QJsonObject> events = simEvents(m_deviceLog, "udp_command");
    for (int i = from; i < events.size(); ++i) {
        if (events.at(i).value("device").toString() == device)
            out << events.at(i).value("data").toString();
    }
    return out;
}

void TestE2eBrevik::opensEachModel_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<int>("channels");
    QTest::newRow("Brevik") << "Brevik-1" << "Brevik_Plugin" << 4;
    QTest::newRow("Pontar") << "Pontar-1" << "Pontar_Plugin" << 8;
}

void TestE2eBrevik::opensEachModel()
{
    QFETCH(QString, device);
    QFETCH(QString, plugin);
    QFETCH(int, channels);
    AES67Devices *list = m_window->threads()->getAES67Module()->getAES67Devices();
    // The lookup gives null until the device has been discovered, so it is repeated at each poll
    // and tested before use.
    QTRY_VERIFY_WITH_TIMEOUT(list->findByName(device) && list->findByName(device)->isPresent(), 30000);
    const int before = simEvents(m_deviceLog, "udp_command").size();
    // Calls the tree's double-click handler directly with the device name, in place of a mouse
    // event.
    m_window->handleAESDevTreeItemDblClick(device);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->openPlugin() && m_window->openPlugin()->mainWindow(), 15000);
    TavroPlugin *open = m_window->openPlugin();
    // The product id is the same for both models, so the plug-in name is what shows that the right
    // one was chosen.
    QCOMPARE(open->factory()->pluginName(), plugin);
    QCOMPARE(open->factory()->productId(), QStringLiteral("5"));
    QWidget *window = open->mainWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QWidget *>("plugin_frame")->isEnabled(), 20000);
    const QStringList query { R"({"get":"/system/device_name"})", R"({"get":"/system/network_mode"})",
        R"({"get":"/system/ctrl_network"})", R"({"get":"/system/aes67_network"})", R"({"get":"/status"})",
        R"({"get":"/system/aes67/qos"})", R"({"get":"/system/aes67/ptp"})", R"({"get":"/preset/inputs"})",
        R"({"get":"/preset/outputs"})" };
    QStringList gets;
    for (const QString &c : commandsOf(device, before)) {
        // Commands outside the query are passed over, and collecting stops at nine, so later reads
        // of the same paths do not count. A repeat or a swap among the first nine still shows up
        // as a wrong order.
        if (query.contains(c) && gets.size() < query.size())
            gets << c;
    }
    QCOMPARE(gets, query);
    QCOMPARE(window->findChildren<QWidget *>("AnalogInChStrip").size(), channels);
    QCOMPARE(window->findChild<QTableWidget *>("oxlen_aes_rx_tableWidget")->rowCount(), channels);

    // The strips and the command path both count from 0: at(1) is the second strip and sends to
    // "/preset/inputs/1".
    window->findChildren<QWidget *>("AnalogInChStrip").at(1)->findChild<QPushButton *>("phantom_power_pushButton")->click();
    // Commands are compared as text, so the space before "value" matters; the identify command
    // further down has none.
    QTRY_VERIFY_WITH_TIMEOUT(
        commandsOf(device, before).contains(R"({"set":"/preset/inputs/1/phantom_power", "value":1})"), 10000);

    // Every page keeps its fields at their full size in the host's window.
    auto *tabs = window->findChild<QTabWidget *>("tabWidget");
    const QString shot = qEnvironmentVariable("E2E_SCREENSHOT");
    for (int t = 0; t < tabs->count(); ++t) {
        // A page has to be the current one for its fields to count as visible, and the short wait
        // lets its layout settle before sizes are read.
        tabs->setCurrentIndex(t);
        QTest::qWait(50);
        // Gives each page a file of its own: "shot.png" becomes "shot_Brevik-1_tab0.png" for the
        // first page of Brevik-1.
        if (!shot.isEmpty() && QGuiApplication::platformName() == "xcb")
            QVERIFY(m_window->grab().save(QString(shot).replace(".png", QString("_%1_tab%2.png").arg(device).arg(t))));
        for (const char *name : { "control_port_widget", "audio_port_widget", "refresh_pushButton",
                 "control_ip_gateway_lineEdit", "control_apply_ip_pushButton" }) {
            auto *w = window->findChild<QWidget *>(name);
            // Fields on the other pages are hidden and may not have been laid out, so each is
            // measured only while its own page shows.
            if (!w->isVisible())
                continue;
            QVERIFY2(w->height() >= w->minimumSizeHint().height() && w->width() >= w->minimumSizeHint().width(),
                qPrintable(QString("%1 %2x%3").arg(name).arg(w->width()).arg(w->height())));
        }
    }
    auto *refresh = window->findChild<QPushButton *>("refresh_pushButton");
    // The button must hold its whole text with 8 pixels to spare, so a clipped label fails even
    // where the size hint is met.
    QVERIFY2(refresh->width() >= refresh->fontMetrics().horizontalAdvance(refresh->text()) + 8,
        qPrintable(QString::number(refresh->width())));
    tabs->setCurrentIndex(0);

    // The panel's Close: identify off goes out, and the host closes the panel once the device
    // has answered it.
    window->findChild<QPushButton *>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(device, before).contains(R"({"set":"/control/identify","value":false})"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
}

void TestE2eBrevik::settingsAndPresets()
{
    const QString device = QStringLiteral("Brevik-1");
    m_window->handleAESDevTreeItemDblClick(device);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->openPlugin() && m_window->openPlugin()->mainWindow(), 15000);
    TavroPlugin *open = m_window->openPlugin();
    QWidget *window = open->mainWindow();
    auto *frame = window->findChild<QWidget *>("plugin_frame");
    QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 20000);
    // Taken after the frame is enabled, so the start-up query lies before this index and cannot
    // satisfy the waits below.
    int before = simEvents(m_deviceLog, "udp_command").size();

    // Output 1's pad to "Mic".
    window->findChildren<QWidget *>("AnalogOutChStrip").at(0)->findChild<QPushButton *>("pad_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(device, before).contains(R"({"set":"/preset/outputs/0/pad", "value":"40dB"})"), 10000);

    // Device presets: store 2, recall 2; each re-reads the device. The store's read is through
    // before the recall, so the recall's read is its own.
    open->storePreset(2);
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(device, before).contains(R"({"set":"/control/save_preset", "value":"2"})"), 10000);
    // Outputs is the last read of the query. Waiting for it before the frame matters, since the
    // frame may still be enabled from before the store, and checking it alone could pass too
    // early.
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(device, before).contains(R"({"get":"/preset/outputs"})"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 20000);
    // Moved on before the recall; otherwise the reads made after the store would satisfy the waits
    // for the recall.
    before = simEvents(m_deviceLog, "udp_command").size();
    open->recallPreset(2);
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(device, before).contains(R"({"set":"/control/load_preset", "value":"2"})"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(device, before).contains(R"({"get":"/preset/outputs"})"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 20000);

    // Factory reset, confirmed: the defaults command and a new query.
    BoxAnswerer boxes;
    before = simEvents(m_deviceLog, "udp_command").size();
    window->findChild<QPushButton *>("factory_reset_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(device, before).contains(R"({"set":"/control/defaults","value":1})"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(device, before).contains(R"({"get":"/system/device_name"})"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->isEnabled(), 20000);
    QCOMPARE(boxes.titles(), QStringList { "Device Factory Reset Warning" });

    // A preset file: five sections, loaded back as five sets in file order.
    QByteArray file;
    open->recvSnapshotData(file);
    QVERIFY(open->checkSnapshotInfo(file));
    before = simEvents(m_deviceLog, "udp_command").size();
    open->sendSnapshotData(file);
    const QStringList paths { "/system/network_mode", "/system/aes67/qos", "/system/aes67/ptp", "/preset/inputs",
        "/preset/outputs" };
    // Lists just the paths of the set commands, in the order received. Reads and the metering
    // request are left out, as they may fall between the sets at any time. It captures before by
    // reference, so moving the index later also moves where this starts.
    auto setPaths = [&] {
        QStringList out;
        for (const QString &c : commandsOf(device, before)) {
            const QJsonObject o = QJsonDocument::fromJson(c.toUtf8()).object();
            if (o.contains("set") && o.value("set").toString() != "/control/req_metering")
                out << o.value("set").toString();
        }
        return out;
    };
    QTRY_COMPARE_WITH_TIMEOUT(setPaths(), paths, 10000);
    // An older file version is refused with the warning and sends nothing.
    before = simEvents(m_deviceLog, "udp_command").size();
    // replace() changes the array it is called on, so it works on a copy; the version is the only
    // difference from the file just accepted.
    open->sendSnapshotData(QByteArray(file).replace("<FILE_VER>1.0</FILE_VER>", "<FILE_VER>0.9</FILE_VER>"));
    QCOMPARE(boxes.titles().last(), QStringLiteral("Version Warning"));
    // Leaves time for a set sent late before the list is taken as empty.
    QTest::qWait(500);
    QCOMPARE(setPaths(), QStringList());

    window->findChild<QPushButton *>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
}

QTEST_MAIN(TestE2eBrevik)
#include "tst_e2e_brevik.moc"
