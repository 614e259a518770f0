/*
 * Loads the Borsk plug-in library and works its real window against FakeBorsk, in both directions:
 * what the unit reports has to show in the controls, and what a user does has to leave as the
 * right command. init builds a new fake, device list and record; bind creates the plug-in and
 * starts its query; waitForQuery returns once the frame is enabled, the sign that the unit has
 * been read. Tests then compare the traffic in the fake's wire and sets(), and the message boxes
 * that BoxAnswerer has seen.
 */
#include <QtTest>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPluginLoader>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSpinBox>

#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "FakeBorsk.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDspGain.h"

namespace {

const QString deviceName = QStringLiteral("Borsk-0a0b0c");

// Builds a preset file from the header fields the tests vary, with the product id fixed at 18.
// With withData false the SNAPSHOT_DATA element is left out altogether; with an empty inside it is
// there but has no children.
QByteArray presetFile(const QString &version, const QString &model, const QString &mcu,
    bool withData = true, const QString &inside = QString())
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement("SNAPSHOT_FILE");
    xml.writeStartElement("SNAPSHOT_INFO");
    xml.writeTextElement("FILE_VER", version);
    xml.writeTextElement("PRODUCT_ID", "18");
    xml.writeTextElement("PRODUCT_NAME", model);
    xml.writeTextElement("PRODUCT_MCU_VER", mcu);
    xml.writeEndElement();
    if (withData) {
        xml.writeStartElement("SNAPSHOT_DATA");
        if (!inside.isEmpty())
            xml.writeTextElement(inside, "7");
        xml.writeEndElement();
    }
    // Also closes the SNAPSHOT_FILE element, which is still open here, so the text is well formed
    // with or without the data.
    xml.writeEndDocument();
    return out;
}

QPushButton *stripButton(VmDspGain *strip, int which)
{
    const auto buttons = strip->findChildren<QPushButton *>();
    // Buttons are counted from 1, in the order of the strip's children. value() gives null for a
    // number past the end.
    return buttons.value(which - 1);
}

} // namespace

class TestBorskPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test and before each data row, with cleanup after it, so no fake, record or
    // plug-in carries over to the next.
    void init();
    void cleanup();

    void factoryValues();
    void formSettings();
    void startupQueryShowsTheUnit();
    void refreshTwiceLeavesOneMachine();
    void resizeResubscribesAndSyncsTheLock();
    void refusedPolarityHidesTheButtons();
    void postErrorAfterTheReply();
    void inputGainSnapsAndSendsOnce();
    void micLineAlone();
    void inputMuteAtOnce();
    void outputVolumeRounding_data();
    void outputVolumeRounding();
    void muteAllThenOneOutput();
    void frameCommands_data();
    void frameCommands();
    void deviceRepliesReadBack();
    void postMeters();
    void presetRoundTrip();
    void presetRefused_data();
    void presetRefused();
    void closeSendsIdentifyOff();

private:
    TavroPlugin *bind();
    template <typename T> T *w(const QString &name) const
    {
        T *found = window ? window->findChild<T *>(name) : nullptr;
        // A null result does not tell which lookup failed, so the name goes to the log.
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    // Strips are numbered 1 to 16, as channels are in the commands: in(3) belongs to "SIG 3".
    VmDspGain *in(int n) const { return w<VmDspGain>(QString("in_vmdspgain_%1").arg(n)); }
    VmDspGain *out(int n) const { return w<VmDspGain>(QString("out_vmdspgain_%1").arg(n)); }
    void waitForQuery();

    QPluginLoader loader;
    TavroPluginFactory *factory = nullptr;
    DanteDevices *list = nullptr;
    DanteDevice *device = nullptr;
    // Clears itself when the plug-in is deleted. waitForQuery uses it to tell whether a test has
    // bound already.
    QPointer<TavroPlugin> plugin;
    QPointer<QWidget> window;
    FakeBorsk *fake = nullptr;
    BoxAnswerer *boxes = nullptr;
};

