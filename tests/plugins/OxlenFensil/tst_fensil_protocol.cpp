/*
 * Checks the functions that turn a device's JSON replies into stored sections, and the small
 * conversions around them, without a device or a window. Replies carry "result", "cmd", "param"
 * and "value"; the storing functions take a section by reference, change it only for an accepted
 * reply with a usable path, and return whether they did. A value of the wrong type in an accepted
 * reply is still stored, as a neutral 0, false, empty text or empty object. The other tests cover
 * the order of the queries, the word tables, the USB modes, metering targets, refused replies, dB
 * rounding and the check for a full matrix. Each test starts from data of its own, so they can run
 * in any order.
 */
#include <QtTest>

#include <limits>

#include <QJsonArray>
#include <QJsonDocument>

#include "FensilProtocol.h"

using namespace Fensil;

namespace {

// Text that does not parse, or whose top level is not an object, comes back as an empty object
// without any error, so a typo in a test string shows up only as a failed comparison.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// A section as a get leaves it, with n equal channels. "phase" is a member that no reply in these
// tests names, so it shows whether the neighbours of a changed member survive.
QJsonObject channels(int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(QJsonObject { { "gain", -1 }, { "mute", false }, { "phase", "keep" } });
    return QJsonObject { { "result", "OK" }, { "cmd", "get" }, { "param", "/preset/dsp/dante_tx" }, { "value", a } };
}

} // namespace

class TestFensilProtocol : public QObject
{
    Q_OBJECT

private slots:
    void queryOrder();
    void channelReplies_data();
    void channelReplies();
    void fieldAndWholeReplies();
    void voiceCueReply();
    void btStatusMerge();
    void mixerRowsAtTheirIndex();
    void wordTables_data();
    void wordTables();
    void usbModes_data();
    void usbModes();
    void meteringTargetsAndDatagrams_data();
    void meteringTargetsAndDatagrams();
    void refusedReplies_data();
    void refusedReplies();
    void wholeDb_data();
    void wholeDb();
    void fullMatrix_data();
    void fullMatrix();
};

// The 35 gets of a full query, step by step.
void TestFensilProtocol::queryOrder()
{
    // The steps are joined into one list, so the comparison fixes the order of the paths across
    // steps as well as inside each one.
    QStringList all;
    for (int step = 0; step < queryStepCount; ++step)
        all << queryStepPaths(step);
    QStringList expected { "/info", "/status/voice_cue", "/status/usb", "/status/bluetooth/state",
        "/status/bluetooth/list_size" };
    for (int i = 0; i < 8; ++i)
        expected << QString("/status/bluetooth/list/%1").arg(i);
    expected << "/status/bluetooth/device" << "/system/usb" << "/system/bluetooth" << "/system/network"
             << "/system/notifications" << "/system/function_gen" << "/system/metering" << "/system/voice_cue"
             << "/preset/dsp/dante_rx" << "/preset/dsp/dante_tx" << "/preset/dsp/usb_playback"
             << "/preset/dsp/usb_record" << "/preset/dsp/bt_sink" << "/preset/dsp/bt_source"
             << "/preset/dsp/voice_cue";
    for (int r = 0; r < 7; ++r)
        expected << QString("/preset/dsp/mixer/%1").arg(r);
    QCOMPARE(all, expected);
    // Step 3 is the whole Bluetooth status: state, list size, eight list entries and the device, 1
    // + 1 + 8 + 1 = 11 paths. A step with nothing to ask gives an empty list.
    QCOMPARE(queryStepPaths(3).size(), 11);
    QVERIFY(queryStepPaths(19).isEmpty());
}

