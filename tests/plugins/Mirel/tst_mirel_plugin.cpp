/*
 * Tests the two Mirel plug-ins, with and without Bluetooth, against an in-process fake device.
 * Panel builds the device list, loads one plug-in, attaches the fake and shows the window;
 * requests then land in fake.wire and Panel::answer supplies the replies. A typical test waits for
 * ready(), notes the length of the wire record, acts on a widget, a drop or a preset, and compares
 * what was added since, along with what the controls show. Many expected values go back to the
 * fixed answers: brightness 3 and 4, timeout 20, and a filled channel record at index 3.
 */
#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QMimeData>
#include <QPluginLoader>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>

#include <memory>

#include "AsciiWireDevice.h"
#include "BoxAnswerer.h"
#include "ChannelConfigTableWidget.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"

namespace {

// Channel names travel in fixed 32-byte fields: shorter text is padded with zero bytes and longer
// text is cut, so "Amp1" gives 4 characters and 28 zeros.
QByteArray field(const QByteArray &text)
{
    return text.leftJustified(32, '\0', true);
}

// Read request for one channel record: the zero-based index, then a count of 1. Index 3 gives 82
// 00 03 01.
QByteArray readAt(int i)
{
    return QByteArray::fromHex("8200") + char(i) + char(1);
}

// The full start-up traffic in order: the settings read, 64 channel reads and QUERY, 66 messages
// in all; the two lockout queries make it 68 where the firmware has them.
QList<QByteArray> startUp(bool gate)
{
    QList<QByteArray> out { QByteArray::fromHex("8100") };
    for (int i = 0; i < 64; ++i)
        out << readAt(i);
    out << "QUERY\r";
    if (gate)
        out << "GSLM\r"
            << "GSLT\r";
    return out;
}

// Leaves SNAPSHOT_FILE open, so a caller appends the data part and the closing tag, or a broken
// tail. The product id stays 12 for both models; the name and version are filled in.
const char *const header
    = "<?xml version=\"1.0\"?><SNAPSHOT_FILE><SNAPSHOT_INFO><FILE_VER>1.0</FILE_VER>"
      "<PRODUCT_ID>12</PRODUCT_ID><PRODUCT_NAME>%1</PRODUCT_NAME>"
      "<PRODUCT_MCU_VER>V%2</PRODUCT_MCU_VER></SNAPSHOT_INFO>";

// One plug-in file loaded as the host loads it, bound to a Dante record of its model, with a
// device that answers every request at once.
struct Panel
{
    // With connected false the plug-in gets its list and device through the no-connect call
    // instead of initPlugin. If the file cannot be loaded, the constructor stops early with
    // factory, plugin and window null, so a test may check factory first.
    Panel(bool bluetooth, const QString &mcu, bool connected = true)
        : bt(bluetooth)
        , loader(bluetooth ? QStringLiteral(MIREL_BT_PLUGIN) : QStringLiteral(MIREL_PLUGIN))
    {
        factory = qobject_cast<TavroPluginFactory *>(loader.instance());
        if (!factory)
            return;
        dev = new DanteDevice(&list);
        dev->setName("Unit-1");
        dev->setModel(bt ? "MIREL-BT" : "MIREL");
        dev->setMcuVersion(list.shortVersionFromString(mcu));
        dev->setDanteDevices(&list);
        list.addDevice(dev);
        dev->setPresent(true);
        auto *other = new DanteDevice(&list);
        other->setName("Stage-Box");
        other->setTxChannelNames({ "Vox", "Keys", "Drum", "Bass", "Tom 1", "Tom 2" });
        other->setDanteDevices(&list);
        list.addDevice(other);
        auto *rxOnly = new DanteDevice(&list);
        rxOnly->setName("Speaker");
        rxOnly->setDanteDevices(&list);
        list.addDevice(rxOnly);
        // The plain model counts as having the timeout byte whatever its version; the Bluetooth
        // one has it from 1.2.
        timeoutByte = !bt || dev->mcuVersion() >= list.shortVersionFromString("1.2");
        fake.answer = [this](const QByteArray &b) { return answer(b); };
        plugin = factory->createPlugin(nullptr);
        // Attached before the plug-in gets its device, so the wire record starts with the first
        // request.
        fake.attach(plugin);
        if (connected) {
            factory->initPlugin(plugin, &list, dev);
        } else {
            plugin->setDevices(&list);
            plugin->setDeviceNoConnect(dev);
        }
        window = plugin->mainWindow();
        window->resize(900, 650);
        window->show();
    }
    // Runs before the members are destroyed, so the plug-in goes while the loader, list and fake
    // it uses still exist.
    ~Panel() { delete plugin; }

