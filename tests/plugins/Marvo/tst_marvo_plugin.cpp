/*
 * Loads the built Marvo plug-in and works its real widgets against FakeMarvo, checking the bytes
 * sent, the state shown and the dialogs raised. Each test and data row gets a new fake, device
 * record, plug-in and window from init(), and cleanup() deletes them with the plug-in first. Most
 * tests call waitForQuery() before touching a widget, so that the startup query cannot mix with
 * their edits, and several then clear the log to see their own commands alone. Answers come
 * through the event loop, so results are awaited with QTRY macros, while checks that nothing was
 * sent wait a fixed time.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QXmlStreamReader>

#include "DanteDevice.h"
#include "DanteDevices.h"
#include "FakeMarvo.h"
#include "MarvoSnapshotLayout.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "TextsRead.h"

namespace {

const QString deviceName = QStringLiteral("Marvo-7f00aa");
using Elements = QList<QPair<QString, QString>>;

// Builds a preset file in memory. The pairs are written in the order given, and a test may pass
// only the elements it needs, since nothing is added for absent ones.
QByteArray snapshotWith(const QString &version, const QString &name, const QString &mcu,
    const QList<QPair<QString, QString>> &data)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement("SNAPSHOT_FILE");
    xml.writeStartElement("SNAPSHOT_INFO");
    xml.writeTextElement("FILE_VER", version);
    xml.writeTextElement("PRODUCT_ID", "7");
    xml.writeTextElement("PRODUCT_NAME", name);
    xml.writeTextElement("PRODUCT_MCU_VER", mcu);
    xml.writeEndElement();
    xml.writeStartElement("SNAPSHOT_DATA");
    for (const auto &d : data)
        xml.writeTextElement(d.first, d.second);
    xml.writeEndDocument();
    return out;
}

} // namespace

class TestMarvoPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void factoryValues();
    void startupQuery_data();
    void startupQuery();
    void refreshTwice();
    void directControls_data();
    void directControls();
    void unansweredCommandRetries();
    void logicMonitorPolls();
    void eventApply_data();
    void eventApply();
    void networkApply_data();
    void networkApply();
    void presetRoundTrip();
    void presetRefused_data();
    void presetRefused();
    void presetWithInvalidInput_data();
    void presetWithInvalidInput();
    void deviceRefusal_data();
    void deviceRefusal();
    void formReadsInTheHost();

private:
    TavroPlugin *bind(taDevice *device, taDevices *list);
    // Finds a widget by object name anywhere under the window. Callers use the result straight
    // away, so the warning is what names the widget when the form has no such name or the type
    // asked for does not fit.
    template <typename T> T *w(const char *name) const
    {
        T *found = window ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        if (!found)
            qWarning("no widget %s", name);
        return found;
    }
    void waitForQuery();
    void settle();

    QPluginLoader loader;
    TavroPluginFactory *factory = nullptr;
    DanteDevices *list = nullptr;
    DanteDevice *device = nullptr;
    // A QPointer turns null when its object is deleted, which is how deviceRefusal() sees that a
    // refused plug-in has removed itself.
    QPointer<TavroPlugin> plugin;
    QPointer<QWidget> window;
    FakeMarvo *fake = nullptr;
    BoxAnswerer *boxes = nullptr;
};

void TestMarvoPlugin::initTestCase()
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    loader.setFileName(QStringLiteral(MARVO_PLUGIN));
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
}

// Attaches the fake before initPlugin(), so that messages sent during initialisation are already
// logged and answered. The fake must exist by then, and the caller keeps the returned plug-in.
TavroPlugin *TestMarvoPlugin::bind(taDevice *dev, taDevices *devices)
{
    TavroPlugin *p = factory->createPlugin(nullptr);
    fake->attach(p);
    factory->initPlugin(p, devices, dev);
    return p;
}

void TestMarvoPlugin::init()
{
    boxes = new BoxAnswerer;
    fake = new FakeMarvo;
    list = new DanteDevices;
    device = new DanteDevice;
    device->setName(deviceName);
    device->setModel("Marvo");
    device->setManufacturer("Velmar Dude");
    // Major number in the high 16 bits, minor in the low ones: 3 and 8 appear in preset files as
    // V3.8, above the factory's minimum of 3.5.
    device->setMcuVersion((3 << 16) | 8);
    device->setCommandTransport(2);
    device->setAddress(QHostAddress::LocalHost);
    device->setMacAddress("00:1d:c1:00:00:01");
    device->setTxChannelNames({ "CH-1", "CH-2", "CH-3", "CH-4" });
    device->setTxFlows({ 1, 0, 2 });
    list->addDevice(device);
    device->setPresent(true);
    plugin = bind(device, list);
    window = plugin->mainWindow();
    QVERIFY(window);
}

void TestMarvoPlugin::cleanup()
{
    // The plug-in was given the list and device pointers and talks to the fake, so it goes first.
    // Where a test has left the pointer null, the delete does nothing.
    delete plugin;
    delete list;
    delete fake;
    delete boxes;
    fake = nullptr;
    boxes = nullptr;
}

// Waits for the end of the startup query. It accepts exactly one QUERY in the log, so call it
// before the test starts a refresh or clears that query from the log. A QTRY failure in here
// leaves only this helper, not the calling test.
void TestMarvoPlugin::waitForQuery()
{
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    QTRY_COMPARE(fake->count("QUERY\r"), 1);
    settle();
}

// Every answer handed to the plug-in, and the display refresh it queued has run.
void TestMarvoPlugin::settle()
{
    QTRY_COMPARE(fake->inFlight, 0);
    QCoreApplication::sendPostedEvents();
}

void TestMarvoPlugin::factoryValues()
{
    QCOMPARE(factory->pluginName(), QStringLiteral("Marvo_Plugin"));
    QCOMPARE(factory->pluginVersion(), QStringLiteral("2.1"));
    QCOMPARE(factory->productId(), QStringLiteral("7"));
    QCOMPARE(factory->modelIds(), QStringList { "Marvo" });
    QCOMPARE(factory->modelNames(), QStringList { "Marvo" });
    QCOMPARE(factory->presetCount(), 10);
    QVERIFY(factory->hasPresets());
    QCOMPARE(factory->minMcuVersion(), QStringLiteral("3.5"));
    QCOMPARE(factory->minFeatureVersion(), QStringLiteral("NA"));
    QVERIFY(!factory->pluginImage().isNull());
    // This default sets the pace of networkApply(), where one silent re-send takes 5 s.
    QCOMPARE(plugin->asciiTimeout(), 5000);
}

void TestMarvoPlugin::startupQuery_data()
{
    // An empty string means no command is refused. A refusal row must still reach QUERY and show
    // everything except the refused value.
    QTest::addColumn<QString>("refused");
    QTest::newRow("all answered") << QString();
    QTest::newRow("control port refused") << "GET_CTRLPORT";
    QTest::newRow("mac refused") << "GETMCUMAC";
}

void TestMarvoPlugin::startupQuery()
{
    QFETCH(QString, refused);
    // A fresh binding so the refusal applies from the first request.
    delete plugin;
    // Drops what the binding made in init() has sent, so the first three entries below and the
    // count in waitForQuery() belong to the new one.
    fake->wire.clear();
    if (!refused.isEmpty())
        fake->refuse << refused;
    plugin = bind(device, list);
    window = plugin->mainWindow();
    waitForQuery();
    QCOMPARE(fake->wire.mid(0, 3),
        QList<QByteArray>({ "GET_CTRLPORT\r", "GETMCUMAC\r", "QUERY\r" }));
    // The fake's starting state seen through the widgets: gain 45.0 on input 1 is combo index 7,
    // phantom is on for input 2, and EVENT_MSG_METHOD=1 selects TCP.
    QCOMPARE(w<QComboBox>("in_1_comboBox")->currentIndex(), 7);
    QVERIFY(w<QCheckBox>("in_2_phantom_checkBox")->isChecked());
    QCOMPARE(w<QLineEdit>("mcu_ip_lineEdit")->text(), QStringLiteral("192.168.100.200"));
    QVERIFY(w<QRadioButton>("event_msg_tcp_radioButton")->isChecked());
    QCOMPARE(w<QLineEdit>("in_4_lineEdit")->text(), QStringLiteral("None"));
    QCOMPARE(w<QRadioButton>("control_port_enable_radioButton")->isChecked(), refused != "GET_CTRLPORT");
    QCOMPARE(w<QLineEdit>("mcu_mac_address_lineEdit")->text(),
        refused == "GETMCUMAC" ? QString() : QStringLiteral("00:1D:C1:AA:BB:0F"));
}

void TestMarvoPlugin::refreshTwice()
{
    waitForQuery();
    fake->wire.clear();
    auto *refresh = w<QPushButton>("refresh_pushButton");
    refresh->click();
    refresh->click();
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    // Comparing the whole log shows that the second click added nothing; two query rounds would
    // give six entries.
    QCOMPARE(fake->wire, QList<QByteArray>({ "GET_CTRLPORT\r", "GETMCUMAC\r", "QUERY\r" }));
    int machines = 0;
    // The state machine is recognised by its class name through the meta-object. One must be left
    // after the startup query and the refresh; a leftover from the earlier round would make it
    // two.
    for (QObject *child : window->children())
        machines += QByteArray(child->metaObject()->className()).endsWith("DerivedStateMachine");
    QCOMPARE(machines, 1);
}

void TestMarvoPlugin::directControls_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("index"); // combo index, or -1 to click a box
    QTest::addColumn<QByteArray>("command");
    // Identify is a passing state and not a stored setting, so it alone must leave the settings
    // unmarked.
    QTest::addColumn<bool>("changesSettings");
    QTest::newRow("gain 2 lowest") << "in_2_comboBox" << 0 << QByteArray("IG 2 -12.0\r") << true;
    QTest::newRow("gain 4 highest") << "in_4_comboBox" << 7 << QByteArray("IG 4 45.0\r") << true;
    QTest::newRow("phantom 3") << "in_3_phantom_checkBox" << -1 << QByteArray("PP 3 1\r") << true;
    QTest::newRow("identify") << "identify_checkBox" << -1 << QByteArray("ID 1\r") << false;
    QTest::newRow("output 1") << "out_1_on_checkBox" << -1 << QByteArray("WLO 1 1\r") << true;
    // Combo index 3 goes out as 02 in the second byte, output 2's place, while the other outputs
    // stay FF. Preset files hold the index itself, 3.
    QTest::newRow("link output 2") << "out_2_link_comboBox" << 3
                                   << QByteArray("\xC6\xFF\x02\xFF\xFF", 5) << true;
}

// A user's change becomes the device command at once; the settings stay marked unsaved for
// the host's close prompt until the power-on preset is stored.
void TestMarvoPlugin::directControls()
{
    QFETCH(QString, widget);
    QFETCH(int, index);
    QFETCH(QByteArray, command);
    QFETCH(bool, changesSettings);
    waitForQuery();
    QVERIFY(!plugin->settingsChanged());
    if (index >= 0)
        w<QComboBox>(qPrintable(widget))->setCurrentIndex(index);
    else
        w<QCheckBox>(qPrintable(widget))->click();
    QTRY_COMPARE(fake->count(command), 1);
    QCOMPARE(plugin->settingsChanged(), changesSettings);
    if (widget == "out_2_link_comboBox")
        QVERIFY(!w<QCheckBox>("out_2_on_checkBox")->isEnabled());
    // The flag need not clear at the moment the command goes out, so it is awaited after the SAVE
    // has been seen.
    plugin->storePreset(0);
    QTRY_COMPARE(fake->count("SAVE 0\r"), 1);
    QTRY_VERIFY(!plugin->settingsChanged());
}

// Follows the two stages of a time-out: a limited number of silent re-sends, then a dialog whose
// Retry sends once more and whose Cancel makes the plug-in ask the host to close. An answer from
// the device gives the silent re-sends back.
void TestMarvoPlugin::unansweredCommandRetries()
{
    waitForQuery();
    plugin->setAsciiTimeout(20);
    fake->dropPrefixes << "IG 1";
    QList<int> sendsWhenAsked;
    // Takes the count while the box is open, before its answer can cause another send. Dropped
    // commands are logged too, so this counts attempts.
    boxes->whileOpen = [&](const BoxAnswerer::Seen &) {
        sendsWhenAsked << fake->count("IG 1 3.0\r");
    };
    boxes->answers << QMessageBox::Retry << QMessageBox::Cancel;
    // Index 2 is gain 3.0. The first send and six re-sends make 7 when the first box opens; Retry
    // makes 8, and the second box is cancelled.
    w<QComboBox>("in_1_comboBox")->setCurrentIndex(2);
    QTRY_COMPARE(fake->closeRequests, 1);
    // Six silent re-sends before the dialog; after Retry the next timeout asks again at once.
    QCOMPARE(sendsWhenAsked, QList<int>({ 7, 8 }));
    QCOMPARE(boxes->seen.size(), 2);
    QCOMPARE(boxes->seen[0].text, QStringLiteral("Warning:  Communications with the device have timed out."));

    // A reply restores the silent re-sends.
    fake->dropPrefixes.clear();
    fake->closeRequests = 0;
    w<QComboBox>("in_1_comboBox")->setCurrentIndex(3);
    QTRY_COMPARE(fake->count("IG 1 15.0\r"), 1);
    // The fake scheduled its answer to 15.0 when that command was sent, so silencing input 1 now
    // leaves that answer on its way and affects the next gain only.
    fake->dropPrefixes << "IG 1";
    // Cancel this time, or the default Retry keeps asking every 20 ms.
    boxes->answers << QMessageBox::Cancel;
    w<QComboBox>("in_1_comboBox")->setCurrentIndex(4);
    // Seven once more, the first send and six re-sends: the answer to 15.0 has given the full
    // number back.
    QTRY_COMPARE(fake->count("IG 1 18.0\r"), 7);
    QTRY_COMPARE(fake->closeRequests, 1);
    QCOMPARE(boxes->seen.size(), 3);
}

void TestMarvoPlugin::logicMonitorPolls()
{
    waitForQuery();
    fake->wire.clear();
    w<QTabWidget>("config_tabWidget")->setCurrentIndex(1);
    QTRY_VERIFY(fake->textWire().filter(QRegularExpression("^R(LI|LO|AC) 0\r$")).size() >= 4);
    QVERIFY(fake->wire.contains(QByteArray(1, char(0xC4))));
    const QStringList polls = fake->textWire().filter(QRegularExpression("^R(LI|LO|AC) 0\r$"));
    const QStringList cycle { "RLI 0\r", "RLO 0\r", "RAC 0\r" };
    // Each poll must be followed by the next in the cycle: RAC at index 2 leads to (2 + 1) % 3 =
    // 0, which is RLI. A skipped or repeated poll fails here.
    for (int i = 1; i < polls.size(); ++i)
        QCOMPARE(cycle.indexOf(polls[i]), (cycle.indexOf(polls[i - 1]) + 1) % 3);
    // The fake's RAC answer lists 0, 1241, 2048 and 4096 after the leading 0; the second of them,
    // 1241, shows as 1.00.
    QTRY_COMPARE(w<QLineEdit>("logic_in_level_2_lineEdit")->text(), QStringLiteral("1.00"));

    // Leaving the page ends the chain: no poll is sent from then on.
    w<QTabWidget>("config_tabWidget")->setCurrentIndex(0);
    // Lets a poll already under way finish before the count is taken. The 600 ms after it would
    // then reveal a chain still running.
    QTest::qWait(300);
    const int sent = fake->textWire().size();
    QTest::qWait(600);
    QCOMPARE(fake->textWire().size(), sent);
}

void TestMarvoPlugin::eventApply_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("high");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QString>("problem");
    QTest::newRow("valid") << "192.168.1.20" << "5000" << "ON" << false << QString();
    QTest::newRow("address with junk") << "10.0.0.1 x" << "5000" << "ON" << false
                                       << "IP address entered is invalid.";
    QTest::newRow("zero address") << "0.0.0.0" << "5000" << "ON" << false
                                  << "IP address entered is invalid.";
    // 65537 cut to 16 bits would be port 1 and look valid, so the range has to be checked on the
    // full number.
    QTest::newRow("port beyond 16 bits") << "10.0.0.1" << "65537" << "ON" << false
                                         << "Port number entered for event messages is invalid.";
    QTest::newRow("bad hex") << "10.0.0.1" << "5000" << "01 zz" << true
                             << "The digital high message is not valid HEX values space delimited.";
}

void TestMarvoPlugin::eventApply()
{
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(QString, high);
    QFETCH(bool, binary);
    QFETCH(QString, problem);
    waitForQuery();
    w<QTabWidget>("config_tabWidget")->setCurrentIndex(2);
    QTRY_COMPARE(fake->wire.count(QByteArray("\xC1\x03", 2)), 1);
    // The page's refresh queries the device again; its settings are on show before the edits.
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    settle();
    w<QComboBox>("in_2_mode_comboBox")->setCurrentIndex(1);
    w<QComboBox>("in_2_digital_comboBox")->setCurrentIndex(3);
    if (binary)
        w<QCheckBox>("input_2_binary_msg_mode_checkBox")->click();
    w<QLineEdit>("in_2_IP_lineEdit")->setText(ip);
    w<QLineEdit>("in_2_port_lineEdit")->setText(port);
    w<QLineEdit>("in_2_digital_high_msg_lineEdit")->setText(high);
    // In the binary row the low message is valid hex, which leaves the high message as the one
    // thing wrong.
    w<QLineEdit>("in_2_digital_low_msg_lineEdit")->setText(binary ? "4f" : "OFF");
    w<QLineEdit>("in_2_termination_lineEdit")->setText("x");
    if (!binary) {
        w<QCheckBox>("in_2_cr_checkBox")->click();
        w<QCheckBox>("in_2_lf_checkBox")->click();
    }
    QVERIFY(plugin->unappliedChanges());
    fake->wire.clear();
    w<QPushButton>("in_2_apply_settings_pushButton")->click();
    auto eventFrames = [this] {
        QList<QByteArray> out;
        for (const QByteArray &b : fake->wire) {
            if (quint8(b.at(0)) == 0xC3)
                out << b;
        }
        return out;
    };
    if (problem.isEmpty())
        QTRY_VERIFY(!eventFrames().isEmpty());
    // Leaves time for a frame that should not come: a second one after a good apply, or a first
    // one after a refused apply.
    QTest::qWait(50);
    const QList<QByteArray> frames = eventFrames();
    if (!problem.isEmpty()) {
        QVERIFY(boxes->seen.size() >= 1);
        QCOMPARE(boxes->seen.last().title, QStringLiteral("Invalid Data"));
        QCOMPARE(boxes->seen.last().text, problem);
        QVERIFY(frames.isEmpty());
        QVERIFY(plugin->unappliedChanges());
        return;
    }
    QCOMPARE(frames.size(), 1);
    const QByteArray f = frames.first();
    QCOMPARE(f.size(), 227);
    QCOMPARE(f.mid(1, 9), QByteArray("\x01\x14\x01\xA8\xC0\x13\x88\x00\x00", 9));
    // Each message has its length in front, 02 at offset 73 and 03 at offset 138, so the two slots
    // start 65 bytes apart. The termination text at 203 has no length byte; CR and LF follow the
    // x, and a zero byte comes after them.
    QCOMPARE(f.mid(73, 3), QByteArray("\x02ON"));
    QCOMPARE(f.mid(138, 4), QByteArray("\x03OFF"));
    QCOMPARE(f.mid(203, 4), QByteArray("x\r\n\x00", 4));
    // 03 at offset 223 and 01 at offset 224 match the digital and mode combo indexes chosen above.
    QCOMPARE(f.mid(222, 5), QByteArray("\x00\x03\x01\x00\x00", 5));
    QVERIFY(!plugin->unappliedChanges());
    // isVisibleTo() gives the label's own state even while the window is hidden, where isVisible()
    // would be false in either case.
    QVERIFY(!w<QWidget>("input_2_changed_label")->isVisibleTo(window));

    // Read back from the device: the fields show what it stored.
    w<QLineEdit>("in_2_IP_lineEdit")->clear();
    w<QLineEdit>("in_2_digital_high_msg_lineEdit")->clear();
    w<QComboBox>("in_2_mode_comboBox")->setCurrentIndex(0);
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_COMPARE(w<QLineEdit>("in_2_IP_lineEdit")->text(), QStringLiteral("192.168.1.20"));
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(w<QLineEdit>("in_2_port_lineEdit")->text(), QStringLiteral("5000"));
    QCOMPARE(w<QLineEdit>("in_2_digital_high_msg_lineEdit")->text(), QStringLiteral("ON"));
    QCOMPARE(w<QLineEdit>("in_2_digital_low_msg_lineEdit")->text(), QStringLiteral("OFF"));
    QCOMPARE(w<QLineEdit>("in_2_termination_lineEdit")->text(), QStringLiteral("x"));
    QVERIFY(w<QCheckBox>("in_2_cr_checkBox")->isChecked() && w<QCheckBox>("in_2_lf_checkBox")->isChecked());
    QCOMPARE(w<QComboBox>("in_2_mode_comboBox")->currentIndex(), 1);
    QCOMPARE(w<QComboBox>("in_2_digital_comboBox")->currentIndex(), 3);
    QVERIFY(w<QWidget>("in_2_digital_low_msg_lineEdit")->isEnabled());
    QVERIFY(!plugin->unappliedChanges());
}

void TestMarvoPlugin::networkApply_data()
{
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("slow"); // a command answered only when sent again
    QTest::addColumn<QString>("silent"); // a command never answered
    QTest::newRow("valid") << "255.255.0.0" << QString() << QString() << QString();
    QTest::newRow("netmask with junk") << "255.255.0.0 x" << "MCU Netmask entered is invalid."
                                       << QString() << QString();
    QTest::newRow("slow answer before the commit") << "255.255.0.0" << QString()
                                                   << "EVENT_MSG_METHOD" << QString();
    // The device reboots without answering the commit: its first time-out ends the wait, the
    // commit is not sent again and the identify-off still goes out before the close.
    QTest::newRow("commit unanswered") << "255.255.0.0" << QString() << QString() << "WGBL";
}

// The long address read from the device stays whole in its field and in the command, even
// when the field is too narrow to show it. The window closes only after the commit has gone.
void TestMarvoPlugin::networkApply()
{
    QFETCH(QString, netmask);
    QFETCH(QString, problem);
    QFETCH(QString, slow);
    QFETCH(QString, silent);
    // Set before the query's answer arrives, so the address is put into a field already too narrow
    // for it.
    w<QLineEdit>("mcu_ip_lineEdit")->setFixedWidth(30);
    waitForQuery();
    QCOMPARE(w<QLineEdit>("mcu_ip_lineEdit")->text(), QStringLiteral("192.168.100.200"));
    w<QComboBox>("in_1_comboBox")->setCurrentIndex(0);
    QTRY_COMPARE(fake->count("IG 1 -12.0\r"), 1);
    QVERIFY(plugin->settingsChanged());
    w<QLineEdit>("mcu_netmask_lineEdit")->setText(netmask);
    fake->wire.clear();
    if (!slow.isEmpty())
        fake->dropOncePrefixes << slow;
    if (!silent.isEmpty())
        fake->dropPrefixes << silent;
    w<QPushButton>("msg_network_apply_pushButton")->click();
    if (!problem.isEmpty()) {
        QCOMPARE(boxes->titles(),
            QStringList({ "Possible Configuration Loss [Warning]", "Invalid Data" }));
        QCOMPARE(boxes->seen.last().text, problem);
        QTest::qWait(50);
        QVERIFY(fake->wire.isEmpty());
        QVERIFY(plugin->settingsChanged());
        return;
    }
    // The log includes unanswered commands, so the list is the same for the row with a silent
    // WGBL: one commit and no re-send.
    QStringList expected { "MCU_STATIC_IP 1\r", "MCU_IP 192.168.100.200\r",
        "MCU_NM 255.255.0.0\r", "MCU_GW 192.168.100.1\r", "EVENT_MSG_METHOD 1\r" };
    if (!slow.isEmpty())
        expected << "EVENT_MSG_METHOD 1\r"; // the silent re-send, 5 s later
    expected << "SET_CTRLPORT 1\r" << "SAVE 0\r" << "WGBL\r" << "ID 0\r";
    // QTRY gives up after 5 s by default, and the slow and silent rows spend a 5 s time-out of
    // their own, so more is allowed here.
    QTRY_COMPARE_WITH_TIMEOUT(fake->closeRequests, 1, 15000);
    QCOMPARE(fake->textWire(), expected);
    // The host closes at once on the request: identify-off must already have gone out.
    QVERIFY(fake->identifyOffAtClose);
}

// Moves settings of several kinds away from the fake's starting values, saves them, changes most
// of them again and loads the file, so that a value which is not restored shows up.
void TestMarvoPlugin::presetRoundTrip()
{
    waitForQuery();
    w<QComboBox>("in_3_comboBox")->setCurrentIndex(3);
    w<QCheckBox>("in_4_phantom_checkBox")->click();
    w<QComboBox>("out_2_link_comboBox")->setCurrentIndex(3);
    w<QComboBox>("in_1_mode_comboBox")->setCurrentIndex(1);
    w<QComboBox>("in_1_digital_comboBox")->setCurrentIndex(1);
    w<QLineEdit>("in_1_IP_lineEdit")->setText("10.0.0.1");
    w<QLineEdit>("in_1_port_lineEdit")->setText("4000");
    // The characters &, < and > must be escaped in the XML and come back unchanged.
    w<QLineEdit>("in_1_digital_high_msg_lineEdit")->setText("GO & <stop>");
    w<QRadioButton>("control_port_vlan_radioButton")->click();

    QTemporaryDir dir;
    const QString path = dir.filePath("marvo.cfg");
    {
        // recvSnapshotData() must replace the buffer's contents; if it appended, the file would
        // begin with this word and not parse.
        QByteArray out = "stale";
        plugin->recvSnapshotData(out);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(out);
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();

    // The file's layout: the header texts, then the 66 data elements in their order.
    const MarvoSnapshotLayout layout = MarvoSnapshotLayout::read(saved);
    QVERIFY(layout.wellFormed);
    const QMap<QString, QString> &texts = layout.texts;
    QCOMPARE(texts["FILE_VER"], QStringLiteral("2.0"));
    QCOMPARE(texts["PRODUCT_ID"], QStringLiteral("7"));
    QCOMPARE(texts["PRODUCT_NAME"], QStringLiteral("Marvo"));
    QCOMPARE(texts["PRODUCT_MCU_VER"], QStringLiteral("V3.8"));
    QCOMPARE(layout.infoNames, MarvoSnapshotLayout::infoOrder());
    QCOMPARE(layout.dataNames, MarvoSnapshotLayout::fullDataNames());
    QCOMPARE(texts["IG1"], QStringLiteral("45.0"));
    QCOMPARE(texts["IG3"], QStringLiteral("15.0"));
    QCOMPARE(texts["PP4"], QStringLiteral("ON"));
    QCOMPARE(texts["LOGIC_LINK_CH2"], QStringLiteral("3"));
    QCOMPARE(texts["DIGITAL_HIGH_MSG_CH1"], QStringLiteral("GO & <stop>"));
    // A message left empty is still written, as an empty element, so that loading the file can
    // clear the field again.
    QCOMPARE(texts["TERM_MSG_CH1"], QString());
    QCOMPARE(texts["CNTRL_PORT_MODE"], QStringLiteral("2"));
    QCOMPARE(texts["EVENT_MSG_MODE"], QStringLiteral("1"));
    QVERIFY(plugin->checkSnapshotInfo(saved));

    // Change what the file holds, then load it back.
    w<QComboBox>("in_3_comboBox")->setCurrentIndex(0);
    w<QCheckBox>("in_4_phantom_checkBox")->click();
    w<QComboBox>("out_2_link_comboBox")->setCurrentIndex(0);
    w<QLineEdit>("in_1_digital_high_msg_lineEdit")->setText("changed");
    w<QLineEdit>("in_1_termination_lineEdit")->setText("t");
    w<QRadioButton>("control_port_disable_radioButton")->click();
    // The edits above send commands of their own, which must be out before the logs are cleared,
    // or they would mix with those of the load.
    QTest::qWait(50);
    fake->wire.clear();
    fake->noWait.clear();
    plugin->sendSnapshotData(saved);
    // There is no waiting here: sendSnapshotData() has to fill the widgets before it returns.
    QCOMPARE(w<QComboBox>("in_3_comboBox")->currentIndex(), 3);
    QVERIFY(w<QCheckBox>("in_4_phantom_checkBox")->isChecked());
    QCOMPARE(w<QComboBox>("out_2_link_comboBox")->currentIndex(), 3);
    QVERIFY(!w<QCheckBox>("out_2_on_checkBox")->isEnabled());
    QCOMPARE(w<QLineEdit>("in_1_digital_high_msg_lineEdit")->text(), QStringLiteral("GO & <stop>"));
    QCOMPARE(w<QLineEdit>("in_1_termination_lineEdit")->text(), QString());
    QVERIFY(w<QRadioButton>("control_port_vlan_radioButton")->isChecked());

    QTRY_COMPARE(fake->closeRequests, 1);
    QCOMPARE(boxes->titles(), QStringList { "Loading network settings from file" });
    QStringList expected;
    for (int n = 1; n <= 4; ++n)
        expected << QString("IG %1 %2\r").arg(n).arg(texts[QString("IG%1").arg(n)])
                 << QString("PP %1 %2\r").arg(n).arg(texts[QString("PP%1").arg(n)] == "ON" ? 1 : 0);
    expected << "MCU_STATIC_IP 1\r" << "MCU_IP 192.168.100.200\r" << "MCU_NM 255.255.255.0\r"
             << "MCU_GW 192.168.100.1\r" << "EVENT_MSG_METHOD 1\r" << "SET_CTRLPORT 2\r"
             << "SAVE 0\r" << "WGBL\r" << "ID 0\r";
    QCOMPARE(fake->textWire(), expected);
    // The event frames go without waiting, one per input in order; the link frames queued.
    QCOMPARE(fake->noWait.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(quint8(fake->noWait[i].at(0)), quint8(0xC3));
        QCOMPARE(int(fake->noWait[i].at(1)), i);
    }
    QCOMPARE(fake->noWait[0].mid(74, 11), QByteArray("GO & <stop>"));
    QVERIFY(fake->wire.contains(QByteArray("\xC6\xFF\x02\xFF\xFF", 5)));
    // A load that goes through ends in the close request; presetLoadFinished is not emitted on
    // this path.
    QVERIFY(fake->loadResults.isEmpty());
}

// Each row has one wrong header field and two right ones, so a single mismatch must be enough.
// V3.4 is just below the minimum of 3.5.
void TestMarvoPlugin::presetRefused_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mcu");
    QTest::newRow("other panels' file version") << "1.0" << "Marvo" << "V3.8";
    QTest::newRow("model in other case") << "2.0" << "MARVO" << "V3.8";
    QTest::newRow("firmware below minimum") << "2.0" << "Marvo" << "V3.4";
}

void TestMarvoPlugin::presetRefused()
{
    QFETCH(QString, version);
    QFETCH(QString, name);
    QFETCH(QString, mcu);
    waitForQuery();
    fake->wire.clear();
    // IG1 is 0.0 here while the device has 45.0, so a file applied in spite of the warning would
    // move the combo away from index 7 and send a command.
    plugin->sendSnapshotData(snapshotWith(version, name, mcu, { { "IG1", "0.0" } }));
    QCOMPARE(boxes->titles(), QStringList { "Version Warning" });
    QCOMPARE(boxes->seen[0].text,
        QStringLiteral("The version of the saved preset configuration file is not supported by "
                       "the version of this device or plugin."));
    QCOMPARE(fake->loadResults, QList<bool> { false });
    QCOMPARE(w<QComboBox>("in_1_comboBox")->currentIndex(), 7);
    QTest::qWait(50);
    QVERIFY(fake->wire.isEmpty());
}

// An input the file cannot set stops the load before the network apply and its reboot.
void TestMarvoPlugin::presetWithInvalidInput_data()
{
    QTest::addColumn<Elements>("inputs");
    QTest::addColumn<QString>("error");
    QTest::newRow("first input refused")
        << Elements { { "IP_ADDR_CH1", "10.0.0.1 x" },
               { "IP_PORT_CH1", "4000" }, { "DIGITAL_TRIGGERS_CH1", "0" },
               { "LOGIC_MODE_CH1", "1" } }
        << "IP address entered is invalid.";
    // Inputs 1 and 2 are good: they must not reach the device either.
    QTest::newRow("third input refused")
        << Elements { { "IP_ADDR_CH1", "10.0.0.1" },
               { "IP_PORT_CH1", "4000" }, { "DIGITAL_TRIGGERS_CH1", "0" },
               { "LOGIC_MODE_CH1", "1" }, { "IP_ADDR_CH2", "10.0.0.2" },
               { "IP_PORT_CH2", "4001" }, { "DIGITAL_TRIGGERS_CH2", "0" },
               { "LOGIC_MODE_CH2", "1" }, { "IP_ADDR_CH3", "10.0.0.3" },
               { "IP_PORT_CH3", "99999" }, { "DIGITAL_TRIGGERS_CH3", "0" },
               { "LOGIC_MODE_CH3", "1" } }
        << "Port number entered for event messages is invalid.";
}

// A file with one refused input sends nothing at all and leaves the window as it was.
void TestMarvoPlugin::presetWithInvalidInput()
{
    // The alias is needed because the comma in the full pair type would split the macro's
    // arguments.
    QFETCH(Elements, inputs);
    QFETCH(QString, error);
    waitForQuery();
    const int gain = w<QComboBox>("in_1_comboBox")->currentIndex();
    const QString ip = w<QLineEdit>("in_1_IP_lineEdit")->text();
    const int link = w<QComboBox>("out_2_link_comboBox")->currentIndex();
    // Valid values that differ from the fake's state, placed before the refused input. Applying
    // the file piece by piece would therefore change the window or send something before the error
    // is met.
    Elements data { { "IG1", "12.0" }, { "PP1", "ON" },
        { "LOGIC_LINK_CH2", "3" }, { "CNTRL_PORT_MODE", "0" } };
    data += inputs;
    fake->wire.clear();
    fake->noWait.clear();
    plugin->sendSnapshotData(snapshotWith("2.0", "Marvo", "V3.8", data));
    QCOMPARE(boxes->titles(), QStringList { "Invalid Data" });
    QCOMPARE(boxes->seen[0].text, error);
    QCOMPARE(fake->loadResults, QList<bool> { false });
    QTest::qWait(700);
    QCOMPARE(fake->wire, QList<QByteArray> {});
    QCOMPARE(fake->noWait, QList<QByteArray> {});
    QCOMPARE(fake->closeRequests, 0);
    QCOMPARE(w<QComboBox>("in_1_comboBox")->currentIndex(), gain);
    QCOMPARE(w<QLineEdit>("in_1_IP_lineEdit")->text(), ip);
    QCOMPARE(w<QComboBox>("out_2_link_comboBox")->currentIndex(), link);
}

// The rows give the rule: a Dante record is refused when bit 31 is set and bit 0 is clear.
// 0x800000F8 adds bits 3 to 7 and is still refused, 0x80000001 passes, and so does 0x7FFFFFFE,
// where bit 31 is clear.
void TestMarvoPlugin::deviceRefusal_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("capabilities");
    QTest::addColumn<bool>("refused");
    QTest::newRow("-B/C firmware") << int(taDevice::DEV_TYPE_DANTE) << 0x80000000u << true;
    QTest::newRow("-B/C, other bits") << int(taDevice::DEV_TYPE_DANTE) << 0x800000F8u << true;
    QTest::newRow("bits 31 and 0") << int(taDevice::DEV_TYPE_DANTE) << 0x80000001u << false;
    QTest::newRow("zero word") << int(taDevice::DEV_TYPE_DANTE) << 0u << false;
    QTest::newRow("bit 31 clear") << int(taDevice::DEV_TYPE_DANTE) << 0x7FFFFFFEu << false;
    QTest::newRow("control record") << int(taDevice::DEV_TYPE_CTRL) << 0u << false;
}

// Only a Dante record is read as one; any other record is used through its base fields.
void TestMarvoPlugin::deviceRefusal()
{
    QFETCH(int, type);
    QFETCH(uint, capabilities);
    QFETCH(bool, refused);
    delete plugin;
    taDevices others;
    DanteDevice dante;
    taDevice ctrl;
    taDevice *dev = &dante;
    if (type == taDevice::DEV_TYPE_DANTE) {
        dante.setCapabilities(capabilities);
        // Set for each Dante row; those accepted must show danteLock_image, which the control
        // record must not.
        dante.setDanteCapabilities(1u << 27);
        dev = &dante;
    } else {
        ctrl.setDevType(taDevice::DEV_TYPE_CTRL);
        dev = &ctrl;
    }
    dev->setName("Marvo-other");
    dev->setModel("Marvo");
    dev->setMcuVersion((3 << 16) | 8);
    dev->setPresent(true);
    others.addDeviceByName(dev, dev->devType());
    plugin = bind(dev, &others);
    window = plugin->mainWindow();
    QCOMPARE(window.isNull(), refused);
    if (refused) {
        QCOMPARE(boxes->titles(), QStringList { "Unsupported Marvo device {Error]" });
        QVERIFY(!plugin->mainWindow());
        // The refused plug-in deletes itself, but later than the call that refused it, as its use
        // just above shows, so the QPointer is awaited.
        QTRY_VERIFY(plugin.isNull());
        QCOMPARE(boxes->seen.size(), 1);
    } else {
        QVERIFY(boxes->seen.isEmpty());
        QTRY_COMPARE(fake->count("QUERY\r"), 1);
        QCOMPARE(w<QWidget>("danteLock_image")->isVisibleTo(window),
            type == taDevice::DEV_TYPE_DANTE);
    }
    // The list and the records are locals of this test, so the plug-in must be gone before they
    // are; cleanup() then finds a null pointer.
    delete plugin;
    others.clear();
}

QTEST_MAIN(TestMarvoPlugin)
// In the host's view area at the host's minimum size and under its style sheet, every text of
// the banner and of the channel pages reads in full.
void TestMarvoPlugin::formReadsInTheHost()
{
    waitForQuery();
    // A desktop's default font; the offscreen platform falls back to a 12-pt one no desktop uses.
    struct FontBack
    {
        // The destructor puts this font back even when a QVERIFY leaves the function early, so the
        // change does not reach other tests.
        QFont font = QApplication::font();
        ~FontBack() { QApplication::setFont(font); }
    } back;
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
    QFile style(QStringLiteral(SHELL_STYLE));
    QVERIFY(style.open(QIODevice::ReadOnly));
    window->setStyleSheet(QString::fromUtf8(style.readAll()));
    window->resize(820, 564);
    window->show();
    // Widgets take their final sizes when shown, so the texts are measured only after the window
    // is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *pages = w<QTabWidget>("config_tabWidget");
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QTest::qWait(20);
        const QStringList banner = unreadableTexts(textWidgets(w<QWidget>("banner_frame")));
        QVERIFY2(banner.isEmpty(), qPrintable(banner.join("; ")));
        const QStringList shown = unreadableTexts(textWidgets(pages->currentWidget()));
        QVERIFY2(shown.isEmpty(), qPrintable(pages->tabText(page) + ": " + shown.join("; ")));
    }
}

#include "tst_marvo_plugin.moc"
