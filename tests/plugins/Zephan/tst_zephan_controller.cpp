/*
 * Feeds ZephanController reply bytes and item edits, and checks what reaches the data model, the
 * signals, the timers and the plugin's log. Replies enter through ReceiveData and are judged by
 * Bench::changed(), which compares the model with freshly built defaults. Edits enter through the
 * model's uiUpdateItemData and are judged by the commands logged under "set:". The tests build
 * their own Bench, so no model state passes from one to the next.
 */
#include <QtTest>

#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DataItem.h"
#include "KeyValueDataModel.h"
#include "RecordingPlugin.h"
#include "ZephanController.h"

namespace {

const QString deviceName = QStringLiteral("Zephan-4f01");

// The target of the re-read after a factory reset.
class RefreshTarget : public QObject
{
    Q_OBJECT
public:
    int refreshes = 0;
public slots:
    void on_refresh_pushButton_clicked() { ++refreshes; }
};

// Member order matters: model and controller are built with the addresses of plugin, model and
// window, so what they point to is declared first and destroyed last.
struct Bench
{
    Bench()
    {
        factory.models = QStringList { "Zephan" };
        plugin.setFactory(&factory);
        auto *d = new DanteDevice;
        d->setName(deviceName);
        d->setModel("Zephan");
        d->setMcuVersion(0x00010002);
        list.addDeviceByName(d, taDevice::DEV_TYPE_DANTE);
        plugin.setDevice(d);
        controller.createDataItems();
    }

    // Items whose value differs from the defaults, as "KEY=value" in key order.
    QStringList changed() const
    {
        // A second controller, without plugin or window, fills a second model, so the defaults
        // come from createDataItems itself and not from a copy kept here.
        KeyValue::DataModel defaults(nullptr);
        ZephanController fresh(nullptr, &defaults, nullptr);
        fresh.createDataItems();
        QStringList out;
        for (const QString &key : model.keys()) {
            const QVariant now = model.item(key)->value();
            if (now != defaults.item(key)->value())
                out << key + "=" + (now.userType() == QMetaType::QByteArray ? now.toByteArray().toHex() : now.toString());
        }
        return out;
    }

    DanteDevices list;
    RecordingFactory factory;
    RecordingPlugin plugin;
    RefreshTarget window;
    KeyValue::DataModel model { &plugin };
    ZephanController controller { &plugin, &model, &window };
};

// Builds a zero-filled block of size bytes and sets the given {offset, value} pairs; offsets must
// be below size. Negative levels are given as two's complement bytes: 0xEC is 236 - 256 = -20.
QByteArray gstatReply(std::initializer_list<QPair<int, int>> bytes, int size = 38)
{
    QByteArray block(size, '\0');
    for (const auto &b : bytes)
        block[b.first] = char(b.second);
    return "ACK GSTAT " + block;
}

} // namespace

class TestZephanController : public QObject
{
    Q_OBJECT

private slots:
    void itemsAndDefaults();
    void replies_data();
    void replies();
    void statusBlock_data();
    void statusBlock();
    void replyEntry();
    void commands_data();
    void commands();
    void maskMutedOutputSurvivesPreset();
    void burstGivesOneRedraw();
    void factoryResetRereads();
    void sendingNeedsDevice();
};

void TestZephanController::itemsAndDefaults()
{
    Bench b;
    QStringList expected { "FAN", "HPLIMIT", "ID", "METERS", "OMM", "OMV" };
    for (int n = 1; n <= 16; ++n)
        expected << QString("OM%1").arg(n) << QString("OV%1").arg(n);
    expected << "TEMP1" << "TEMP2";
    // The model's keys come in string order, where OM10 stands before OM2, so the list built by
    // number has to be sorted.
    expected.sort();
    QCOMPARE(b.model.keys(), expected);
    QCOMPARE(b.model.item("OM5")->value(), QVariant(false));
    QCOMPARE(b.model.item("TEMP1")->value(), QVariant(0.0));
    QVERIFY(!b.model.item("METERS")->value().isValid());
    for (const char *key : { "ID", "TEMP1", "TEMP2", "METERS" })
        QVERIFY(!b.model.item(key)->inSnapshot());
    for (const char *key : { "HPLIMIT", "OMM", "OMV", "OM16", "OV1", "FAN" })
        QVERIFY(b.model.item(key)->inSnapshot());
}