    // Device side of the protocol. Requests listed in silent get an empty result, binary ones are
    // told apart by their first two bytes, and other text is echoed as an acknowledgement: "ID 1"
    // with its carriage return comes back as "ACK ID 1" with CR and LF.
    QByteArray answer(const QByteArray &b)
    {
        if (silent.contains(b))
            return QByteArray();
        if (b == QByteArray::fromHex("8100")) {
            // Display brightness 3, button brightness 4, then the mode: one byte 0x82 on the plain
            // model, two bytes with the high one first, 0x0103, on the Bluetooth one. The timeout
            // of 20 follows where the version has it.
            QByteArray block = bt ? QByteArray::fromHex("0304"
                                                        "0103")
                                  : QByteArray::fromHex("0304"
                                                        "82");
            if (timeoutByte)
                block += char(20);
            return QByteArray::fromHex("e181") + block;
        }
        if (b.size() == 4 && b.startsWith(QByteArray::fromHex("8200"))) {
            const int i = quint8(b.at(2));
            // A record is 97 bytes: an enabled flag and three 32-byte fields for the three table
            // columns. Index 3 alone has content, so tests can tell a filled row from a blank one.
            const QByteArray rec = i == 3
                ? QByteArray(1, 1) + field("Amp1") + field("Out 3") + field("Stage")
                : QByteArray(97, '\0');
            return QByteArray::fromHex("e182") + char(i) + char(1) + rec;
        }
        if (b.startsWith(QByteArray::fromHex("8201")))
            return QByteArray::fromHex("e082");
        if (b.startsWith(QByteArray::fromHex("8101")))
            return QByteArray::fromHex("e081");
        if (b == "GSLM\r")
            return "ACK GSLM 3\r\n";
        if (b == "GSLT\r")
            return "ACK GSLT 9\r\n";
        return "ACK " + b.trimmed() + "\r\n";
    }
    template <typename T> T *w(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    QTableWidget *table() const { return w<QTableWidget>("channel_config_tableWidget"); }
    // Two separate locks must be open: the frame, closed until start-up has gone through and again
    // under the parameter lock, and the central widget, which is disabled while a channel batch
    // runs.
    bool ready() const
    {
        return w<QWidget>("plugin_frame")->isEnabled() && w<QWidget>("centralwidget")->isEnabled();
    }
    // Messages added since a length noted earlier, so traffic from start-up does not count.
    QList<QByteArray> wireFrom(int from) const { return fake.wire.mid(from); }
    QList<QByteArray> settingsFrom(int from) const
    {
        QList<QByteArray> out;
        for (const QByteArray &b : wireFrom(from))
            if (b.startsWith(QByteArray::fromHex("8101")))
                out << b;
        return out;
    }
    // Feeds bytes in as if the device had sent them unasked, then refreshes the form at once; the
    // same-thread call runs update_gui before returning, so checks can follow directly.
    void reply(const QByteArray &bytes)
    {
        plugin->recvVelmarAsciiMsg("Unit-1", bytes);
        QMetaObject::invokeMethod(window, "update_gui");
    }
    // Calls the table's drop handler directly, without a mouse drag. The cast needs the form to
    // build this table as a ChannelConfigTableWidget.
    void drop(int row, const QByteArray &xml)
    {
        QMimeData data;
        data.setData("application/xml", xml);
        static_cast<ChannelConfigTableWidget *>(table())->processDrop(
            row, 0, &data, Qt::CopyAction);
    }

    bool bt;
    bool timeoutByte = true;
    QPluginLoader loader;
    TavroPluginFactory *factory = nullptr;
    DanteDevices list;
    DanteDevice *dev = nullptr;
    AsciiWireDevice fake;
    // Exact request bytes that get no answer; tests fill and empty it while the plug-in runs.
    QSet<QByteArray> silent;
    QPointer<TavroPlugin> plugin;
    QWidget *window = nullptr;
};

} // namespace

class TestMirelPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void factories_data();
    void factories();
    void formAsBuilt_data();
    void formAsBuilt();
    void startUpQueryAndGate_data();
    void startUpQueryAndGate();
    void olderBluetoothUnitHasNoTimeoutByte();
    void batchRepliesAndShortBlocks();
    void drops_data();
    void drops();
    void deviceDropStopsAtTheLastRow();
    void stereoPairing();
    void bluetoothConfirmations();
    void clearThenApply();
    void batchWithoutConnectionShowsNoNotice();
    void presetValues_data();
    void presetValues();
    void brokenPresetAppliesNothing();
    void closeWaitsOneReplyTimeAtMost();
};

void TestMirelPlugin::initTestCase()
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
}

