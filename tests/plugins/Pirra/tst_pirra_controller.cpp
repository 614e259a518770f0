/*
 * Feeds PirraController text replies, datagrams and item edits within the process and checks which
 * model items change, which commands leave and which signals fire. A test builds a Bench, which
 * joins a device, a recording plugin, a model and the controller; incoming bytes enter through
 * ReceiveData or one of the handleMulticast methods, and outgoing commands are read back from the
 * plugin's log. Item state is compared as a difference from a freshly filled model, so a row names
 * just what should move and a stray change fails it. Redraws are delayed by a timer, so tests look
 * at whether it runs, call emitUpdateGui themselves or wait for it.
 */
#include <QtTest>
#include <QUdpSocket>

#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DataItem.h"
#include "KeyValueDataModel.h"
#include "PirraController.h"
#include "RecordingPlugin.h"

namespace {

// The datagram rows below spell this name out as literal text, so a change here has to be made in
// those rows too.
const QString deviceName = QStringLiteral("Pirra-2c07");

// One connected set of objects per test or data row, so no item value, log entry or running timer
// carries over from one row to the next.
struct Bench
{
    Bench()
    {
        factory.models = QStringList { "Pirra" };
        plugin.setFactory(&factory);
        auto *d = new DanteDevice;
        d->setName(deviceName);
        d->setModel("Pirra");
        d->setMcuVersion(0x00010002);
        // foreignSenderIgnored compares sender addresses with this one.
        d->setAddress(QHostAddress("127.0.0.1"));
        list.addDeviceByName(d, taDevice::DEV_TYPE_DANTE);
        plugin.setDevice(d);
        // Creates the items that replies and edits act on, so it has to run before a test touches
        // the model.
        controller.createDataItems();
    }

    // Items whose value differs from the defaults, as "KEY=value" in key order.
    QStringList changed() const
    {
        // The defaults come from a second controller and model filled by the same createDataItems,
        // so no table of defaults has to be kept here. After "ACK PP 0 1 0", PP1 is 1 and PP2
        // holds its default 0, so the result is just "PP1=1".
        KeyValue::DataModel defaults(nullptr);
        PirraController fresh(nullptr, &defaults, nullptr);
        fresh.createDataItems();
        QStringList out;
        for (const QString &key : model.keys()) {
            const QVariant now = model.item(key)->value();
            // Comparing as text ignores the type inside the variant: a default stored as the
            // number 1 and a received "1" count as equal.
            if (now.toString() != defaults.item(key)->value().toString())
                out << key + "=" + now.toString();
        }
        return out;
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, and the model takes the plugin's address while the controller takes both, so the
    // controller has to come last and go first.
    DanteDevices list;
    RecordingFactory factory;
    RecordingPlugin plugin;
    KeyValue::DataModel model { &plugin };
    PirraController controller { &plugin, &model, nullptr };
};

} // namespace

// Qt Test runs the private slots as tests, except those ending in _data, which supply the rows for
// the slot of the same name. A new test therefore needs its declaration here, and a renamed one
// needs its _data slot renamed with it.
class TestPirraController : public QObject
{
    Q_OBJECT

private slots:
    void itemsAndDefaults();
    void replies_data();
    void replies();
    void replyEntry();
    void commands_data();
    void commands();
    void presetSendsAddressesWithPorts();
    void controlResponses_data();
    void controlResponses();
    void metering_data();
    void metering();
    void gatewayLines_data();
    void gatewayLines();
    void listenersFollowSettings();
    void foreignSenderIgnored();
    void burstGivesOneRedraw();
    void sendingNeedsDevice();
};

void TestPirraController::itemsAndDefaults()
{
    Bench b;
    const QStringList order { "ID", "PP1", "PP2", "IG1", "IG2", "IM1", "IM2", "IM3", "OM1", "AMT", "LPT",
        "SD", "CMM", "CA", "CP", "MA", "MP", "AMM", "AA", "AP", "APBR", "APM", "LED", "SR", "METER_RX1",
        "METER_TX1", "METER_TX2", "METER_TX3", "MIX" };
    // keys() returns sorted names, so this list is sorted before the comparison. A missing item
    // fails it as much as an extra one.
    QStringList sorted = order;
    sorted.sort();
    QCOMPARE(b.model.keys(), sorted);
    // These stay out of saved presets; the group after them has to be in. The key is passed as the
    // failure message, so a failing loop names the item.
    for (const char *key : { "ID", "SD", "SR", "METER_RX1", "METER_TX3" })
        QVERIFY2(!b.model.item(key)->inSnapshot(), key);
    for (const char *key : { "PP1", "CMM", "CA", "CP", "APBR", "APM", "LED", "MIX" })
        QVERIFY2(b.model.item(key)->inSnapshot(), key);
    QCOMPARE(b.model.item("APM")->value(), QVariant("PELOK"));
    QCOMPARE(b.model.item("MIX")->value(), QVariant("00 9c 9c 00 9c 9c"));
    QCOMPARE(b.model.item("CP")->value(), QVariant("49495"));
    QCOMPARE(b.model.item("APBR")->value(), QVariant(9600));
    QCOMPARE(b.model.item("LED")->value(), QVariant(1));
    QCOMPARE(b.model.item("METER_TX2")->value(), QVariant(253));
}

// Rows for replies(). The changed column lists items in key order, not in the order of the reply,
// because Bench::changed() walks the sorted keys.
void TestPirraController::replies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<bool>("redraw"); // the GUI refresh timer was (re)started
    QTest::addColumn<int>("nextStates");
    // Log entries with their "get:" or "set:" prefix, so a row also fixes the way a command was
    // sent.
    QTest::addColumn<QStringList>("queued");

