/*
 * Loads the built plugin library and works it through its factory, its slots and its widgets,
 * while FakeDurnel answers the commands it sends. The library is loaded once; the fake, the device
 * list and the device are made anew around each test. A test first adjusts the fake or the device,
 * then calls waitForQuery(), which binds the plugin and waits until the start-up query has enabled
 * the form. After that it clicks widgets or injects replies, and compares the commands on the wire
 * and the state shown.
 */
#include <QtTest>

#include <QCheckBox>
#include <QFrame>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QSpinBox>

#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "FakeDurnel.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmDspGain.h"

namespace {

const QString deviceName = QStringLiteral("Durnel-0d0e0f");

// Builds a snapshot file in memory, with product ID 18 and one mute entry. With withData false the
// SNAPSHOT_DATA element is missing altogether, which is not the same as the empty element that the
// plugin itself writes.
QByteArray presetFile(const QString &model, const QString &mcu, bool withData = true)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement("SNAPSHOT_FILE");
    xml.writeStartElement("SNAPSHOT_INFO");
    xml.writeTextElement("FILE_VER", "1.0");
    xml.writeTextElement("PRODUCT_ID", "18");
    xml.writeTextElement("PRODUCT_NAME", model);
    xml.writeTextElement("PRODUCT_MCU_VER", mcu);
    xml.writeEndElement();
    if (withData) {
        xml.writeStartElement("SNAPSHOT_DATA");
        xml.writeTextElement("MUTE_1", "1");
        xml.writeEndElement();
    }
    // Also closes SNAPSHOT_FILE, which is still open here.
    xml.writeEndDocument();
    return out;
}

// Takes the first push button found inside the strip, so it relies on the mute button coming first
// among the children. value(0) gives null if the strip has no button.
QPushButton *muteButton(VmDspGain *strip)
{
    return strip->findChildren<QPushButton *>().value(0);
}

} // namespace

class TestDurnelPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void factoryValues();
    void formSettings();
    void startupQueryShowsTheUnit();
    void refusedBankMasksStillFinish();
    void channelMuteToggles();
    void muteAllAndBack();
    void bankPads_data();
    void bankPads();
    void channelRepliesShowOnUpdate();
    void channelNames_data();
    void channelNames();
    void meters();
    void reloadStartsFromBankA();
    void presetRoundTrip();
    void presetRefused_data();
    void presetRefused();
    void closeSendsIdentifyOff();

private:
    TavroPlugin *bind();
    // Finds a widget by its object name in the plugin's window. A failed lookup logs the name
    // before null is returned, so the output tells which widget was asked for.
    template <typename T> T *w(const QString &name) const
    {
        T *found = window ? window->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no widget %s", qPrintable(name));
        return found;
    }
    VmDspGain *strip(int n) const { return w<VmDspGain>(QString("vmdspgain_%1").arg(n)); }
    // The first edit has no number in its name: channel 1 is "lineEdit", channel 2 is
    // "lineEdit_2".
    QLineEdit *nameEdit(int n) const
    {
        return w<QLineEdit>(n == 1 ? QString("lineEdit") : QString("lineEdit_%1").arg(n));
    }
    void waitForQuery();
    // Hands a reply straight to the plugin, past the fake and its timer. Plugin and test share a
    // thread, so the slot has run when this returns and its effect can be checked on the next
    // line.
    void reply(const QByteArray &bytes)
    {
        QMetaObject::invokeMethod(plugin, "recvVelmarAsciiMsg", Q_ARG(QString, deviceName),
            Q_ARG(QByteArray, bytes));
    }
    // Lists the strips whose first button is on, as "1,16"; with none muted the result is an empty
    // string.
    QString mutedChannels() const
    {
        QStringList out;
        for (int n = 1; n <= 32; ++n)
            if (strip(n)->Button1())
                out << QString::number(n);
        return out.join(',');
    }

    QPluginLoader loader;
    TavroPluginFactory *factory = nullptr;
    DanteDevices *list = nullptr;
    DanteDevice *device = nullptr;
    // QtTest uses one test object for the whole run. These pointers turn null when cleanup()
    // deletes the plugin and its window goes, and that null makes waitForQuery() bind a new plugin
    // in the next test.
    QPointer<TavroPlugin> plugin;
    QPointer<QWidget> window;
    FakeDurnel *fake = nullptr;
    BoxAnswerer *boxes = nullptr;
};