// Acknowledgements of channel gains and mutes against a four-channel block.
void TestFensilProtocol::channelReplies_data()
{
    // "flag" tells the setter to read the value as a boolean instead of a whole number. "channels"
    // is the size of the stored block, and "channel" is the index that should change, with -1 for
    // a reply that must store nothing.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QJsonValue>("stored");

    // The channel number stands in the path, always 3 for gain and 1 for mute, and the value is
    // pasted in as raw JSON so that its type can vary.
    const auto gain = [](const char *value) {
        return QByteArray(R"({"result":"OK","cmd":"set","param":"/preset/dsp/dante_tx/3/gain","value":)") + value + "}";
    };
    const auto mute = [](const char *value) {
        return QByteArray(R"({"result":"OK","cmd":"set","param":"/preset/dsp/dante_tx/1/mute","value":)") + value + "}";
    };
    QTest::newRow("gain -6") << gain("-6") << "gain" << false << 4 << 3 << QJsonValue(-6);
    // A gain has to be a whole number. The fraction is not truncated to -6; like the text in the
    // next row it reads as 0, and the reply still counts as stored.
    QTest::newRow("gain -6.5 reads 0") << gain("-6.5") << "gain" << false << 4 << 3 << QJsonValue(0);
    QTest::newRow("gain text reads 0") << gain("\"-6\"") << "gain" << false << 4 << 3 << QJsonValue(0);
    QTest::newRow("mute true") << mute("true") << "mute" << true << 4 << 1 << QJsonValue(true);
    QTest::newRow("mute false") << mute("false") << "mute" << true << 4 << 1 << QJsonValue(false);
    // A device may echo a mute as a number: 1 is stored as true and 0 as false, both as real
    // booleans. Text such as "on" reads as false.
    QTest::newRow("mute echoed 1") << mute("1") << "mute" << true << 4 << 1 << QJsonValue(true);
    QTest::newRow("mute echoed 0") << mute("0") << "mute" << true << 4 << 1 << QJsonValue(false);
    QTest::newRow("mute text reads false") << mute("\"on\"") << "mute" << true << 4 << 1 << QJsonValue(false);
    // The path names channel 3 but the block has only channels 0 and 1, so the reply is turned
    // down and the array is not extended.
    QTest::newRow("channel past the array") << gain("-6") << "gain" << false << 2 << -1 << QJsonValue();
    QTest::newRow("lower-case ok") << QByteArray(R"({"result":"ok","cmd":"set","param":"/preset/dsp/dante_tx/3/gain","value":-6})")
                                   << "gain" << false << 4 << -1 << QJsonValue();
}

void TestFensilProtocol::channelReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, member);
    QFETCH(bool, flag);
    QFETCH(int, channels);
    QFETCH(int, channel);
    QFETCH(QJsonValue, stored);

    // The fetched variable "channels" hides the helper function of the same name, hence the
    // leading "::".
    QJsonObject section = ::channels(channels);
    const QJsonObject before = section;
    const bool changed = setChannelMember(section, QJsonDocument::fromJson(reply).object(), member, flag);
    QCOMPARE(changed, channel >= 0);
    if (channel < 0) {
        // A refused reply must leave the section exactly as it was, not merely leave the named
        // channel alone.
        QCOMPARE(section, before);
        return;
    }
    const QJsonArray a = section.value("value").toArray();
    for (int i = 0; i < channels; ++i) {
        // Starts from the channel as it was and replaces the one named member, so a setter that
        // rebuilt the entry and lost "phase" would fail here.
        QJsonObject expected = before.value("value").toArray().at(i).toObject();
        if (i == channel)
            expected.insert(member, stored);
        QCOMPARE(a.at(i).toObject(), expected);
    }
    QCOMPARE(section.value("param"), before.value("param"));
}

