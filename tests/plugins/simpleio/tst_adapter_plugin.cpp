/*
 * Drives one adapter plug-in, chosen at compile time by ADAPTER_MODEL, through its real factory
 * and window while a fake device answers. Commands end up in fake.wire, the level poll in
 * fake.noWait; answers come from fake.answer or are fed in directly by reply(). The slots share
 * one plug-in and window and run in the order they are declared, so a later slot starts from the
 * control values an earlier one left and compares the wire with a size it noted before acting.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPluginLoader>
#include <QRadioButton>
#include <QSlider>

#include "AsciiWireDevice.h"
#include "BoxAnswerer.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "SimpleIoProtocol.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VmLED.h"

// One adapter plug-in (ADAPTER_MODEL) against a fake unit that acknowledges every command.
namespace {

const QString model = QStringLiteral(ADAPTER_MODEL);
const QString deviceName = QStringLiteral("Unit-1");

struct Factory
{
    const char *pluginName;
    const char *productId;
    const char *feature;
};

// Any model name other than the first three falls through to the Tamsel+ values.
Factory factoryValues()
{
    if (model == "Caldor")
        return { "Caldor_Plugin", "11", "4.5.0" };
    if (model == "Ruvek")
        return { "Ruvek_Plugin", "13", "4.5.0" };
    if (model == "Yarvel+")
        return { "Yarvel+_Plugin", "21", "1.0.0" };
    return { "Tamsel+_Plugin", "15", "1.0.0" };
}

// Gives the start of a preset file up to the end of its info block; the caller adds the data and
// the closing root tag. An empty fileVer or mcu leaves that element out altogether, which is how
// the rows make a file without a version.
QByteArray header(const QByteArray &fileVer, const QByteArray &name, const QByteArray &mcu)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SNAPSHOT_FILE><SNAPSHOT_INFO>";
    if (!fileVer.isEmpty())
        out += "<FILE_VER>" + fileVer + "</FILE_VER>";
    out += "<PRODUCT_NAME>" + name + "</PRODUCT_NAME>";
    if (!mcu.isEmpty())
        out += "<PRODUCT_MCU_VER>" + mcu + "</PRODUCT_MCU_VER>";
    return out + "</SNAPSHOT_INFO>";
}

} // namespace

class TestAdapterPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void factoryAndQuery();
    void badReplyValuesChangeNothingElse();
    void lockReply();
    void levelsNeedMeters();
    void noSourceSendsNothing();
    void presetRefused_data();
    void presetRefused();
    void presetVolumeNotANumber();
    void loadReplyQueriesAgain();
    void closeSendsIdentifyOff();
    void pictureArea();

private:
    template <typename T> T *widget(const QString &name) const
    {
        T *w = window->findChild<T *>(name);
        // Names the missing widget in the log, since the callers use the returned pointer without
        // a check.
        if (!w)
            qWarning("no widget %s", qPrintable(name));
        return w;
    }
    // Plays a message from the device and then has the form take it over. update_gui is called by
    // name because the test knows the window only as a QWidget; in the same thread it has run when
    // invokeMethod() returns.
    void reply(const QByteArray &text)
    {
        plugin->recvVelmarAsciiMsg(deviceName, text);
        QMetaObject::invokeMethod(window, "update_gui");
    }
    // Gives the two outputs different volumes and mute states, so a value that lands on the wrong
    // channel shows.
    QByteArray queryReply = "ACK QUERY ID=OFF IG1=25.0 PP1=ON OV1=-20 OM1=OFF OV2=-33 OM2=ON\r\n";

    QPluginLoader loader { QStringLiteral(ADAPTER_PLUGIN) };
    DanteDevices list;
    DanteDevice *dev = nullptr;
    AsciiWireDevice fake;
    // Becomes null when the plug-in goes away, so the delete in cleanupTestCase() does nothing if
    // there is no plug-in.
    QPointer<TavroPlugin> plugin;
    QWidget *window = nullptr;
    const SimpleIo::ModelSpec *spec = SimpleIo::modelSpec(model);
};

void TestAdapterPlugin::initTestCase()
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    QVERIFY(spec);
    auto *factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    // instance() returns null when loading fails; the loader's own text then tells why.
    QVERIFY2(factory, qPrintable(loader.errorString()));
    const Factory f = factoryValues();
    QCOMPARE(factory->pluginName(), QString(f.pluginName));
    QCOMPARE(factory->pluginVersion(), QStringLiteral("1.0"));
    QCOMPARE(factory->productId(), QString(f.productId));
    QCOMPARE(factory->modelIds(), QStringList { model });
    QCOMPARE(factory->modelNames(), QStringList { model });
    QCOMPARE(factory->presetCount(), 10);
    QCOMPARE(factory->minMcuVersion(), QStringLiteral("1.0"));
    QCOMPARE(factory->minFeatureVersion(), QString(f.feature));
    QVERIFY(!factory->pluginImage().isNull());
    dev = new DanteDevice(&list);
    dev->setName(deviceName);
    dev->setModel(model);
    dev->setMcuVersion(list.shortVersionFromString("1.2"));
    dev->setFirmwareVersion(list.versionFromString("4.6.0"));
    dev->setCapabilities(0x80000008u);
    dev->setTxChannelNames({ "Mic 1", "Mic 2", "Line 3", "Line 4" });
    // One entry for four inputs: input 1 shows "2 Rx Device(s)", while input 2, without an entry,
    // shows "None".
    dev->setTxFlows({ 2 });
    dev->setRxChannelNames({ "Out L", "Out R" });
    dev->setDanteDevices(&list);
    list.addDevice(dev);
    dev->setPresent(true);
    plugin = factory->createPlugin(nullptr);
    // QUERY gets the prepared reply. Any other command is echoed without its CR, so "OV 2 -33"
    // comes back as "ACK OV 2 -33" with CR LF.
    fake.answer = [this](const QByteArray &command) -> QByteArray {
        if (command == "QUERY\r")
            return queryReply;
        return "ACK " + command.trimmed() + "\r\n";
    };
    // The fake has to listen before initPlugin(), or the first QUERY could leave unanswered.
    fake.attach(plugin);
    factory->initPlugin(plugin, &list, dev);
    window = plugin->mainWindow();
    QVERIFY(window);
    QCOMPARE(window->metaObject()->superClass()->className(), "SimpleIo::AdapterWindow");
    window->show();
}

void TestAdapterPlugin::cleanupTestCase()
{
    delete plugin;
}

// The query goes out once; its reply fills the controls and sends nothing back.
void TestAdapterPlugin::factoryAndQuery()
{
    // This slot must come first after initTestCase(): it sees the frame still disabled, and the
    // wait on the next line runs the event loop that brings the reply in.
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
    QTRY_VERIFY(widget<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(fake.wire, QList<QByteArray> { "QUERY\r" });
    QCOMPARE(
        widget<QComboBox>("in_1_comboBox")->currentIndex(), SimpleIo::gainIndex(*spec, "25.0"));
    QVERIFY(widget<QCheckBox>("in_1_phantom_checkBox")->isChecked());
    QCOMPARE(widget<QSlider>("out_2_db_horizontalSlider")->value(), -33);
    QCOMPARE(widget<QLineEdit>("out_2_db_lineEdit")->text(), QStringLiteral("-33 dB"));
    QVERIFY(widget<QCheckBox>("out_2_mute_checkBox")->isChecked());
    QCOMPARE(widget<QLineEdit>("in_1_name_lineEdit")->text(), QStringLiteral("Mic 1"));
    QCOMPARE(widget<QLineEdit>("in_1_lineEdit")->text(), QStringLiteral("2 Rx Device(s)"));
    QCOMPARE(widget<QLineEdit>("in_2_lineEdit")->text(), QStringLiteral("None"));
    QCOMPARE(widget<QLineEdit>("out_1_lineEdit")->text(), QStringLiteral("None"));
    QVERIFY(!widget<QWidget>("lockp_checkBox")->isHidden());
    QVERIFY(widget<QWidget>("danteLock_image")->isHidden());
    // Filling a control changes it just as a user would. The wait gives any command caused by that
    // time to reach the wire, which must still hold the one QUERY.
    QTest::qWait(400);
    QCOMPARE(fake.wire.size(), 1);
}

// A volume that is no number (read as 0 it would show full volume), unknown keys and words
// without "=" leave the controls alone.
void TestAdapterPlugin::badReplyValuesChangeNothingElse()
{
    const int before = fake.wire.size();
    // ID=ON stands after the bad words and must still work, so a word that cannot be used is
    // skipped and does not end the reading. OM1 without a value leaves the mute off, as the first
    // query set it.
    reply("ACK QUERY OV2=loud FOO=ON OM1 ID=ON\r\n");
    QCOMPARE(widget<QSlider>("out_2_db_horizontalSlider")->value(), -33);
    QVERIFY(widget<QAbstractButton>("identify_checkBox")->isChecked());
    QVERIFY(!widget<QCheckBox>("out_1_mute_checkBox")->isChecked());
    // Values out of range are handled in two ways: the volume -75 stops at the slider's lower end,
    // -60, and a gain that is not in the table selects the last row.
    reply("ACK QUERY OV1=-75 IG1=99.0\r\n");
    QCOMPARE(widget<QSlider>("out_1_db_horizontalSlider")->value(), -60);
    QCOMPARE(widget<QLineEdit>("out_1_db_lineEdit")->text(), QStringLiteral("-60 dB"));
    QCOMPARE(widget<QComboBox>("in_1_comboBox")->currentIndex(), spec->gains.size() - 1);
    QTest::qWait(400);
    QCOMPARE(fake.wire.size(), before);
}

void TestAdapterPlugin::lockReply()
{
    reply("ACK LOCKP 1\r\n");
    // The device object knows the lock at once, but the check box follows later, hence the waiting
    // check below.
    QVERIFY(dev->paramLock());
    QTRY_VERIFY(widget<QCheckBox>("lockp_checkBox")->isChecked());
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
    // A reply without a value must not be read as 0, which would unlock the form.
    reply("ACK LOCKP\r\n");
    QVERIFY(dev->paramLock());
    // Unlocks again, because the following slots need an enabled frame.
    reply("ACK LOCKP 0\r\n");
    QTRY_VERIFY(widget<QWidget>("plugin_frame")->isEnabled());
    QVERIFY(!widget<QCheckBox>("lockp_checkBox")->isChecked());
}

void TestAdapterPlugin::levelsNeedMeters()
{
    auto *led = widget<VmLED>("in_1_signal_vmled");
    // With the meters off a level reply is ignored. TX levels belong to the in_ indicators and RX
    // levels to the out_ ones.
    reply("ACK GETAUDIOLEVEL TX1=01 RX2=00\r\n");
    QVERIFY(!led->state());
    widget<QAbstractButton>("meters_enable_pushButton")->click();
    // The poll is looked for in noWait and not in wire, so it does not disturb the command counts
    // of the other slots.
    QTRY_VERIFY(fake.noWait.contains("GETAUDIOLEVEL\r"));
    // 01 lights the indicator green and 00 lights it red; the reply with 02 further down turns it
    // off.
    reply("ACK GETAUDIOLEVEL TX1=01 RX2=00\r\n");
    QVERIFY(led->state());
    QCOMPARE(led->color(), QColor("green"));
    QVERIFY(widget<VmLED>("out_2_signal_vmled")->state());
    QCOMPARE(widget<VmLED>("out_2_signal_vmled")->color(), QColor("red"));
    reply("ACK GETAUDIOLEVEL TX1=02\r\n");
    QVERIFY(!led->state());
    reply("ACK GETAUDIOLEVEL TX1=100\r\n");
    QVERIFY(led->state());
    QCOMPARE(led->color(), QColor("red"));
    // The second click stops the meters and must also clear the indicators, since no further reply
    // is going to do it.
    widget<QAbstractButton>("meters_enable_pushButton")->click();
    QVERIFY(!led->state());
    QVERIFY(!widget<VmLED>("out_2_signal_vmled")->state());
}

// An input whose source selectors are all unchecked has no source to send: nothing goes out,
// never a command without value and CR.
void TestAdapterPlugin::noSourceSendsNothing()
{
    // Remembers whether a source selector was found, so that a model without one is reported as
    // skipped and not as passed.
    bool any = false;
    for (const SimpleIo::Param &p : spec->queryKeys) {
        if (p.kind != SimpleIo::Kind::Source)
            continue;
        any = true;
        // The query reply of this test names no source, so the three buttons of the group are
        // still unchecked here.
        for (const char *s : { "a", "b", "ab" })
            QVERIFY(!widget<QRadioButton>(
                QStringLiteral("in_%1_sel_%2_radioButton").arg(p.channel).arg(s))
                         ->isChecked());
        const int before = fake.wire.size();
        // The sender itself, as the bulk send after a preset calls it.
        QVERIFY(QMetaObject::invokeMethod(window, "sendParam", Q_ARG(QString, p.key)));
        QTest::qWait(50);
        QCOMPARE(fake.wire.size(), before);
    }
    if (!any)
        QSKIP("the model has no source selectors");
}

void TestAdapterPlugin::presetRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("boxes");
    // The volume -10 differs from what the slider shows at this point, so even a partly applied
    // file would be noticed.
    const QByteArray data = "<SNAPSHOT_DATA><OV1>-10</OV1></SNAPSHOT_DATA></SNAPSHOT_FILE>";
    const QByteArray name = model.toUtf8();
    const QStringList warning { "Version Warning" };
    QTest::newRow("file version 0.9") << header("0.9", name, "V1.2") + data << warning;
    QTest::newRow("no mcu version") << header("1.0", name, "") + data << warning;
    // Picks a name other than the model's own, whichever model the test is built for.
    QTest::newRow("another model")
        << header("1.0", name == "Caldor" ? "Ruvek" : "Caldor", "V1.2") + data << warning;
    QTest::newRow("letter case") << header("1.0", name.toLower(), "V1.2") + data << warning;
    QTest::newRow("mcu below minimum") << header("1.0", name, "V0.9") + data << warning;
    // A good header without a data block is refused too, but without a message box.
    QTest::newRow("no data") << header("1.0", name, "V1.0") + "</SNAPSHOT_FILE>" << QStringList();
    // A file that breaks off after a good header would be half applied and its bulk send would
    // leave the device half set: it is refused whole, named damaged.
    const QStringList damaged { "Corrupt preset file" };
    QTest::newRow("cut in the data")
        << header("1.0", name, "V1.2") + "<SNAPSHOT_DATA><OV1>-10</OV1><OM" << damaged;
    // data already closes the root element, so the extra element makes the file invalid XML only
    // after its values have been read.
    QTest::newRow("broken after the data")
        << header("1.0", name, "V1.2") + data + "<OV2>-20</OV2>" << damaged;
}

void TestAdapterPlugin::presetRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, boxes);
    // Lets commands from earlier slots leave first, so that the count taken next is stable.
    QTest::qWait(400);
    const int before = fake.wire.size();
    const int volume = widget<QSlider>("out_1_db_horizontalSlider")->value();
    QSignalSpy finished(plugin.data(), &TavroPlugin::presetLoadFinished);
    // Has to exist before the load: sendSnapshotData() returns only when the load is finished, so
    // a box it opens must be answered during the call.
    BoxAnswerer answerer;
    plugin->sendSnapshotData(file);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!finished.at(0).at(0).toBool());
    QCOMPARE(answerer.titles(), boxes);
    QTest::qWait(400);
    QCOMPARE(fake.wire.size(), before);
    QCOMPARE(widget<QSlider>("out_1_db_horizontalSlider")->value(), volume);
}

// A volume element that is no number keeps the slider (read as 0 it would turn the output
// fully up); the bulk send still goes out in order.
void TestAdapterPlugin::presetVolumeNotANumber()
{
    QByteArray file;
    // Has the plug-in write the form as a preset, which gives a valid file to alter. Identify is
    // not a stored setting, so the file has no ID element.
    plugin->recvSnapshotData(file);
    QVERIFY(file.contains("<OV2>-33</OV2>"));
    QVERIFY(!file.contains("<ID>"));
    file.replace("<OV2>-33</OV2>", "<OV2>loud</OV2>");
    const int before = fake.wire.size();
    QSignalSpy finished(plugin.data(), &TavroPlugin::presetLoadFinished);
    plugin->sendSnapshotData(file);
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(widget<QSlider>("out_2_db_horizontalSlider")->value(), -33);
    // Equal counts show that the bad element did not take its setting out of the bulk send; OV 2
    // still goes out with the slider's -33.
    QTRY_COMPARE(fake.wire.size() - before, spec->sendAllOrder.size());
    QVERIFY(fake.wire.mid(before).contains("OV 2 -33\r"));
    // The first setting in the sending order is the gain of input 1, so the command must carry the
    // row its combo box shows now.
    QCOMPARE(fake.wire.at(before),
        SimpleIo::command(
            *spec, spec->sendAllOrder.first(), widget<QComboBox>("in_1_comboBox")->currentIndex()));
}

void TestAdapterPlugin::loadReplyQueriesAgain()
{
    // The bulk send of the slot before must be over, or its commands would mix with the ones
    // looked at here.
    QTest::qWait(400);
    const int before = fake.wire.size();
    // After a return to the defaults the form no longer matches the device, so it is disabled
    // until a new QUERY has been answered.
    reply("ACK DEFAULTS\r\n");
    QVERIFY(!widget<QWidget>("plugin_frame")->isEnabled());
    QTRY_VERIFY(fake.wire.mid(before).contains("QUERY\r"));
    QTRY_VERIFY(widget<QWidget>("plugin_frame")->isEnabled());
}

void TestAdapterPlugin::closeSendsIdentifyOff()
{
    QSignalSpy close(plugin.data(), &TavroPlugin::pluginRequestClose);
    // Only commands after this point count, and "ID 0" must be among them by the time the plug-in
    // asks to be closed. The signal is just a request: the window stays for pictureArea().
    const int before = fake.wire.size();
    widget<QAbstractButton>("close_pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(close.count(), 1, 5000);
    QVERIFY(fake.wire.mid(before).contains("ID 0\r"));
}

// The banner's picture box: the Tamsel+ holds a wide picture, the others a square one.
void TestAdapterPlugin::pictureArea()
{
    const bool wide = model == "Tamsel+";
    QCOMPARE(widget<QWidget>("dev_img_widget")->maximumSize(),
        wide ? QSize(185, 84) : QSize(84, 84));
    QCOMPARE(widget<QWidget>("dev_image")->minimumSize(), wide ? QSize(184, 85) : QSize(85, 85));
}

QTEST_MAIN(TestAdapterPlugin)
#include "tst_adapter_plugin.moc"