void TestDurnelPlugin::initTestCase()
{
    // The type must be registered under the name used in the signal's signature before it can
    // travel as a queued signal argument.
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    loader.setFileName(QStringLiteral(DURNEL_PLUGIN));
    // A failure here or in the factory cast ends the run before the first test, since the other
    // functions all need the factory.
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY(factory);
}

TavroPlugin *TestDurnelPlugin::bind()
{
    TavroPlugin *p = factory->createPlugin(nullptr);
    // Attached before initPlugin(), so that a command or signal sent during initialisation already
    // reaches the fake.
    fake->attach(p);
    factory->initPlugin(p, list, device);
    return p;
}

void TestDurnelPlugin::init()
{
    boxes = new BoxAnswerer;
    fake = new FakeDurnel;
    list = new DanteDevices;
    device = new DanteDevice;
    device->setName(deviceName);
    device->setModel("Veyra Durnel");
    device->setManufacturer("Velmar Dude");
    // Major version in the upper 16 bits, minor in the lower: this is 1.2, the factory's minimum,
    // and appears as "V1.2" in the saved preset.
    device->setMcuVersion((1 << 16) | 2);
    device->setCommandTransport(2);
    device->setAddress(QHostAddress("192.0.2.41"));
    device->setMacAddress("00:1d:c1:00:41:01");
    list->addDevice(device);
    device->setPresent(true);
}

void TestDurnelPlugin::cleanup()
{
    // The plugin goes first, while the list and the fake it was connected to still exist. After
    // factoryValues() it is null, and the delete does nothing.
    delete plugin;
    delete list;
    delete fake;
    delete boxes;
}

void TestDurnelPlugin::waitForQuery()
{
    // Binds only if the test has not done so itself: formSettings() needs the form before the
    // query and then comes here just for the wait.
    if (!plugin) {
        plugin = bind();
        window = plugin->mainWindow();
    }
    QVERIFY(window);
    // The frame is disabled until the query is through, so its enabled state marks the end of the
    // start-up exchange.
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    QTest::qWait(30); // the queued display refresh
}

void TestDurnelPlugin::factoryValues()
{
    QCOMPARE(factory->pluginName(), QString("Durnel_Plugin"));
    QCOMPARE(factory->pluginVersion(), QString("1.1"));
    QCOMPARE(factory->productId(), QString("18"));
    QCOMPARE(factory->modelIds(), QStringList { "Veyra Durnel" });
    QCOMPARE(factory->modelNames(), (QStringList { "Veyra", "Durnel" }));
    QVERIFY(!factory->hasPresets());
    QCOMPARE(factory->presetCount(), 0);
    QCOMPARE(factory->minMcuVersion(), QString("1.2"));
    QCOMPARE(factory->pluginKind(), 0);
    QVERIFY(!factory->pluginImage().isNull());
}