    const QStringList none;
    QTest::newRow("ID changes nothing") << QByteArray("ACK ID 1\r") << none << false << 0 << none;
    // Two of the pairs make a change. FOO names no item, X=1=2 has a second equals sign and LED
    // has no value, and none of these may stop the pairs around them from being read.
    QTest::newRow("query pairs") << QByteArray("ACK QUERY ID=0 PP1=1 IG1=20 FOO=3 CA=239.70.1.0 X=1=2 LED\r\n")
                                 << QStringList { "IG1=20", "PP1=1" } << true << 1 << none;
    QTest::newRow("query keeps text") << QByteArray("ACK QUERY APM=PELKO SR=44100")
                                      << QStringList { "APM=PELKO", "SR=44100" } << true << 1 << none;
    QTest::newRow("PP channel 2") << QByteArray("ACK PP 2 1\r") << QStringList { "PP2=1" } << true << 0 << none;
    // Channel 0 stands for all channels. A single value goes to each of them, while one value per
    // channel is spread in order, as the next rows show.
    QTest::newRow("PP all one value") << QByteArray("ACK PP 0 1") << QStringList { "PP1=1", "PP2=1" } << true << 0 << none;
    QTest::newRow("PP all each") << QByteArray("ACK PP 0 1 0") << QStringList { "PP1=1" } << true << 0 << none;
    QTest::newRow("IM all each") << QByteArray("ACK IM 0 1 0 1") << QStringList { "IM1=1", "IM3=1" } << true << 0 << none;
    // Two values for three channels are not one per channel, so the first is used for all. IM2
    // becomes 1 here although the second value is 0.
    QTest::newRow("IM all short") << QByteArray("ACK IM 0 1 0") << QStringList { "IM1=1", "IM2=1", "IM3=1" } << true << 0 << none;
    QTest::newRow("IG negative") << QByteArray("ACK IG 1 -8") << QStringList { "IG1=-8" } << true << 0 << none;
    QTest::newRow("IM channel 3") << QByteArray("ACK IM 3 1") << QStringList { "IM3=1" } << true << 0 << none;
    // PP has two channels and IM has three. A channel outside that range is dropped without a
    // redraw.
    QTest::newRow("PP channel 3") << QByteArray("ACK PP 3 1") << none << false << 0 << none;
    QTest::newRow("IM channel -1") << QByteArray("ACK IM -1 1") << none << false << 0 << none;
    // Qt's number conversion returns 0 for text that is no number, and 0 means all channels here,
    // so a failed conversion has to be told apart from a real 0.
    QTest::newRow("IG channel word") << QByteArray("ACK IG x 1") << none << false << 0 << none;
    QTest::newRow("PP without value") << QByteArray("ACK PP 1") << none << false << 0 << none;
    QTest::newRow("OM") << QByteArray("ACK OM 1") << QStringList { "OM1=1" } << true << 0 << none;
    QTest::newRow("AMT") << QByteArray("ACK AMT 120") << QStringList { "AMT=120" } << true << 0 << none;
    QTest::newRow("LPT") << QByteArray("ACK LPT 30") << QStringList { "LPT=30" } << true << 0 << none;
    QTest::newRow("LPT without value") << QByteArray("ACK LPT") << none << false << 0 << none;
    // This acknowledgement carries no mixer values, so the controller asks for them with MM and
    // the item stays as it was until that answer arrives.
    QTest::newRow("MMC asks for the mixer") << QByteArray("ACK MMC") << none << false << 1 << QStringList { "get:MM\r" };
    // The leading 3 and 2 are not stored; MIX receives just the six values after them.
    QTest::newRow("MM") << QByteArray("ACK MM 3 2 00 9c fa 00 9c 9c\r") << QStringList { "MIX=00 9c fa 00 9c 9c" } << true << 1 << none;
    // A full reply has ten fields, counting ACK and MM. This one has five values instead of six
    // and is dropped whole, so MIX never holds a partial set.
    QTest::newRow("MM nine fields") << QByteArray("ACK MM 3 2 00 9c fa 00 9c") << none << false << 0 << none;
    QTest::newRow("SD") << QByteArray("ACK SD 2") << QStringList { "SD=2" } << true << 0 << none;
    QTest::newRow("CMM") << QByteArray("ACK CMM 1") << QStringList { "CMM=1" } << true << 0 << none;
    // One reply writes two items, the address and its port. If the port is absent, as in the next
    // row, neither is written, so the two stay a matching pair.
    QTest::newRow("CA") << QByteArray("ACK CA 239.1.2.3 6000") << QStringList { "CA=239.1.2.3", "CP=6000" } << true << 0 << none;
    QTest::newRow("CA without port") << QByteArray("ACK CA 239.1.2.3") << none << false << 0 << none;
    QTest::newRow("MA") << QByteArray("ACK MA 239.1.2.4 6002") << QStringList { "MA=239.1.2.4", "MP=6002" } << true << 0 << none;
    QTest::newRow("AA") << QByteArray("ACK AA 239.1.2.5 6004") << QStringList { "AA=239.1.2.5", "AP=6004" } << true << 0 << none;
    QTest::newRow("AMM") << QByteArray("ACK AMM 1") << QStringList { "AMM=1" } << true << 0 << none;
    QTest::newRow("SR text") << QByteArray("ACK SR 96000") << QStringList { "SR=96000" } << true << 0 << none;
    QTest::newRow("LED") << QByteArray("ACK LED 0") << QStringList { "LED=0" } << true << 0 << none;
    // This row and the three after it are known acknowledgements that leave the items alone and
    // start no redraw.
    QTest::newRow("MC") << QByteArray("ACK MC 100") << none << false << 0 << none;
    QTest::newRow("PELKO") << QByteArray("ACK PELKO 6") << none << false << 0 << none;
    QTest::newRow("MODEL") << QByteArray("ACK MODEL Lark") << none << false << 0 << none;
    QTest::newRow("GETMAC") << QByteArray("ACK GETMAC 00:11") << none << false << 0 << none;
    // A refusal changes nothing, yet replies() still expects ReceiveData to return 0 for it, as
    // for an accepted line.
    QTest::newRow("refusal") << QByteArray("NACK PP 1 1") << none << false << 0 << none;
    QTest::newRow("first line only") << QByteArray("ACK LED 0\r\nACK PP 1 1") << QStringList { "LED=0" } << true << 0 << none;
    // The explicit length is needed because the array would otherwise end at the NUL: 8
    // characters, the NUL and 9 more make 18. The part after the NUL must not be read, so LED
    // keeps its value.
    QTest::newRow("text ends at NUL") << QByteArray("ACK OM 1\0ACK LED 0", 18) << QStringList { "OM1=1" } << true << 0 << none;
    QTest::newRow("unknown word") << QByteArray("ACK XYZ 1") << none << false << 0 << none;
}