void TestBorskPlugin::initTestCase()
{
    // Queued connections and signal spies look up argument types by name, so the enum is
    // registered under exactly this one.
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    loader.setFileName(QStringLiteral(BORSK_PLUGIN));
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
}

TavroPlugin *TestBorskPlugin::bind()
{
    TavroPlugin *p = factory->createPlugin(nullptr);
    // The fake has to be listening before initPlugin, which starts the query whose first commands
    // the tests check.
    fake->attach(p);
    factory->initPlugin(p, list, device);
    return p;
}

void TestBorskPlugin::init()
{
    boxes = new BoxAnswerer;
    fake = new FakeBorsk;
    // Input 1 at 30 dB, Line, phantom on; output 1 at -12 dB, muted; the panel locked.
    fake->block[0] = 1;
    fake->block[16] = 1;
    // 0x1E is 30, the gain in whole dB that startupQueryShowsTheUnit expects on input 1.
    fake->block[48] = 0x1E;
    fake->block[64] = 1;
    // The output level is a signed byte: 0xF4 is 244, and 244 - 256 gives -12.
    fake->block[80] = char(0xF4);
    fake->block[97] = 1;
    list = new DanteDevices;
    device = new DanteDevice;
    device->setName(deviceName);
    device->setModel("Veyra Borsk");
    device->setManufacturer("Velmar Dude");
    // The major version sits above the low 16 bits and the minor version in them, so this is 1 and
    // 4; presetRoundTrip finds it written as V1.4.
    device->setMcuVersion((1 << 16) | 4);
    device->setCommandTransport(2);
    device->setAddress(QHostAddress("192.0.2.40"));
    device->setMacAddress("00:1d:c1:00:40:01");
    list->addDevice(device);
    device->setPresent(true);
}

void TestBorskPlugin::cleanup()
{
    // The plug-in goes first because it was given the list and the record and is attached to the
    // fake. For a test that never bound one the pointer is null, and deleting null does nothing.
    delete plugin;
    delete list;
    delete fake;
    delete boxes;
}

void TestBorskPlugin::waitForQuery()
{
    // A test that needs the window before the unit is read binds for itself; for the others the
    // first call does it. Later calls just wait.
    if (!plugin) {
        plugin = bind();
        window = plugin->mainWindow();
    }
    QVERIFY(window);
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    QTest::qWait(30); // the queued display refresh
}

void TestBorskPlugin::factoryValues()
{
    QCOMPARE(factory->pluginName(), QString("Borsk_Plugin"));
    QCOMPARE(factory->pluginVersion(), QString("1.2"));
    QCOMPARE(factory->manufacturerId(), QString("VelmarT"));
    QCOMPARE(factory->productId(), QString("18"));
    QCOMPARE(factory->modelIds(), QStringList { "Veyra Borsk" });
    QCOMPARE(factory->modelNames(), (QStringList { "Veyra", "Borsk" }));
    QVERIFY(!factory->hasPresets());
    QCOMPARE(factory->presetCount(), 0);
    QCOMPARE(factory->minMcuVersion(), QString("1.0"));
    QCOMPARE(factory->pluginKind(), 0);
    QCOMPARE(factory->minFeatureVersion(), QString("NA"));
    QVERIFY(!factory->pluginImage().isNull());
}