// What the form gives before the unit is read.
void TestDurnelPlugin::formSettings()
{
    // The fake answers through the event loop, which does not run during the checks that follow.
    // They therefore see the form's own values and a disabled frame.
    plugin = bind();
    window = plugin->mainWindow();
    QCOMPARE(window->objectName(), QString("Durnel_MainWindow"));
    QCOMPARE(window->size(), QSize(1200, 667));
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    auto *timeout = w<QSpinBox>("display_timeout_spinBox");
    QCOMPARE(timeout->minimum(), 10);
    QCOMPARE(timeout->maximum(), 360);
    QCOMPARE(timeout->suffix(), QString(" sec(s)"));
    for (int n = 1; n <= 32; ++n) {
        QCOMPARE(strip(n)->MinGain(), -60.0);
        QCOMPARE(strip(n)->MaxGain(), 1.0);
        QCOMPARE(strip(n)->Gain(), 0.0);
        QCOMPARE(strip(n)->Button1_text(), QString("MUTE"));
        QVERIFY(!strip(n)->Button1() && !strip(n)->ShowButton2());
        QCOMPARE(nameEdit(n)->text(), n == 1 ? QString("test...") : QString());
    }
    QCOMPARE(w<QLabel>("label_41")->text(), QString("CH 1"));
    QCOMPARE(w<QLabel>("label_47")->text(), QString("CH 16"));
    QVERIFY(!w<QPushButton>("mute_all_pushButton")->isCheckable());
    QVERIFY(w<QPushButton>("bank_b_pad_pushButton")->isCheckable());
    QCOMPARE(w<QPushButton>("bank_a_pad_pushButton")->text(), QString("Bank Pad Control"));
    // The frame around the top bar and the banks draws no panel; the boxes keep their spacing.
    QCOMPARE(w<QFrame>("frame_9")->frameShape(), QFrame::NoFrame);
    QCOMPARE(w<QFrame>("frame_9")->frameShadow(), QFrame::Plain);
    QCOMPARE(w<QWidget>("plugin_widget")->layout()->spacing(), 2);
    QCOMPARE(w<QWidget>("plugin_frame")->layout()->spacing(), 3);
    QCOMPARE(w<QWidget>("dev_img_widget")->maximumSize(), QSize(185, 84));
    QCOMPARE(w<QWidget>("dev_image")->minimumSize(), QSize(184, 85));
    // A GDT above the box's range shows its top and sends nothing back.
    waitForQuery();
    reply("ACK GDT 500\r");
    QCOMPARE(timeout->value(), 360);
    // Gives a command triggered by the changed spin box time to reach the wire before the log is
    // checked.
    QTest::qWait(50);
    QVERIFY(fake->sets().isEmpty());
}

void TestDurnelPlugin::startupQueryShowsTheUnit()
{
    waitForQuery();
    QCOMPARE(fake->wire,
        (QList<QByteArray> { "GIMS 1\r", "GIMS 2\r", "GPAD 1\r", "GPAD 2\r", "GPL\r", "GDT\r",
            "QUERY\r" }));
    // The fake's default masks: 0x8001 has bits 0 and 15 set, giving channels 1 and 16 of bank A,
    // and FFFF gives all of bank B, channels 17 to 32.
    QCOMPARE(mutedChannels(), QString("1,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32"));
    QVERIFY(w<QPushButton>("bank_a_pad_pushButton")->isChecked());
    QVERIFY(!w<QPushButton>("bank_b_pad_pushButton")->isChecked());
    QVERIFY(!w<QCheckBox>("panel_lock_checkBox")->isChecked());
    QVERIFY(!w<QCheckBox>("identify_checkBox")->isChecked());
    QCOMPARE(w<QSpinBox>("display_timeout_spinBox")->value(), 30);
    QCOMPARE(w<QLabel>("dev_model")->text(), QString("Veyra Durnel"));
    // Filling the widgets must not echo the values back as set commands; the wait lets a late one
    // arrive.
    QTest::qWait(100);
    QVERIFY(fake->sets().isEmpty());
}

void TestDurnelPlugin::refusedBankMasksStillFinish()
{
    // Refusals must move the query on just as answers do, or it would never reach QUERY and the
    // frame would stay disabled. The fake's masks never get through, so no strip is muted.
    fake->refuse << "GIMS" << "GPAD" << "GPL";
    waitForQuery();
    QCOMPARE(fake->wire.count("QUERY\r"), 1);
    QCOMPARE(mutedChannels(), QString());
    QVERIFY(!w<QPushButton>("bank_a_pad_pushButton")->isChecked());
}

void TestDurnelPlugin::channelMuteToggles()
{
    // Starts bank B unmuted, so that the first click on strip 20 mutes. The command carries the
    // channel number 20, not a bank and a number within it.
    fake->maskB = "0";
    waitForQuery();
    muteButton(strip(20))->click();
    QTRY_COMPARE(fake->sets(), QList<QByteArray> { "SIM 20 1\r" });
    muteButton(strip(20))->click();
    QTRY_COMPARE(fake->sets(), (QList<QByteArray> { "SIM 20 1\r", "SIM 20 0\r" }));
}

