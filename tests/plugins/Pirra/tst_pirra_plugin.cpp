/*
 * Loads the built plugin library and works its widgets as a user would, checking the commands that
 * come out and what the widgets then show. For every test row, init builds a device, a panel and
 * its window, and connects a handler that records each command in sent and answers it. A test acts
 * on a widget or hands in a reply, then calls wire() to take the recorded commands, so commands
 * left undrained show up in the next call. The controller's type is not available to the test, so
 * it is found by class name and called through Qt's meta-object system.
 */
#include <QtTest>

#include <QCheckBox>
#include <QLayout>
#include <QPluginLoader>
#include <QPushButton>
#include <QSpinBox>

#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "RecordingPlugin.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDial.h"
#include "VmLED.h"

namespace {

const QString deviceName = QStringLiteral("Pirra-2c07");
// The delay before a reply is redrawn. Waits that must outlast a redraw are somewhat longer, 600
// or 650 ms.
constexpr int PirraRefreshMs = 500;

// A serial panel in relayed mode: a window, and the lines it was handed.
class ChildPlugin : public RecordingPlugin
{
public:
    // The panel listens to its own signals, so whatever the host emits on it is recorded without a
    // real serial panel behind it.
    ChildPlugin()
    {
        connect(this, &TavroPlugin::recvPelkoMessage, this, [this](QByteArray line) { lines << QString::fromLatin1(line); });
        connect(this, &TavroPlugin::setPelkoConnection, this, [this] { ++relayed; });
    }
    QWidget *mainWindow() override { return &window; }
    // A member, so it is destroyed with the panel, and its destructor takes it out of the layout
    // it was embedded in. The host has to delete the panel before the widget that holds this
    // window, or Qt would try to delete a member.
    QWidget window;
    QStringList lines;
    int relayed = 0;
};

class ChildFactory : public RecordingFactory
{
public:
    // The model name given here decides whether the host accepts the panel.
    explicit ChildFactory(const QString &model) { models = QStringList { model }; }
    TavroPlugin *createPlugin(QWidget *) override
    {
        ++created;
        last = new ChildPlugin;
        return last;
    }
    QString productPicture() const override { return QStringLiteral(":/images/child.png"); }
    int created = 0;
    // Does not own the panel. It turns null when the host deletes it, which is how childRelayed
    // sees the removal.
    QPointer<ChildPlugin> last;
};

} // namespace

// initTestCase runs once, while init and cleanup run around every test and every data row, so each
// row starts with a new panel.
class TestPirraPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void factoryValues();
    void detectionAsksTheUnit_data();
    void detectionAsksTheUnit();
    void childRelayed();
    void onlySerialPanelsEmbedded();
    void mixerText_data();
    void mixerText();
    void timeoutSpinBoxes();
    void meterLeds_data();
    void meterLeds();
    void factoryReset_data();
    void factoryReset();
    void lockIndicators_data();
    void lockIndicators();
    void closeTurnsIdentifyOff();

private:
    // Every command that left the engine since the last call, each answered "ACK <command>":
    // at least `expected` of them when they come within the time-out, and any that follow at once.
    QStringList wire(int expected = 0)
    {
        // The caller compares what came; a short count is named here.
        if (!QTest::qWaitFor([this, expected] { return sent.size() >= expected; }, 10000))
            qWarning("%d of %d commands within the time-out", int(sent.size()), expected);
        // With an expected count of 0 the wait above ends at once, so these 50 ms are what gives a
        // stray command time to appear.
        QTest::qWait(50);
        const QStringList out = sent;
        sent.clear();
        return out;
    }
    // Enters through the plugin rather than the controller, so lines that the plugin keeps for
    // itself are handled as in normal use.
    void reply(const QByteArray &bytes) { plugin->recvVelmarAsciiMsg(deviceName, bytes); }
    // Returns null if the window holds no such object. The comparison is with the plain class
    // name, so renaming the class or moving it into a namespace has to be matched here.
    QObject *controller() const
    {
        for (QObject *o : window->findChildren<QObject *>()) {
            if (QByteArray(o->metaObject()->className()) == "PirraController")
                return o;
        }
        return nullptr;
    }
    // The names are the object names of the panel's widgets, so a widget renamed there has to be
    // renamed in these tests.
    template <typename T> T *w(const char *name) const { return window->findChild<T *>(name); }

    QPluginLoader loader;
    TavroPluginFactory *factory = nullptr;
    DanteDevices *list = nullptr;
    TavroPlugin *plugin = nullptr;
    QWidget *window = nullptr;
    // Filled by the handler that init connects and emptied by wire(). The wire() call at the end
    // of init also clears what an earlier test left behind.
    QStringList sent;
};

