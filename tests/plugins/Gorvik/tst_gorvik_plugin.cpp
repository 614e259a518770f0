/*
 * Runs the built plugin library against a scripted unit and checks both the commands that leave it
 * and the widgets that follow. init() makes a new device, fake unit and box answerer for each row;
 * bind() joins the fake to a new plugin and starts it, and waitForQuery() lets the start-up
 * requests run until the frame is enabled. The fake replies through zero-delay timers, so nothing
 * it answers arrives until a test returns to the event loop, which is why results are awaited with
 * QTRY_ macros. Tests that claim silence wait a while and then count the commands again.
 */
#include <QtTest>

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QMap>
#include <QPluginLoader>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "FakeGorvik.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDspGain.h"
#include "VmMeter.h"

namespace {

const QString deviceName = QStringLiteral("Gorvik-0a0b0c");

using Commands = QList<QByteArray>;

// Builds a snapshot file in memory. With withData false the SNAPSHOT_DATA element is left out
// altogether, which is not the same as the empty element the plugin writes itself.
QByteArray presetFile(const QString &model, const QString &productId, const QString &fileVer,
    bool withData = true)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement("SNAPSHOT_FILE");
    xml.writeStartElement("SNAPSHOT_INFO");
    xml.writeTextElement("FILE_VER", fileVer);
    xml.writeTextElement("PRODUCT_ID", productId);
    xml.writeTextElement("PRODUCT_NAME", model);
    xml.writeTextElement("PRODUCT_MCU_VER", "V1.1");
    xml.writeEndElement();
    if (withData) {
        xml.writeStartElement("SNAPSHOT_DATA");
        xml.writeTextElement("GAIN_1", "30");
        xml.writeEndElement();
    }
    // Also closes SNAPSHOT_FILE, which has no writeEndElement() of its own.
    xml.writeEndDocument();
    return out;
}

} // namespace

// The loader and factory last for the whole run; the other members are rebuilt around each row, so
// no row sees the widgets or commands of another.
class TestGorvikPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void factoryValues();
    void formSettings();
    void stripsShowTheUnitOnceQueried();
    void stripCommands_data();
    void stripCommands();
    void muteAllWaitsForSixteenAnswers();
    void muteAnswerWithNothingPending();
    void levelsReachTheStrips();
    void presets_data();
    void presets();
    void closeKeepsTheMetering();

private:
    TavroPlugin *bind();
    // Looks a widget up by object name. A missing one gives a warning with its name and a null
    // pointer, so the log names the culprit before a caller dereferences it.
    template <typename T> T *w(const QString &name) const
    {
        T *found = window ? window->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    // The widget of the given name inside strip n (1..32).
    template <typename T> T *strip(int n, const QString &name) const
    {
        // Strip n is the nth match, so this relies on the strips being found in channel order.
        // value() gives null past the end of the list, but window must already be set.
        const QList<QWidget *> strips = window->findChildren<QWidget *>("AnalogInChStrip");
        return strips.value(n - 1) ? strips.at(n - 1)->findChild<T *>(name) : nullptr;
    }
    VmDspGain *fader(int n) const { return strip<VmDspGain>(n, "vmdspgain"); }
    void waitForQuery();
    bool frameEnabled() const { return w<QWidget>("plugin_frame")->isEnabled(); }

    QPluginLoader loader;
    TavroPluginFactory *factory = nullptr;
    DanteDevices *list = nullptr;
    DanteDevice *device = nullptr;
    // QPointer turns null when cleanup() deletes the plugin, and waitForQuery() depends on that to
    // know it must bind a new one for the next row.
    QPointer<TavroPlugin> plugin;
    QPointer<QWidget> window;
    FakeGorvik *fake = nullptr;
    BoxAnswerer *boxes = nullptr;
};

void TestGorvikPlugin::initTestCase()
{
    // The name has to match the spelling in the string-based signal and slot signatures, since Qt
    // looks the type up by it when an argument is queued or stored.
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    loader.setFileName(QStringLiteral(GORVIK_PLUGIN));
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
}

// The fake is attached before initPlugin() so that no request sent during start-up can go
// unrecorded or unanswered. The plugin gets no parent; cleanup() deletes it.
TavroPlugin *TestGorvikPlugin::bind()
{
    TavroPlugin *p = factory->createPlugin(nullptr);
    fake->attach(p);
    factory->initPlugin(p, list, device);
    return p;
}