void TestZephanController::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<bool>("redraw"); // the GUI refresh timer was (re)started
    QTest::addColumn<int>("nextStates");

    QByteArray gov0 = "ACK GOV 0";
    // QMap sorts its keys as strings, the order changed() reports in, so allOvs can be compared
    // directly. Output n gets level -n, which exposes a value stored under the wrong output.
    QMap<QString, int> ovs;
    for (int n = 1; n <= 16; ++n) {
        gov0 += " " + QByteArray::number(-n);
        ovs.insert(QString("OV%1").arg(n), -n);
    }
    QStringList allOvs;
    for (auto it = ovs.cbegin(); it != ovs.cend(); ++it)
        allOvs << QString("%1=%2").arg(it.key()).arg(it.value());

    QTest::newRow("ID") << QByteArray("ACK ID 1\r\n") << QStringList { "ID=1" } << true << 0;
    // The word after QUERY is passed over; the next two are the temperatures. They start no
    // redraw, but emit nextState and start the temperature timer. With one of them missing,
    // nothing is stored.
    QTest::newRow("QUERY") << QByteArray("ACK QUERY x 41.5 39\r\n") << QStringList { "TEMP1=41.5", "TEMP2=39" } << false << 1;
    QTest::newRow("QUERY without temperatures") << QByteArray("ACK QUERY x 41.5\r\n") << QStringList() << false << 0;
    QTest::newRow("SOMV before SOM") << QByteArray("ACK SOMV 5\r\n") << QStringList { "OMV=5" } << true << 0;
    QTest::newRow("GOMV") << QByteArray("ACK GOMV -20\r\n") << QStringList { "OMV=-20" } << true << 0;
    QTest::newRow("GOMM before GOM") << QByteArray("ACK GOMM 1\r\n") << QStringList { "OMM=1" } << true << 0;
    QTest::newRow("SHPLIMIT") << QByteArray("ACK SHPLIMIT 6\r\n") << QStringList { "HPLIMIT=6" } << true << 0;
    QTest::newRow("GHPLIMIT") << QByteArray("ACK GHPLIMIT -3\r\n") << QStringList { "HPLIMIT=-3" } << true << 0;
    // The mask is hexadecimal with bit 0 for output 1: 8001 has bits 0 and 15 set, so OM1 and OM16
    // become true.
    QTest::newRow("GOM mask") << QByteArray("ACK GOM 0 8001\r\n") << QStringList { "OM1=true", "OM16=true" } << true << 0;
    QTest::newRow("SOM channel") << QByteArray("ACK SOM 3 1\r\n") << QStringList { "OM3=1" } << true << 0;
    QTest::newRow("SOM channel 17") << QByteArray("ACK SOM 17 1\r\n") << QStringList() << false << 0;
    QTest::newRow("SOM channel -1") << QByteArray("ACK SOM -1 1\r\n") << QStringList() << false << 0;
    QTest::newRow("SOM without value") << QByteArray("ACK SOM 3\r\n") << QStringList() << false << 0;
    QTest::newRow("SOV channel") << QByteArray("ACK SOV 12 -20\r\n") << QStringList { "OV12=-20" } << true << 0;
    QTest::newRow("SOV without value") << QByteArray("ACK SOV\r\n") << QStringList() << false << 0;
    // Unlike a missing value, an unreadable one still starts the redraw, though OV2 ends up equal
    // to its default.
    QTest::newRow("SOV not a number") << QByteArray("ACK SOV 2 loud\r\n") << QStringList() << true << 0;
    QTest::newRow("GOV all") << gov0 + "\r\n" << allOvs << true << 0;
    QTest::newRow("GOV all short") << QByteArray("ACK GOV 0 1 2 3\r\n") << QStringList() << false << 0;
    QTest::newRow("SFAN") << QByteArray("ACK SFAN 1\r\n") << QStringList { "FAN=1" } << true << 0;
    QTest::newRow("GFAN") << QByteArray("ACK GFAN 1") << QStringList { "FAN=1" } << true << 0;
    QTest::newRow("GSM") << QByteArray("ACK GSM 0 2 FE\r\n") << QStringList { "METERS=0002fe" } << false << 0;
    // Meter words are hexadecimal and cut to their low 8 bits: 1FF gives ff.
    QTest::newRow("GSM low bytes") << QByteArray("ACK GSM 1FF 10\r\n") << QStringList { "METERS=ff10" } << false << 0;
    QTest::newRow("refusal") << QByteArray("NACK SOV 3 -20\r\n") << QStringList() << false << 0;
    QTest::newRow("first line only") << QByteArray("ACK SOMM 1\r\nACK SOV 2 5\r\n") << QStringList { "OMM=1" } << true << 0;
    // The length is passed because the text holds a NUL: 10 characters, the NUL and 8 more make
    // 19. ID must keep its default.
    QTest::newRow("text ends at NUL") << QByteArray("ACK SFAN 1\0ACK ID 1", 19) << QStringList { "FAN=1" } << true << 0;
    QTest::newRow("unknown word") << QByteArray("ACK XYZ 1\r\n") << QStringList() << false << 0;
}