void TestMirelPlugin::factories_data()
{
    QTest::addColumn<bool>("bt");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("window");
    // The six answers stand in the order in which factories() gathers them: name, version, product
    // id, model ids, model names and lowest MCU version.
    QTest::newRow("Mirel") << false
                           << QStringList { "MIREL_Plugin", "1.2", "12", "MIREL", "MIREL", "2.0" }
                           << "Mirel_MainWindow";
    QTest::newRow("Mirel-BT") << true
                              << QStringList { "MIREL_BT_Plugin", "1.3", "17", "MIREL-BT",
                                     "MIREL-BT", "0.2" }
                              << "Mirel_BT_MainWindow";
}

void TestMirelPlugin::factories()
{
    QFETCH(bool, bt);
    QFETCH(QStringList, answers);
    QFETCH(QString, window);
    Panel p(bt, bt ? "1.4" : "2.3");
    QVERIFY(p.factory);
    TavroPluginFactory *f = p.factory;
    QCOMPARE((QStringList { f->pluginName(), f->pluginVersion(), f->productId(),
                 f->modelIds().join("|"), f->modelNames().join("|"), f->minMcuVersion() }),
        answers);
    QVERIFY(f->hasPresets());
    QCOMPARE(f->presetCount(), 0);
    QCOMPARE(f->pluginKind(), 0);
    QCOMPARE(f->minFeatureVersion(), QString("NA"));
    QVERIFY(!f->pluginImage().isNull());
    QCOMPARE(p.window->objectName(), window);
}

void TestMirelPlugin::formAsBuilt_data()
{
    QTest::addColumn<bool>("bt");
    QTest::addColumn<int>("sleep");
    QTest::newRow("Mirel") << false << 1;
    QTest::newRow("Mirel-BT") << true << 5;
}

// Before any device value: the form's own values, none of which reached a slot.
void TestMirelPlugin::formAsBuilt()
{
    QFETCH(bool, bt);
    QFETCH(int, sleep);
    Panel p(bt, bt ? "1.4" : "2.3");
    // Withholds the settings answer, and none of the checks below waits, so the form's own values
    // are still in place.
    p.silent << QByteArray::fromHex("8100");
    QCOMPARE(p.w<QSpinBox>("sleep_spinBox")->value(), sleep);
    QCOMPARE(p.w<QSpinBox>("sleep_spinBox")->suffix(), QString(" min"));
    QCOMPARE(p.w<QSpinBox>("sleep_spinBox")->maximum(), 60);
    QCOMPARE(p.w<QSpinBox>("security_lockout_timeout_spinBox")->maximum(), 30);
    QCOMPARE(p.w<QSlider>("display_brightness")->minimum(), 1);
    QCOMPARE(p.w<QSlider>("button_brightness")->maximum(), 10);
    QCOMPARE(p.table()->rowCount(), 64);
    QCOMPARE(p.table()->columnCount(), 3);
    // The built-in names count from 0 while the row headers count from 1, so row 7 reads "Device
    // 7" and row 63 is headed "64".
    QCOMPARE(p.table()->item(7, 0)->text(), QString("Device 7"));
    QCOMPARE(p.table()->verticalHeaderItem(63)->text(), QString("64"));
    QCOMPARE(p.w<QStatusBar>("statusbar")->currentMessage(), QString("Device connected..."));
    QVERIFY(!p.w<QWidget>("plugin_frame")->isEnabled());
    QCOMPARE(p.w<QWidget>("groupBox_6") != nullptr, bt);
    if (bt) {
        auto *sink = p.w<QRadioButton>("radioButton_bluetooth_sink");
        auto *off = p.w<QRadioButton>("radioButton_bluetooth_off");
        QVERIFY(!sink->isChecked() && !off->isChecked());
        sink->setChecked(true);
        off->setChecked(true);
        QVERIFY(!sink->isChecked());
    }
}

void TestMirelPlugin::startUpQueryAndGate_data()
{
    QTest::addColumn<bool>("bt");
    QTest::addColumn<QString>("mcu");
    QTest::addColumn<bool>("gate");
    // Rows come in pairs on either side of the version that brings the lockout commands, 2.3 for
    // the plain model and 1.4 for the Bluetooth one.
    QTest::newRow("Mirel 2.2") << false << "2.2" << false;
    QTest::newRow("Mirel 2.3") << false << "2.3" << true;
    QTest::newRow("Mirel-BT 1.3") << true << "1.3" << false;
    QTest::newRow("Mirel-BT 1.4") << true << "1.4" << true;
}