void TestPirraController::replies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, changed);
    QFETCH(bool, redraw);
    QFETCH(int, nextStates);
    QFETCH(QStringList, queued);

    Bench b;
    QSignalSpy next(&b.controller, &PirraController::nextState);
    QSignalSpy dev(&b.model, &BaseDataModel::DevDataChanged);
    QSignalSpy ui(&b.model, &BaseDataModel::UiDataChanged);
    // 0 is the result for a line from this device that begins with ACK or NACK, even when its
    // content is then ignored. replyEntry covers the other results.
    QCOMPARE(b.controller.ReceiveData(deviceName, reply), 0);
    QCOMPARE(b.changed(), changed);
    // No event loop has run since ReceiveData, so the timer cannot have fired yet and isActive()
    // shows whether the reply started it.
    QCOMPARE(b.controller.guiTimer()->isActive(), redraw);
    QCOMPARE(next.size(), nextStates);
    // A reply must raise neither model signal; the interface learns of the new value through the
    // timed redraw.
    QCOMPARE(dev.size() + ui.size(), 0);
    QCOMPARE(b.plugin.log.filter(QRegularExpression("^(get|set):")), queued);
}

// Checks the results for input that is turned away: 1 for another device's name, compared with
// case, and 2 for text that does not begin with a known answer word.
void TestPirraController::replyEntry()
{
    Bench b;
    QCOMPARE(b.controller.ReceiveData("pirra-2c07", "ACK LED 0\r"), 1);
    QCOMPARE(b.controller.ReceiveData(deviceName, "HELLO\r"), 2);
    // The text ends at the NUL in first place, so the controller sees an empty line and the ACK
    // behind it does not count. The length is 1 + 9 = 10.
    QCOMPARE(b.controller.ReceiveData(deviceName, QByteArray("\0ACK LED 0", 10)), 2);
    QVERIFY(b.changed().isEmpty());
}

