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

const char *const Corvan21 = "Corvan-21";
const char *const Corvan19 = "Corvan-19";

// The start-up reads in their order; the data model leaves some out or moves one.
QStringList queryFor(bool v21)
{
    QStringList q { R"({"get":"/info"})", R"({"get":"/system/device_name"})", R"({"get":"/system/network_mode"})",
        R"({"get":"/system/ctrl_network"})", R"({"get":"/system/aes67_network"})", R"({"get":"/system/flex_io_modes"})",
        v21 ? R"({"get":"/system/usb"})" : R"({"get":"/preset/usb"})", R"({"get":"/status"})",
        R"({"get":"/system/daisy_power"})", R"({"get":"/preset/logic_in"})", R"({"get":"/preset/logic_out"})" };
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
    void initTestCase();
    void cleanupTestCase();
    void screenshotAtDefaultSize();
    void registersAndListsThePlugin();
    void opensFromTheTree_data();
    void opensFromTheTree();
    void pollsIdentifyRefreshAndClose();
    void droppedReplyBringsRetry();
    void refusedCloseLeavesIdentifyAlone();

private:
    QStringList commandsOf(const QString &device, int from) const;
    int logSize() const { return simEvents(m_host.deviceLog, "udp_command").size(); }
    QWidget *open(const QString &device);
    void closePanel();
    template <typename T> T *w(const char *name) const
    {
        QWidget *panel = m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
        T *found = panel ? panel->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!found)
            qWarning("no %s", name);
        return found;
    }

    QTemporaryDir m_home;
    E2eHost m_host;
    std::unique_ptr<MainWindow> m_window;
};

void TestE2eCorvan::initTestCase()
{
    if (!startE2EHost(m_home.path(), m_window))
        QSKIP("needs the simulator in the test network (run through ctest as root)");
}

void TestE2eCorvan::cleanupTestCase()
{
    m_window.reset();
    ShellPrompts::restoreDefaults();
}

QStringList TestE2eCorvan::commandsOf(const QString &device, int from) const
{
    QStringList out;
    const QList<QJsonObject> events = simEvents(m_host.deviceLog, "udp_command");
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
    [&] { QTRY_VERIFY_WITH_TIMEOUT(list->findByName(device) && list->findByName(device)->isPresent(), 30000); }();
    m_window->handleAESDevTreeItemDblClick(device);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(m_window->openPlugin() && m_window->openPlugin()->mainWindow(), 15000); }();
    return m_window->openPlugin() ? m_window->openPlugin()->mainWindow() : nullptr;
}

void TestE2eCorvan::closePanel()
{
    if (!m_window->openPlugin())
        return;
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
}

void TestE2eCorvan::registersAndListsThePlugin()
{
    QListWidget *log = m_window->infoView()->listWidget();
    QStringList lines;
    for (int i = 0; log && i < log->count(); ++i)
        lines << log->item(i)->text();
    QVERIFY2(lines.filter("Plugin: (Corvan_plugin.so) for Model Name: CORVAN, Successfully registered.").size() == 1,
        qPrintable(lines.join("\n")));

    QStringList rows;
    const auto standard = ShellPrompts::runDialog;
    ShellPrompts::runDialog = [&rows](QDialog &shown) {
        auto *table = shown.findChild<QTableWidget *>();
        for (int r = 0; table && r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text().trimmed() + "|" + table->item(r, 1)->text().trimmed();
        return int(QDialog::Rejected);
    };
    QMetaObject::invokeMethod(m_window.get(), "handleShowAboutPlugins");
    ShellPrompts::runDialog = standard;
    QVERIFY2(rows.contains("1.3|CORVAN"), qPrintable(rows.join(", ")));
}

void TestE2eCorvan::opensFromTheTree_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("v21");
    QTest::newRow("data model 2.1") << Corvan21 << true;
    QTest::newRow("data model 1.9") << Corvan19 << false;
}