void TestDurnelPlugin::muteAllAndBack()
{
    waitForQuery();
    w<QPushButton>("mute_all_pushButton")->click();
    // One mask command per bank, not 32 single ones.
    QTRY_COMPARE(fake->sets(), (QList<QByteArray> { "SIMS 1 0xFFFF\r", "SIMS 2 0xFFFF\r" }));
    // 32 numbers are joined by 31 commas.
    QCOMPARE(mutedChannels().count(',') + 1, 32);
    w<QPushButton>("unmute_all_pushButton")->click();
    QTRY_COMPARE(fake->sets().mid(2), (QList<QByteArray> { "SIMS 1 0x0\r", "SIMS 2 0x0\r" }));
    QCOMPARE(mutedChannels(), QString());
    // Had the changed strips sent their own SIM commands as well, they would show up in this time
    // and push the count above four.
    QTest::qWait(100);
    QCOMPARE(fake->sets().size(), 4);
}

void TestDurnelPlugin::bankPads_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    // The fake reports pad A as ON and pad B as OFF, so the first click sends 0 for bank A but 1
    // for bank B.
    QTest::newRow("bank A, on from the unit") << "bank_a_pad_pushButton" << QByteArray("SPAD 1 0\r")
                                              << QByteArray("SPAD 1 1\r");
    QTest::newRow("bank B") << "bank_b_pad_pushButton" << QByteArray("SPAD 2 1\r")
                            << QByteArray("SPAD 2 0\r");
}

void TestDurnelPlugin::bankPads()
{
    QFETCH(QString, button);
    waitForQuery();
    w<QPushButton>(button)->click();
    QTRY_COMPARE(fake->sets().size(), 1);
    QTEST(fake->sets().first(), "first");
    w<QPushButton>(button)->click();
    QTRY_COMPARE(fake->sets().size(), 2);
    QTEST(fake->sets().last(), "second");
}

// Channel replies wait in the model for the next display refresh; mute-all is overridden by
// a later bank report.
void TestDurnelPlugin::channelRepliesShowOnUpdate()
{
    waitForQuery();
    w<QPushButton>("mute_all_pushButton")->click();
    // Both replies contradict the mute-all just clicked: the first unmutes channels 1 to 16, the
    // second channel 3 of bank 2, which is 16 + 3 = 19. The strips still show the mute until
    // update_gui runs, after which 17, 18 and 20 to 32 remain.
    reply("ACK GIMS 1 0x0\r");
    reply("ACK GIM 2 3 OFF\r");
    QVERIFY(strip(2)->Button1());
    QMetaObject::invokeMethod(window, "update_gui");
    QCOMPARE(mutedChannels(),
        QString("17,18,20,21,22,23,24,25,26,27,28,29,30,31,32"));
    // Nothing new: a second pass changes nothing.
    muteButton(strip(5))->click();
    // If the earlier unmute of bank A were applied again here, strip 5 would lose the mute just
    // clicked.
    QMetaObject::invokeMethod(window, "update_gui");
    QVERIFY(strip(5)->Button1());
}

void TestDurnelPlugin::channelNames_data()
{
    // Names are shown only when the device has exactly 32; one fewer or one more leaves the form's
    // own texts.
    QTest::addColumn<int>("count");
    QTest::newRow("31") << 31;
    QTest::newRow("32") << 32;
    QTest::newRow("33") << 33;
}

void TestDurnelPlugin::channelNames()
{
    QFETCH(int, count);
    QVector<QString> names;
    for (int i = 1; i <= count; ++i)
        names << QString("In%1").arg(i);
    // Index 1 is channel 2. The names are put on the device before waitForQuery() binds the
    // plugin.
    names[1] = QString("A very long input name that cannot fit");
    device->setTxChannelNames(names);
    waitForQuery();
    if (count != 32) {
        QCOMPARE(nameEdit(1)->text(), QString("test..."));
        QCOMPARE(nameEdit(32)->text(), QString());
        return;
    }
    QCOMPARE(nameEdit(1)->text(), QString("In1"));
    QVERIFY(nameEdit(1)->toolTip().isEmpty());
    QCOMPARE(nameEdit(32)->text(), QString("In32"));
    // Where the name is cut is left open: the text only has to differ from the full name, which
    // must then be in the tooltip. A name that fits, such as "In1", gets no tooltip.
    QVERIFY(nameEdit(2)->text() != names[1]);
    QCOMPARE(nameEdit(2)->toolTip(), names[1]);
}

