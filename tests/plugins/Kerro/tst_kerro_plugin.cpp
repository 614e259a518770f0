/*
 * Loads the built plugin through its factory and drives its real window against a simulated
 * station. bind() builds a device, connects to the plugin's two send signals before initialising
 * it, and answers queued requests from a table of canned replies, so that the opening read can run
 * to its end. The tests then work widgets or inject bytes with reply(), and compare what was
 * gathered in queued and noWait. These lists, the answers and the plugin pointers are shared by
 * the tests, so bind() has to come before any use of the window, and cleanup() takes the plugin
 * down again.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPluginLoader>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"

#include <functional>

namespace {

const QString deviceName = QStringLiteral("Kerro-0a11");
const QString kerroModel = QStringLiteral("Kerro Paging Station");
const QString serrelModel = QStringLiteral("Serrel Paging Station");

// Blanks are dropped, then each pair of digits becomes one byte: "04 02" gives the two bytes 0x04
// and 0x02.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Brings messages into the notation of the expected lists, so that a mismatch prints readable
// text. Expected strings must therefore be lower case with single blanks: "0A 02" would not match
// "0a 02".
QStringList hexList(const QList<QByteArray> &messages)
{
    QStringList out;
    for (const QByteArray &m : messages)
        out << QString::fromLatin1(m.toHex(' '));
    return out;
}

// What the stand-in station answers to each request.
QMap<quint8, QByteArray> standardReplies()
{
    // The key is the request id, which the reply repeats, followed by a length that counts these
    // two bytes as well: 02 06 leaves four bytes of data, and 0c 22 (34) leaves 32. Numbers are
    // big-endian, so the status word here is 0x00000822. Many expected messages below are derived
    // from these values and change with them.
    return {
        { 0x02, hex("02 06 00 00 08 22") }, // zone 2 green, zone 4 red, busy green
        { 0x04, hex("04 08 c0 a8 01 14 c1 56") },
        { 0x08, hex("08 0a 31 2e 34 00 00 00 00 00") },
        { 0x09, hex("09 0a 56 65 6c 6d 61 72 54 00") },
        { 0x0A, hex("0a 0a 35 00 00 00 00 00 00 00") },
        { 0x0B, hex("0b 08 00 1d c1 00 00 60") },
        { 0x0C, QByteArray("\x0c\x22", 2) + QByteArray(32, 'L') },
        { 0x0D, QByteArray("\x0d\x22", 2) + QByteArray(32, 'N') },
        { 0x0F, hex("0f 04 01 64") },
        { 0x11, hex("11 04 20 40") },
        { 0x13, hex("13 05 01 02 03") },
        { 0x16, hex("16 03 07") },
        { 0x1A, hex("1a 03 00") },
        { 0x1C, hex("1c 05 02 03 04") },
        { 0x1E, hex("1e 03 01") },
    };
}

using Action = std::function<void(QWidget *)>;

} // namespace

// Lets a std::function travel through a QtTest data column, which stores its values as QVariant.
// The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)

class TestKerroPlugin : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds the private slots by name: this one runs once before the tests, cleanup() after
    // each data row, and a _data() slot ahead of the test it feeds.
    void initTestCase();
    void cleanup();
    void factoryValues();
    void queryOrder_data();
    void queryOrder();
    void repliesFillTheWindow();
    void reportedLockModeSendsNothing_data();
    void reportedLockModeSendsNothing();
    void controlsSend_data();
    void controlsSend();
    void parameterLock();
    void controlServerApply_data();
    void controlServerApply();
    void mapWithoutWiredInterface();
    void datagramsThroughTheHost_data();
    void datagramsThroughTheHost();
    void reloadRepliesRequery_data();
    void reloadRepliesRequery();
    void presetRoundTrip_data();
    void presetRoundTrip();
    void presetRefused_data();
    void presetRefused();
    void presetBadValuesChangeNothing();
    void closeSequence();

private:
    // A station of the model and firmware bound and read; false when the read did not end.
    bool bind(const QString &model, quint32 mcu, int transport = 2);
    // Bytes enter as if the station had sent them, under the name that bind() gives the device.
    void reply(const QByteArray &bytes) { plugin->recvVelmarAsciiMsg(deviceName, bytes); }
    // Messages sent at once since the last call.
    QList<QByteArray> settings()
    {
        // Runs the event loop for 20 ms so that deferred sends still arrive. The list is then
        // handed over and emptied, which is why some tests call this and ignore the result: it
        // discards what came before the step under test.
        QTest::qWait(20);
        const QList<QByteArray> out = noWait;
        noWait.clear();
        return out;
    }
    // findChild() gives null when no child has both this name and this type, and the callers use
    // the result unchecked. A renamed widget in the form therefore crashes the test instead of
    // failing a comparison.
    template <typename T> T *w(const char *name) const { return window->findChild<T *>(name); }
    // The frame is disabled during a read and also while the parameter lock is on, so false has
    // two meanings; which one applies depends on what the test has just done.
    bool ready() const { return w<QWidget>("plugin_frame")->isEnabled(); }

    QPluginLoader loader;
    TavroPluginFactory *factory = nullptr;
    DanteDevices *list = nullptr;
    DanteDevice *device = nullptr;
    TavroPlugin *plugin = nullptr;
    QWidget *window = nullptr;
    // Messages from sendVelmarAsciiMsg: the read requests and text commands such as LOCKP, which
    // bind() answers.
    QList<QByteArray> queued;
    // Messages from sendVelmarAsciiMsgNoWait, which carry the settings and get no answer from
    // bind().
    QList<QByteArray> noWait;
    // Refilled at each bind(), so a test that wants a different answer has to insert it afterwards
    // and then refresh the window.
    QMap<quint8, QByteArray> answers;
};

void TestKerroPlugin::initTestCase()
{
    // KERRO_PLUGIN must expand to a string literal holding the path of the plugin library, since
    // QStringLiteral accepts nothing else.
    loader.setFileName(QStringLiteral(KERRO_PLUGIN));
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    // The cast gives null when the library loads but its root object does not implement the
    // factory interface. The object belongs to the loader and is not deleted here.
    factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
}

// Starts from fresh answers and empty lists, so nothing carries over from an earlier row. The high
// half of mcu is the major version and the low half the minor one: 0x00010004 is firmware 1.4. The
// result is false when the plugin has no window or the frame is still disabled after 20 seconds.
bool TestKerroPlugin::bind(const QString &model, quint32 mcu, int transport)
{
    answers = standardReplies();
    queued.clear();
    noWait.clear();
    list = new DanteDevices;
    device = new DanteDevice;
    device->setName(deviceName);
    device->setModel(model);
    device->setAddress(QHostAddress("192.0.2.50"));
    device->setMacAddress("00:1d:c1:00:00:60");
    device->setMcuVersion(mcu);
    device->setCommandTransport(transport);
    list->addDeviceByName(device, taDevice::DEV_TYPE_DANTE);
    device->setPresent(true);
    plugin = factory->createPlugin(nullptr);
    // Both connections are made before initPlugin(), otherwise the first requests of the opening
    // read could go out unseen and unanswered.
    connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, this, [this](QString, taDevice::e_dev_type, QByteArray bytes) {
        queued << bytes;
        QByteArray answer;
        // Two bytes with a length of 2 are a read request, looked up by id. An id without an entry
        // gives an empty array and so stays unanswered.
        if (bytes.size() == 2 && bytes.at(1) == 2)
            answer = answers.value(quint8(bytes.at(0)));
        else if (bytes.endsWith('\r'))
            answer = "ACK " + bytes.left(bytes.size() - 1) + "\r\n";
        // The reply waits for the event loop, so it never arrives inside the plugin's own send
        // call. With plugin as the context object, a reply still pending when the plugin is
        // deleted is dropped.
        if (!answer.isEmpty())
            QTimer::singleShot(0, plugin, [this, answer] { reply(answer); });
    });
    connect(plugin, &TavroPlugin::sendVelmarAsciiMsgNoWait, this,
        [this](QString, taDevice::e_dev_type, QByteArray bytes) { noWait << bytes; });
    factory->initPlugin(plugin, list, device);
    window = plugin->mainWindow();
    if (!window)
        return false;
    window->resize(825, 610);
    return QTest::qWaitFor([this] { return ready(); }, 20000);
}

// The plugin goes before the list it was initialised with. The window is only forgotten, because
// its pointer came from the plugin. Tests that never called bind() pass through here too, where
// deleting null does nothing.
void TestKerroPlugin::cleanup()
{
    delete plugin;
    plugin = nullptr;
    window = nullptr;
    delete list;
    list = nullptr;
}

// Needs only the loaded factory, so there is no bind() and no window.
void TestKerroPlugin::factoryValues()
{
    QCOMPARE(factory->pluginName(), QString("Kerro_Plugin"));
    QCOMPARE(factory->pluginVersion(), QString("1.2"));
    QCOMPARE(factory->productId(), QString("5"));
    QCOMPARE(factory->modelIds(), QStringList({ kerroModel, serrelModel }));
    QCOMPARE(factory->modelNames(), QStringList { "Kerro" });
    QCOMPARE(factory->minMcuVersion(), QString("1.0"));
    QCOMPARE(factory->pluginKind(), 0);
    QVERIFY(factory->hasPresets());
    QCOMPARE(factory->presetCount(), 10);
    QVERIFY(!factory->pluginImage().isNull());
}

void TestKerroPlugin::queryOrder_data()
{
    QTest::addColumn<quint32>("mcu");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<bool>("security");
    QTest::addColumn<bool>("paging");
    // These reads go out for all firmware versions tested. The minor version then decides the
    // rest: from 1.1 the three security reads follow, and from 1.4 the paging mode as well.
    const QStringList base { "02 02", "04 02", "08 02", "09 02", "0a 02", "0b 02", "0c 02", "0d 02",
        "0f 02", "11 02", "13 02" };
    const QStringList secured = base + QStringList { "16 02", "1a 02", "1c 02" };
    QTest::newRow("1.0") << 0x00010000u << base << false << false;
    QTest::newRow("1.1") << 0x00010001u << secured << true << false;
    QTest::newRow("1.3") << 0x00010003u << secured << true << false;
    QTest::newRow("1.4") << 0x00010004u << (secured + QStringList { "1e 02" }) << true << true;
    // A minor version of 0 under major version 2 must still count as newer than 1.4, so the whole
    // version is compared and not the minor half alone.
    QTest::newRow("2.0") << 0x00020000u << (secured + QStringList { "1e 02" }) << true << true;
}

// One request per reply, in order; opening sends no setting.
void TestKerroPlugin::queryOrder()
{
    QFETCH(quint32, mcu);
    QFETCH(QStringList, requests);
    QFETCH(bool, security);
    QFETCH(bool, paging);
    QVERIFY(bind(serrelModel, mcu));
    // The order is checked along with the content, since the list keeps messages as they were
    // sent. A request repeated during the opening read would fail here too.
    QCOMPARE(hexList(queued), requests);
    QVERIFY(settings().isEmpty());
    // isHidden() tells whether the widget itself was hidden. isVisible() would also depend on its
    // parents and on the window having been shown.
    QCOMPARE(!w<QGroupBox>("security_groupBox")->isHidden(), security);
    QCOMPARE(!w<QComboBox>("paging_mode_comboBox")->isHidden(), paging);
    QCOMPARE(!w<QLabel>("paging_mode_label")->isHidden(), paging);
    QVERIFY(w<QPushButton>("meters_enable_pushButton")->isHidden());
    QCOMPARE(w<QLabel>("dev_name")->text(), deviceName);
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString("192.0.2.50"));
    QCOMPARE(w<QLabel>("dev_model")->text(), serrelModel);
}

void TestKerroPlugin::repliesFillTheWindow()
{
    QVERIFY(bind(serrelModel, 0x00010004u));
    // Red and green come from the reply 11 04 20 40, so red is 0x20 and green 0x40. Spin box and
    // slider have to agree on the same value.
    QCOMPARE(w<QSpinBox>("intensity_red_spinBox")->value(), 0x20);
    QCOMPARE(w<QSlider>("intensity_red_horizontalSlider")->value(), 0x20);
    QCOMPARE(w<QSpinBox>("intensity_green_spinBox")->value(), 0x40);
    QCOMPARE(w<QSpinBox>("intensity_backlight_spinBox")->value(), 100);
    QVERIFY(w<QCheckBox>("intensity_enable_checkBox")->isChecked());
    QVERIFY(w<QSlider>("intensity_backlight_horizontalSlider")->isEnabled());
    QCOMPARE(w<QLineEdit>("control_server_ip_lineEdit")->text(), QString("192.168.1.20"));
    QCOMPARE(w<QLineEdit>("control_server_port_lineEdit")->text(), QString("49494"));
    // Nothing differs from the server the station reported, so there is nothing to apply yet.
    QVERIFY(!w<QPushButton>("control_server_apply_pushButton")->isEnabled());
    QVERIFY(w<QCheckBox>("map_to_tavro_checkBox")->isEnabled());
    QCOMPARE(w<QSpinBox>("security_code_1_spinBox")->value(), 2);
    QCOMPARE(w<QSpinBox>("security_code_3_spinBox")->value(), 4);
    QCOMPARE(w<QSpinBox>("lock_behavior_timeout_spinBox")->value(), 7);
    // The reply 1e 03 01 carries mode 1, which the box shows under this text.
    QCOMPARE(w<QComboBox>("paging_mode_comboBox")->currentText(), QString("Standalone"));
    // Zone 2 green, zone 4 red: a click on zone 1 sends the word with only zone 1 changed.
    QTest::mouseClick(w<QWidget>("zone_1_pushButton"), Qt::LeftButton);
    // 0x822 with bit 0 added is 0x823, sent under id 01, the setting that belongs to read id 02.
    QCOMPARE(hexList(settings()), QStringList { "01 06 00 00 08 23" });
}

void TestKerroPlugin::reportedLockModeSendsNothing_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("checked");
    // Only mode 0 leaves the box unchecked; the two forced modes show as checked, just like mode
    // 1.
    QTest::newRow("0") << hex("1a 03 00") << false;
    QTest::newRow("1") << hex("1a 03 01") << true;
    QTest::newRow("force unlocked") << hex("1a 03 02") << true;
    QTest::newRow("force locked") << hex("1a 03 03") << true;
}

// A read only shows the reported lock mode: the station is never locked by opening the window.
void TestKerroPlugin::reportedLockModeSendsNothing()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, checked);
    QVERIFY(bind(kerroModel, 0x00010004u));
    // bind() has already read mode 0 from the standard answers, so the row's mode takes effect
    // through the refresh.
    answers.insert(0x1A, reply);
    w<QPushButton>("refresh_pushButton")->click();
    // The frame must first be seen disabled. Waiting for ready() alone would succeed at once on
    // the state before the refresh, and the checks would look at old values.
    QTRY_VERIFY(!ready());
    QTRY_VERIFY(ready());
    QCOMPARE(w<QCheckBox>("use_security_code_checkBox")->isChecked(), checked);
    QCOMPARE(w<QPushButton>("lock_behavior_locked_pushButton")->isEnabled(), checked);
    // Nothing was taken from the list since bind(), so this covers the opening read and the
    // refresh together.
    QVERIFY(settings().isEmpty());
}

void TestKerroPlugin::controlsSend_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("sent");
    // The helpers return actions that look their widget up when run, because no window exists yet
    // while the rows are built. The captured names are string literals, so the pointers stay valid
    // until then.
    const auto spin = [](const char *name, int v) {
        return Action([=](QWidget *win) { win->findChild<QSpinBox *>(name)->setValue(v); });
    };
    const auto click = [](const char *name) {
        return Action([=](QWidget *win) { win->findChild<QAbstractButton *>(name)->click(); });
    };
    // Looks the target up as a plain QWidget and sends it a real mouse click, so it serves the
    // LEDs as well as the buttons and can carry modifier keys.
    const auto press = [](const char *name, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        return Action([=](QWidget *win) { QTest::mouseClick(win->findChild<QWidget *>(name), Qt::LeftButton, mods); });
    };
    // One message holds both intensities, so each change resends the other: from 20 40, green 0
    // gives 20 00, then red 128 gives 80 00.
    QTest::newRow("red 128, green 0") << kerroModel << Action([](QWidget *win) {
        win->findChild<QSpinBox *>("intensity_green_spinBox")->setValue(0);
        win->findChild<QSlider *>("intensity_red_horizontalSlider")->setValue(128);
    }) << QStringList { "10 04 20 00", "10 04 80 00" };
    QTest::newRow("green spin") << kerroModel << spin("intensity_green_spinBox", 255) << QStringList { "10 04 20 ff" };
    QTest::newRow("backlight slider") << kerroModel << Action([](QWidget *win) {
        win->findChild<QSlider *>("intensity_backlight_horizontalSlider")->setValue(5);
    }) << QStringList { "0e 04 01 05" };
    // Switching the backlight off clears only the enable byte; the intensity 0x64 (100) is still
    // sent along.
    QTest::newRow("backlight off") << kerroModel << click("intensity_enable_checkBox") << QStringList { "0e 04 00 64" };
    QTest::newRow("identify on") << kerroModel << click("identify_checkBox") << QStringList { "06 03 01" };
    QTest::newRow("keypadless") << kerroModel << Action([](QWidget *win) {
        win->findChild<QComboBox *>("paging_mode_comboBox")->setCurrentIndex(2);
    }) << QStringList { "1d 03 02" };
    QTest::newRow("force unlocked") << kerroModel << click("lock_behavior_unlocked_pushButton") << QStringList { "19 03 02" };
    QTest::newRow("force locked") << kerroModel << click("lock_behavior_locked_pushButton") << QStringList { "19 03 03" };
    // The refresh in controlsSend() reports mode 1, so the box starts checked and this click
    // unchecks it, which sends mode 0.
    QTest::newRow("use security code") << kerroModel << click("use_security_code_checkBox") << QStringList { "19 03 00" };
    QTest::newRow("timeout 5") << kerroModel << spin("lock_behavior_timeout_spinBox", 5) << QStringList { "15 03 05" };
    // Changing a digit sends nothing by itself. The button then sends all three, the unchanged 2
    // and 4 around the new 1.
    QTest::newRow("code apply") << kerroModel << Action([](QWidget *win) {
        win->findChild<QSpinBox *>("security_code_2_spinBox")->setValue(1);
        win->findChild<QPushButton *>("security_code_apply_pushButton")->click();
    }) << QStringList { "1b 05 02 01 04" };
    // The zone's green bit 0x2 goes and its red bit 0x200 comes: 0x822 becomes 0xa20, with zone 4
    // and busy untouched.
    QTest::newRow("zone 2 green to red") << kerroModel << press("zone_2_pushButton") << QStringList { "01 06 00 00 0a 20" };
    QTest::newRow("zone 3 white to green") << kerroModel << press("zone_3_pushButton", Qt::ControlModifier)
                                           << QStringList { "01 06 00 00 08 26" };
    QTest::newRow("ready white to green") << kerroModel << press("zone_ready_led") << QStringList { "01 06 00 00 08 32" };
    // Busy uses 0x20 for green and 0x2000 for red, so 0x822 becomes 0x2802.
    QTest::newRow("busy green to red") << kerroModel << press("zone_busy_led") << QStringList { "01 06 00 00 28 02" };
    // Sets bit 22 (0x400000) on top of 0x822. The same press on the other model sends nothing, as
    // the next row shows.
    QTest::newRow("ptt on serrel") << serrelModel << press("ptt_pushButton") << QStringList { "01 06 00 40 08 22" };
    QTest::newRow("ptt on kerro") << kerroModel << press("ptt_pushButton") << QStringList();
}

void TestKerroPlugin::controlsSend()
{
    QFETCH(QString, model);
    QFETCH(Action, action);
    QFETCH(QStringList, sent);
    QVERIFY(bind(model, 0x00010004u));
    // With mode 0 reported the force-locked button is disabled, and click() on a disabled button
    // does nothing. Mode 1 makes the lock rows possible.
    answers.insert(0x1A, hex("1a 03 01"));
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY(!ready());
    QTRY_VERIFY(ready());
    settings();
    queued.clear();
    action(window);
    QCOMPARE(hexList(settings()), sent);
    // Settings use the no-wait signal, so a control that queued a command or started a new read
    // would show up here.
    QVERIFY(queued.isEmpty());
}

// "LOCKP" rides the queue; its acknowledgement turns the lock on and locks the frame.
void TestKerroPlugin::parameterLock()
{
    QVERIFY(bind(kerroModel, 0x00010004u));
    device->setCapabilities(0x80000008u);
    // The box appears only after the device reports the capability, so the test waits for it
    // before clicking.
    QTRY_VERIFY(!w<QCheckBox>("lockp_checkBox")->isHidden());
    queued.clear();
    w<QCheckBox>("lockp_checkBox")->click();
    QTRY_COMPARE(queued, QList<QByteArray> { "LOCKP 1\r" });
    QTRY_VERIFY(device->paramLock());
    // No read is running here, so the disabled frame comes from the lock. The box itself has to
    // stay checked.
    QTRY_VERIFY(!ready());
    QVERIFY(w<QCheckBox>("lockp_checkBox")->isChecked());
    // An acknowledgement without a value says nothing about the lock and must leave it on. The
    // fixed wait is needed because polling for an unchanged state would succeed immediately.
    reply("ACK LOCKP");
    QTest::qWait(50);
    QVERIFY(device->paramLock());
    reply("ACK LOCKP 0\r\n");
    QTRY_VERIFY(ready());
    QVERIFY(!w<QCheckBox>("lockp_checkBox")->isChecked());
}

void TestKerroPlugin::controlServerApply_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("mapAllowed");
    QTest::newRow("multicast") << "239.1.2.3" << "5000" << true << QStringList { "03 08 ef 01 02 03 13 88" } << false;
    QTest::newRow("zero octets") << "10.0.0.1" << "49494" << true << QStringList { "03 08 0a 00 00 01 c1 56" } << true;
    QTest::newRow("multicast with 0") << "239.0.0.1" << "5000" << true << QStringList { "03 08 ef 00 00 01 13 88" } << false;
    // A port past 65535 is refused, not taken as its low 16 bits.
    QTest::newRow("port 65537") << "10.1.1.1" << "65537" << true << QStringList() << true;
    QTest::newRow("first octet 0") << "0.1.1.1" << "70000" << false << QStringList() << true;
}

void TestKerroPlugin::controlServerApply()
{
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(bool, enabled);
    QFETCH(QStringList, sent);
    QFETCH(bool, mapAllowed);
    QVERIFY(bind(kerroModel, 0x00010004u));
    auto *apply = w<QPushButton>("control_server_apply_pushButton");
    // The address is set last, so the button state compared next is the one left by the address
    // check. Port 65537 still leaves it enabled and is refused only on the click.
    w<QLineEdit>("control_server_port_lineEdit")->setText(port);
    w<QLineEdit>("control_server_ip_lineEdit")->setText(ip);
    QCOMPARE(apply->isEnabled(), enabled);
    // click() does nothing on a disabled button, so it is forced on to show that the click handler
    // refuses a bad address by itself.
    apply->setEnabled(true);
    apply->click();
    QCOMPARE(hexList(settings()), sent);
    QCOMPARE(w<QCheckBox>("map_to_tavro_checkBox")->isEnabled(), mapAllowed);
    QVERIFY(!w<QCheckBox>("map_to_tavro_checkBox")->isChecked());
    // A successful apply disables the button again; after a refusal it stays enabled so that the
    // entry can be corrected.
    QCOMPARE(apply->isEnabled(), sent.isEmpty());
}

// On an interface that is not wired no listener opens: the stored server goes back, mapped.
void TestKerroPlugin::mapWithoutWiredInterface()
{
    QVERIFY(bind(kerroModel, 0x00010004u));
    // "lo" is the usual loopback name on Linux. Where it does not exist, the lookup gives an
    // invalid interface with index 0.
    plugin->setNetInterface(QNetworkInterface::interfaceFromName("lo").index());
    w<QCheckBox>("map_to_tavro_checkBox")->click();
    QCOMPARE(hexList(settings()), QStringList { "03 08 c0 a8 01 14 c1 56" });
    QVERIFY(!w<QLineEdit>("control_server_ip_lineEdit")->isEnabled());
    // Switching the mapping off sends the stored server once more and gives the address field back
    // to the user.
    w<QCheckBox>("map_to_tavro_checkBox")->click();
    QCOMPARE(hexList(settings()), QStringList { "03 08 c0 a8 01 14 c1 56" });
    QVERIFY(w<QLineEdit>("control_server_ip_lineEdit")->isEnabled());
}

void TestKerroPlugin::datagramsThroughTheHost_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("answered");
    QTest::newRow("zone 1 active") << hex("c0 00 02 32 00 01 00 01") << true;
    QTest::newRow("control 9") << hex("c0 00 02 32 00 09 00 01") << true;
    QTest::newRow("active 7") << hex("c0 00 02 32 00 05 00 07") << true;
    QTest::newRow("seven bytes") << hex("c0 00 02 32 00 01 00") << false;
    QTest::newRow("another station") << hex("c0 00 02 33 00 01 00 01") << false;
}

// With commands in Dante control messages and the mapping on, unrecognised replies are
// control datagrams: each one from this station draws its status word back.
void TestKerroPlugin::datagramsThroughTheHost()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, answered);
    QVERIFY(bind(kerroModel, 0x00010004u, 1));
    QVERIFY(w<QLineEdit>("control_server_ip_lineEdit")->isHidden());
    plugin->setNetInterface(QNetworkInterface::interfaceFromName("lo").index());
    w<QCheckBox>("map_to_tavro_checkBox")->click();
    // Drops what switching the mapping on has sent, so that only the answer to the datagram is
    // compared.
    settings();
    reply(datagram);
    // The answer repeats the word 0x822 as it was read, whatever control the datagram names.
    QCOMPARE(hexList(settings()), answered ? QStringList { "01 06 00 00 08 22" } : QStringList());
}

void TestKerroPlugin::reloadRepliesRequery_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("requery");
    QTest::newRow("load") << QByteArray("ACK LOAD 2\r\n") << true;
    QTest::newRow("refused load") << QByteArray("NACK LOAD\r\n") << true;
    QTest::newRow("defaults") << QByteArray("ACK DEFAULTS\r\n") << true;
    QTest::newRow("save") << QByteArray("ACK SAVE 2\r\n") << false;
    QTest::newRow("levels") << QByteArray("ACK GETAUDIOLEVEL 1\r\n") << false;
}

void TestKerroPlugin::reloadRepliesRequery()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, requery);
    QVERIFY(bind(kerroModel, 0x00010000u));
    queued.clear();
    BoxAnswerer boxes; // the framework's own word on a refused load
    reply(text);
    QTest::qWait(100);
    // value(0) gives an empty array when nothing was queued, so rows without a new read compare as
    // false. Only the first request matters here, as queryOrder() covers the rest.
    QCOMPARE(queued.value(0) == hex("02 02"), requery);
    QTRY_VERIFY(ready());
}

void TestKerroPlugin::presetRoundTrip_data()
{
    QTest::addColumn<quint32>("mcu");
    QTest::addColumn<QStringList>("elements");
    // Listed in the order the file holds them, because the names are compared as a sequence.
    const QStringList base { "RED_INTENSITY", "GREEN_INTENSITY", "BACKLIGHT_INTENSITY", "BACKLIGHT_ENABLE",
        "CONTROL_SERVER" };
    QTest::newRow("1.0") << 0x00010000u << base;
    QTest::newRow("1.1") << 0x00010001u << (base + QStringList { "SEC_CODE", "SEC_TIMEOUT", "SECURITY_MODE" });
    QTest::newRow("1.4") << 0x00010004u
                         << (base + QStringList { "SEC_CODE", "SEC_TIMEOUT", "SECURITY_MODE", "PAGING_MODE" });
}

// The file holds the settings the firmware has; loading it back shows them and sends, in order,
// red/green, backlight, control server, timeout and lock mode (code and paging mode only shown).
void TestKerroPlugin::presetRoundTrip()
{
    QFETCH(quint32, mcu);
    QFETCH(QStringList, elements);
    QVERIFY(bind(kerroModel, mcu));
    QByteArray file;
    plugin->recvSnapshotData(file);
    QVERIFY(file.contains("<PRODUCT_ID>5</PRODUCT_ID>"));
    QVERIFY(file.contains("<PRODUCT_NAME>Kerro Paging Station</PRODUCT_NAME>"));
    QVERIFY(file.contains(QString("<PRODUCT_MCU_VER>V1.%1</PRODUCT_MCU_VER>").arg(mcu & 0xFFFF).toLatin1()));
    QVERIFY(file.contains("<CONTROL_SERVER>192.168.1.20:49494</CONTROL_SERVER>"));
    QStringList names;
    QXmlStreamReader xml(file);
    bool inData = false;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            // The name is collected before the flag is updated, so SNAPSHOT_DATA itself is left
            // out. The flag stays set until the end, so an element after the data block would be
            // collected too.
            if (inData)
                names << xml.name().toString();
            inData |= xml.name() == QLatin1String("SNAPSHOT_DATA");
        }
    }
    QCOMPARE(names, elements);

    // The edits make file and window differ, so that the load has something to show. On older
    // firmware the paging or code element is absent and its replacement changes nothing.
    file.replace("<RED_INTENSITY>32</RED_INTENSITY>", "<RED_INTENSITY>200</RED_INTENSITY>");
    file.replace("<PAGING_MODE>1</PAGING_MODE>", "<PAGING_MODE>3</PAGING_MODE>");
    file.replace("<SEC_CODE>2.3.4</SEC_CODE>", "<SEC_CODE>4.4.1</SEC_CODE>");
    settings();
    QSignalSpy finished(plugin, &TavroPlugin::presetLoadFinished);
    BoxAnswerer boxes;
    plugin->sendSnapshotData(file);
    // Checked without waiting: the result is signalled before sendSnapshotData() returns.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(boxes.seen.isEmpty());
    // Firmware 1.0 reads no timeout: its field stands at its lowest.
    const QString timeout = mcu >= 0x00010001u ? "15 03 07" : "15 03 01";
    QCOMPARE(hexList(settings()),
        QStringList({ "10 04 c8 40", "0e 04 01 64", "03 08 c0 a8 01 14 c1 56", timeout, "19 03 00" }));
    QCOMPARE(w<QSlider>("intensity_red_horizontalSlider")->value(), 200);
    if (mcu >= 0x00010001u)
        QCOMPARE(w<QSpinBox>("security_code_1_spinBox")->value(), 4);
    if (mcu >= 0x00010004u)
        QCOMPARE(w<QComboBox>("paging_mode_comboBox")->currentText(), QString("PTT Override"));
    else
        QCOMPARE(w<QComboBox>("paging_mode_comboBox")->currentIndex(), 0);
}

void TestKerroPlugin::presetRefused_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("ok");
    QTest::newRow("other model") << QByteArray("<PRODUCT_NAME>Kerro Paging Station<")
                                 << QByteArray("<PRODUCT_NAME>Serrel Paging Station<")
                                 << QStringList { "Version Warning" } << false;
    QTest::newRow("old file") << QByteArray("<FILE_VER>1.0<") << QByteArray("<FILE_VER>0.9<")
                              << QStringList { "Version Warning" } << false;
    QTest::newRow("newer file") << QByteArray("<FILE_VER>1.0<") << QByteArray("<FILE_VER>2.0<") << QStringList() << true;
    // Both the opening and the closing tag are renamed, so the XML stays well-formed and the load
    // fails only for lack of the data block.
    QTest::newRow("no data") << QByteArray("SNAPSHOT_DATA") << QByteArray("SNAPSHOT_DATUM") << QStringList() << false;
}

void TestKerroPlugin::presetRefused()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QStringList, boxes);
    QFETCH(bool, ok);
    QVERIFY(bind(kerroModel, 0x00010004u));
    QByteArray file;
    plugin->recvSnapshotData(file);
    // Makes sure the replacement finds its text; otherwise the row would load an unchanged file
    // and prove nothing.
    QVERIFY(file.contains(from));
    file.replace(from, to);
    settings();
    QSignalSpy finished(plugin, &TavroPlugin::presetLoadFinished);
    BoxAnswerer answerer;
    plugin->sendSnapshotData(file);
    QCOMPARE(answerer.titles(), boxes);
    // The end of a load is signalled exactly once, whether it was accepted or refused.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), ok);
    QCOMPARE(settings().isEmpty(), !ok);
}

// A server without ":" and a code of two parts change nothing; the rest of the file still loads.
void TestKerroPlugin::presetBadValuesChangeNothing()
{
    QVERIFY(bind(kerroModel, 0x00010004u));
    QByteArray file;
    plugin->recvSnapshotData(file);
    file.replace("192.168.1.20:49494", "10.9.9.9");
    file.replace("<SEC_CODE>2.3.4</SEC_CODE>", "<SEC_CODE>4.4</SEC_CODE>");
    file.replace("<SEC_TIMEOUT>7</SEC_TIMEOUT>", "<SEC_TIMEOUT>12</SEC_TIMEOUT>");
    settings();
    plugin->sendSnapshotData(file);
    QCOMPARE(w<QLineEdit>("control_server_ip_lineEdit")->text(), QString("192.168.1.20"));
    QCOMPARE(w<QSpinBox>("security_code_1_spinBox")->value(), 2);
    // The timeout is the fourth message of a load, after red/green, backlight and control server;
    // 12 is 0x0c. value(3) gives an empty string if fewer were sent, which fails cleanly.
    QCOMPARE(hexList(settings()).value(3), QString("15 03 0c"));
}

// Close: identify off and the station pointed back at its stored server, then the close request.
void TestKerroPlugin::closeSequence()
{
    QVERIFY(bind(kerroModel, 0x00010004u));
    w<QCheckBox>("identify_checkBox")->click();
    settings();
    QSignalSpy closing(plugin, &TavroPlugin::pluginRequestClose);
    // The click runs from the event loop inside the wait below, so closing may take its time
    // without holding up the test function.
    QTimer::singleShot(0, w<QPushButton>("close_pushButton"), &QPushButton::click);
    QTRY_COMPARE_WITH_TIMEOUT(closing.size(), 1, 10000);
    // The stored server is sent although this test never switched the mapping on.
    QCOMPARE(hexList(settings()), QStringList({ "06 03 00", "03 08 c0 a8 01 14 c1 56" }));
    QVERIFY(!w<QCheckBox>("identify_checkBox")->isChecked());
}

// Creates the application object that widgets need. The moc include after it is required because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestKerroPlugin)
#include "tst_kerro_plugin.moc"