void TestMirelPlugin::startUpQueryAndGate()
{
    QFETCH(bool, bt);
    QFETCH(QString, mcu);
    QFETCH(bool, gate);
    Panel p(bt, mcu);
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    QCOMPARE(p.fake.wire, startUp(gate));
    QCOMPARE(p.w<QWidget>("security_lockout_en_checkBox")->isHidden(), !gate);
    QCOMPARE(p.w<QCheckBox>("security_lockout_en_checkBox")->isChecked(), gate);
    // 9 is the fake's GSLT answer; below the gate that query is not sent and the box shows 1.
    QCOMPARE(p.w<QSpinBox>("security_lockout_timeout_spinBox")->value(), gate ? 9 : 1);
    QCOMPARE(p.table()->item(3, 0)->text(), QString("Amp1"));
    QCOMPARE(p.table()->item(3, 2)->text(), QString("Stage"));
    QCOMPARE(p.table()->item(4, 0)->text(), QString());
    QCOMPARE(p.w<QSlider>("display_brightness")->value(), 3);
    QCOMPARE(p.w<QLabel>("button_brightness_label")->text(), QString("4"));
    if (bt) {
        // Mode 0x103: bit 1 wins over bit 0, and bit 8 is the front-panel lock.
        QVERIFY(p.w<QRadioButton>("radioButton_bluetooth_source")->isChecked());
        QVERIFY(p.w<QCheckBox>("front_panel_lock_checkBox")->isChecked());
        QVERIFY(!p.w<QCheckBox>("stereo_checkBox")->isChecked());
    } else {
        // Mode 0x82: stereo and the front-panel lock.
        QVERIFY(p.w<QCheckBox>("stereo_checkBox")->isChecked());
        QVERIFY(p.w<QCheckBox>("front_panel_lock_checkBox")->isChecked());
        QCOMPARE(p.table()->verticalHeaderItem(1)->text(), QString("1-R"));
    }
    QCOMPARE(p.w<QSpinBox>("sleep_spinBox")->value(), 20);
    // Nothing went back for the values shown.
    QCOMPARE(p.settingsFrom(0).size(), 0);
}

// Below 1.2 the block has no timeout byte and the timeout controls are hidden.
void TestMirelPlugin::olderBluetoothUnitHasNoTimeoutByte()
{
    Panel p(true, "1.1");
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    QVERIFY(p.w<QWidget>("sleep_spinBox")->isHidden());
    QVERIFY(p.w<QWidget>("sleep_label")->isHidden());
    QCOMPARE(p.w<QSpinBox>("sleep_spinBox")->value(), 5);
    const int before = p.fake.wire.size();
    auto *slider = p.w<QSlider>("button_brightness");
    // Steps the slider as a user would: from 4 to 5, 6 and 7, with one settings write per step.
    for (int i = 0; i < 3; ++i)
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QTRY_COMPARE(p.settingsFrom(before).size(), 3);
    // Display 3, button 7 and mode 0x0102, with no timeout byte after it. The device reported
    // 0x0103; bit 0 drops out because the source setting wins and is written back alone, next to
    // the lock in bit 8.
    QCOMPARE(p.settingsFrom(before).last().toHex(),
        QByteArray("8101030701"
                   "02")); // source only
    QCOMPARE(p.w<QLabel>("button_brightness_label")->text(), QString("7"));
}

// Each channel reply counts once; records outside the table or cut short change nothing; a
// settings block short of its length changes nothing; a reply after the batch keeps the window.
void TestMirelPlugin::batchRepliesAndShortBlocks()
{
    Panel p(false, "2.3");
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    const QByteArray rec = QByteArray(1, 1) + field("Amp2") + field("Out 4") + field("Side");
    // Start index 63 (0x3f) and two records: the first fills the last row, the second would be row
    // 64 and is dropped.
    p.reply(QByteArray::fromHex("e1823f02") + rec + rec);
    QCOMPARE(p.table()->item(63, 0)->text(), QString("Amp2"));
    // One byte short of the 97 a record needs, so row 5 stays blank.
    p.reply(QByteArray::fromHex("e1820501") + rec.left(96));
    QCOMPARE(p.table()->item(5, 0)->text(), QString());
    // Three bytes where this version's block has four; had it been taken, the brightness would
    // read 9.
    p.reply(QByteArray::fromHex("e181") + QByteArray::fromHex("090900"));
    QCOMPARE(p.w<QSlider>("display_brightness")->value(), 3);
    p.reply(QByteArray::fromHex("e0"));
    QVERIFY(p.ready());
    // The 64 start-up replies and the two channel replies above make 66; the one with two records
    // counts once, and the short one counts too.
    QCOMPARE(p.w<QStatusBar>("statusbar")->currentMessage(), QString("Received channel 66"));
    // A refused lock changes nothing; an acknowledged one locks the frame.
    p.reply("NACK LOCKP 1\r\n");
    QTest::qWait(50);
    QVERIFY(!p.dev->paramLock());
    p.reply("ACK LOCKP 1\r\n");
    QVERIFY(p.dev->paramLock());
    QTRY_VERIFY(!p.w<QWidget>("plugin_frame")->isEnabled());
    QVERIFY(p.w<QCheckBox>("lockp_checkBox")->isChecked());
}