void TestFensilProtocol::fieldAndWholeReplies()
{
    QJsonObject bt = json(R"({"result":"OK","cmd":"get","param":"/system/bluetooth","value":{"enable":false,"name":"A"}})");
    QVERIFY(setFieldMember(bt, json(R"({"result":"OK","cmd":"set","param":"/system/bluetooth/name","value":"Hall"})"), "name", false));
    // With the last argument true the echoed 1 becomes a boolean, so the section holds true and
    // not the number.
    QVERIFY(setFieldMember(bt, json(R"({"result":"OK","cmd":"set","param":"/system/bluetooth/enable","value":1})"), "enable", true));
    QCOMPARE(bt.value("value").toObject(), json(R"({"enable":true,"name":"Hall"})"));
    // A field of a section that holds no object yet becomes its only member.
    QJsonObject usb;
    // The mode is a text field, so the number 7 is stored as an empty string. The call still
    // returns true, because the reply itself was accepted.
    QVERIFY(setFieldMember(usb, json(R"({"result":"OK","cmd":"set","param":"/system/usb/mode","value":7})"), "mode", false));
    QCOMPARE(usb.value("value").toObject(), json(R"({"mode":""})"));

    QJsonObject metering = json(R"({"result":"OK","cmd":"get","param":"/system/metering","value":{"ip":"239.1.1.1","port":5,"ttl":3}})");
    // The new object replaces the old one and is not merged into it: "ttl" is gone afterwards.
    // Only "value" is taken over, so "cmd" still says "get" from the first reply.
    QVERIFY(setWholeObject(metering, json(R"({"result":"OK","cmd":"set","param":"/system/metering","value":{"ip":"239.2.2.2","port":6}})")));
    QCOMPARE(metering.value("value").toObject(), json(R"({"ip":"239.2.2.2","port":6})"));
    QCOMPARE(metering.value("cmd").toString(), QString("get"));
    // An accepted reply whose value is not an object empties the section; the old address and port
    // do not stay behind.
    QVERIFY(setWholeObject(metering, json(R"({"result":"OK","cmd":"set","param":"/system/metering","value":[1]})")));
    QCOMPARE(metering.value("value").toObject(), QJsonObject());
    QVERIFY(!setWholeObject(metering, json(R"({"result":"ERROR","param":"/system/metering","value":{"ip":"x"}})")));
    QCOMPARE(metering.value("value").toObject(), QJsonObject());
}

void TestFensilProtocol::voiceCueReply()
{
    QJsonObject cues = json(R"({"value":[{"enable":true},{"enable":true},{"enable":true},{"enable":true}]})");
    // The cue number comes from the path. Index 2 changes and its neighbour at 1 does not; index 4
    // is the first past the four cues, so it is refused and the array does not grow.
    QVERIFY(setVoiceCueEnable(cues, json(R"({"result":"OK","cmd":"set","param":"/system/voice_cue/2/enable","value":false})")));
    QCOMPARE(cues.value("value").toArray().at(2).toObject().value("enable"), QJsonValue(false));
    QCOMPARE(cues.value("value").toArray().at(1).toObject().value("enable"), QJsonValue(true));
    QVERIFY(!setVoiceCueEnable(cues, json(R"({"result":"OK","cmd":"set","param":"/system/voice_cue/4/enable","value":false})")));
    QCOMPARE(cues.value("value").toArray().size(), 4);
}

void TestFensilProtocol::btStatusMerge()
{
    // Starts empty on purpose: the first accepted reply has to create the "value" object that the
    // later ones add to.
    QJsonObject status;
    const auto reply = [](const QString &param, const QJsonValue &value, const char *result = "OK") {
        return QJsonObject { { "result", result }, { "cmd", "get" }, { "param", param }, { "value", value } };
    };
    QVERIFY(mergeBtStatus(status, reply("/status/bluetooth/state", "connected")));
    // 2.5 is not a whole number, so the list size is stored as 0.
    QVERIFY(mergeBtStatus(status, reply("/status/bluetooth/list_size", 2.5)));
    // Entry 2 arrives before entries 0 and 1, so the list is filled up with two empty objects to
    // keep the entry at its own index.
    QVERIFY(mergeBtStatus(status, reply("/status/bluetooth/list/2", QJsonObject { { "mac", "m2" } })));
    // The wrong type is accepted but stored as an empty object, so "device" is an object for
    // whoever reads it.
    QVERIFY(mergeBtStatus(status, reply("/status/bluetooth/device", "not an object")));
    QVERIFY(!mergeBtStatus(status, reply("/status/bluetooth/state", "idle", "ERROR")));
    // A list index past the eight a device keeps is no entry.
    QVERIFY(!mergeBtStatus(status, reply("/status/bluetooth/list/9", QJsonObject { { "mac", "m9" } })));
    QVERIFY(!mergeBtStatus(status, reply("/status/bluetooth/list/x", QJsonObject {})));
    const QJsonObject v = status.value("value").toObject();
    QCOMPARE(v.value("state").toString(), QString("connected"));
    QCOMPARE(v.value("list_size"), QJsonValue(0));
    QCOMPARE(v.value("list").toArray(), QJsonArray({ QJsonObject(), QJsonObject(), QJsonObject { { "mac", "m2" } } }));
    QCOMPARE(v.value("device"), QJsonValue(QJsonObject()));
    // Later replies keep what they do not name.
    QVERIFY(mergeBtStatus(status, reply("/status/bluetooth/list/0", QJsonObject { { "mac", "m0" } })));
    // Entry 0 fills the empty place made earlier, so the list stays at three entries.
    QCOMPARE(status.value("value").toObject().value("list").toArray().size(), 3);
    QCOMPARE(status.value("value").toObject().value("state").toString(), QString("connected"));
}