void TestZephanController::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, changed);
    QFETCH(bool, redraw);
    QFETCH(int, nextStates);

    Bench b;
    QSignalSpy next(&b.controller, &ZephanController::nextState);
    QSignalSpy meters(&b.controller, &ZephanController::updateMeters);
    QSignalSpy dev(&b.model, &BaseDataModel::DevDataChanged);
    QSignalSpy ui(&b.model, &BaseDataModel::UiDataChanged);
    QCOMPARE(b.controller.ReceiveData(deviceName, reply), 0);
    QCOMPARE(b.changed(), changed);
    QCOMPARE(b.controller.guiTimer()->isActive(), redraw);
    QCOMPARE(b.controller.temperatureTimer()->isActive(), nextStates == 1 && reply.contains("QUERY"));
    QCOMPARE(next.size(), nextStates);
    QCOMPARE(meters.size(), reply.startsWith("ACK GSM") ? 1 : 0);
    // Storing a reply emits neither change signal, and after 20 ms of event loop the plugin has
    // logged nothing: a reply must not go back to the device as a command.
    QCOMPARE(dev.size() + ui.size(), 0);
    QTest::qWait(20);
    QVERIFY(b.plugin.log.isEmpty());
}

// Bytes 0 to 15 are signed levels and 16 to 31 the mutes; byte 32 gives OMV and byte 34 HPLIMIT,
// where 0xFA reads as -6. Bytes 33, 35 and 36 are all 1 and yield OMM, ID and FAN; the 0x55 in
// byte 37 shows up in no item. In the second row 13 and 10 are levels, so the block must not be
// cut at a line end. One byte short, in the last row, and even the level at offset 0 is dropped.
void TestZephanController::statusBlock_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("changed");

    QTest::newRow("levels, mutes and settings")
        << gstatReply({ { 0, 0xEC }, { 15, 24 }, { 16, 1 }, { 31, 7 }, { 32, 0x18 }, { 33, 1 },
               { 34, 0xFA }, { 35, 1 }, { 36, 1 }, { 37, 0x55 } })
        << QStringList { "FAN=1", "HPLIMIT=-6", "ID=1", "OM1=1", "OM16=7", "OMM=1", "OMV=24", "OV1=-20", "OV16=24" };
    // Every unmuted output now holds integer 0 where the default was false.
    QTest::newRow("CR and LF inside the block")
        << gstatReply({ { 2, '\r' }, { 3, '\n' }, { 4, 0x80 } }) + "\r\n"
        << QStringList { "OV3=13", "OV4=10", "OV5=-128" };
    QTest::newRow("37 bytes") << gstatReply({ { 0, 0xEC } }, 37) << QStringList();
}