void TestPirraController::commands_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // An empty text means that the edit must send nothing.
    QTest::addColumn<QString>("command");

    QTest::newRow("IG2") << "IG2" << QVariant(20) << "IG 2 20\r";
    // A boolean has to go out as 1; QVariant would turn true into the word "true".
    QTest::newRow("ID bool") << "ID" << QVariant(true) << "ID 1\r";
    QTest::newRow("PP2") << "PP2" << QVariant(1) << "PP 2 1\r";
    QTest::newRow("IM1") << "IM1" << QVariant(1) << "IM 1 1\r";
    // The digit at the end of the key becomes the channel argument: IM3 with value 0 gives "IM 3
    // 0".
    QTest::newRow("IM3") << "IM3" << QVariant(0) << "IM 3 0\r";
    // OM1 has a digit too but is sent without a channel, so the 1 in this command is the value.
    QTest::newRow("OM1") << "OM1" << QVariant(1) << "OM 1\r";
    QTest::newRow("AMT") << "AMT" << QVariant(600) << "AMT 600\r";
    QTest::newRow("LPT text") << "LPT" << QVariant("30") << "LPT 30\r";
    QTest::newRow("IG1 negative") << "IG1" << QVariant(-8) << "IG 1 -8\r";
    QTest::newRow("CMM") << "CMM" << QVariant(1) << "CMM 1\r";
    QTest::newRow("AMM") << "AMM" << QVariant(1) << "AMM 1\r";
    QTest::newRow("LED") << "LED" << QVariant(0) << "LED 0\r";
    // For the address keys the edit carries address and port in one text, which is passed on
    // unchanged behind the command word.
    QTest::newRow("CA") << "CA" << QVariant("239.1.2.3 6000") << "CA 239.1.2.3 6000\r";
    QTest::newRow("MA") << "MA" << QVariant("239.1.2.4 6002") << "MA 239.1.2.4 6002\r";
    QTest::newRow("AA") << "AA" << QVariant("239.1.2.5 6004") << "AA 239.1.2.5 6004\r";
    // The item holds just the six values; the command puts "MM 3 2" in front, the same form in
    // which a reply brings them.
    QTest::newRow("MIX") << "MIX" << QVariant("00 9c 9c 00 fa 9c") << "MM 3 2 00 9c 9c 00 fa 9c\r";
    // The remaining rows are items that can change in the model but have no command of their own,
    // and a key that has no item.
    QTest::newRow("SR") << "SR" << QVariant(44100) << "";
    QTest::newRow("SD") << "SD" << QVariant(1) << "";
    QTest::newRow("APM") << "APM" << QVariant("PELKO") << "";
    QTest::newRow("meter") << "METER_TX1" << QVariant(1) << "";
    QTest::newRow("unknown key") << "PP3" << QVariant(1) << "";
}