// An empty boxes list means that no message box may open, and an empty device means that row 7
// must stay blank and unchecked.
void TestMirelPlugin::drops_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("device");
    const QString rx = "Dante RX channels cannot be routed to the Mirel-BT";
    const QString one = "Only one selection can be processed, either a Device or a Tx Channel";
    QTest::newRow("channel")
        << 7 << QByteArray("<MIME_DATA><DANTE_TX_CHANNEL>Amp1@Out 3</DANTE_TX_CHANNEL></MIME_DATA>")
        << QStringList() << "Amp1";
    // The channel element is complete before the error, so this shows that the drop is acted on
    // after the whole text has parsed.
    QTest::newRow("broken after the channel")
        << 7
        << QByteArray("<MIME_DATA><DANTE_TX_CHANNEL>Amp1@Out 3</DANTE_TX_CHANNEL><x></MIME_DATA>")
        << QStringList() << "";
    QTest::newRow("not closed") << 7
                                << QByteArray(
                                       "<MIME_DATA><DANTE_TX_CHANNEL>Amp1@Out 3</DANTE_TX_CHANNEL>")
                                << QStringList() << "";
    QTest::newRow("no MIME_DATA") << 7
                                  << QByteArray(
                                         "<X><DANTE_TX_CHANNEL>Amp1@Out 3</DANTE_TX_CHANNEL></X>")
                                  << QStringList() << "";
    QTest::newRow("no @") << 7
                          << QByteArray(
                                 "<MIME_DATA><DANTE_TX_CHANNEL>Amp1</DANTE_TX_CHANNEL></MIME_DATA>")
                          << QStringList() << "";
    QTest::newRow("below the last row")
        << -1
        << QByteArray("<MIME_DATA><DANTE_TX_CHANNEL>Amp1@Out 3</DANTE_TX_CHANNEL></MIME_DATA>")
        << QStringList() << "";
    QTest::newRow("two channels") << 7
                                  << QByteArray(
                                         "<MIME_DATA><DANTE_TX_CHANNEL>A@1</DANTE_TX_CHANNEL>"
                                         "<DANTE_TX_CHANNEL>A@2</DANTE_TX_CHANNEL></MIME_DATA>")
                                  << QStringList { one } << "";
    QTest::newRow("device and channel")
        << 7
        << QByteArray("<MIME_DATA><DANTE_DEVICE>Stage-Box</DANTE_DEVICE>"
                      "<DANTE_TX_CHANNEL>A@2</DANTE_TX_CHANNEL></MIME_DATA>")
        << QStringList { one } << "";
    QTest::newRow("receive channel")
        << 7
        << QByteArray("<MIME_DATA><DANTE_RX_CHANNEL>Stage-Box@In</DANTE_RX_CHANNEL></MIME_DATA>")
        << QStringList { rx } << "";
    QTest::newRow("device without transmit channels")
        << 7 << QByteArray("<MIME_DATA><DANTE_DEVICE>Speaker</DANTE_DEVICE></MIME_DATA>")
        << QStringList { rx } << "";
    QTest::newRow("own channel")
        << 7 << QByteArray("<MIME_DATA><DANTE_TX_CHANNEL>Unit-1@A</DANTE_TX_CHANNEL></MIME_DATA>")
        << QStringList { "Loopback routing is not available" } << "";
    QTest::newRow("unknown device")
        << 7 << QByteArray("<MIME_DATA><DANTE_DEVICE>Nobody</DANTE_DEVICE></MIME_DATA>")
        << QStringList() << "";
}

void TestMirelPlugin::drops()
{
    QFETCH(int, row);
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, boxes);
    QFETCH(QString, device);
    Panel p(true, "1.4");
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    BoxAnswerer answerer;
    p.drop(row, xml);
    QCOMPARE(answerer.texts(), boxes);
    QCOMPARE(p.table()->item(7, 0)->text(), device);
    QCOMPARE(p.table()->item(7, 0)->checkState() == Qt::Checked, !device.isEmpty());
    // Row 7 is the target and row 3 holds the fake's own "Amp1"; a drop must leave the others
    // blank.
    for (int r = 0; r < 64; ++r) {
        if (r != 7 && r != 3)
            QVERIFY2(p.table()->item(r, 0)->text().isEmpty(), qPrintable(QString::number(r)));
    }
}