void TestGorvikPlugin::init()
{
    boxes = new BoxAnswerer;
    fake = new FakeGorvik;
    // Channel 1 at 30 dB, Line, +48V, muted; channel 32 at 51 dB; the panel locked.
    fake->block[0] = 1;
    // The block holds one byte per channel in runs of 32: pad from 0, phantom from 32, mute from
    // 64, gain from 96. Channel n's gain is therefore byte 95 + n, which gives 96 for channel 1
    // and 127 for channel 32. Byte 128 is identify and 129 the panel lock.
    fake->block[32] = 1;
    fake->block[64] = 1;
    fake->block[96] = 30;
    fake->block[127] = 51;
    fake->block[129] = 1;
    list = new DanteDevices;
    device = new DanteDevice;
    device->setName(deviceName);
    device->setModel("Veyra Gorvik");
    device->setManufacturer("Velmar Dude");
    // Major version in the upper 16 bits, minor in the lower; the preset file shows this value as
    // V1.1.
    device->setMcuVersion((1 << 16) | 1);
    device->setCommandTransport(2);
    device->setAddress(QHostAddress("192.0.2.80"));
    device->setMacAddress("00:1d:c1:00:80:01");
    list->addDevice(device);
    device->setPresent(true);
}

void TestGorvikPlugin::cleanup()
{
    // The plugin goes first because it was handed the list and the device. In a test that never
    // bound one the pointer is null and delete does nothing.
    delete plugin;
    delete list;
    delete fake;
    delete boxes;
}

// Binds a plugin unless the test has done so, then waits for the frame to be enabled, the sign
// that the start-up requests are over.
void TestGorvikPlugin::waitForQuery()
{
    if (!plugin) {
        plugin = bind();
        window = plugin->mainWindow();
    }
    QVERIFY(window);
    QTRY_VERIFY(frameEnabled());
    // Lets events still queued behind the enabling run, so that a test starts counting from a
    // quiet state.
    QTest::qWait(30);
}

void TestGorvikPlugin::factoryValues()
{
    QCOMPARE(factory->pluginName(), QString("Gorvik_Plugin"));
    QCOMPARE(factory->pluginVersion(), QString("1.1"));
    QCOMPARE(factory->productId(), QString("18"));
    QCOMPARE(factory->modelIds(), QStringList { "Veyra Gorvik" });
    QCOMPARE(factory->modelNames(), (QStringList { "Veyra", "Gorvik" }));
    QVERIFY(!factory->hasPresets());
    QCOMPARE(factory->presetCount(), 0);
    QCOMPARE(factory->minMcuVersion(), QString("1.0"));
    QCOMPARE(factory->pluginKind(), 0);
}

void TestGorvikPlugin::formSettings()
{
    plugin = bind();
    window = plugin->mainWindow();
    QCOMPARE(window->objectName(), QString("Gorvik_MainWindow"));
    // The event loop has not run since bind(), so no timed answer has come in and the frame must
    // still be off.
    QVERIFY(!frameEnabled());
    // isHidden() is about the widget's own hidden flag, so it gives a meaningful answer even while
    // the window is not on screen.
    QVERIFY(w<QWidget>("pre_post_meter_frame")->isHidden());
    QVERIFY(w<QRadioButton>("post_meter_button_radioButton")->isChecked());
    QCOMPARE(w<QRadioButton>("post_meter_button_radioButton")->text(), QString("Post Meters "));
    QCOMPARE(window->findChildren<QWidget *>("AnalogInChStrip").size(), 32);
    QVERIFY(w<QWidget>("audio_config")->findChild<QWidget *>("AnalogInGainForm"));
    QCOMPARE(fader(1)->MaxGain(), 51.0);
    QVERIFY(!fader(1)->ShowButton1() && !fader(1)->ShowButton2());
    QCOMPARE(strip<QLabel>(17, "strip_label")->text(), QString("In 17"));
    // The meter choice sends nothing.
    waitForQuery();
    // Post is the checked choice at this point, so this click is a real change and would show up
    // if the plugin sent anything for it.
    w<QRadioButton>("pre_meter_radioButton")->click();
    QTest::qWait(100);
    QVERIFY(fake->sets().isEmpty());
}

