/*
 * Checks the layers below the window without any widgets: reading the data model version, patching
 * stored replies from confirmed sets, copying binary blocks and running the start-up query. The
 * first three call their function directly on a DataModel or a string, with data rows giving input
 * and outcome. The query tests go through QueryRun, where the state machine's requests are
 * recorded, answered through the event loop and handed to the dispatcher, whose hooks push the
 * machine on. A test that inspects the query therefore has to let the event loop run before it
 * compares.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

#include "AES67Device.h"
#include "CorvanDataModel.h"
#include "DerivedStateMachine.h"
#include "JsonReplyDispatcher.h"

using corvan::DataModel;

namespace {

// Text that does not parse to a JSON object gives an empty object rather than a failure, so a typo
// in a test literal shows up only as a failed comparison.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Builds the compact form of a successful reply. QJsonObject keeps its keys sorted, so the bytes
// come out as cmd, param, result, value whatever the order written here.
QByteArray okReply(const QString &cmd, const QString &param, const QJsonValue &value)
{
    return QJsonDocument(QJsonObject { { "result", "OK" }, { "cmd", cmd }, { "param", param }, { "value", value } })
        .toJson(QJsonDocument::Compact);
}

// Lets a data row name the stored reply it patches as plain text; the pointer to member then
// selects that field in the test's own model.
QJsonObject DataModel::*member(const QString &name)
{
    static const QHash<QString, QJsonObject DataModel::*> members {
        { "inputsReply", &DataModel::inputsReply }, { "outputsReply", &DataModel::outputsReply },
        { "dspAnalogInReply", &DataModel::dspAnalogInReply }, { "dspUsbInReply", &DataModel::dspUsbInReply },
        { "dspAnalogOutReply", &DataModel::dspAnalogOutReply }, { "dspAes67OutReply", &DataModel::dspAes67OutReply },
        { "logicInReply", &DataModel::logicInReply }, { "logicOutReply", &DataModel::logicOutReply },
        { "logicOutPortReply", &DataModel::logicOutPortReply }, { "eventsReply", &DataModel::eventsReply },
        { "flexIoModesReply", &DataModel::flexIoModesReply }, { "functionGenReply", &DataModel::functionGenReply },
        { "ptpReply", &DataModel::ptpReply }, { "usbReply", &DataModel::usbReply },
        { "daisyPowerReply", &DataModel::daisyPowerReply } };
    // A name that is not in the table yields a null member pointer, which patchFamilies() catches
    // with its QVERIFY before it dereferences anything.
    return members.value(name);
}

} // namespace

class TestCorvanProtocol : public QObject
{
    Q_OBJECT
private slots:
    void versionFromString_data();
    void versionFromString();
    void patchFamilies_data();
    void patchFamilies();
    void qosPairAndRefusedReply();
    void binCopy_data();
    void binCopy();
    void queryOrder_data();
    void queryOrder();
    void queryAdvancesOnlyOnItsPath();
};

// The version is the number at the start of the fourth underscore-separated part.
// "corvan_data_model_2.1.json" splits into corvan, data, model and 2.1.json, hence 2.1, while
// "data_model_2.1.json" has three parts and gives 0.0. Empty parts count: in "a__c_1.5.json" the
// second part is empty, which still leaves 1.5.json in fourth place.
void TestCorvanProtocol::versionFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("version");
    QTest::newRow("2.1") << "corvan_data_model_2.1.json" << 2.1;
    QTest::newRow("1.9") << "corvan_data_model_1.9.json" << 1.9;
    QTest::newRow("no suffix") << "a_b_c_2.0" << 2.0;
    QTest::newRow("more parts") << "a_b_c_2.1_extra.json" << 2.1;
    QTest::newRow("three parts") << "data_model_2.1.json" << 0.0;
    QTest::newRow("empty parts kept") << "a__c_1.5.json" << 1.5;
    QTest::newRow("no number") << "a_b_c_x.json" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
}

void TestCorvanProtocol::versionFromString()
{
    QFETCH(QString, text);
    QFETCH(double, version);
    // QCOMPARE takes doubles with a relative tolerance, so 2.1 need not match to the last bit.
    // Against 0.0 that tolerance shrinks to nothing, so the fallback has to be exactly zero.
    QCOMPARE(DerivedStateMachine::versionFromString(text), version);
}

// The digit that opens a row name groups the paths by shape: an indexed field, a nested field, a
// filter object, a band, a bare index and so on. Rows without a digit cover paths or values that
// do not fit the stored reply. A new path shape needs a row here with neighbouring data in
// "before", so that damage beside the target shows.
void TestCorvanProtocol::patchFamilies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("patched");
    // The outcomes travel as int, the type of the "patched" column, and patchFamilies() casts the
    // function's result the same way.
    const int stored = int(corvan::Patched::Stored);
    const int nothing = int(corvan::Patched::Nothing);
    // The two channels differ in gain, so a patch that lands on the wrong element or drops sibling
    // fields changes the comparison.
    const QByteArray usbIn = R"({"value":[{"mute":false,"invert":true,"gain":-3},{"mute":false,"invert":true,"gain":-4}]})";
    QTest::newRow("1: usb in mute as bool") << "/preset/dsp/usb_in/1/mute" << "dspUsbInReply" << usbIn << QByteArray("true")
                                            << QByteArray(R"({"value":[{"mute":false,"invert":true,"gain":-3},{"mute":true,"invert":true,"gain":-4}]})")
                                            << stored;
    // A device may confirm a switch with a number. The store has to hold a JSON true, because 1
    // and true are different values when QJsonObjects are compared.
    QTest::newRow("1: confirmed 1 reads true") << "/preset/dsp/usb_in/0/mute" << "dspUsbInReply" << usbIn << QByteArray("1")
                                               << QByteArray(R"({"value":[{"mute":true,"invert":true,"gain":-3},{"mute":false,"invert":true,"gain":-4}]})")
                                               << stored;
    // A gain that is not a whole number ends as 0, not as 2 or 3, which is also what
    // QJsonValue::toInt() returns for such a double. The result still counts as stored.
    QTest::newRow("1: gain 2.5 stored as 0") << "/preset/inputs/0/gain" << "inputsReply"
                                             << QByteArray(R"({"value":[{"gain":4,"pad":"none"}]})") << QByteArray("2.5")
                                             << QByteArray(R"({"value":[{"gain":0,"pad":"none"}]})") << stored;
    QTest::newRow("1: pad text") << "/preset/outputs/0/pad" << "outputsReply" << QByteArray(R"({"value":[{"pad":"none"}]})")
                                 << QByteArray(R"("40dB")") << QByteArray(R"({"value":[{"pad":"40dB"}]})") << stored;
    QTest::newRow("1: port mode") << "/preset/logic_out_port/1/mode" << "logicOutPortReply"
                                  << QByteArray(R"({"value":[{"mode":"a"},{"mode":"b","polarity":["x","y"]}]})")
                                  << QByteArray(R"("general_purpose")")
                                  << QByteArray(R"({"value":[{"mode":"a"},{"mode":"general_purpose","polarity":["x","y"]}]})")
                                  << stored;
    // The field sits one object deeper than in the first group. Both the limiter's "enable" and
    // the output's "gain" have to survive the rewrite of the nested object.
    QTest::newRow("2: limiter threshold") << "/preset/dsp/analog_out/2/limiter/threshold" << "dspAnalogOutReply"
                                          << QByteArray(R"({"value":[{},{},{"gain":1,"limiter":{"enable":true,"threshold":0}}]})")
                                          << QByteArray("-6")
                                          << QByteArray(R"({"value":[{},{},{"gain":1,"limiter":{"enable":true,"threshold":-6}}]})")
                                          << stored;
    // The filter is replaced as a whole by the confirmed object, while the other filter of the
    // same input stays as it was.
    QTest::newRow("3: filter object") << "/preset/dsp/analog_in/0/hpf" << "dspAnalogInReply"
                                      << QByteArray(R"({"value":[{"hpf":{"freq":20},"lpf":{"freq":9}}]})")
                                      << QByteArray(R"({"enable":true,"freq":80})")
                                      << QByteArray(R"({"value":[{"hpf":{"enable":true,"freq":80},"lpf":{"freq":9}}]})")
                                      << stored;
    // Two indexes are at work: input 0 first, then band 1 within its "peq" array. Bands 0 and 2
    // keep their values.
    QTest::newRow("4: band 1 of input 0") << "/preset/dsp/analog_in/0/peq/1" << "dspAnalogInReply"
                                          << QByteArray(R"({"value":[{"peq":[{"q":1},{"q":2},{"q":3}]}]})")
                                          << QByteArray(R"({"q":9})")
                                          << QByteArray(R"({"value":[{"peq":[{"q":1},{"q":9},{"q":3}]}]})") << stored;
    // The path ends in the index, so the array element itself is the target. The number 1 becomes
    // true here as well.
    QTest::newRow("5: logic out state") << "/preset/logic_out/2" << "logicOutReply"
                                        << QByteArray(R"({"value":[false,false,false]})") << QByteArray("1")
                                        << QByteArray(R"({"value":[false,false,true]})") << stored;
    QTest::newRow("5: event entry") << "/preset/events/0" << "eventsReply" << QByteArray(R"({"value":[{"trigger":"none"}]})")
                                    << QByteArray(R"({"trigger":"usb_connect","uri":"udp://a"})")
                                    << QByteArray(R"({"value":[{"trigger":"usb_connect","uri":"udp://a"}]})") << stored;
    // Flex I/O modes report an outcome of their own instead of Stored, so a caller can tell this
    // change from an ordinary one.
    QTest::newRow("6: flex 4") << "/system/flex_io_modes/1" << "flexIoModesReply" << QByteArray(R"({"value":["input","input"]})")
                               << QByteArray(R"("output")") << QByteArray(R"({"value":["input","output"]})")
                               << int(corvan::Patched::FlexIo);
    // Here "value" is an object without an array, and the "param" kept beside it in the stored
    // reply must not be lost.
    QTest::newRow("7: tone frequency") << "/system/function_gen/frequency" << "functionGenReply"
                                       << QByteArray(R"({"param":"/system/function_gen","value":{"enable":true,"frequency":1}})")
                                       << QByteArray("440")
                                       << QByteArray(R"({"param":"/system/function_gen","value":{"enable":true,"frequency":440}})")
                                       << stored;
    QTest::newRow("7: usb mode") << "/preset/usb/mode" << "usbReply" << QByteArray(R"({"value":{"mode":"2x2"}})")
                                 << QByteArray(R"("speakerphone_ec")") << QByteArray(R"({"value":{"mode":"speakerphone_ec"}})")
                                 << int(corvan::Patched::UsbMode);
    QTest::newRow("8: daisy power from 0") << "/system/daisy_power" << "daisyPowerReply" << QByteArray(R"({"value":true})")
                                           << QByteArray("0") << QByteArray(R"({"value":false})") << stored;
    // Index 2 in a list of two: the list is neither extended nor changed, and the outcome says so.
    QTest::newRow("index outside the array") << "/preset/dsp/usb_in/2/mute" << "dspUsbInReply" << usbIn << QByteArray("true")
                                             << usbIn << nothing;
    // With no reply stored so far, a confirmation does not create a partial one; the entry stays
    // an empty object.
    QTest::newRow("nothing stored yet") << "/preset/logic_out/7" << "logicOutReply" << QByteArray("{}") << QByteArray("true")
                                        << QByteArray("{}") << nothing;
    // QString::toInt() turns "x" into 0, so without a check of the conversion this row would mute
    // channel 0.
    QTest::newRow("index no number") << "/preset/dsp/usb_in/x/mute" << "dspUsbInReply" << usbIn << QByteArray("true")
                                     << usbIn << nothing;
    QTest::newRow("band outside peq") << "/preset/dsp/analog_in/0/peq/2" << "dspAnalogInReply"
                                      << QByteArray(R"({"value":[{"peq":[{"q":1}]}]})") << QByteArray(R"({"q":9})")
                                      << QByteArray(R"({"value":[{"peq":[{"q":1}]}]})") << nothing;
    // Text confirmed for a numeric field becomes 0 and replaces the old -3. The outcome is Stored,
    // not Nothing, because the path itself was valid.
    QTest::newRow("wrong value type") << "/preset/dsp/usb_in/0/gain" << "dspUsbInReply" << usbIn << QByteArray(R"("loud")")
                                      << QByteArray(R"({"value":[{"mute":false,"invert":true,"gain":0},{"mute":false,"invert":true,"gain":-4}]})")
                                      << stored;
}

// Stores "before" in the field named by the row, applies a confirmed set and compares both the
// outcome and the whole stored object, so that lost siblings count as failures too.
void TestCorvanProtocol::patchFamilies()
{
    QFETCH(QString, path);
    QFETCH(QString, entry);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    QFETCH(int, patched);
    DataModel model;
    QJsonObject DataModel::*m = member(entry);
    QVERIFY(m);
    model.*m = QJsonDocument::fromJson(before).object();
    // The value is wrapped in an array because a JSON document is parsed here from an object or
    // array at its top; a bare true or "40dB" might not be accepted alone.
    const QJsonValue v = QJsonDocument::fromJson("[" + value + "]").array().at(0);
    const QJsonObject reply = QJsonDocument::fromJson(okReply("set", path, v)).object();
    QCOMPARE(int(corvan::applySetReply(model, reply)), patched);
    QCOMPARE(model.*m, QJsonDocument::fromJson(after).object());
}

// One confirmed set of the QoS pair has to reach two stored replies: 46 goes to the audio entry
// and 56 to the PTP entry. Just the "value" is exchanged, so the "param" of the audio reply stays.
void TestCorvanProtocol::qosPairAndRefusedReply()
{
    DataModel model;
    model.audioQosReply = obj(R"({"param":"/system/aes67/qos/audio","value":34})");
    model.ptpQosReply = obj(R"({"value":46})");
    corvan::applySetReply(model, obj(R"({"result":"OK","cmd":"set","param":"/system/aes67/qos","value":{"audio":46,"ptp":56}})"));
    QCOMPARE(model.audioQosReply, obj(R"({"param":"/system/aes67/qos/audio","value":46})"));
    QCOMPARE(model.ptpQosReply, obj(R"({"value":56})"));
    // A refusal changes nothing.
    model.daisyPowerReply = obj(R"({"value":true})");
    // The path and value would be acceptable here; the result "ERROR" alone has to stop the patch.
    QCOMPARE(corvan::applySetReply(model, obj(R"({"result":"ERROR","cmd":"set","param":"/system/daisy_power","value":false})")),
        corvan::Patched::Nothing);
    QCOMPARE(model.daisyPowerReply, obj(R"({"value":true})"));
}

// The expected count is the smallest of the announced size, the bytes present and the 3248 bytes
// of the gain block. With 100 announced and 3248 present, 100 are copied; with 3248 announced and
// 50 present, 50. A reply without the zero byte, or with a negative size, copies nothing.
void TestCorvanProtocol::binCopy_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("present");
    QTest::addColumn<bool>("zero");
    QTest::addColumn<int>("copied");
    QTest::newRow("whole block") << 3248 << 3248 << true << 3248;
    QTest::newRow("size beyond the block") << 4000 << 4000 << true << 3248;
    QTest::newRow("fewer announced") << 100 << 3248 << true << 100;
    QTest::newRow("fewer present than announced") << 3248 << 50 << true << 50;
    QTest::newRow("no byte 0") << 3248 << 3248 << false << 0;
    QTest::newRow("negative size") << -5 << 10 << true << 0;
}

void TestCorvanProtocol::binCopy()
{
    QFETCH(int, size);
    QFETCH(int, present);
    QFETCH(bool, zero);
    QFETCH(int, copied);
    // A binary reply is a JSON header, one zero byte and then the raw data. The size is taken from
    // the row and may disagree with what follows.
    QByteArray reply = QJsonDocument(QJsonObject { { "result", "OK" }, { "cmd", "get_bin" },
                                         { "param", "/preset/dsp/mixer_gains" }, { "size", size } })
                           .toJson(QJsonDocument::Compact);
    if (zero)
        reply += '\0';
    reply += QByteArray(present, '\x11');
    DataModel model;
    // The pattern covers gains and mutes together, so a copy that runs past its limit into the
    // mutes overwrites a 0x22 and is noticed.
    std::memset(model.mixerBlock(), 0x22, DataModel::MixerBytes);
    // The limit given is the size of the gains, although the memory checked afterwards is the
    // larger MixerBytes.
    QCOMPARE(corvan::copyBinBlock(reply, model.mixer.mixerGains, DataModel::GainBytes), copied);
    const QByteArray block(model.mixerBlock(), DataModel::MixerBytes);
    QCOMPARE(block.left(copied), QByteArray(copied, '\x11'));
    // The rest of the gains and the mute block behind them keep their old contents.
    QCOMPARE(block.mid(copied), QByteArray(DataModel::MixerBytes - copied, '\x22'));
}

namespace {

// A device answering every get of the query with a value of its path.
struct QueryRun
{
    // Parent of the machine and context of the queued answers: an answer still pending when the
    // run ends is discarded with this object instead of being called.
    QObject owner;
    AES67Device device;
    DataModel model;
    JsonReplyDispatcher dispatcher;
    DerivedStateMachine *machine = new DerivedStateMachine(&owner);
    // The requests as text in the order sent, which the tests compare literally, including the
    // spelling of the JSON.
    QStringList sent;
    bool finished = false;

    // With answer set to false the requests are still recorded but get no reply, so a test can
    // dispatch its own. Everything is connected before start(), so the first request is not
    // missed.
    explicit QueryRun(const QString &dataModel, bool answer = true)
    {
        device.setName(QStringLiteral("Corvan-t"));
        // The query advances through these two hooks: the dispatcher reports the path of an
        // accepted reply and the machine decides whether that is the step it waits for. The binary
        // blocks need the second hook, or the query would stop at the mixer gains.
        dispatcher.afterGet = [this](const JsonReply &r) { machine->replyAccepted(r.param); };
        dispatcher.afterGetBin = [this](const JsonReply &r) { machine->replyAccepted(r.param); };
        QObject::connect(machine, &DerivedStateMachine::sm_finished, &owner, [this] { finished = true; });
        QObject::connect(machine, &DerivedStateMachine::sendVelmarAsciiGetRequest, &owner,
            [this, dataModel, answer](const QString &, const QByteArray &bytes) {
                sent << QString::fromLatin1(bytes);
                if (!answer)
                    return;
                const QJsonObject req = QJsonDocument::fromJson(bytes).object();
                QByteArray reply;
                if (req.contains("get_bin")) {
                    // Four bytes are announced behind the zero. The literal starts with a zero
                    // itself, so its length has to be given, or it would be read as an empty
                    // string.
                    reply = QJsonDocument(QJsonObject { { "result", "OK" }, { "cmd", "get_bin" },
                                              { "param", req.value("get_bin") }, { "size", 4 } })
                                .toJson(QJsonDocument::Compact)
                        + QByteArray("\0\1\2\3\4", 5);
                } else {
                    const QString path = req.value("get").toString();
                    // Apart from /info, a get is answered with its own path as the value, so a
                    // reply filed under the wrong entry can be recognised by its content.
                    const QJsonValue v = path == "/info" ? QJsonValue(QJsonObject { { "data_model", dataModel } })
                                                         : QJsonValue(path);
                    reply = okReply("get", path, v);
                }
                // The reply is posted rather than dispatched at once. A direct call would re-enter
                // the machine while it is still emitting the signal that carries the request.
                QMetaObject::invokeMethod(&owner, [this, reply] { dispatcher.dispatch(reply); }, Qt::QueuedConnection);
            });
        machine->setDevice(&device);
        machine->setTarget(&model, &dispatcher);
        machine->setup();
        machine->start();
    }
};

} // namespace

// The data model version decides two things: the USB path moves to /system from 2.0 on, and the
// logic-output ports and events are asked for only above 2.0. At exactly 2.0 the new path is
// therefore used without the optional requests. A name without a version counts as an old model.
void TestCorvanProtocol::queryOrder_data()
{
    QTest::addColumn<QString>("dataModel");
    QTest::addColumn<QString>("usbPath");
    QTest::addColumn<bool>("optionalRows");
    QTest::newRow("2.1") << "corvan_data_model_2.1.json" << "/system/usb" << true;
    QTest::newRow("2.0") << "corvan_data_model_2.0.json" << "/system/usb" << false;
    QTest::newRow("1.9") << "corvan_data_model_1.9.json" << "/preset/usb" << false;
    QTest::newRow("no version") << "corvan.json" << "/preset/usb" << false;
}

void TestCorvanProtocol::queryOrder()
{
    QFETCH(QString, dataModel);
    QFETCH(QString, usbPath);
    QFETCH(bool, optionalRows);
    QueryRun run(dataModel);
    // The wait runs the event loop, which carries both the posted answers and the machine's own
    // transitions.
    QTRY_VERIFY_WITH_TIMEOUT(run.finished, 10000);
    // The 27 steps of the start-up query, in the device's order: the function generator after
    // the two binary mixer blocks; the logic-output ports and the events only above 2.0.
    QStringList expected { R"({"get":"/info"})", R"({"get":"/system/device_name"})",
        R"({"get":"/system/network_mode"})", R"({"get":"/system/ctrl_network"})",
        R"({"get":"/system/aes67_network"})", R"({"get":"/system/flex_io_modes"})",
        QStringLiteral(R"({"get":"%1"})").arg(usbPath), R"({"get":"/status"})",
        R"({"get":"/system/daisy_power"})", R"({"get":"/preset/logic_in"})",
        R"({"get":"/preset/logic_out"})" };
    if (optionalRows)
        expected << R"({"get":"/preset/logic_out_port"})";
    expected << R"({"get":"/system/aes67/qos/audio"})" << R"({"get":"/system/aes67/qos/ptp"})"
             << R"({"get":"/system/aes67/ptp"})" << R"({"get":"/preset/inputs"})"
             << R"({"get":"/preset/outputs"})" << R"({"get":"/preset/dsp/analog_in"})"
             << R"({"get":"/preset/dsp/aes67_in"})" << R"({"get":"/preset/dsp/usb_in"})"
             << R"({"get":"/preset/dsp/analog_out"})" << R"({"get":"/preset/dsp/aes67_out"})"
             << R"({"get":"/preset/dsp/usb_out"})" << R"({"get_bin":"/preset/dsp/mixer_gains"})"
             << R"({"get_bin":"/preset/dsp/mixer_mutes"})" << R"({"get":"/system/function_gen"})";
    if (optionalRows)
        expected << R"({"get":"/preset/events"})";
    QCOMPARE(run.sent, expected);
    // There are 25 fixed requests; the ports and the events make it 27.
    QCOMPARE(run.sent.size(), optionalRows ? 27 : 25);
    // Each get's whole reply is stored under its entry; the blocks take the bytes behind the 0.
    QCOMPARE(run.model.usbReply.value("param").toString(), usbPath);
    // The answer echoed the path as its value, so this text proves that the right reply was filed
    // here.
    QCOMPARE(run.model.functionGenReply.value("value").toString(), QStringLiteral("/system/function_gen"));
    QCOMPARE(QByteArray(run.model.mixer.mixerMutes, 4), QByteArray("\1\2\3\4", 4));
    // An entry that was not asked for must stay empty, otherwise it would look as if the device
    // had events.
    QCOMPARE(run.model.eventsReply.isEmpty(), !optionalRows);
}

// A step is left only by an accepted reply for its own path. A foreign path, a refusal and a
// repeated answer are each dispatched by hand and must not trigger another request.
void TestCorvanProtocol::queryAdvancesOnlyOnItsPath()
{
    QueryRun run(QStringLiteral("corvan_data_model_2.1.json"), false);
    QTRY_COMPARE_WITH_TIMEOUT(run.sent, QStringList { R"({"get":"/info"})" }, 5000);
    // A poll reply queued before the query began, and a refused reply of the step itself.
    run.dispatcher.dispatch(okReply("get", "/status", QJsonObject()));
    run.dispatcher.dispatch(R"({"result":"ERROR","cmd":"get","param":"/info"})");
    // Nothing can be awaited when the point is that nothing happens, so the event loop runs for a
    // fixed time before the count is checked.
    QTest::qWait(200);
    QCOMPARE(run.sent.size(), 1);
    // The early status reply is not stored either. Even with an empty value the whole reply would
    // have made this entry non-empty.
    QVERIFY(run.model.statusReply.isEmpty());
    // The matching path moves the query on, and its data model name is one the version reader
    // accepts.
    run.dispatcher.dispatch(okReply("get", "/info", QJsonObject { { "data_model", "a_b_c_2.1" } }));
    QTRY_COMPARE_WITH_TIMEOUT(run.sent.size(), 2, 5000);
    QCOMPARE(run.sent.last(), QStringLiteral(R"({"get":"/system/device_name"})"));
    // A second answer of the same step moves nothing further.
    run.dispatcher.dispatch(okReply("get", "/info", QJsonObject()));
    QTest::qWait(200);
    QCOMPARE(run.sent.size(), 2);
}

QTEST_MAIN(TestCorvanProtocol)
#include "tst_corvan_protocol.moc"