void TestPirraController::commands()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, command);

    Bench b;
    // This is the route of a user's edit. The command is in the log when the call returns, so no
    // wait is needed before the comparison.
    b.model.uiUpdateItemData(key, value);
    // only("set:") gives the entries without their prefix, and comparing the whole list also
    // catches a command sent twice.
    QCOMPARE(b.plugin.only("set:"), command.isEmpty() ? QStringList() : QStringList { command });
}

// A preset stores an address and its port as separate elements, but the device takes them in one
// command. The test checks that loading a preset joins them again and never sends an address
// alone.
void TestPirraController::presetSendsAddressesWithPorts()
{
    Bench b;
    b.controller.ReceiveData(deviceName, "ACK CA 239.1.2.3 6000");
    b.controller.ReceiveData(deviceName, "ACK MA 239.1.2.4 6002");
    b.controller.ReceiveData(deviceName, "ACK IM 2 1");
    QByteArray preset;
    b.model.saveSnapshot(preset);
    QVERIFY(preset.contains("<CA>239.1.2.3</CA>"));
    QVERIFY(preset.contains("<CP>6000</CP>"));

    Bench target;
    QVERIFY(target.model.loadSnapshot(preset, false));
    const QStringList sent = target.plugin.only("set:");
    QVERIFY(sent.contains("CA 239.1.2.3 6000\r"));
    QVERIFY(sent.contains("MA 239.1.2.4 6002\r"));
    // AA was never changed, so its default address and port go out. A preset sets every stored
    // item, not just those that were edited.
    QVERIFY(sent.contains("AA 239.70.1.0 49495\r"));
    QVERIFY(sent.contains("IM 2 1\r"));
    QVERIFY(sent.contains("MM 3 2 00 9c 9c 00 9c 9c\r"));
    // The pattern matches an address command that ends right after the address, with no port
    // behind it.
    for (const QString &line : sent)
        QVERIFY2(!QRegularExpression("^(CA|MA|AA) \\S+\r$").match(line).hasMatch(), qPrintable(line));

    // A file with one half only: it goes out with the other half the panel holds, once loaded.
    QString lone = QString::fromUtf8(preset);
    // What remains is the address of one pair and the port of the other, so both directions of
    // filling in the missing half are covered.
    lone.remove(QRegularExpression("<CP>[^<]*</CP>")).remove(QRegularExpression("<MA>[^<]*</MA>"));
    Bench third;
    QVERIFY(third.model.loadSnapshot(lone.toUtf8(), false));
    QVERIFY(third.plugin.only("set:").filter(QRegularExpression("^(CA|MA) ")).isEmpty());
    // The joined commands are postponed past the end of the load, so the event loop has to run
    // before they appear.
    QTest::qWait(10);
    const QStringList later = third.plugin.only("set:");
    // The address comes from the file and the port 49495 from the panel's defaults; the next line
    // has it the other way round.
    QVERIFY(later.contains("CA 239.1.2.3 49495\r"));
    QVERIFY(later.contains("MA 239.70.1.0 6002\r"));
    // Exactly one command per pair: a half must not be sent first and then repeated with its
    // partner.
    QCOMPARE(later.filter(QRegularExpression("^(CA|MA) ")).size(), 2);
}