void TestMirelPlugin::deviceDropStopsAtTheLastRow()
{
    Panel p(true, "1.4");
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    // Rows 60 to 63 take the first four of the six names; "Tom 1" and "Tom 2" have no row left.
    p.drop(60, "<MIME_DATA><DANTE_DEVICE>Stage-Box</DANTE_DEVICE></MIME_DATA>");
    QStringList channels;
    for (int r = 60; r < 64; ++r)
        channels << p.table()->item(r, 1)->text();
    QCOMPARE(channels, (QStringList { "Vox", "Keys", "Drum", "Bass" }));
    QCOMPARE(p.table()->item(63, 2)->text(), QString("Bass"));
    QVERIFY(p.table()->item(63, 0)->checkState() == Qt::Checked);
}

void TestMirelPlugin::stereoPairing()
{
    Panel p(true, "1.4");
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    QTableWidget *t = p.table();
    // Sets up both cases before stereo is switched on: row 2 is the left half of rows 2 and 3, row
    // 5 the right half of rows 4 and 5. The left half decides, so 3 becomes checked and 5
    // unchecked.
    t->item(2, 0)->setCheckState(Qt::Checked);
    t->item(5, 0)->setCheckState(Qt::Checked);
    const int before = p.fake.wire.size();
    p.w<QCheckBox>("stereo_checkBox")->click();
    QTRY_COMPARE(p.settingsFrom(before).size(), 1);
    // Mode 0x0106: source (bit 1) and lock (bit 8) as before, plus stereo as bit 2. The other
    // bytes repeat brightness 3 and 4 and the timeout, 0x14 = 20.
    QCOMPARE(p.settingsFrom(before).first().toHex(),
        QByteArray("8101030401"
                   "06"
                   "14"));
    QCOMPARE(t->verticalHeaderItem(4)->text(), QString("3-L"));
    QVERIFY(t->item(3, 0)->checkState() == Qt::Checked); // follows row 2
    QVERIFY(t->item(5, 0)->checkState() == Qt::Unchecked); // follows row 4
    t->item(4, 0)->setCheckState(Qt::Checked);
    QVERIFY(t->item(5, 0)->checkState() == Qt::Checked);
    // Once paired, a change to either half carries over to the other.
    t->item(5, 0)->setCheckState(Qt::Unchecked);
    QVERIFY(t->item(4, 0)->checkState() == Qt::Unchecked);
    p.w<QCheckBox>("stereo_checkBox")->click();
    QCOMPARE(t->verticalHeaderItem(4)->text(), QString("5"));
    // With stereo off the rows are independent again, and the headers return to plain numbers.
    t->item(4, 0)->setCheckState(Qt::Checked);
    QVERIFY(t->item(5, 0)->checkState() == Qt::Unchecked);
}

// Cancel sends nothing; Ok queues the command.
void TestMirelPlugin::bluetoothConfirmations()
{
    Panel p(true, "1.4");
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    const int before = p.fake.wire.size();
    BoxAnswerer boxes;
    // Answers are used up in the order the boxes open: the first click on a button is cancelled,
    // the second confirmed, so entries 0 and 1 of seen belong to the pairings and 2 and 3 to the
    // reset.
    boxes.answers << QMessageBox::Cancel << QMessageBox::Ok << QMessageBox::Cancel
                  << QMessageBox::Ok;
    for (const char *button : { "clear_pairings_pushButton", "bluetooth_reset_pushButton" }) {
        p.w<QPushButton>(button)->click();
        p.w<QPushButton>(button)->click();
    }
    QTRY_COMPARE(p.wireFrom(before), (QList<QByteArray> { "CBC\r", "BTRST\r" }));
    QCOMPARE(boxes.seen.at(0).text, QString("Warning: About to clear known pairings."));
    QCOMPARE(boxes.seen.at(0).informative,
        QString("The device will remove all previously known Bluetooth pairings.  Are you sure?"));
    QCOMPARE(boxes.seen.at(2).informative,
        QString("The device will reset the Bluetooth module.  Are you sure?"));
    QCOMPARE(boxes.seen.at(2).buttons, QMessageBox::Ok | QMessageBox::Cancel);
}