void TestPirraPlugin::initTestCase()
{
    // PIRRA_PLUGIN is a macro holding the library's path, which the build has to define. If
    // loading fails here, Qt Test runs none of the tests.
    loader.setFileName(QStringLiteral(PIRRA_PLUGIN));
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
}

void TestPirraPlugin::init()
{
    list = new DanteDevices;
    auto *d = new DanteDevice;
    d->setName(deviceName);
    d->setModel("Pirra");
    d->setAddress(QHostAddress("127.0.0.1"));
    d->setMcuVersion(0x00010000);
    list->addDeviceByName(d, taDevice::DEV_TYPE_DANTE);
    d->setPresent(true);
    plugin = factory->createPlugin(nullptr);
    factory->initPlugin(plugin, list, d);
    window = plugin->mainWindow();
    QVERIFY(window);
    connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, this, [this](QString, taDevice::e_dev_type, QByteArray bytes) {
        sent << QString::fromLatin1(bytes);
        QByteArray answer = "ACK " + bytes.left(bytes.indexOf('\r'));
        // An echo of MM would hold no mixer values, so the query gets a full set. APD is answered
        // with 0, so that no attached unit is reported and tests see no detection commands unless
        // they ask for them.
        if (bytes == "MM\r")
            answer = "ACK MM 3 2 00 9c 9c 00 9c 9c";
        if (bytes.startsWith("APD"))
            answer = "ACK APD 0";
        // The answer arrives in a later turn of the event loop, after the sending call has
        // returned. With the plugin as context, an answer still pending when the plugin is deleted
        // is dropped.
        QTimer::singleShot(0, plugin, [this, answer] { reply(answer + "\r"); });
    });
    window->resize(900, 700);
    // Waits until the panel has enabled its frame; widgets in a disabled frame would ignore the
    // clicks the tests make.
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    // The query's redraw.
    QTest::qWait(PirraRefreshMs + 100);
    // Throws away the start-up commands, so a test sees just its own.
    wire();
}

// The plugin goes before the list, since it works with a device that was entered there.
void TestPirraPlugin::cleanup()
{
    delete plugin;
    plugin = nullptr;
    delete list;
    list = nullptr;
}

void TestPirraPlugin::factoryValues()
{
    QCOMPARE(factory->pluginName(), QString("Pirra_Plugin"));
    QCOMPARE(factory->productId(), QString("2"));
    QCOMPARE(factory->modelIds(), QStringList { "Pirra" });
    QCOMPARE(factory->modelNames(), QStringList { "Pirra" });
    QCOMPARE(factory->minMcuVersion(), QString("1.0"));
    QCOMPARE(factory->pluginKind(), 0);
    QVERIFY(factory->hasPresets());
    QVERIFY(factory->productPicture().isEmpty());
    QVERIFY(!factory->pluginImage().isNull());
}

void TestPirraPlugin::detectionAsksTheUnit_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("withChild");
    QTest::addColumn<QStringList>("commands");

    // A present unit is switched to its relay mode and then asked for its model. The number counts
    // the wrapped text with its own carriage return: "MODEL\r" is 6 characters, and the second \r
    // ends the outer command.
    QTest::newRow("unit present") << QByteArray("ACK APD 1\r") << false
                                  << QStringList { "APM PELKO\r", "PELKO 6 MODEL\r\r" };
    QTest::newRow("no unit") << QByteArray("ACK APD 0\r") << false << QStringList();
    // With a panel already open there is nothing left to detect, so a positive answer sends
    // nothing.
    QTest::newRow("child already open") << QByteArray("ACK APD 1\r") << true << QStringList();
}