// The strips keep their first state while the query runs and show the block when it is done.
void TestGorvikPlugin::stripsShowTheUnitOnceQueried()
{
    // Leaving the third request unanswered freezes the start-up after the status block has been
    // received but before it may be shown.
    fake->drop << "QUERY";
    plugin = bind();
    window = plugin->mainWindow();
    QTRY_VERIFY(fake->wire.contains("QUERY\r"));
    QCOMPARE(fake->wire, (Commands { "GSTAT\r", "GDT\r", "QUERY\r" }));
    QCOMPARE(fader(1)->Gain(), 0.0);
    QVERIFY(!strip<QPushButton>(1, "digital_mute_pushButton")->isChecked());
    // The panel lock does not wait for the query: its box is checked while the strips still show
    // their first state.
    QVERIFY(w<QCheckBox>("panel_lock_checkBox")->isChecked());
    fake->inject("ACK QUERY ID=OFF POST=0\r");
    QTRY_VERIFY(frameEnabled());
    QCOMPARE(fader(1)->Gain(), 30.0);
    QCOMPARE(fader(32)->Gain(), 51.0);
    QVERIFY(strip<QPushButton>(1, "digital_mute_pushButton")->isChecked());
    QVERIFY(strip<QPushButton>(1, "phantom_power_pushButton")->isChecked());
    // Byte 0 is 1, so channel 1 reads Line; byte 1 is 0, so channel 2 reads Mic.
    QCOMPARE(strip<QPushButton>(1, "pad_pushButton")->text(), QString("Line"));
    QCOMPARE(strip<QPushButton>(2, "pad_pushButton")->text(), QString("Mic"));
    // Filling the widgets from the block must not be taken for user input and sent back as set
    // commands.
    QTest::qWait(200);
    QVERIFY(fake->sets().isEmpty());
}

void TestGorvikPlugin::stripCommands_data()
{
    QTest::addColumn<QString>("button"); // empty: the fader
    QTest::addColumn<double>("gain");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<double>("shown");
    // Gains go down to a multiple of 3: 14 / 3 is 4, and 4 * 3 = 12. The fader is moved to the
    // value sent, hence the shown column.
    QTest::newRow("14 dB shows 12") << "" << 14.0 << QByteArray("SIG 5 12\r") << 12.0;
    QTest::newRow("51 dB") << "" << 51.0 << QByteArray("SIG 5 51\r") << 51.0;
    // Channel 5 has only zeros in the block, so a single click on a switch turns it on and the
    // command ends in 1.
    QTest::newRow("+48V") << "phantom_power_pushButton" << 0.0 << QByteArray("SPP 5 1\r") << 0.0;
    QTest::newRow("Line") << "pad_pushButton" << 0.0 << QByteArray("SPAD 5 1\r") << 0.0;
    QTest::newRow("mute") << "digital_mute_pushButton" << 0.0 << QByteArray("SIM 5 1\r") << 0.0;
}

void TestGorvikPlugin::stripCommands()
{
    QFETCH(QString, button);
    QFETCH(double, gain);
    waitForQuery();
    if (button.isEmpty())
        fader(5)->setGain(gain);
    else
        strip<QPushButton>(5, button)->click();
    QTRY_COMPARE(fake->sets().size(), 1);
    QTEST(fake->sets().first(), "command");
    QTEST(fader(5)->Gain(), "shown");
    QTest::qWait(100);
    // Moving the fader from 14 to 12 and receiving the ACK must not cause a second command.
    QCOMPARE(fake->sets().size(), 1);
}

// The group command, then one per strip; the controls return once channels 1 to 16 have
// answered, a refusal counting as an answer.
void TestGorvikPlugin::muteAllWaitsForSixteenAnswers()
{
    waitForQuery();
    // Matched against the whole command, so only channel 3 is refused, and only once.
    fake->refuseOnce << "SIM 3 1";
    // Whether the controls were on as each command left: the answer before it has been read.
    QMap<QByteArray, bool> enabledAtSend;
    // A direct connection, so the lambda reads the frame's state at the moment each command
    // leaves.
    connect(plugin.data(), &TavroPlugin::sendVelmarAsciiMsg, this,
        [&](QString, taDevice::e_dev_type, QByteArray bytes) {
            enabledAtSend.insert(bytes, frameEnabled());
        });
    w<QPushButton>("mute_all_pushButton")->click();
    // Checked without waiting: the click itself disables the frame and checks the mute buttons,
    // before any answer.
    QVERIFY(!frameEnabled());
    for (int n = 1; n <= 32; ++n)
        QVERIFY(strip<QPushButton>(n, "digital_mute_pushButton")->isChecked());
    Commands expected { "SIM 0 0xFFFF\r" };
    for (int n = 1; n <= 32; ++n)
        expected << QString("SIM %1 1\r").arg(n).toLatin1();
    QTRY_COMPARE(fake->sets(), expected);
    // The fallback values are picked to fail: a command that never left reads as true here and as
    // false on the next line.
    QVERIFY(!enabledAtSend.value("SIM 16 1\r", true)); // 15 answers in, one due
    QVERIFY(enabledAtSend.value("SIM 17 1\r", false)); // channels 1 to 16 answered
    QTRY_VERIFY(frameEnabled());
    QCOMPARE(w<QWidget>("plugin_frame")->isEnabled(), true);
}