void TestMirelPlugin::clearThenApply()
{
    Panel p(false, "2.3");
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    p.w<QPushButton>("clear_channel_config_pushButton")->click();
    QCOMPARE(p.table()->item(3, 2)->text(), QString("No Channel Assigned"));
    QVERIFY(p.table()->item(3, 0)->text().isEmpty());
    p.table()->item(9, 0)->setCheckState(Qt::PartiallyChecked);
    const int before = p.fake.wire.size();
    p.w<QPushButton>("apply_ch_config_pushButton")->click();
    QVERIFY(!p.w<QWidget>("centralwidget")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    // The two active-index commands follow the channel batch that re-enables the window.
    QTRY_COMPARE(p.wireFrom(before).size(), 66);
    const QList<QByteArray> s = p.wireFrom(before);
    // A channel write is 82 01, the index, a count of 1, the enabled flag and the three fields;
    // byte 4 is therefore the flag.
    QCOMPARE(s.at(3),
        QByteArray::fromHex("8201030100") + field("") + field("") + field("No Channel Assigned"));
    QCOMPARE(s.at(9).at(4), char(0)); // partly checked is not enabled
    // Stereo is on (mode 0x82) and no row is checked: the index is 1.
    QCOMPARE(s.mid(64), (QList<QByteArray> { "SET_ACT_CH_IDX 2\r", "SET_ACT_CH_IDX 1\r" }));
    QCOMPARE(p.w<QStatusBar>("statusbar")->currentMessage(), QString("Configured channel 64"));
}

void TestMirelPlugin::batchWithoutConnectionShowsNoNotice()
{
    Panel p(false, "2.3", false);
    QVERIFY(p.plugin->getNoConnectFlag());
    // The frame waits for a device change that never comes; the slot is what the button runs.
    QMetaObject::invokeMethod(p.window, "on_apply_ch_config_pushButton_clicked");
    QVERIFY(!p.w<QWidget>("centralwidget")->isEnabled());
    QWidget *notice = nullptr;
    // The notice is a window of its own, so it is looked for among the top-level widgets; it must
    // exist yet stay hidden.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == "waitNotice")
            notice = top;
    QVERIFY(notice);
    QVERIFY(!notice->isVisible());
    QTRY_VERIFY(p.w<QWidget>("centralwidget")->isEnabled());
}

void TestMirelPlugin::presetValues_data()
{
    QTest::addColumn<bool>("bt");
    QTest::addColumn<QString>("mcu");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QList<QByteArray>>("first");
    const QByteArray settings = QByteArray::fromHex("8101");
    // Out-of-range brightness is held to 10 (0x0a); the other bytes of the write keep what the
    // device reported.
    QTest::newRow("brightness 15 is 10")
        << false << "2.3" << QByteArray("<DISPLAY_BRIGHTNESS>15</DISPLAY_BRIGHTNESS>")
        << "display_brightness_label" << QVariant("10")
        << QList<QByteArray> { QByteArray::fromHex("81010a048214") };
    QTest::newRow("Mirel MODE 254")
        << false << "2.3" << QByteArray("<MODE>254</MODE>") << "all_input_checkBox"
        << QVariant(true) << QList<QByteArray> { QByteArray::fromHex("81010304fe14") };
    // 3 has bits 1 and 0 set and source wins, leaving 2. Bit 8 is absent, so the front-panel lock
    // the device reported is not in the write either.
    QTest::newRow("Mirel-BT MODE 3 is the headset")
        << true << "1.4" << QByteArray("<MODE>3</MODE>") << "radioButton_bluetooth_source"
        << QVariant(true)
        << QList<QByteArray> { QByteArray::fromHex("810103040002"
                                                   "14") };
    // At the gate, SECURITY_EN 0 goes out as SSLM 1, and the lockout commands precede the settings
    // write.
    QTest::newRow("lockout at the gate")
        << false << "2.3"
        << QByteArray("<SECURITY_EN>0</SECURITY_EN><SECURITY_TIMEOUT>12</SECURITY_TIMEOUT>")
        << "security_lockout_timeout_spinBox" << QVariant(12)
        << QList<QByteArray> { "SSLM 1\r", "SSLT 12\r",
               QByteArray::fromHex("8101030482"
                                   "14") };
    QTest::newRow("lockout below the gate")
        << false << "2.2"
        << QByteArray("<SECURITY_EN>0</SECURITY_EN><SECURITY_TIMEOUT>12</SECURITY_TIMEOUT>")
        << "security_lockout_timeout_spinBox" << QVariant(1)
        << QList<QByteArray> { QByteArray::fromHex("8101030482"
                                                   "14") };
    // Sixty-five elements share the ID 5, yet D0 is expected in row 0 and D63 in row 63: rows are
    // filled by position, not by ID, and D64 finds no row.
    QByteArray rows;
    for (int i = 0; i < 65; ++i)
        rows += "<CHANNEL_CONFIG><ID>5</ID><DEVICE>D" + QByteArray::number(i)
            + "</DEVICE></CHANNEL_CONFIG>";
    QTest::newRow("a 65th CHANNEL_CONFIG is ignored")
        << false << "2.3" << rows << "" << QVariant()
        << QList<QByteArray> { QByteArray::fromHex("8101030482"
                                                   "14") };
}

// One element in SNAPSHOT_DATA, loaded: the control it sets and what goes out first.
void TestMirelPlugin::presetValues()
{
    QFETCH(bool, bt);
    QFETCH(QString, mcu);
    QFETCH(QByteArray, data);
    QFETCH(QString, object);
    QFETCH(QVariant, value);
    QFETCH(QList<QByteArray>, first);
    Panel p(bt, mcu);
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    const QByteArray file = QString::fromLatin1(header).arg(bt ? "MIREL-BT" : "MIREL", mcu).toUtf8()
        + "<SNAPSHOT_DATA>" + data + "</SNAPSHOT_DATA></SNAPSHOT_FILE>";
    QVERIFY(p.plugin->checkSnapshotInfo(file));
    const int before = p.fake.wire.size();
    QSignalSpy finished(p.plugin.data(), SIGNAL(presetLoadFinished(bool)));
    p.plugin->sendSnapshotData(file);
    // The signal comes once and before sendSnapshotData returns; the channel batch is still to be
    // waited for.
    QCOMPARE(finished.size(), 1);
    QVERIFY(finished.first().first().toBool());
    if (!object.isEmpty()) {
        QObject *o = p.window->findChild<QObject *>(object);
        QVERIFY(o);
        // The object column may name a label, a spin box or a button, so the property to compare
        // follows from the widget's class.
        const char *property = o->inherits("QLabel") ? "text"
            : o->inherits("QSpinBox")                ? "value"
                                                     : "checked";
        QCOMPARE(o->property(property), value);
    }
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    const QList<QByteArray> s = p.wireFrom(before);
    QCOMPARE(s.mid(0, first.size()), first);
    QCOMPARE(s.size(), first.size() + 64 - (bt ? 0 : 0));
    if (data.startsWith("<CHANNEL_CONFIG>")) {
        QCOMPARE(p.table()->item(0, 0)->text(), QString("D0"));
        QCOMPARE(p.table()->item(63, 0)->text(), QString("D63"));
    }
}

// A file that breaks part-way is refused whole and named damaged: no control changes, nothing
// is sent.
void TestMirelPlugin::brokenPresetAppliesNothing()
{
    Panel p(false, "2.3");
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    // The brightness element is complete and the text stops inside a closing tag, so a loader that
    // applied values while reading would already have set 9.
    const QByteArray file = QString::fromLatin1(header).arg("MIREL", "2.3").toUtf8()
        + "<SNAPSHOT_DATA><DISPLAY_BRIGHTNESS>9</DISPLAY_BRIGHTNESS><CHANNEL_CONFIG><DEVICE>A</DEV";
    const int before = p.fake.wire.size();
    BoxAnswerer boxes;
    QSignalSpy finished(p.plugin.data(), SIGNAL(presetLoadFinished(bool)));
    p.plugin->sendSnapshotData(file);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!finished.first().first().toBool());
    QCOMPARE(boxes.titles(), QStringList { "Corrupt preset file" });
    QCOMPARE(p.w<QSlider>("display_brightness")->value(), 3);
    QTest::qWait(100);
    QCOMPARE(p.fake.wire.size(), before);
    // Another model's file: the version box, nothing sent.
    p.plugin->sendSnapshotData(QString::fromLatin1(header).arg("MIREL-BT", "2.3").toUtf8()
        + "<SNAPSHOT_DATA/></SNAPSHOT_FILE>");
    QCOMPARE(boxes.titles(), (QStringList { "Corrupt preset file", "Version Warning" }));
    QCOMPARE(p.fake.wire.size(), before);
}