void TestPirraPlugin::detectionAsksTheUnit()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, withChild);
    QFETCH(QStringList, commands);

    ChildFactory lark("Lark");
    if (withChild) {
        emit plugin->openChildPlugin(&lark);
        QTRY_COMPARE(lark.created, 1);
    }
    // The signal is named as text because the controller's class is not known at compile time.
    QSignalSpy redraws(controller(), SIGNAL(updateGui()));
    reply(answer);
    reply("ACK PELKO 8 x\r");
    QCOMPARE(wire(commands.size()), commands);
    // Longer than the redraw delay, so a reply that had reached the controller and changed an item
    // would have shown.
    QTest::qWait(650);
    QVERIFY(redraws.isEmpty()); // neither reached the controller
}

// The stand-in panel embedded, its commands wrapped, gateway lines delivered in order, a second
// open ignored; turning the gateway response off removes it.
void TestPirraPlugin::childRelayed()
{
    ChildFactory lark("Lark");
    emit plugin->openChildPlugin(&lark);
    // The panel is opened after the signal returns, so its creation has to be waited for.
    QTRY_VERIFY(lark.last);
    ChildPlugin *child = lark.last;
    QCOMPARE(child->relayed, 1);
    // isHidden reports the widget's own setting and works even if the window is not on the screen,
    // where isVisible would be false for every child.
    QVERIFY(w<QWidget>("pelko_disabled_widget")->isHidden());
    QVERIFY(!w<QWidget>("dev_img_widget_pelko")->isHidden());
    QCOMPARE(w<QWidget>("dev_image_pelko")->styleSheet(), QString("image: url(:/images/child.png);"));
    QVERIFY(w<QWidget>("pelko_tab")->layout()->indexOf(&child->window) >= 0);

    emit child->sendPelkoMessage("VERSION\r");
    QStringList relayed;
    // Each retry adds what arrived since the last one, because wire() empties the record.
    // "VERSION\r" is 8 characters, hence the 8.
    QTRY_COMPARE((relayed += wire()), QStringList { "PELKO 8 VERSION\r\r" });

    // Runs the controller's slot by name. If the name or argument type no longer matches, nothing
    // is called and the comparison after it fails.
    QMetaObject::invokeMethod(controller(), "handleMulticastGateway",
        Q_ARG(QByteArray, QByteArray("Pirra-2c07 ACK QUERY\rACK VERSION\r")));
    QTRY_COMPARE(child->lines, QStringList({ "ACK QUERY", "ACK VERSION" }));

    emit plugin->openChildPlugin(&lark);
    QTest::qWait(20);
    QCOMPARE(lark.created, 1);

    // Turning the response on makes the panel send APD again, and the open child must survive
    // that. Turning it off afterwards is what deletes it.
    reply("ACK AMM 1\r");
    QStringList out;
    QTRY_VERIFY((out += wire()).contains("APD\r"));
    QVERIFY(lark.last);
    reply("ACK AMM 0\r");
    QTRY_VERIFY(!lark.last);
    QVERIFY(!w<QWidget>("pelko_disabled_widget")->isHidden());
    QVERIFY(w<QWidget>("dev_img_widget_pelko")->isHidden());
    QVERIFY(w<QWidget>("dev_image_pelko")->styleSheet().isEmpty());
}

void TestPirraPlugin::onlySerialPanelsEmbedded()
{
    ChildFactory zephan("Zephan");
    emit plugin->openChildPlugin(&zephan);
    emit plugin->openChildPlugin(nullptr);
    // Opening is delayed, so without this wait the checks would pass before anything could have
    // been created.
    QTest::qWait(20);
    QCOMPARE(zephan.created, 0);
    QVERIFY(!w<QWidget>("pelko_disabled_widget")->isHidden());
}

void TestPirraPlugin::mixerText_data()
{
    QTest::addColumn<QString>("dial");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("command");

    // The six values go input by input, with both outputs for each, so mic 2 to TX 1 is the third.
    // A value is written as one signed byte in hexadecimal: -6 is 256 - 6 = 250, or fa.
    QTest::newRow("mic 2 to TX 1 at -6") << "mic_line_2_tx_1_vmdial" << -6.0 << "MM 3 2 00 9c fa 00 9c 9c\r";
    // The fraction is cut off toward zero, so -0.7 becomes 00 and not ff, which would be -1.
    QTest::newRow("pelko to TX 2 truncated") << "pelko_in_tx_2_vmdial" << -0.7 << "MM 3 2 00 9c 9c 00 9c 00\r";
    // -100 is 256 - 100 = 156, or 9c, the value that means off.
    QTest::newRow("mic 1 to TX 1 off") << "mic_line_1_tx_1_vmdial" << -100.0 << "MM 3 2 9c 9c 9c 00 9c 9c\r";
}