void TestZephanController::statusBlock()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, changed);

    Bench b;
    QSignalSpy next(&b.controller, &ZephanController::nextState);
    QCOMPARE(b.controller.ReceiveData(deviceName, reply), 0);
    QStringList got = b.changed();
    // Stored integers read the same as the boolean defaults they replace.
    got.erase(std::remove_if(got.begin(), got.end(), [](const QString &s) { return s.endsWith("=0"); }), got.end());
    QCOMPARE(got, changed);
    QCOMPARE(next.size(), changed.isEmpty() ? 0 : 1);
    QCOMPARE(b.controller.guiTimer()->isActive(), !changed.isEmpty());
    // Byte 17 was 0, yet OM2 is now an int: the block stores the byte as a number, which is also
    // why OM16 can read 7.
    if (!changed.isEmpty())
        QCOMPARE(b.model.item("OM2")->value().userType(), int(QMetaType::Int));
}

// ReceiveData returns 1 for another device name, where case counts, 2 for text that is neither ACK
// nor NACK, and 0 for a reply it recognises, a refusal included.
void TestZephanController::replyEntry()
{
    Bench b;
    QCOMPARE(b.controller.ReceiveData("zephan-4f01", "ACK ID 1\r\n"), 1);
    QCOMPARE(b.controller.ReceiveData(deviceName, "HELLO\r\n"), 2);
    QCOMPARE(b.controller.ReceiveData(deviceName, "NACK ID\r\n"), 0);
    QVERIFY(b.changed().isEmpty());
}

// Values may arrive as text. Mutes and switches understand "true" and "false", whereas a level is
// read as a number, so "true" gives 0 for OV1. An empty command means nothing may be sent: TEMP1
// and METERS are readings, and OV17 lies past the 16 outputs.
void TestZephanController::commands_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("command");

    QTest::newRow("OV7") << "OV7" << QVariant(-20) << "SOV 7 -20\r";
    QTest::newRow("OM16 bool") << "OM16" << QVariant(true) << "SOM 16 1\r";
    QTest::newRow("OMV") << "OMV" << QVariant(-10) << "SOMV -10\r";
    QTest::newRow("OMM") << "OMM" << QVariant(1) << "SOMM 1\r";
    QTest::newRow("HPLIMIT") << "HPLIMIT" << QVariant(6) << "SHPLIMIT 6\r";
    QTest::newRow("FAN") << "FAN" << QVariant(1) << "SFAN 1\r";
    QTest::newRow("ID bool") << "ID" << QVariant(true) << "ID 1\r";
    QTest::newRow("ID text") << "ID" << QVariant("false") << "ID 0\r";
    QTest::newRow("level as text") << "OV3" << QVariant("-20") << "SOV 3 -20\r";
    QTest::newRow("mute as text true") << "OM3" << QVariant("true") << "SOM 3 1\r";
    QTest::newRow("fan as text false") << "FAN" << QVariant("false") << "SFAN 0\r";
    QTest::newRow("master mute as text 1") << "OMM" << QVariant("1") << "SOMM 1\r";
    QTest::newRow("level as text true") << "OV1" << QVariant("true") << "SOV 1 0\r";
    QTest::newRow("TEMP1") << "TEMP1" << QVariant(5) << "";
    QTest::newRow("METERS") << "METERS" << QVariant(QByteArray("\x01")) << "";
    QTest::newRow("unknown key") << "OV17" << QVariant(1) << "";
}