// Rows land at their own index, whatever arrived before; refused or unnumbered rows store nothing.
void TestFensilProtocol::mixerRowsAtTheirIndex()
{
    // The rows have only two gains: storing looks at the row number and the result, and whether
    // the matrix is complete is a separate question for isFullMatrix().
    const auto row = [](int r, int gain, const char *result = "OK") {
        return QJsonObject { { "result", result }, { "cmd", "get" }, { "param", QString("/preset/dsp/mixer/%1").arg(r) },
            { "value", QJsonArray { gain, gain } } };
    };
    QJsonObject mixer;
    QVERIFY(storeMixerRow(mixer, row(0, -1)));
    // The refused row 1 stores nothing, but row 2 then leaves an empty array in its place. Without
    // that gap, row 2 would slide to index 1 and its gains would belong to the wrong output.
    QVERIFY(!storeMixerRow(mixer, row(1, -2, "ERROR")));
    QVERIFY(storeMixerRow(mixer, row(2, -3)));
    // Rows run from 0 to 6, so 7 is refused although the reply itself says "OK".
    QVERIFY(!storeMixerRow(mixer, row(7, -8)));
    QCOMPARE(mixer.value("value").toArray(), QJsonArray({ QJsonArray { -1, -1 }, QJsonArray(), QJsonArray { -3, -3 } }));
    // A row that comes late fills its gap without moving the others.
    QVERIFY(storeMixerRow(mixer, row(1, -2)));
    QCOMPARE(mixer.value("value").toArray().at(1).toArray(), QJsonArray({ -2, -2 }));
    QCOMPARE(mixer.value("value").toArray().size(), 3);
}

void TestFensilProtocol::wordTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("index");
    QTest::newRow("basic") << "connection" << "basic" << 0;
    QTest::newRow("reconnect") << "connection" << "reconnect" << 1;
    QTest::newRow("exclusive") << "connection" << "exclusive" << 2;
    // The comparison is case-sensitive. Anything the table does not know, empty text included,
    // gets index 2, the same as the table's last word.
    QTest::newRow("case counts") << "connection" << "RECONNECT" << 2;
    QTest::newRow("empty") << "connection" << "" << 2;
    QTest::newRow("both") << "profile" << "both" << 0;
    QTest::newRow("media") << "profile" << "media" << 1;
    QTest::newRow("hfp") << "profile" << "hfp" << 2;
    QTest::newRow("other profile") << "profile" << "a2dp" << 2;
}

void TestFensilProtocol::wordTables()
{
    QFETCH(QString, table);
    QFETCH(QString, word);
    QFETCH(int, index);
    const WordTable &t = table == "connection" ? connectionModes : profiles;
    QCOMPARE(t.index(word), index);
    // Index 2 is both the last word and the catch-all, so the way back works only for the word
    // itself. "a2dp" gives index 2, but word(2) is "hfp", so the reverse check is skipped for it.
    if (index < 2 || t.word(2) == word)
        QCOMPARE(t.word(index), word);
    // No item or one past the table falls back to the last word.
    QCOMPARE(t.word(-1), t.word(2));
    QCOMPARE(t.word(5), t.word(2));
}