void TestPirraPlugin::mixerText()
{
    QFETCH(QString, dial);
    QFETCH(double, value);
    QFETCH(QString, command);

    window->findChild<VmDial *>(dial)->setVal(value);
    // The handler's echo, "ACK MM 3 2" with the six values, has the form of a mixer reply, so the
    // controller stores it and redraws. That turns the dial's -0.7 into 0.
    QCOMPARE(wire(1), QStringList { command });
    // The acknowledgement's redraw reads the text back into the dials.
    QTRY_COMPARE(window->findChild<VmDial *>(dial)->Val(), double(int(value)));
}

void TestPirraPlugin::timeoutSpinBoxes()
{
    auto *idle = w<QSpinBox>("idle_timeout_spinBox");
    auto *inactivity = w<QSpinBox>("inactivity_timeout_spinBox");
    idle->setValue(10);
    // Stepping down from 10 to 9 sends 0 instead of 9, as the expected commands show, so that
    // range is jumped over.
    idle->setValue(9);
    idle->setValue(30);
    QCOMPARE(wire(3), QStringList({ "LPT 10\r", "LPT 0\r", "LPT 30\r" }));
    QCOMPARE(inactivity->text(), QString("OFF"));
    reply("ACK AMT 0\r");
    QTest::qWait(650);
    QCOMPARE(inactivity->text(), QString("OFF"));
    // Showing a value that came from the device must not send it back as a command.
    QVERIFY(wire().filter("AMT").isEmpty());
}

void TestPirraPlugin::meterLeds_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("lit");

    QTest::newRow("green") << QByteArray("Pirra-2c07 TX1=01") << true;
    QTest::newRow("red") << QByteArray("Pirra-2c07 TX1=00") << true;
    QTest::newRow("dark") << QByteArray("Pirra-2c07 TX1=fd") << false;
    // A level that is neither a known colour nor dark leaves the LED as it was, which is lit by
    // the datagram sent first.
    QTest::newRow("other value keeps") << QByteArray("Pirra-2c07 TX1=07") << true;
}

void TestPirraPlugin::meterLeds()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, lit);

    auto *led = w<VmLED>("audio_in_1_vmled");
    // Lights the LED beforehand, so the dark row has to switch it off and the last row has a state
    // to keep.
    QMetaObject::invokeMethod(controller(), "handleMulticastMetering", Q_ARG(QByteArray, QByteArray("Pirra-2c07 TX1=01")));
    QVERIFY(led->state());
    QMetaObject::invokeMethod(controller(), "handleMulticastMetering", Q_ARG(QByteArray, datagram));
    // No wait is needed, as levels bypass the redraw timer. The state tells lit from dark but not
    // the colour.
    QCOMPARE(led->state(), lit);
    QVERIFY(!w<VmLED>("audio_in_2_vmled")->state());
}

void TestPirraPlugin::factoryReset_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("closes");

    QTest::newRow("confirmed") << int(QMessageBox::Ok) << QStringList { "DEFAULTS\r" } << 1;
    QTest::newRow("cancelled") << int(QMessageBox::Cancel) << QStringList() << 0;
}

void TestPirraPlugin::factoryReset()
{
    QFETCH(int, answer);
    QFETCH(QStringList, commands);
    QFETCH(int, closes);

    QSignalSpy close(plugin, &TavroPlugin::pluginRequestClose);
    QElapsedTimer clock;
    qint64 closedAt = -1;
    // Context for the connection below. It is destroyed before the clock and time stamp that the
    // lambda refers to, which ends the connection while both still exist.
    QObject stamps;
    connect(plugin, &TavroPlugin::pluginRequestClose, &stamps, [&] { closedAt = clock.elapsed(); });
    BoxAnswerer boxes;
    // The answer has to be in place before the click that opens the box.
    boxes.answers << QMessageBox::StandardButton(answer);
    clock.start();
    w<QPushButton>("factory_reset_pushButton")->click();
    QCOMPARE(boxes.titles(), QStringList { "Device Factory Reset Warning" });
    QCOMPARE(wire(commands.size()), commands);
    // The close follows the reset after a second, not at once.
    QTRY_COMPARE_WITH_TIMEOUT(close.size(), closes, 10000);
    // 900 rather than 1000 ms leaves room for a timer that fires a little early.
    if (closes)
        QVERIFY2(closedAt >= 900, qPrintable(QString::number(closedAt)));
    // After a cancel, the wait runs past the one-second delay, so a close that was still on its
    // way would be counted.
    QTest::qWait(closes ? 0 : 1500);
    QCOMPARE(close.size(), closes);
}