// What the form gives before the unit is read: ranges, texts, checkable buttons, meter choice.
void TestBorskPlugin::formSettings()
{
    // Bound by hand and not through waitForQuery, because the state before the first reply is what
    // is checked, with the frame still disabled.
    plugin = bind();
    window = plugin->mainWindow();
    QCOMPARE(window->objectName(), QString("Borsk_MainWindow"));
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    auto *timeout = w<QSpinBox>("display_timeout_spinBox");
    QCOMPARE(timeout->minimum(), 10);
    QCOMPARE(timeout->maximum(), 360);
    QCOMPARE(timeout->suffix(), QString("  sec(s)"));
    for (int n = 1; n <= 16; ++n) {
        QCOMPARE(in(n)->MinGain(), 0.0);
        QCOMPARE(in(n)->MaxGain(), 51.0);
        // This lower end is what turns -75 into -60 in outputVolumeRounding.
        QCOMPARE(out(n)->MinGain(), -60.0);
        QCOMPARE(out(n)->MaxGain(), 0.0);
        QCOMPARE(in(n)->Button1_text(), QString("P48"));
        QCOMPARE(out(n)->Button1_text(), QString("Mute"));
        QCOMPARE(out(n)->Button2_text(), QString(QChar(0x00D8)));
        QVERIFY(!in(n)->Button1() && !in(n)->Button2() && !out(n)->Button1() && !out(n)->Button2());
        QVERIFY(w<QPushButton>(QString("in_mute_pushButton_%1").arg(n))->isCheckable());
    }
    QVERIFY(!w<QPushButton>("mute_all_pushButton")->isCheckable());
    auto *pre = w<QRadioButton>("pre_meter_radioButton");
    auto *post = w<QRadioButton>("post_meter_button_radioButton");
    QVERIFY(post->isChecked() && !pre->isChecked());
    QCOMPARE(post->text(), QString("Post Meters    (Outputs Only)"));
    // However wide the window, no strip grows past 52 pixels; the picture keeps its box.
    window->resize(1900, 485);
    window->show();
    // The layout settles its sizes as the window is shown, so the strips are measured after that.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    for (int n = 1; n <= 16; ++n) {
        for (VmDspGain *strip : { in(n), out(n) }) {
            QVERIFY2(strip->maximumWidth() <= 52, qPrintable(strip->objectName()));
            QVERIFY2(strip->width() <= 52, qPrintable(strip->objectName()));
            QVERIFY2(strip->height() >= 120, qPrintable(strip->objectName()));
        }
    }
    QCOMPARE(w<QWidget>("dev_img_widget")->minimumSize(), QSize(185, 84));
    QCOMPARE(w<QWidget>("dev_img_widget")->maximumSize(), QSize(185, 84));
    QCOMPARE(w<QWidget>("dev_image")->minimumSize(), QSize(184, 85));
    // A GDT above the box's range shows its top and sends nothing back.
    waitForQuery();
    // Invoked within the same thread, so the slot has run when the call returns and the value can
    // be read at once.
    QMetaObject::invokeMethod(plugin, "recvVelmarAsciiMsg", Q_ARG(QString, deviceName),
        Q_ARG(QByteArray, QByteArray("ACK GDT 500\r")));
    QCOMPARE(timeout->value(), 360);
    // Leaves time for a command that the changed value might set off.
    QTest::qWait(50);
    QVERIFY(fake->sets().isEmpty());
}

void TestBorskPlugin::startupQueryShowsTheUnit()
{
    waitForQuery();
    // The order is fixed: status, display time-out, polarity, then the block with the remaining
    // settings. Just the first four entries are compared, so later traffic does not matter here.
    QCOMPARE(
        fake->wire.mid(0, 4), (QList<QByteArray> { "GSTAT\r", "GDT\r", "GOP 0\r", "QUERY\r" }));
    // The message may be built even when the check passes. value(0) gives an empty array for an
    // empty list, where first() would need an element.
    QVERIFY2(fake->sets().isEmpty(), fake->sets().value(0).constData());
    QCOMPARE(in(1)->Gain(), 30.0);
    QVERIFY(in(1)->Button1());
    QVERIFY(in(1)->Button2());
    QCOMPARE(in(1)->Button2_text(), QString("Line"));
    QCOMPARE(in(2)->Button2_text(), QString("Mic"));
    QCOMPARE(out(1)->Gain(), -12.0);
    QVERIFY(out(1)->Button1());
    // 1 and 16 are the ends of the range, so a polarity reply read one channel off would miss one
    // of them.
    QVERIFY(out(1)->Button2() && out(16)->Button2() && !out(2)->Button2());
    QCOMPARE(out(2)->Button2_text(), QString(QChar(0x00D8)));
    QVERIFY(w<QCheckBox>("panel_lock_checkBox")->isChecked());
    QCOMPARE(w<QSpinBox>("display_timeout_spinBox")->value(), 45);
    QVERIFY(w<QRadioButton>("post_meter_button_radioButton")->isChecked());
    QCOMPARE(w<QLabel>("dev_model")->text(), QString("Veyra Borsk"));
    QCOMPARE(w<QLabel>("dev_ip")->text(), QString("192.0.2.40"));
    QCOMPARE(w<QLabel>("dev_name")->text(), deviceName);
    // The controls mirror the unit without sending anything back.
    QTest::qWait(300);
    QVERIFY(fake->sets().isEmpty());
}