// These datagrams carry the device name where a direct reply has ACK. The rest is read by the same
// rules, so a QUERY again raises nextState.
void TestPirraController::controlResponses_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<int>("nextStates");

    QTest::newRow("AMM") << QByteArray("Pirra-2c07 AMM 1") << QStringList { "AMM=1" } << 0;
    QTest::newRow("query") << QByteArray("Pirra-2c07 QUERY LED=0") << QStringList { "LED=0" } << 1;
    QTest::newRow("other name") << QByteArray("Pirra-9999 AMM 1") << QStringList() << 0;
    QTest::newRow("empty") << QByteArray() << QStringList() << 0;
    QTest::newRow("refusal") << QByteArray("Pirra-2c07 NACK AMM 1") << QStringList() << 0;
}

void TestPirraController::controlResponses()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QStringList, changed);
    QFETCH(int, nextStates);

    Bench b;
    QSignalSpy next(&b.controller, &PirraController::nextState);
    // The handler takes just the bytes, so the test needs no socket. The sender's address is a
    // separate matter, checked through fromDevice.
    b.controller.handleMulticastControlResponse(datagram);
    QCOMPARE(b.changed(), changed);
    QCOMPARE(next.size(), nextStates);
}

void TestPirraController::metering_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<int>("emitted");

    // Levels are hexadecimal: 01 is 1 and ff is 255. TX2=fd is 253, which is already the default
    // of METER_TX2, so that item is not in the list.
    QTest::newRow("four levels") << QByteArray("Pirra-2c07 RX1=01 TX1=00 TX2=fd TX3=ff")
                                 << QStringList { "METER_RX1=1", "METER_TX1=0", "METER_TX3=255" } << 1;
    // The signal reports a datagram from this device, not a changed level, so it fires once even
    // if no name was known.
    QTest::newRow("unknown names") << QByteArray("Pirra-2c07 TX9=01 LEVEL=00 RX1") << QStringList() << 1;
    // Text that is not hexadecimal is stored as 0 rather than skipped.
    QTest::newRow("not hex") << QByteArray("Pirra-2c07 TX1=zz") << QStringList { "METER_TX1=0" } << 1;
    QTest::newRow("other name") << QByteArray("Orvel-1 RX1=01") << QStringList() << 0;
    QTest::newRow("empty") << QByteArray() << QStringList() << 0;
}

void TestPirraController::metering()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QStringList, changed);
    QFETCH(int, emitted);

    Bench b;
    QSignalSpy meters(&b.controller, &PirraController::updateMeters);
    b.controller.handleMulticastMetering(datagram);
    QCOMPARE(b.changed(), changed);
    QCOMPARE(meters.size(), emitted);
    // Levels reach the interface through updateMeters at once and must not start the delayed
    // redraw.
    QVERIFY(!b.controller.guiTimer()->isActive());
}