void TestDurnelPlugin::meters()
{
    waitForQuery();
    QSignalSpy m1(window, SIGNAL(meter1Change(double)));
    QSignalSpy m4(window, SIGNAL(meter4Change(double)));
    QSignalSpy m5(window, SIGNAL(meter5Change(double)));
    QSignalSpy m32(window, SIGNAL(meter32Change(double)));
    // The meters follow the first list, one value per channel: 0 comes out as 1.0 and 254 as
    // -70.0. Channels beyond its four values emit nothing, even though the second list holds 40.
    plugin->handleMetering(deviceName, { 0, 1, 3, 254 }, QVector<quint8>(40, 1));
    QCOMPARE(m1.size(), 1);
    QCOMPARE(m1.first().first().toDouble(), 1.0);
    QCOMPARE(m4.first().first().toDouble(), -70.0);
    QVERIFY(m5.isEmpty() && m32.isEmpty());
    // A list longer than the 32 channels is accepted, and its value 3 gives -1.0 on the last
    // meter.
    plugin->handleMetering(deviceName, QVector<quint8>(40, 3), {});
    QCOMPARE(m32.size(), 1);
    QCOMPARE(m32.first().first().toDouble(), -1.0);
}

void TestDurnelPlugin::reloadStartsFromBankA()
{
    waitForQuery();
    // Clears the start-up commands, so that what follows counts the second query alone.
    fake->wire.clear();
    // Even a refused LOAD restarts the query. The reply is handled at once, so the frame must be
    // disabled by the next line.
    reply("NACK LOAD 3\r");
    QVERIFY(!w<QWidget>("plugin_frame")->isEnabled());
    QTRY_VERIFY(w<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(fake->wire.value(0), QByteArray("GIMS 1\r"));
    QCOMPARE(fake->wire.count("QUERY\r"), 1);
}

void TestDurnelPlugin::presetRoundTrip()
{
    waitForQuery();
    QByteArray file;
    plugin->recvSnapshotData(file);
    for (const char *element : { "<PRODUCT_ID>18</PRODUCT_ID>",
             "<PRODUCT_NAME>Veyra Durnel</PRODUCT_NAME>",
             "<PRODUCT_MCU_VER>V1.2</PRODUCT_MCU_VER>", "<SNAPSHOT_DATA/>" })
        QVERIFY2(file.contains(element), file.constData());
    // Loading must report success but send nothing, neither for the plugin's own file nor for one
    // with a mute entry. The size taken here is compared again after a wait.
    const int before = fake->wire.size();
    plugin->sendSnapshotData(file);
    plugin->sendSnapshotData(presetFile("Veyra Durnel", "V1.2"));
    QCOMPARE(fake->loadResults, (QList<bool> { true, true }));
    QVERIFY(boxes->seen.isEmpty());
    QTest::qWait(100);
    QCOMPARE(fake->wire.size(), before);
}

void TestDurnelPlugin::presetRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("warned");
    // The first two rows fail on the version or the model and raise the same box; a file without
    // SNAPSHOT_DATA is refused with no box at all.
    QTest::newRow("MCU 1.1") << presetFile("Veyra Durnel", "V1.1") << true;
    QTest::newRow("another model") << presetFile("Veyra Borsk", "V1.2") << true;
    QTest::newRow("no SNAPSHOT_DATA") << presetFile("Veyra Durnel", "V1.2", false) << false;
}

void TestDurnelPlugin::presetRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, warned);
    waitForQuery();
    plugin->sendSnapshotData(file);
    QCOMPARE(fake->loadResults, QList<bool> { false });
    QCOMPARE(boxes->titles(), warned ? QStringList { "Version Warning" } : QStringList());
}

void TestDurnelPlugin::closeSendsIdentifyOff()
{
    waitForQuery();
    // The spy has to exist before the click, since it records only what is emitted after its
    // creation.
    QSignalSpy unsubscribed(plugin, SIGNAL(unSubScribeMetering(QString)));
    w<QPushButton>("close_pushButton")->click();
    QTRY_COMPARE(fake->closeRequests, 1);
    // Checks the order as well as the command: "ID 0" must be on the wire before the plugin asks
    // to be closed.
    QVERIFY(fake->identifyOffAtClose);
    QCOMPARE(unsubscribed.size(), 1);
}

// The moc include below is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDurnelPlugin)
#include "tst_durnel_plugin.moc"