void TestZephanController::commands()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, command);

    Bench b;
    // The edit goes to the model, not to the controller, so this also covers the connection
    // between them. Comparing whole lists rejects a second command.
    b.model.uiUpdateItemData(key, value);
    QCOMPARE(b.plugin.only("set:"), command.isEmpty() ? QStringList() : QStringList { command });
}

// Mask 0004 has bit 2 set, which is OM3. It must be saved as "true" and, loaded into a second
// Bench, turn into SOM 3 1. Loading also sends values equal to the target's defaults, as SOM 2 0
// shows, so the device is set even where the model sees no change.
void TestZephanController::maskMutedOutputSurvivesPreset()
{
    Bench b;
    b.controller.ReceiveData(deviceName, "ACK GOM 0 0004\r\n");
    QByteArray preset;
    b.model.saveSnapshot(preset);
    QVERIFY(preset.contains("<OM3>true</OM3>"));
    QVERIFY(preset.contains("<OM2>false</OM2>"));

    Bench target;
    QVERIFY(target.model.loadSnapshot(preset, false));
    const QStringList sent = target.plugin.only("set:");
    QVERIFY(sent.contains("SOM 3 1\r"));
    QVERIFY(sent.contains("SOM 2 0\r"));
    QVERIFY(sent.contains("SFAN 0\r"));
}

void TestZephanController::burstGivesOneRedraw()
{
    Bench b;
    QSignalSpy gui(&b.controller, &ZephanController::updateGui);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i) {
        b.controller.ReceiveData(deviceName, QByteArray("ACK SOV 1 ") + QByteArray::number(i));
        QTest::qWait(100);
    }
    // The loop ends with a 100 ms wait, so the last reply came about 100 ms before now. The redraw
    // has to follow it by at least 450 ms, because each reply restarts the timer.
    const qint64 last = clock.elapsed() - 100;
    QVERIFY(gui.isEmpty());
    QTRY_COMPARE(gui.size(), 1);
    QVERIFY(clock.elapsed() - last >= 450);
    QTest::qWait(700);
    QCOMPARE(gui.size(), 1);
    QCOMPARE(b.model.item("OV1")->value(), QVariant(9));
}

// The change flags are cleared when DEFAULTS is sent, before the device answers. The re-read waits
// for the ACK and then for more than 700 ms.
void TestZephanController::factoryResetRereads()
{
    Bench b;
    b.plugin.setSettingsChanged(true);
    b.controller.sendFactoryReset();
    QCOMPARE(b.plugin.only("set:"), QStringList { "DEFAULTS\r" });
    QVERIFY(!b.plugin.settingsChanged());
    QVERIFY(!b.plugin.unappliedChanges());
    b.controller.ReceiveData(deviceName, "ACK DEFAULTS\r\n");
    QTest::qWait(700);
    QCOMPARE(b.window.refreshes, 0);
    QTRY_COMPARE(b.window.refreshes, 1);
}

// Without a device, the sending calls and an edit in the model must all end without a log entry.
// With one, the log prefixes show that a query and a no-wait message take different routes through
// the plugin.
void TestZephanController::sendingNeedsDevice()
{
    RecordingPlugin plugin;
    KeyValue::DataModel model(&plugin);
    ZephanController controller(&plugin, &model, nullptr);
    controller.createDataItems();
    controller.sendQueryCommand();
    controller.sendUdpMessageNoDev("X\r");
    controller.sendUdpMessage("Zephan-4f01", "X\r");
    controller.sendUdpMessageNoDevNoWait("X\r");
    controller.sendFactoryReset();
    model.uiUpdateItemData("OV1", 3);
    QVERIFY(plugin.log.isEmpty());

    Bench b;
    b.controller.sendQueryCommand();
    b.controller.sendUdpMessageNoDevNoWait("GSM\r");
    QCOMPARE(b.plugin.log.mid(0, 2), QStringList({ "get:QUERY\r", "nowait:GSM\r" }));
}

QTEST_MAIN(TestZephanController)
#include "tst_zephan_controller.moc"