void TestBorskPlugin::refreshTwiceLeavesOneMachine()
{
    waitForQuery();
    // The machine's class belongs to the library and has no type here, so its instances are found
    // among the window's children by class name. Each match adds 1.
    const auto machines = [this] {
        int n = 0;
        for (QObject *o : window->findChildren<QObject *>())
            n += QByteArray(o->metaObject()->className()) == "Borsk::DerivedStateMachine";
        return n;
    };
    QCOMPARE(machines(), 1);
    // No events run between the two clicks, so the second has to replace the first one's machine
    // on the spot, not leave it for a later delete.
    w<QPushButton>("refresh_pushButton")->click();
    w<QPushButton>("refresh_pushButton")->click();
    QCOMPARE(machines(), 1);
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    // One QUERY comes from the startup and one from the second refresh; the machine of the first
    // refresh never got that far.
    QCOMPARE(fake->wire.count("QUERY\r"), 2);
    QTest::qWait(100);
    QCOMPARE(fake->wire.count("QUERY\r"), 2);
}

void TestBorskPlugin::resizeResubscribesAndSyncsTheLock()
{
    // Both tests that work with the parameter lock give the record these capabilities before the
    // plug-in is bound.
    device->setCapabilities(0x80000008u);
    waitForQuery();
    // Created after the startup query, so it counts the subscription made by the resize and none
    // made earlier.
    QSignalSpy subscribed(plugin, SIGNAL(subScribeMetering(QString)));
    {
        // With the record's signals blocked the plug-in is not told of the lock. The check box and
        // the frame can follow only if the resize handling reads the record itself.
        const QSignalBlocker quiet(device);
        device->setParamLock(true);
    }
    QResizeEvent resized(window->size() + QSize(20, 10), window->size());
    QApplication::sendEvent(window, &resized);
    QCOMPARE(subscribed.size(), 1);
    QCOMPARE(subscribed.first().first().toString(), deviceName);
    QVERIFY(w<QCheckBox>("lockp_checkBox")->isChecked());
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    // Still the one from the startup: a resize does not start the query again.
    QCOMPARE(fake->wire.count("GSTAT\r"), 1);
}

void TestBorskPlugin::refusedPolarityHidesTheButtons()
{
    // Has to be set before the plug-in is bound, because polarity is asked for during the startup
    // query. The refusal does not end the chain, which still gets to QUERY.
    fake->refuse << "GOP";
    waitForQuery();
    for (int n = 1; n <= 16; ++n)
        QVERIFY(!out(n)->ShowButton2());
    QVERIFY(!out(1)->Button2());
    QCOMPARE(fake->wire.count("QUERY\r"), 1);
}

// The warning opens once the engine is through with the reply; the query stops there.
void TestBorskPlugin::postErrorAfterTheReply()
{
    fake->post = 12;
    bool timerOffWhileOpen = false;
    // Events go on while a box is open, so a reply timer left running could expire behind it. The
    // hook looks at the timer at that moment.
    boxes->whileOpen = [&](const BoxAnswerer::Seen &) {
        timerOffWhileOpen = plugin && !plugin->asciiTimer()->isActive();
    };
    // waitForQuery would not do here: with a POST error the frame never becomes enabled.
    plugin = bind();
    window = plugin->mainWindow();
    QTRY_COMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().text, QString("Warning:  Device has errors."));
    // The code is shown in hexadecimal: 12 becomes 0xc.
    QCOMPARE(boxes->seen.first().detailed, QString("Device reports a POST error of : 0xc"));
    QCOMPARE(boxes->seen.first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(timerOffWhileOpen);
    QTest::qWait(200);
    QVERIFY(plugin);
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    // Refresh starts again from the status step.
    fake->post = 0;
    w<QPushButton>("refresh_pushButton")->click();
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    // One GSTAT from the start that ended in the warning, one from the refresh.
    QCOMPARE(fake->wire.count("GSTAT\r"), 2);
}