void TestFensilProtocol::usbModes_data()
{
    QTest::addColumn<int>("combo");
    QTest::addColumn<bool>("aec");
    QTest::addColumn<bool>("telephony");
    QTest::addColumn<QString>("mode");
    QTest::newRow("2x2") << 0 << false << false << "2x2";
    // Combo item 0 has only one mode word, so the two boxes have no effect on it.
    QTest::newRow("2x2 ignores the boxes") << 0 << true << true << "2x2";
    QTest::newRow("speakerphone") << 1 << false << false << "speakerphone_no_ec";
    QTest::newRow("aec") << 1 << true << false << "speakerphone_ec";
    QTest::newRow("telephony") << 1 << false << true << "speakerphone_telephony_no_ec";
    QTest::newRow("both") << 1 << true << true << "speakerphone_telephony_ec";
}

void TestFensilProtocol::usbModes()
{
    QFETCH(int, combo);
    QFETCH(bool, aec);
    QFETCH(bool, telephony);
    QFETCH(QString, mode);
    QCOMPARE(usbModeFor(combo, aec, telephony), mode);
    const UsbModeView view = usbModeView(mode);
    QCOMPARE(view.comboIndex, combo);
    // For "2x2" the boxes are not compared, since the mode word does not carry them: with both
    // ticked the word is the same as with neither.
    if (combo == 1) {
        QCOMPARE(view.aec, aec);
        QCOMPARE(view.telephony, telephony);
    }
    // Any other word shows the speakerphone item with both boxes clear.
    const UsbModeView other = usbModeView("2X2");
    QCOMPARE(other.comboIndex, 1);
    QVERIFY(!other.aec && !other.telephony);
}

void TestFensilProtocol::meteringTargetsAndDatagrams_data()
{
    // The port is text, as typed, and must be a number from 1 to 65535. The group must be an IPv4
    // multicast address: the unicast, empty and IPv6 rows fail on that alone, as their port is
    // good.
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("usable");
    QTest::newRow("group and port") << "239.10.20.30" << "5050" << true;
    QTest::newRow("lowest port") << "224.0.1.1" << "1" << true;
    QTest::newRow("highest port") << "239.1.1.1" << "65535" << true;
    QTest::newRow("port 0") << "239.1.1.1" << "0" << false;
    QTest::newRow("port 65536") << "239.1.1.1" << "65536" << false;
    QTest::newRow("port text") << "239.1.1.1" << "abc" << false;
    QTest::newRow("unicast") << "192.0.2.7" << "5050" << false;
    QTest::newRow("no group") << "" << "5050" << false;
    QTest::newRow("IPv6 group") << "ff02::1" << "5050" << false;
}

void TestFensilProtocol::meteringTargetsAndDatagrams()
{
    QFETCH(QString, group);
    QFETCH(QString, port);
    QFETCH(bool, usable);
    QCOMPARE(isUsableMeteringTarget(group, port), usable);
    // The first byte decides: 0x81 passes even on its own, while 0x80 and an empty datagram do
    // not. The lengths are given because the zero bytes in the second literal would otherwise end
    // it early.
    QVERIFY(isLevelDatagram(QByteArray("\x81", 1)));
    QVERIFY(!isLevelDatagram(QByteArray("\x80\x00\x00", 3)));
    QVERIFY(!isLevelDatagram(QByteArray()));
}

void TestFensilProtocol::refusedReplies_data()
{
    // "cmd" and "param" are what should be read out of a refused reply. Both are empty when there
    // is nothing to report, because the reply was accepted or is not JSON.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("param");
    QTest::newRow("refused set") << QByteArray(R"({"result":"ERROR","cmd":"set","param":"/control/identify"})") << "set"
                                 << "/control/identify";
    // Only the exact text "OK" counts as accepted, so this reply is reported as refused.
    QTest::newRow("lower-case ok") << QByteArray(R"({"result":"ok","cmd":"get","param":"/preset/dsp/mixer/2"})") << "get"
                                   << "/preset/dsp/mixer/2";
    QTest::newRow("accepted") << QByteArray(R"({"result":"OK","cmd":"get","param":"/info"})") << "" << "";
    QTest::newRow("not JSON") << QByteArray("NACK\r") << "" << "";
    // A reply may have raw bytes after its JSON. The zero byte and 0xff follow the closing brace
    // here, and the command and path must still be found.
    QTest::newRow("binary tail") << QByteArray(R"({"result":"ERROR","cmd":"get_bin","param":"/x"})") + QByteArray(1, '\0') + "\xff"
                                 << "get_bin" << "/x";
}