void TestE2eCorvan::opensFromTheTree()
{
    QFETCH(QString, device);
    QFETCH(bool, v21);
    const int before = logSize();
    QWidget *panel = open(device);
    QVERIFY(panel);
    // The device is listed under AES67 devices.
    auto *tree = m_window->findChild<QTreeView *>("aesdevs_treeView");
    QVERIFY(tree && tree->model()->rowCount() > 0);
    QVERIFY(!tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, device, 1,
        Qt::MatchRecursive | Qt::MatchExactly).isEmpty());
    TavroPlugin *plugin = m_window->openPlugin();
    QCOMPARE(plugin->factory()->pluginName(), QStringLiteral("Corvan_Plugin"));
    QCOMPARE(w<QLabel>("dev_model")->text(), QStringLiteral("CORVAN"));
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);

    // One request per reply, in the table's order; the first commands of the device are the query.
    const QStringList expected = queryFor(v21);
    const QStringList sent = commandsOf(device, before);
    QVERIFY2(sent.mid(0, expected.size()) == expected, qPrintable(sent.mid(0, expected.size() + 2).join("\n")));

    auto *tabs = w<QTabWidget>("tabWidget");
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Audio Config"));
    QVERIFY(w<QWidget>("DSP_eqs")->isVisible());
    QQuickView *view = nullptr;
    for (QWindow *win : QGuiApplication::allWindows()) {
        if (auto *v = qobject_cast<QQuickView *>(win))
            view = v;
    }
    QVERIFY(view);
    QCOMPARE(view->status(), QQuickView::Ready);
    QVERIFY(view->rootObject());
    QVERIFY(view->rootObject()->findChild<QQuickItem *>());
    bool pageInTab = false;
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
    QCOMPARE(w<QComboBox>("usb_mode_comboBox")->isEnabled(), v21);
    // The telephony mode is offered only by a device with logic output ports.
    QCOMPARE(w<QComboBox>("in_3_mode_comboBox")->count(), v21 ? 3 : 2);
    QCOMPARE(!w<QWidget>("usb_telephony_groupBox")->isHidden(), v21);
    closePanel();
}

void TestE2eCorvan::pollsIdentifyRefreshAndClose()
{
    QVERIFY(open(Corvan21));
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    int from = logSize();
    // The status poll and the metering request keep coming.
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).count(R"({"get":"/status"})") >= 2, 10000);
    QVERIFY(commandsOf(Corvan21, from).contains(R"({"get":"/preset/logic_out"})"));
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"set":"/control/req_metering", "value":100})"), 15000);

    from = logSize();
    w<QCheckBox>("identify_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"set":"/control/identify","value":true})"), 10000);
    QTest::qWait(1000);
    QVERIFY(m_window->openPlugin());

    // Refresh starts the query again at its first read.
    from = logSize();
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"get":"/info"})"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    QStringList gets;
    for (const QString &c : commandsOf(Corvan21, from)) {
        if (c.startsWith(R"({"get)") && c != R"({"get":"/status"})" && c != R"({"get":"/preset/logic_out"})")
            gets << c;
    }
    QStringList expected = queryFor(true);
    expected.removeAll(R"({"get":"/status"})");
    expected.removeAll(R"({"get":"/preset/logic_out"})");
    QCOMPARE(gets.mid(0, expected.size()), expected);

    from = logSize();
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"set":"/control/identify","value":false})"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->openPlugin(), 10000);
}

void TestE2eCorvan::droppedReplyBringsRetry()
{
    const QString dropped = R"({"get":"/preset/inputs"})";
    QVERIFY(simOk(m_host.deviceControl,
        { { "op", "fault" }, { "device", Corvan21 }, { "mode", "drop" }, { "words", QJsonArray { dropped } } }));
    BoxAnswerer boxes;
    boxes.onceOpen = [this] {
        simOk(m_host.deviceControl, { { "op", "fault" }, { "device", Corvan21 }, { "mode", "none" } });
    };
    const int before = logSize();
    QVERIFY(open(Corvan21));
    QTRY_VERIFY_WITH_TIMEOUT(boxes.texts().contains("Warning:  Communications with the device have timed out."), 20000);
    // Retry (the default) sends the same get again, and the query finishes.
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame") && w<QWidget>("plugin_frame")->isEnabled(), 30000);
    QCOMPARE(commandsOf(Corvan21, before).count(dropped), 2);
    closePanel();
}

// A close the device refuses leaves the panel open; a later identify the device acknowledges
// does not close it either.
void TestE2eCorvan::refusedCloseLeavesIdentifyAlone()
{
    QVERIFY(open(Corvan21));
    QTRY_VERIFY_WITH_TIMEOUT(w<QWidget>("plugin_frame")->isEnabled(), 30000);
    QVERIFY(simOk(m_host.deviceControl,
        { { "op", "oxlen_errors" }, { "device", Corvan21 }, { "paths", QJsonArray { "/control/identify" } } }));
    int from = logSize();
    w<QPushButton>("close_pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"set":"/control/identify","value":false})"), 10000);
    QTest::qWait(1500);
    QVERIFY(m_window->openPlugin());
    QVERIFY(simOk(m_host.deviceControl, { { "op", "oxlen_errors" }, { "device", Corvan21 }, { "paths", QJsonArray() } }));
    from = logSize();
    w<QCheckBox>("identify_checkBox")->click();
    QTRY_VERIFY_WITH_TIMEOUT(commandsOf(Corvan21, from).contains(R"({"set":"/control/identify","value":true})"), 10000);
    QTest::qWait(1500);
    QVERIFY(m_window->openPlugin());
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
        const QPixmap shot = t == 0 ? screen->grabWindow(0, m_window->x(), m_window->y(), m_window->width(),
                                          m_window->height())
                                    : m_window->grab();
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