void TestBorskPlugin::inputGainSnapsAndSendsOnce()
{
    waitForQuery();
    QElapsedTimer held;
    held.start();
    // 17.4 lands on the step at 15, and so do 16.0 and 17.0 below. The three calls therefore ask
    // for one level, and a single command carries it.
    in(3)->setGain(17.4);
    QCOMPARE(in(3)->Gain(), 15.0);
    // Nothing goes out within the quarter-second hold-off (unless the machine stalled past it).
    QTest::qWait(150);
    QVERIFY(fake->sets().isEmpty() || held.elapsed() >= 230);
    in(3)->setGain(16.0);
    QTRY_COMPARE(fake->sets(), QList<QByteArray> { "SIG 3 15\r" });
    in(3)->setGain(17.0);
    // Outlasts the hold-off: a value that snaps to the level already sent must not send it again.
    QTest::qWait(400);
    QCOMPARE(fake->sets(), QList<QByteArray> { "SIG 3 15\r" });
}

void TestBorskPlugin::micLineAlone()
{
    waitForQuery();
    QElapsedTimer held;
    held.start();
    // The second button of an input strip switches between Mic and Line. Input 2 starts as Mic, so
    // one click gives Line and "SPAD 2 1".
    stripButton(in(2), 2)->click();
    QCOMPARE(in(2)->Button2_text(), QString("Line"));
    QTest::qWait(100);
    QVERIFY(fake->sets().isEmpty() || held.elapsed() >= 230);
    QTRY_COMPARE(fake->sets(), QList<QByteArray> { "SPAD 2 1\r" });
    // Long enough for a held-back gain command, which the switch must not bring along.
    QTest::qWait(300);
    QCOMPARE(fake->sets(), QList<QByteArray> { "SPAD 2 1\r" });
}

void TestBorskPlugin::inputMuteAtOnce()
{
    waitForQuery();
    auto *mute = w<QPushButton>("in_mute_pushButton_5");
    // Mutes are not held back and merged as gains are: two quick clicks give two commands, in the
    // order of the clicks.
    mute->click();
    mute->click();
    QTRY_COMPARE(fake->sets(), (QList<QByteArray> { "SIM 5 1\r", "SIM 5 0\r" }));
}

void TestBorskPlugin::outputVolumeRounding_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<QByteArray>("command");
    // Halves round away from zero, so -12.5 becomes -13 while -12.4 becomes -12. Cutting off the
    // fraction would give -12 for both.
    QTest::newRow("-12.5") << -12.5 << QByteArray("SOV 4 -13\r");
    QTest::newRow("-12.4") << -12.4 << QByteArray("SOV 4 -12\r");
    QTest::newRow("clamped") << -75.0 << QByteArray("SOV 4 -60\r");
}

void TestBorskPlugin::outputVolumeRounding()
{
    QFETCH(double, gain);
    waitForQuery();
    out(4)->setGain(gain);
    QTRY_COMPARE(fake->sets().size(), 1);
    QTEST(fake->sets().first(), "command");
}