void TestFensilProtocol::refusedReplies()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, cmd);
    QFETCH(QString, param);
    QString seen;
    QCOMPARE(refusedParam(bytes, &seen), param);
    QCOMPARE(seen, cmd);
}

// Truncation toward zero for the faders, halves up for the crosspoints; never undefined.
void TestFensilProtocol::wholeDb_data()
{
    // "truncated" cuts the fraction off and "rounded" goes to the nearest whole number, with
    // halves going up. For -2.5 both give -2; for 2.5 they give 2 and 3; for -12.9 they give -12
    // and -13.
    QTest::addColumn<double>("dB");
    QTest::addColumn<int>("truncated");
    QTest::addColumn<int>("rounded");
    QTest::newRow("-12.9") << -12.9 << -12 << -13;
    QTest::newRow("-2.5") << -2.5 << -2 << -2;
    QTest::newRow("2.5") << 2.5 << 2 << 3;
    QTest::newRow("-6.4") << -6.4 << -6 << -6;
    QTest::newRow("-0.5") << -0.5 << 0 << 0;
    QTest::newRow("3.9") << 3.9 << 3 << 4;
    QTest::newRow("-100") << -100.0 << -100 << -100;
    // Converting a double that does not fit an int is undefined in C++, so values beyond the range
    // stop at the largest or smallest int, and NaN gives 0.
    QTest::newRow("huge") << 1e300 << 2147483647 << 2147483647;
    // The number 2147483648 does not fit an int, so the literal is a long long. It is cast because
    // a data row must supply exactly the column's type.
    QTest::newRow("-huge") << -1e300 << int(-2147483648LL) << int(-2147483648LL);
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0 << 0;
}

void TestFensilProtocol::wholeDb()
{
    QFETCH(double, dB);
    QFETCH(int, truncated);
    QFETCH(int, rounded);
    QCOMPARE(truncatedDb(dB), truncated);
    QCOMPARE(roundedDb(dB), rounded);
}

void TestFensilProtocol::fullMatrix_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("full");
    // The gains 0 to -9 are all whole numbers, so each failing row below fails only for the one
    // thing changed in it.
    QJsonArray row;
    for (int i = 0; i < 10; ++i)
        row.append(-i);
    QJsonArray whole;
    for (int o = 0; o < 7; ++o)
        whole.append(row);
    // Works on a copy with one row replaced, so "whole" stays good for the cases that follow.
    const auto with = [&](int o, const QJsonValue &r) {
        QJsonArray m = whole;
        m.replace(o, r);
        return m;
    };
    // Each of these spoils a single entry. Gains must be whole numbers, so -0.5, the text "0" and
    // false each make the entire matrix count as not full, even though all seven rows have ten
    // entries.
    QJsonArray fraction = row, text = row, flag = row;
    fraction.replace(9, -0.5);
    text.replace(0, "0");
    flag.replace(1, false);
    QJsonArray six = whole, eight = whole;
    six.removeLast();
    eight.append(row);
    QTest::newRow("7 x 10") << QJsonValue(whole) << true;
    // A default QJsonValue is null, not an empty array; both have to be rejected.
    QTest::newRow("absent") << QJsonValue() << false;
    QTest::newRow("empty") << QJsonValue(QJsonArray()) << false;
    QTest::newRow("6 rows") << QJsonValue(six) << false;
    QTest::newRow("8 rows") << QJsonValue(eight) << false;
    QTest::newRow("short row") << QJsonValue(with(3, QJsonArray { 0, 0, 0 })) << false;
    QTest::newRow("row not an array") << QJsonValue(with(0, 5)) << false;
    QTest::newRow("fraction") << QJsonValue(with(6, fraction)) << false;
    QTest::newRow("string") << QJsonValue(with(2, text)) << false;
    QTest::newRow("boolean") << QJsonValue(with(2, flag)) << false;
}

void TestFensilProtocol::fullMatrix()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, full);
    QCOMPARE(isFullMatrix(value), full);
}

// No application object is created, which is enough for plain function calls; a test that needs
// widgets or an event loop would not work here.
QTEST_APPLESS_MAIN(TestFensilProtocol)
#include "tst_fensil_protocol.moc"