void TestPirraPlugin::lockIndicators_data()
{
    QTest::addColumn<quint32>("caps");
    QTest::addColumn<quint32>("danteCaps");
    QTest::addColumn<bool>("paramLock");
    QTest::addColumn<bool>("lockBox");
    QTest::addColumn<bool>("danteLock");
    QTest::addColumn<bool>("frameEnabled");

    QTest::newRow("none") << 0u << 0u << false << false << false << true;
    QTest::newRow("bit 31 without bit 3") << 0x80000000u << 0u << false << false << false << true;
    // 0x80000008 has bits 31 and 3 set, and the lock box appears with both; bit 31 alone, in the
    // row above, is not enough. An active parameter lock disables the frame, while the Dante lock
    // below just shows its indicators.
    QTest::newRow("bits 31 and 3, locked") << 0x80000008u << 0u << true << true << false << false;
    QTest::newRow("Dante lock") << 0u << (1u << 27) << false << false << true << true;
}

void TestPirraPlugin::lockIndicators()
{
    QFETCH(quint32, caps);
    QFETCH(quint32, danteCaps);
    QFETCH(bool, paramLock);
    QFETCH(bool, lockBox);
    QFETCH(bool, danteLock);
    QFETCH(bool, frameEnabled);

    auto *d = static_cast<DanteDevice *>(plugin->device());
    // The cast holds because init created the device as a DanteDevice.
    d->setCapabilities(caps);
    d->setDanteCapabilities(danteCaps);
    d->setParamLock(paramLock);
    // Announces the changes by hand, so the panel reads the new capabilities and lock together.
    emit plugin->deviceChanged();
    QTest::qWait(20);
    QCOMPARE(!w<QWidget>("lockp_checkBox")->isHidden(), lockBox);
    QCOMPARE(!w<QWidget>("danteLock_image")->isHidden(), danteLock);
    QCOMPARE(!w<QWidget>("danteLock_image_label")->isHidden(), danteLock);
    QCOMPARE(w<QWidget>("plugin_frame")->isEnabled(), frameEnabled);
    if (lockBox)
        QCOMPARE(w<QCheckBox>("lockp_checkBox")->isChecked(), paramLock);
    QVERIFY(wire().filter("QUERY").isEmpty()); // later device updates do not query again
}

// Identify goes off first; the close request follows after the wait, with events still running.
void TestPirraPlugin::closeTurnsIdentifyOff()
{
    w<QCheckBox>("identify_checkBox")->click();
    QCOMPARE(wire(1), QStringList { "ID 1\r" });
    QSignalSpy close(plugin, &TavroPlugin::pluginRequestClose);
    // Counts how often the event loop gets to run while the panel waits. A blocking sleep would
    // leave it near 0, whereas a 20 ms timer over 500 ms can fire about 25 times, so more than 5
    // leaves a wide margin.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(20);
    QElapsedTimer took;
    took.start();
    w<QPushButton>("close_pushButton")->click();
    QTRY_COMPARE(close.size(), 1);
    QVERIFY(took.elapsed() >= 500);
    QVERIFY(ticks > 5);
    QVERIFY(!w<QCheckBox>("identify_checkBox")->isChecked());
    // The command stays in the record until this call, so it can be checked after the close
    // request.
    QCOMPARE(wire(1), QStringList { "ID 0\r" });
}

// The panel is made of widgets, so a QApplication is needed; this macro creates one when the test
// is built with Qt Widgets.
QTEST_MAIN(TestPirraPlugin)
#include "tst_pirra_plugin.moc"