void TestBorskPlugin::muteAllThenOneOutput()
{
    waitForQuery();
    w<QPushButton>("mute_all_pushButton")->click();
    for (int n = 1; n <= 16; ++n) {
        QVERIFY(w<QPushButton>(QString("in_mute_pushButton_%1").arg(n))->isChecked());
        QVERIFY(out(n)->Button1());
    }
    // Channel 0 addresses a whole side at once and 0xFFFF has one bit set for each of its 16
    // channels, so two commands replace 32.
    QTRY_COMPARE(fake->sets(), (QList<QByteArray> { "SIM 0 0xFFFF\r", "SOM 0 0xFFFF\r" }));
    // A gain change on a muted output sends its level alone; the wait below would catch a repeated
    // mute.
    out(1)->setGain(-20.0);
    QTRY_COMPARE(fake->sets().size(), 3);
    QCOMPARE(fake->sets().last(), QByteArray("SOV 1 -20\r"));
    QTest::qWait(300);
    QCOMPARE(fake->sets().size(), 3);
    w<QPushButton>("unmute_all_pushButton")->click();
    // Skips the three commands already checked and leaves the pair that unmutes both sides.
    QTRY_COMPARE(fake->sets().mid(3), (QList<QByteArray> { "SIM 0 0\r", "SOM 0 0\r" }));
    QVERIFY(!out(1)->Button1());
}

void TestBorskPlugin::frameCommands_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("identify") << "identify_checkBox" << QByteArray("ID 1\r");
    // The status block has the panel locked, so the click switches the lock off.
    QTest::newRow("panel lock off") << "panel_lock_checkBox" << QByteArray("SPL 0\r");
    // One step up from the 45 seconds that the fake reports.
    QTest::newRow("display time-out") << "display_timeout_spinBox" << QByteArray("SDT 46\r");
}

void TestBorskPlugin::frameCommands()
{
    QFETCH(QString, widget);
    waitForQuery();
    // The lookup by type tells the spin box, which is stepped, from the check boxes, which are
    // clicked.
    if (auto *box = window->findChild<QSpinBox *>(widget))
        box->stepUp();
    else
        w<QAbstractButton>(widget)->click();
    QTRY_COMPARE(fake->sets().size(), 1);
    QTEST(fake->sets().first(), "command");
}

// A parameter-lock reply reaches the record and locks the controls; a preset loaded on the
// unit reads everything back.
void TestBorskPlugin::deviceRepliesReadBack()
{
    device->setCapabilities(0x80000008u);
    waitForQuery();
    QMetaObject::invokeMethod(plugin, "recvVelmarAsciiMsg", Q_ARG(QString, deviceName),
        Q_ARG(QByteArray, QByteArray("ACK LOCKP 1\r")));
    QVERIFY(device->paramLock());
    QTRY_VERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    QVERIFY(w<QCheckBox>("lockp_checkBox")->isChecked());
    // A refused unlock changes nothing: the value in a NACK is not taken over into the record.
    QMetaObject::invokeMethod(plugin, "recvVelmarAsciiMsg", Q_ARG(QString, deviceName),
        Q_ARG(QByteArray, QByteArray("NACK LOCKP 0\r")));
    QVERIFY(device->paramLock());
    device->setParamLock(false);
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    QMetaObject::invokeMethod(plugin, "recvVelmarAsciiMsg", Q_ARG(QString, deviceName),
        Q_ARG(QByteArray, QByteArray("ACK LOAD 2\r")));
    // Checked without waiting: the controls have to be disabled within the call that delivers the
    // reply, before the second QUERY goes out.
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    QTRY_COMPARE(fake->wire.count("QUERY\r"), 2);
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
}

void TestBorskPlugin::postMeters()
{
    waitForQuery();
    QSignalSpy out1(window, SIGNAL(outmeter1Change(double)));
    QSignalSpy out2(window, SIGNAL(outmeter2Change(double)));
    QSignalSpy in1(window, SIGNAL(inmeter1Change(double)));
    out(2)->setGain(-10.0);
    // Output 1 is muted by the status block.
    const QVector<quint8> codes(17, 1);
    // Every code is 1, which reads as 0.0 on input 1. The outputs then differ by their own
    // settings: output 1 is muted and shows -100, output 2 shows 0 - 10 = -10.
    plugin->handleMetering(deviceName, codes, codes);
    QCOMPARE(in1.size(), 1);
    QCOMPARE(in1.first().first().toDouble(), 0.0);
    QCOMPARE(out1.first().first().toDouble(), -100.0);
    QCOMPARE(out2.first().first().toDouble(), -10.0);
    w<QRadioButton>("pre_meter_radioButton")->click();
    // Pre meters leave the output's gain out, so the same codes now give 0.0 on output 2.
    plugin->handleMetering(deviceName, codes, codes);
    QCOMPARE(out2.last().first().toDouble(), 0.0);
    // Levels for another device name are dropped, so output 2 stays at its two values.
    plugin->handleMetering("another", codes, codes);
    QCOMPARE(out2.size(), 2);
}