void TestPirraController::gatewayLines_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QStringList>("lookups");
    QTest::addColumn<QStringList>("lines");

    // The datagram is cut at carriage returns and the device name removed. Each ACK or NACK line
    // is handed on in order, and the word after ACK MODEL is also used to look up a panel.
    QTest::newRow("model and version") << QByteArray("Pirra-2c07 ACK MODEL X\rACK VERSION 1.0\r")
                                       << QStringList { "X" } << QStringList { "ACK MODEL X", "ACK VERSION 1.0" };
    // The name may be followed by a colon as well as a space.
    QTest::newRow("query and version") << QByteArray("Pirra-2c07:ACK QUERY\rACK VERSION\r")
                                       << QStringList() << QStringList { "ACK QUERY", "ACK VERSION" };
    // A refused or incomplete MODEL line is still handed on, but starts no lookup.
    QTest::newRow("refused model") << QByteArray("Pirra-2c07 NACK MODEL\r") << QStringList() << QStringList { "NACK MODEL" };
    QTest::newRow("short model") << QByteArray("Pirra-2c07 ACK MODEL\r") << QStringList() << QStringList { "ACK MODEL" };
    QTest::newRow("lines without ACK") << QByteArray("Pirra-2c07 hello\rworld\r") << QStringList() << QStringList();
    QTest::newRow("other name") << QByteArray("Orvel-1 ACK MODEL X\r") << QStringList() << QStringList();
}

void TestPirraController::gatewayLines()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QStringList, lookups);
    QFETCH(QStringList, lines);

    Bench b;
    QSignalSpy lookup(&b.plugin, &TavroPlugin::getPlugin);
    QSignalSpy recv(&b.controller, &PirraController::recvPelkoMessage);
    b.controller.handleMulticastGateway(datagram);
    QStringList gotLookups, gotLines;
    for (const auto &args : lookup)
        gotLookups << args.at(0).toString();
    for (const auto &args : recv)
        gotLines << QString::fromLatin1(args.at(0).toByteArray());
    QCOMPARE(gotLookups, lookups);
    QCOMPARE(gotLines, lines);
}

void TestPirraController::listenersFollowSettings()
{
    Bench b;
    // Calls the redraw directly instead of waiting for its timer, because this is the step that
    // opens and closes listeners to match the items. With the defaults, just the metering listener
    // is open.
    b.controller.emitUpdateGui();
    QVERIFY(!b.controller.socket(PirraController::Control));
    QVERIFY(!b.controller.socket(PirraController::Gateway));
    QUdpSocket *metering = b.controller.socket(PirraController::Metering);
    QVERIFY(metering);
    QCOMPARE(b.controller.listenPort(PirraController::Metering), QString("49495"));

    b.controller.ReceiveData(deviceName, "ACK CMM 1");
    b.controller.ReceiveData(deviceName, "ACK CA 239.1.2.3 6000");
    // AMM governs the gateway listener and CMM the control listener. Neither opens before the next
    // emitUpdateGui, so several settings can arrive first and be applied together.
    b.controller.handleMulticastControlResponse("Pirra-2c07 AMM 1");
    b.controller.emitUpdateGui();
    QVERIFY(b.controller.socket(PirraController::Control));
    // A real socket is bound here, so the machine running the test must allow port 6000 to be
    // opened.
    QCOMPARE(b.controller.socket(PirraController::Control)->localPort(), quint16(6000));
    QCOMPARE(b.controller.listenAddress(PirraController::Control), QString("239.1.2.3"));
    QVERIFY(b.controller.socket(PirraController::Gateway));
    QCOMPARE(b.controller.socket(PirraController::Metering), metering); // unchanged, kept

    b.controller.ReceiveData(deviceName, "ACK AMM 0");
    b.controller.ReceiveData(deviceName, "ACK MP notaport");
    b.controller.ReceiveData(deviceName, "ACK MA 239.1.2.4 x");
    b.controller.emitUpdateGui();
    QVERIFY(!b.controller.socket(PirraController::Gateway));
    // Closing a listener also clears its address and port.
    QVERIFY(b.controller.listenAddress(PirraController::Gateway).isEmpty());
    QVERIFY(b.controller.listenPort(PirraController::Gateway).isEmpty());
    QVERIFY(b.controller.socket(PirraController::Metering));
    // A port that is not a number is recorded as it came, and the listener entry keeps a socket.
    QCOMPARE(b.controller.listenPort(PirraController::Metering), QString("x"));
}