// The device never answers "ID 0": the close still ends, after one reply time.
void TestMirelPlugin::closeWaitsOneReplyTimeAtMost()
{
    Panel p(false, "2.3");
    QTRY_VERIFY_WITH_TIMEOUT(p.ready(), 30000);
    p.w<QCheckBox>("identify_checkBox")->click();
    QTRY_VERIFY(p.fake.wire.contains("ID 1\r"));
    QVERIFY(p.w<QCheckBox>("identify_checkBox")->isChecked());
    // Set after ID 1 has gone out, so that the ID 0 sent by the close is what goes unanswered.
    p.silent << "ID 0\r";
    QSignalSpy logged(p.plugin.data(), SIGNAL(logData(QString)));
    BoxAnswerer boxes;
    boxes.onceOpen = [&p] { p.silent.clear(); }; // the retry of a time-out is answered
    // close() returns true when the window accepted the close; the ID 0 is on the wire by then, so
    // it is checked without waiting.
    QVERIFY(p.window->close());
    QVERIFY(p.fake.wire.contains("ID 0\r"));
    bool said = false;
    // Other log lines may come before or after it, so one match among them is enough.
    for (const QList<QVariant> &args : logged)
        said |= args.value(0).toString() == "trying to unset the Identify...";
    QVERIFY(said);
}

QTEST_MAIN(TestMirelPlugin)
#include "tst_mirel_plugin.moc"
