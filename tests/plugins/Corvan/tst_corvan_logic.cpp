/*
 * Checks the functions that turn user choices into device JSON and stored JSON back into view
 * values: logic inputs, ports, USB events, event URIs and the power source. Nearly all cases are
 * table rows, each fed to one function or to a writer followed by its reader. Writers are compared
 * as exact JSON text, readers field by field. No device or window is involved, and the tests share
 * no state, so they can run in any order.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>

#include "CorvanLogic.h"
#include "JsonRequests.h"

using namespace corvan;

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object, so a typo
// in a row would be tested as if it were {}.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// An unparsable text or a top level that is not an array gives an empty array, with no error
// raised.
QJsonArray arr(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

} // namespace

class TestCorvanLogic : public QObject
{
    Q_OBJECT
private slots:
    void logicInSet_data();
    void logicInSet();
    void logicInRoundTrip_data();
    void logicInRoundTrip();
    void storedLogicIn_data();
    void storedLogicIn();
    void ports_data();
    void ports();
    void eventPlacement_data();
    void eventPlacement();
    void eventEntries_data();
    void eventEntries();
    void storedEvents_data();
    void storedEvents();
    void status_data();
    void status();
};

// Mode is 0 for none, 1 for digital and 2 for telephony_phone_mute; trigger is 0 for rising, 1 for
// falling and 2 for both. QJsonObject keeps its keys sorted, so the expected texts list them
// alphabetically, whatever order the writer inserts them in.
void TestCorvanLogic::logicInSet_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<bool>("udp");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<double>("version");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none clears address, port and actions") << 0 << 2 << false << true << "10.0.0.9" << 2.1
        << R"({"set":"/preset/logic_in/1","value":{"ip":"0.0.0.0","mode":"none","on_fall":{"action":"none","data":""},"on_rise":{"action":"none","data":""},"port":0}})";
    // The choice also holds "F" for the falling edge; an edge outside the trigger is written with
    // action none and its text is dropped.
    QTest::newRow("digital rising udp") << 1 << 0 << false << true << "10.0.0.9" << 2.1
        << R"({"set":"/preset/logic_in/1","value":{"ip":"10.0.0.9","mode":"digital","on_fall":{"action":"none","data":""},"on_rise":{"action":"send_udp","data":"R"},"port":5000}})";
    QTest::newRow("falling leaves rising none") << 1 << 1 << false << false << "10.0.0.9" << 2.1
        << R"({"set":"/preset/logic_in/1","value":{"ip":"10.0.0.9","mode":"digital","on_fall":{"action":"send_tcp","data":"F"},"on_rise":{"action":"none","data":""},"port":5000}})";
    // The _bin suffix changes only the action name: "R" and "F" go out as given, so in binary mode
    // the caller must supply text that is already base64.
    QTest::newRow("both binary tcp") << 1 << 2 << true << false << "10.0.0.9" << 2.1
        << R"({"set":"/preset/logic_in/1","value":{"ip":"10.0.0.9","mode":"digital","on_fall":{"action":"send_tcp_bin","data":"F"},"on_rise":{"action":"send_tcp_bin","data":"R"},"port":5000}})";
    QTest::newRow("loopback is a local command even binary") << 1 << 2 << true << true << "127.0.0.1" << 2.1
        << R"({"set":"/preset/logic_in/1","value":{"ip":"127.0.0.1","mode":"digital","on_fall":{"action":"local_cmd","data":"F"},"on_rise":{"action":"local_cmd","data":"R"},"port":5000}})";
    QTest::newRow("telephony mode name") << 2 << 2 << false << true << "127.0.0.1" << 2.1
        << R"({"set":"/preset/logic_in/1","value":{"ip":"127.0.0.1","mode":"telephony_phone_mute","on_fall":{"action":"local_cmd","data":"F"},"on_rise":{"action":"local_cmd","data":"R"},"port":5000}})";
    // Same choice as the digital rising row, so the version alone accounts for the dropped mode
    // key.
    QTest::newRow("2.0 has no mode key") << 1 << 0 << false << true << "10.0.0.9" << 2.0
        << R"({"set":"/preset/logic_in/1","value":{"ip":"10.0.0.9","on_fall":{"action":"none","data":""},"on_rise":{"action":"send_udp","data":"R"},"port":5000}})";
}

void TestCorvanLogic::logicInSet()
{
    QFETCH(int, mode);
    QFETCH(int, trigger);
    QFETCH(bool, binary);
    QFETCH(bool, udp);
    QFETCH(QString, ip);
    QFETCH(double, version);
    QFETCH(QString, expected);
    LogicInChoice c;
    c.mode = mode;
    c.trigger = trigger;
    c.binary = binary;
    c.udp = udp;
    c.riseData = "R";
    c.fallData = "F";
    c.ip = ip;
    c.port = 5000;
    // Qualified because the test method of the same name hides the free function inside this
    // class. Index 1 ends up in the path, /preset/logic_in/1.
    QCOMPARE(QString::fromLatin1(jsonToBytes(corvan::logicInSet(1, c, version))), expected);
}

void TestCorvanLogic::logicInRoundTrip_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<bool>("udp");
    QTest::addColumn<double>("version");
    QTest::newRow("digital rising tcp") << 1 << 0 << false << false << 2.1;
    // Only the falling edge names a protocol here, since the rising one is written as none. A
    // reader that looked at the rising edge alone would lose TCP.
    QTest::newRow("digital falling tcp keeps tcp") << 1 << 1 << false << false << 2.1;
    QTest::newRow("digital both binary udp") << 1 << 2 << true << true << 2.1;
    // Version 2.0 writes no mode key, so the reader has to infer digital from the edge actions.
    QTest::newRow("digital at 2.0 read from actions") << 1 << 1 << true << false << 2.0;
}

void TestCorvanLogic::logicInRoundTrip()
{
    QFETCH(int, mode);
    QFETCH(int, trigger);
    QFETCH(bool, binary);
    QFETCH(bool, udp);
    QFETCH(double, version);
    // The payloads hold bytes outside printable ASCII, 0x01, 0x02 and 0xff, to show that they
    // survive the trip through a JSON string.
    const QByteArray rise("\x01\x02rise", 6);
    const QByteArray fall("fall\xff", 5);
    LogicInChoice c;
    c.mode = mode;
    c.trigger = trigger;
    c.binary = binary;
    c.udp = udp;
    // Latin-1 maps each byte to one character and back, so 0xff is kept, where decoding as UTF-8
    // would replace it. In binary mode the field holds base64 instead: the rise bytes become
    // "AQJyaXNl".
    c.riseData = binary ? QString::fromLatin1(rise.toBase64()) : QString::fromLatin1(rise);
    c.fallData = binary ? QString::fromLatin1(fall.toBase64()) : QString::fromLatin1(fall);
    c.ip = "192.168.5.20";
    c.port = 4000;
    const QJsonObject entry = corvan::logicInSet(0, c, version).value("value").toObject();
    const LogicInView v = logicInView(entry, version);
    QCOMPARE(v.mode, mode);
    QCOMPARE(v.trigger, trigger);
    QCOMPARE(v.ip, QString("192.168.5.20"));
    QCOMPARE(v.port, 4000);
    // The protocol comes from the edges in use: an unused edge does not turn TCP into UDP.
    QCOMPARE(v.tcp, !udp);
    // An edge outside the trigger was stored with empty data, so only edges in use can be
    // compared: rising for triggers 0 and 2, falling for 1 and 2.
    if (trigger != 1)
        QCOMPARE(v.rise.bytes, rise);
    if (trigger != 0)
        QCOMPARE(v.fall.bytes, fall);
    // With one edge in use only that edge can report binary, so the two flags are joined rather
    // than compared one by one.
    QCOMPARE(v.rise.binary || v.fall.binary, binary);
}

void TestCorvanLogic::storedLogicIn_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<double>("version");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("trigger");
    QTest::addColumn<int>("polarity");
    QTest::addColumn<QByteArray>("rise");
    // With no mode key at 2.1 the view shows mode 2, no trigger (-1) and polarity 1.
    QTest::newRow("empty object") << "{}" << 2.1 << 2 << -1 << 1 << QByteArray();
    // In mode none the trigger reads as -1 although on_rise has an action, while the stored bytes
    // "x" are still handed over.
    QTest::newRow("none mode keeps trigger") << R"({"mode":"none","on_rise":{"action":"send_udp","data":"x"}})" << 2.1
                                             << 0 << -1 << 1 << QByteArray("x");
    // The data is itself JSON, escaped within the entry, and comes back unescaped. A rising edge
    // that sends phone_mute value 1 reads as polarity 0; both edges have an action, hence trigger
    // 2.
    QTest::newRow("telephony active high")
        << R"({"mode":"telephony_phone_mute","on_rise":{"action":"local_cmd","data":"{\"set\":\"/control/hid/phone_mute\", \"value\":1}"},"on_fall":{"action":"local_cmd","data":"v"}})"
        << 2.1 << 2 << 2 << 0 << QByteArray(R"({"set":"/control/hid/phone_mute", "value":1})");
    // The trigger follows from the action, not the payload: undecodable data leaves the bytes
    // empty but the edge still counts as rising.
    QTest::newRow("bad base64 gives nothing") << R"({"mode":"digital","on_rise":{"action":"send_udp_bin","data":"@@@"}})"
                                              << 2.1 << 1 << 0 << 1 << QByteArray();
    // "QUI=" would decode to "AB", but local_cmd has no _bin suffix, so the text is kept as it
    // stands.
    QTest::newRow("local base64 read as text") << R"({"mode":"digital","on_rise":{"action":"local_cmd","data":"QUI="}})"
                                               << 2.1 << 1 << 0 << 1 << QByteArray("QUI=");
    // Without a mode key an edge with an action makes the entry digital. The missing on_rise
    // counts as unused, which gives trigger 1, and empty data does not make on_fall inactive.
    QTest::newRow("1.9 active edge is digital") << R"({"on_fall":{"action":"send_tcp","data":""}})" << 1.9 << 1 << 1 << 1
                                                << QByteArray();
}

void TestCorvanLogic::storedLogicIn()
{
    QFETCH(QString, entry);
    QFETCH(double, version);
    QFETCH(int, mode);
    QFETCH(int, trigger);
    QFETCH(int, polarity);
    QFETCH(QByteArray, rise);
    const LogicInView v = logicInView(obj(entry.toUtf8()), version);
    QCOMPARE(v.mode, mode);
    QCOMPARE(v.trigger, trigger);
    // Polarity is compared only for the telephony mode; the values in the other rows are just
    // fillers.
    if (mode == 2)
        QCOMPARE(v.polarity, polarity);
    QCOMPARE(v.rise.bytes, rise);
}

// The accepted range is 1 to 65535, the highest 16-bit number; rows sit on both sides of each
// limit. Rejected text must also set the port to 0.
void TestCorvanLogic::ports_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("port");
    QTest::newRow("1") << "1" << true << 1;
    QTest::newRow("65535") << "65535" << true << 65535;
    QTest::newRow("0") << "0" << false << 0;
    QTest::newRow("65536") << "65536" << false << 0;
    QTest::newRow("negative") << "-5" << false << 0;
    QTest::newRow("not a number") << "http" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TestCorvanLogic::ports()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, port);
    // Starts at -1, a value no row expects, so the 0 for rejected text has to be written by
    // parsePort itself.
    int got = -1;
    QCOMPARE(parsePort(text, &got), ok);
    QCOMPARE(got, port);
}

void TestCorvanLogic::eventPlacement_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("expected");
    // Connect, then disconnect, placed in turn on one working list.
    QTest::newRow("two free entries") << R"([{"trigger":"none"},{"trigger":"none"}])"
                                      << QStringList { "/preset/events/0", "/preset/events/1" };
    // An entry that already has the trigger wins over a free one: connect goes to 2 although 0 is
    // free, so the event is not stored twice.
    QTest::newRow("own entry reused") << R"([{"trigger":"none"},{"trigger":"usb_disconnect"},{"trigger":"usb_connect"}])"
                                      << QStringList { "/preset/events/2", "/preset/events/1" };
    QTest::newRow("only free entry taken: skipped") << R"([{"trigger":"phone_on_hook"},{"trigger":"none"}])"
                                                    << QStringList { "/preset/events/1", "" };
    QTest::newRow("no free entry: nothing at -1") << R"([{"trigger":"phone_on_hook"}])" << QStringList { "", "" };
    QTest::newRow("empty list") << "[]" << QStringList { "", "" };
}

void TestCorvanLogic::eventPlacement()
{
    QFETCH(QString, list);
    QFETCH(QStringList, expected);
    QJsonArray working = arr(list.toUtf8());
    const QJsonArray before = working;
    const QJsonObject c { { "data", "" }, { "trigger", "usb_connect" }, { "uri", "tcp://1.2.3.4:5" } };
    const QJsonObject d { { "data", "" }, { "trigger", "usb_disconnect" }, { "uri", "tcp://1.2.3.4:5" } };
    QStringList got;
    // The order matters: placing connect has to mark its entry as taken in the working list, or
    // disconnect would be given the same free entry. When nothing is placed, the missing "set" key
    // reads as an empty string.
    got << placeEvent(working, "usb_connect", c).value("set").toString();
    got << placeEvent(working, "usb_disconnect", d).value("set").toString();
    QCOMPARE(got, expected);
    // Placement may only overwrite existing entries; it must neither append nor remove any.
    QCOMPARE(working.size(), before.size());
}

void TestCorvanLogic::eventEntries_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("udp");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QString>("localData");
    QTest::addColumn<QString>("expected");
    QTest::newRow("disabled is free") << false << false << true << false << ""
                                      << R"({"data":"","trigger":"none","uri":""})";
    // The command is stored as a string inside the entry, hence the escaped quotes, and the URI is
    // just "local:" with no address or port.
    QTest::newRow("local connect") << true << true << true << false << localLogicOutCommand(3, 0)
                                   << R"({"data":"{\"set\":\"/preset/logic_out/3\",\"value\":0}","trigger":"usb_connect","uri":"local:"})";
    // Enabled and local but without a command gives the same blank entry as a disabled event.
    QTest::newRow("local telephony is free") << true << true << true << false << ""
                                             << R"({"data":"","trigger":"none","uri":""})";
    QTest::newRow("remote udp text") << true << false << true << false << ""
                                     << R"({"data":"hi\u0001","trigger":"usb_connect","uri":"udp://10.1.2.3:7000"})";
    // Here the writer does the base64 step itself, from raw bytes: 68 69 01 becomes "aGkB". The
    // scheme gains a leading b.
    QTest::newRow("remote tcp binary") << true << false << false << true << ""
                                       << R"({"data":"aGkB","trigger":"usb_connect","uri":"btcp://10.1.2.3:7000"})";
}

void TestCorvanLogic::eventEntries()
{
    QFETCH(bool, enabled);
    QFETCH(bool, local);
    QFETCH(bool, udp);
    QFETCH(bool, binary);
    QFETCH(QString, localData);
    QFETCH(QString, expected);
    EventChoice c;
    c.enabled = enabled;
    c.local = local;
    c.udp = udp;
    c.binary = binary;
    c.bytes = QByteArray("hi\x01");
    c.address = "10.1.2.3";
    c.port = "7000";
    c.localData = localData;
    const QJsonObject entry = eventEntry("usb_connect", c);
    QCOMPARE(QString::fromLatin1(jsonToBytes(entry)), expected);
    // Only remote entries carry protocol, address and port in the URI, so local and disabled ones
    // are left out of the way back.
    if (enabled && !local) {
        // Back from the device: the same scheme, address and port.
        const UriView u = uriView(entry.value("uri").toString());
        QCOMPARE(u.tcp, !udp);
        QCOMPARE(u.binary, binary);
        QCOMPARE(u.address, QString("10.1.2.3"));
        QCOMPARE(u.port, QString("7000"));
    }
    if (!localData.isEmpty()) {
        // Both start at -1 so that the expected value 0 can be told from a variable the parser
        // never wrote.
        int output = -1;
        int value = -1;
        QVERIFY(parseLocalLogicOutCommand(entry.value("data").toString(), &output, &value));
        QCOMPARE(output, 3);
        QCOMPARE(value, 0);
    }
}

void TestCorvanLogic::storedEvents_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("command");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<bool>("binary");
    // Without "://" no address or port is split off, yet the protocol still reads as UDP.
    QTest::newRow("no scheme separator") << "udp:10.0.0.1:5" << "" << "" << "" << false << false << false;
    // With no colon after the address the whole part is dropped: the address comes back empty too,
    // not as 10.0.0.1.
    QTest::newRow("address without colon") << "tcp://10.0.0.1" << "" << "" << "" << false << true << false;
    QTest::newRow("empty address and port") << "udp://:" << "" << "" << "" << false << false << false;
    QTest::newRow("local data not a command") << "local:" << "" << "" << "reboot" << false << true << false;
    // The path prefix alone is not enough for a command: the index must be a number and, as the
    // next row shows, a value must be present.
    QTest::newRow("local data with bad index") << "local:" << "" << "" << R"({"set":"/preset/logic_out/x","value":1})" << false << true << false;
    QTest::newRow("local data without value") << "local:" << "" << "" << R"({"set":"/preset/logic_out/2"})" << false << true << false;
    QTest::newRow("local command") << "local:" << "" << "" << R"({"set":"/preset/logic_out/2","value":1})" << true << true << false;
    // UDP only where the scheme holds "udp"; binary wherever it holds a "b".
    QTest::newRow("udp") << "udp://10.0.0.1:5" << "10.0.0.1" << "5" << "" << false << false << false;
    QTest::newRow("tcp") << "tcp://10.0.0.1:5" << "10.0.0.1" << "5" << "" << false << true << false;
    QTest::newRow("budp") << "budp://10.0.0.1:5" << "10.0.0.1" << "5" << "" << false << false << true;
    QTest::newRow("btcp") << "btcp://10.0.0.1:5" << "10.0.0.1" << "5" << "" << false << true << true;
    QTest::newRow("b after the start") << "udpb://10.0.0.1:5" << "10.0.0.1" << "5" << "" << false << false << true;
    QTest::newRow("missing entry: empty, TCP") << "" << "" << "" << "" << false << true << false;
    QTest::newRow("neither udp nor tcp: TCP") << "http://10.0.0.1:5" << "10.0.0.1" << "5" << "" << false << true << false;
}

void TestCorvanLogic::storedEvents()
{
    QFETCH(QString, uri);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, data);
    QFETCH(bool, command);
    QFETCH(bool, tcp);
    QFETCH(bool, binary);
    const UriView u = uriView(uri);
    QCOMPARE(u.address, address);
    QCOMPARE(u.port, port);
    QCOMPARE(u.tcp, tcp);
    QCOMPARE(u.binary, binary);
    int output = -1;
    int value = -1;
    // Only the verdict is compared here. The URI rows carry empty data, which must be refused as
    // well.
    QCOMPARE(parseLocalLogicOutCommand(data, &output, &value), command);
    // Long lists are cut where an 8-bit index ends.
    QJsonArray big;
    // The one match sits at 150, beyond 127, the highest signed 8-bit value. A result of -1 means
    // eventList cut it off before eventIndex searched.
    for (int i = 0; i < 200; ++i)
        big.append(QJsonObject { { "trigger", i == 150 ? "usb_connect" : "x" } });
    QCOMPARE(eventIndex(eventList({ { "value", big } }), "usb_connect"), -1);
    // Entries 0, 2 and 3 are not general_purpose and 3 is returned, so the last one wins and an
    // entry with no mode counts. With only general_purpose entries the result is -1.
    QCOMPARE(telephonyPortIndex(arr(R"([{"mode":"telephony_3_state"},{"mode":"general_purpose"},{"mode":"x"},{}])")), 3);
    QCOMPARE(telephonyPortIndex(arr(R"([{"mode":"general_purpose"}])")), -1);
}

// Just the exact text "PoE" clears the flag. A missing, unknown or non-text power value falls back
// to "Aux" with the flag set.
void TestCorvanLogic::status_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("poePlus");
    QTest::newRow("PoE+") << R"({"power":"PoE+"})" << "PoE+" << true;
    QTest::newRow("PoE") << R"({"power":"PoE"})" << "PoE" << false;
    QTest::newRow("other") << R"({"power":"dc"})" << "Aux" << true;
    QTest::newRow("missing") << "{}" << "Aux" << true;
    QTest::newRow("not text") << R"({"power":3})" << "Aux" << true;
}

void TestCorvanLogic::status()
{
    QFETCH(QString, status);
    QFETCH(QString, text);
    QFETCH(bool, poePlus);
    // Starts as the opposite of the expected value, so the compare fails if powerSourceText leaves
    // the flag untouched.
    bool got = !poePlus;
    QCOMPARE(powerSourceText(obj(status.toUtf8()), &got), text);
    QCOMPARE(got, poePlus);
    // Gains print with up to six significant digits and no padding: -12.5 stays as it is and
    // 0.1234567 rounds to 0.123457.
    QCOMPARE(gainText(-12.5), QString("-12.5"));
    QCOMPARE(gainText(0.1234567), QString("0.123457"));
}

// Creates only a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestCorvanLogic)
#include "tst_corvan_logic.moc"