void TestPirraController::foreignSenderIgnored()
{
    Bench b;
    QVERIFY(b.controller.fromDevice(QHostAddress("127.0.0.1")));
    // A socket that serves both IPv4 and IPv6 reports an IPv4 sender in this mapped form, so it
    // has to count as the same address.
    QVERIFY(b.controller.fromDevice(QHostAddress("::ffff:127.0.0.1")));
    QVERIFY(!b.controller.fromDevice(QHostAddress("127.0.0.2")));
    RecordingPlugin plugin;
    KeyValue::DataModel model(&plugin);
    // This plugin was given no device, so there is no address to match and a sender has to be
    // refused.
    PirraController alone(&plugin, &model, nullptr);
    QVERIFY(!alone.fromDevice(QHostAddress("127.0.0.1")));
}

void TestPirraController::burstGivesOneRedraw()
{
    Bench b;
    QSignalSpy gui(&b.controller, &PirraController::updateGui);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 widestGap = 0;
    // Ten replies about 100 ms apart take longer than the 500 ms delay. Each restarts the timer,
    // so a steady run gives no redraw until it ends.
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            QTest::qWait(100);
        widestGap = qMax(widestGap, clock.elapsed() - last);
        last = clock.elapsed();
        b.controller.ReceiveData(deviceName, QByteArray("ACK IG 1 ") + QByteArray::number(i));
    }
    // A loaded machine may stretch a 100 ms pause past the 500 ms; then a redraw is due early.
    if (widestGap < 400)
        QVERIFY(gui.isEmpty());
    // Redraws that a slow machine caused during the loop are counted here, so the checks below
    // still ask for exactly one more.
    const int early = gui.size();
    QTRY_COMPARE(gui.size(), early + 1);
    // The limit is below 500 ms because Qt's default timers may fire slightly early.
    QVERIFY(clock.elapsed() - last >= 450);
    // Longer than the delay, so a second redraw would have shown by now.
    QTest::qWait(700);
    QCOMPARE(gui.size(), early + 1);
}

// Without a device no way of sending, nor an edit, may reach the plugin. With one, the log prefix
// shows which way each call took.
void TestPirraController::sendingNeedsDevice()
{
    RecordingPlugin plugin;
    KeyValue::DataModel model(&plugin);
    PirraController controller(&plugin, &model, nullptr);
    controller.createDataItems();
    controller.sendQueryCommand();
    controller.sendUdpMessageNoDev("X\r");
    controller.sendUdpMessage("Pirra-2c07", "X\r");
    controller.sendUdpMessageNoDevNoWait("X\r");
    controller.sendFactoryReset();
    model.uiUpdateItemData("PP1", 1);
    QVERIFY(plugin.log.isEmpty());

    Bench b;
    b.plugin.setSettingsChanged(true);
    b.controller.sendQueryCommand();
    b.controller.sendUdpMessageNoDevNoWait("MC 100\r");
    b.controller.sendFactoryReset();
    // Compares just the first three entries; what may follow the reset is left open.
    QCOMPARE(b.plugin.log.mid(0, 3), QStringList({ "get:QUERY\r", "nowait:MC 100\r", "set:DEFAULTS\r" }));
    QVERIFY(!b.plugin.settingsChanged());
    QVERIFY(!b.plugin.unappliedChanges());
}

QTEST_MAIN(TestPirraController)
#include "tst_pirra_controller.moc"