void TestGorvikPlugin::muteAnswerWithNothingPending()
{
    waitForQuery();
    w<QWidget>("plugin_frame")->setEnabled(false);
    // inject() calls the slot directly in this thread, so the result can be checked at once. An
    // answer with an empty pending mask counts as completion and therefore enables the frame.
    fake->inject("ACK SIM 7 1\r");
    QVERIFY(frameEnabled());
}

void TestGorvikPlugin::levelsReachTheStrips()
{
    waitForQuery();
    // -30 is a marker no code below produces, so a strip that was not written can be told from one
    // that was.
    for (int n = 1; n <= 32; ++n)
        fader(n)->getMeter()->setDbValuePort1(-30);
    // Code 0 gives 1, codes up to 253 give -((code - 1) / 2) in whole numbers, and 254 gives a
    // fixed -70. So 3 becomes -1 and 253 becomes -126.
    QVector<quint8> codes { 0, 1, 3, 253, 254 };
    plugin->handleMetering(deviceName, codes, QVector<quint8>(32, 0));
    QTRY_COMPARE(fader(1)->getMeter()->dbValuePort1(), 1.0);
    QCOMPARE(fader(2)->getMeter()->dbValuePort1(), 0.0);
    QCOMPARE(fader(3)->getMeter()->dbValuePort1(), -1.0);
    QCOMPARE(fader(4)->getMeter()->dbValuePort1(), -126.0);
    QCOMPARE(fader(5)->getMeter()->dbValuePort1(), -70.0);
    QCOMPARE(fader(6)->getMeter()->dbValuePort1(), -30.0); // past the short array
    // Levels under another device name are dropped; had they been accepted, code 0 would have put
    // strip 6 at 1.
    plugin->handleMetering("another", QVector<quint8>(32, 0), {});
    QCOMPARE(fader(6)->getMeter()->dbValuePort1(), -30.0);
}

void TestGorvikPlugin::presets_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("warned");
    // Only the model name and the presence of SNAPSHOT_DATA decide the result in these rows; a
    // differing product id or file version is accepted. A wrong model brings up a warning box,
    // while missing data fails without one.
    QTest::newRow("another product id, same model")
        << presetFile("Veyra Gorvik", "22", "1.0") << true << false;
    QTest::newRow("file version 2.0") << presetFile("Veyra Gorvik", "18", "2.0") << true << false;
    QTest::newRow("another model") << presetFile("Veyra Durnel", "18", "1.0") << false << true;
    QTest::newRow("no SNAPSHOT_DATA") << presetFile("Veyra Gorvik", "18", "1.0", false) << false
                                      << false;
}

// Header-only: the file names the unit, loading applies and sends nothing.
void TestGorvikPlugin::presets()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, result);
    QFETCH(bool, warned);
    waitForQuery();
    QByteArray written;
    plugin->recvSnapshotData(written);
    for (const char *e : { "<PRODUCT_ID>18</PRODUCT_ID>", "<PRODUCT_NAME>Veyra Gorvik</PRODUCT_NAME>",
             "<PRODUCT_MCU_VER>V1.1</PRODUCT_MCU_VER>", "<SNAPSHOT_DATA/>" })
        QVERIFY2(written.contains(e), e);
    QSignalSpy finished(plugin, SIGNAL(presetLoadFinished(bool)));
    const int before = fake->wire.size();
    // The plugin must accept the file it has just written; the row's own file follows, so the
    // second result is the one under test.
    plugin->sendSnapshotData(written);
    plugin->sendSnapshotData(file);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(0).first().toBool(), true);
    QCOMPARE(finished.at(1).first().toBool(), result);
    // Covers both loads, so it also shows that the plugin's own file raised no box.
    QCOMPARE(boxes->titles(), warned ? QStringList { "Version Warning" } : QStringList());
    QCOMPARE(fader(1)->Gain(), 30.0);
    QTest::qWait(100);
    QCOMPARE(fake->wire.size(), before);
}

void TestGorvikPlugin::closeKeepsTheMetering()
{
    waitForQuery();
    QSignalSpy unsubscribed(plugin, SIGNAL(unSubScribeMetering(QString)));
    w<QPushButton>("close_pushButton")->click();
    QTRY_COMPARE(fake->closeRequests, 1);
    // The fake records this inside its close handler, so it is true only if "ID 0" was sent before
    // the close request, not merely at some time.
    QVERIFY(fake->identifyOffAtClose);
    QCOMPARE(unsubscribed.size(), 0);
}

QTEST_MAIN(TestGorvikPlugin)
#include "tst_gorvik_plugin.moc"