void TestBorskPlugin::presetRoundTrip()
{
    waitForQuery();
    QByteArray file;
    plugin->recvSnapshotData(file);
    for (const char *element : { "<FILE_VER>1.0</FILE_VER>", "<PRODUCT_ID>18</PRODUCT_ID>",
             "<PRODUCT_NAME>Veyra Borsk</PRODUCT_NAME>", "<PRODUCT_MCU_VER>V1.4</PRODUCT_MCU_VER>",
             "<SNAPSHOT_DATA/>" })
        QVERIFY2(file.contains(element), file.constData());
    QVERIFY(file.indexOf("</SNAPSHOT_INFO>") < file.indexOf("<SNAPSHOT_DATA/>"));
    // Taken once the query is over, so the comparison at the end shows that loading a preset sends
    // the unit nothing.
    const int before = fake->wire.size();
    QVERIFY(plugin->checkSnapshotInfo(file));
    plugin->sendSnapshotData(file);
    // Elements inside the data are read past; nothing of them is applied.
    plugin->sendSnapshotData(presetFile("1.0", "Veyra Borsk", "V1.0", true, "GAIN_1"));
    // The second file states V1.0, exactly the factory's minimum of 1.0, so the limit itself is
    // accepted; presetRefused has V0.9 just below it.
    QCOMPARE(fake->loadResults, (QList<bool> { true, true }));
    QVERIFY(boxes->seen.isEmpty());
    QTest::qWait(300);
    QCOMPARE(fake->wire.size(), before);
}

void TestBorskPlugin::presetRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("box"); // empty: refused without a box
    const QString version = "Version Warning";
    QTest::newRow("another model") << presetFile("1.0", "Veyra Durnel", "V1.4") << version;
    QTest::newRow("low file version") << presetFile("0.9", "Veyra Borsk", "V1.4") << version;
    QTest::newRow("low MCU") << presetFile("1.0", "Veyra Borsk", "V0.9") << version;
    QTest::newRow("MCU without minor") << presetFile("1.0", "Veyra Borsk", "V") << version;
    // A damaged file is named damaged, not a version problem.
    QTest::newRow("not XML") << QByteArray("garbage") << "Corrupt preset file";
    // The header would pass here; the missing data alone makes the load fail, and no box opens.
    QTest::newRow("no SNAPSHOT_DATA") << presetFile("1.0", "Veyra Borsk", "V1.4", false) << QString();
}

void TestBorskPlugin::presetRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, box);
    waitForQuery();
    const int before = fake->wire.size();
    plugin->sendSnapshotData(file);
    // A refusal is reported as well, exactly once and before sendSnapshotData returns.
    QCOMPARE(fake->loadResults, QList<bool> { false });
    QCOMPARE(boxes->titles(), box.isEmpty() ? QStringList() : QStringList { box });
    QTest::qWait(50);
    QCOMPARE(fake->wire.size(), before);
}

void TestBorskPlugin::closeSendsIdentifyOff()
{
    waitForQuery();
    // Connected before the click, because closing has to end the metering subscription exactly
    // once.
    QSignalSpy unsubscribed(plugin, SIGNAL(unSubScribeMetering(QString)));
    w<QPushButton>("close_pushButton")->click();
    QTRY_COMPARE(fake->closeRequests, 1);
    // The order matters: identify has to be switched off by the time the host is asked to close
    // the plug-in.
    QVERIFY(fake->identifyOffAtClose);
    QCOMPARE(unsubscribed.size(), 1);
    QVERIFY(!w<QCheckBox>("identify_checkBox")->isChecked());
}

QTEST_MAIN(TestBorskPlugin)
#include "tst_borsk_plugin.moc"
