/*
 * Pins down the exact bytes that JsonRequests produces and the way JsonReplyDispatcher sorts
 * incoming replies. The request tests compare whole byte strings, so even a changed space or key
 * order fails. The dispatch tests register lambdas under a path, feed in a reply and then read
 * what the lambdas recorded in local variables. Together they fix the order for one reply: a set
 * action before the set handler, and a get_bin handler before its follow-up.
 */
#include <QtTest>

#include <QJsonArray>

#include "JsonReplyDispatcher.h"
#include "JsonRequests.h"

class TestJsonProto : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the _data suffix first, then runs the matching slot once per
    // row, so the two names must stay in step.
    void requestForms_data();
    void requestForms();
    void setBinHead();
    void escapedTextStaysOneString();
    void dispatchAcceptsAndDrops_data();
    void dispatchAcceptsAndDrops();
    void laterRegistrationReplaces();
    void setActionRunsBeforeSetHandler();
    void binaryRepliesGetWholeBytes();
};

void TestJsonProto::requestForms_data()
{
    // QFETCH looks columns up by name and type, so renaming or retyping one here means changing
    // requestForms() too.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("get") << JsonRequests::get("/info") << QByteArray(R"({"get":"/info"})");
    QTest::newRow("get_bin") << JsonRequests::getBin("/preset/dsp/mixer_gains")
                             << QByteArray(R"({"get_bin":"/preset/dsp/mixer_gains"})");
    // The raw and text forms put a space after the comma, while the setBuilt rows below have none.
    // The comparison is byte for byte, so the two layouts are not interchangeable here.
    QTest::newRow("raw number") << JsonRequests::setRaw("/control/req_metering", 100)
                                << QByteArray(R"({"set":"/control/req_metering", "value":100})");
    QTest::newRow("raw bool as 1") << JsonRequests::setRawBool("/preset/logic_out/3", true)
                                   << QByteArray(R"({"set":"/preset/logic_out/3", "value":1})");
    QTest::newRow("raw bool as 0") << JsonRequests::setRawBool("/preset/logic_out/3", false)
                                   << QByteArray(R"({"set":"/preset/logic_out/3", "value":0})");
    // Raw text goes in without quotes, so the string "true" arrives as the JSON literal true.
    // setText is the form that adds quotes.
    QTest::newRow("raw text") << JsonRequests::setRaw("/control/reboot", QStringLiteral("true"))
                              << QByteArray(R"({"set":"/control/reboot", "value":true})");
    QTest::newRow("text") << JsonRequests::setText("/system/network_mode", "switched")
                          << QByteArray(R"({"set":"/system/network_mode", "value":"switched"})");
    // A null QString must still send an empty JSON string, not null and not a missing value.
    QTest::newRow("empty text") << JsonRequests::setText("/system/aes67/rx_uris/2", QString())
                                << QByteArray(R"({"set":"/system/aes67/rx_uris/2", "value":""})");
    QTest::newRow("built sorted") << JsonRequests::setBuilt("/control/identify", true)
                                  << QByteArray(R"({"set":"/control/identify","value":true})");
    // QJsonObject keeps its keys sorted, so "audio" comes out before "ptp" although it was
    // inserted second.
    QTest::newRow("built object")
        << JsonRequests::setBuilt("/system/aes67/qos", QJsonObject { { "ptp", 46 }, { "audio", 34 } })
        << QByteArray(R"({"set":"/system/aes67/qos","value":{"audio":34,"ptp":46}})");
    // Only object keys are sorted; array elements keep their order, hence [1,false].
    QTest::newRow("jsonToBytes") << jsonToBytes(QJsonObject { { "b", QJsonArray { 1, false } }, { "a", "x" } })
                                 << QByteArray(R"({"a":"x","b":[1,false]})");
}

void TestJsonProto::requestForms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes, expected);
}

void TestJsonProto::setBinHead()
{
    // The explicit length is needed because the block holds a zero byte; without it the array
    // would stop after \x01.
    const QByteArray block("\x01\x00\x02", 3);
    const QByteArray bytes = JsonRequests::setBin("/preset/dsp/mixer_mutes", block);
    // The size counts the block alone: 3 here, without the zero byte that separates it from the
    // JSON head.
    QCOMPARE(bytes, QByteArray(R"({"set_bin":"/preset/dsp/mixer_mutes","size":3})") + '\0' + block);
}

void TestJsonProto::escapedTextStaysOneString()
{
    // Quotes, backslashes, control and non-ASCII characters must not end or corrupt the value.
    const QString name = QString::fromUtf8("St\"u\\d\ni\xc3\xa9o");
    const QByteArray bytes = JsonRequests::setText("/system/device_name", name);
    // Every byte must be printable ASCII, so the newline and the two UTF-8 bytes of the accented
    // letter have to leave as escapes. The parse below then proves that the escapes decode to the
    // original name.
    for (const char c : bytes)
        QVERIFY(uchar(c) >= 0x20 && uchar(c) < 0x7f);
    const QJsonObject o = bytesToJson(bytes);
    QCOMPARE(o.keys(), QStringList({ "set", "value" }));
    QCOMPARE(o.value("set").toString(), QStringLiteral("/system/device_name"));
    QCOMPARE(o.value("value").toString(), name);
}

void TestJsonProto::dispatchAcceptsAndDrops_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("ran");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("get ok") << QByteArray(R"({"result":"OK","cmd":"get","param":"/p","value":1})") << QString("get") << true;
    QTest::newRow("set ok") << QByteArray(R"({"result":"OK","cmd":"set","param":"/p"})") << QString("action set") << true;
    QTest::newRow("set_bin ok") << QByteArray(R"({"result":"OK","cmd":"set_bin","param":"/p"})") << QString("setbin") << true;
    // With no zero byte there is no block to split off, so the whole reply is parsed as JSON and
    // still reaches both the handler and the follow-up.
    QTest::newRow("get_bin no zero parsed whole")
        << QByteArray(R"({"result":"OK","cmd":"get_bin","param":"/p","size":0})") << QString("getbin after") << true;
    QTest::newRow("not JSON") << QByteArray("ACK GAIN 1\r") << QString("") << false;
    QTest::newRow("array") << QByteArray(R"([{"result":"OK","cmd":"get","param":"/p"}])") << QString("") << false;
    QTest::newRow("no result") << QByteArray(R"({"cmd":"get","param":"/p"})") << QString("") << false;
    QTest::newRow("result ERROR") << QByteArray(R"({"result":"ERROR","cmd":"get","param":"/p"})") << QString("") << false;
    QTest::newRow("result lower case") << QByteArray(R"({"result":"ok","cmd":"get","param":"/p"})") << QString("") << false;
    QTest::newRow("result not string") << QByteArray(R"({"result":true,"cmd":"get","param":"/p"})") << QString("") << false;
    QTest::newRow("cmd not string") << QByteArray(R"({"result":"OK","cmd":1,"param":"/p"})") << QString("") << false;
    QTest::newRow("param not string") << QByteArray(R"({"result":"OK","cmd":"get","param":["/p"]})") << QString("") << false;
    // Command names are matched case-sensitively, as is the result "OK" above.
    QTest::newRow("unknown cmd") << QByteArray(R"({"result":"OK","cmd":"GET","param":"/p"})") << QString("") << false;
    // Accepted means a well-formed OK reply with a known command, not that something ran. Paths
    // match exactly, so "/p/0" does not fall back to the handlers of "/p".
    QTest::newRow("other path") << QByteArray(R"({"result":"OK","cmd":"set","param":"/p/0"})") << QString("") << true;
}

void TestJsonProto::dispatchAcceptsAndDrops()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, ran);
    QFETCH(bool, accepted);
    QStringList calls;
    JsonReplyDispatcher d;
    d.setGetHandler("/p", [&](const QJsonObject &o) {
        // A failing QCOMPARE returns from this lambda only; "get" is then not recorded, and the
        // test is already marked as failed.
        QCOMPARE(o.value("value").toInt(), 1);
        calls << "get";
    });
    d.setSetHandler("/p", [&](const QJsonObject &) { calls << "set"; });
    d.setSetAction("/p", [&] { calls << "action"; });
    d.setGetBinHandler("/p", [&](const QByteArray &) { calls << "getbin"; });
    d.setSetBinHandler("/p", [&](const QByteArray &) { calls << "setbin"; });
    // Only this follow-up is set, so the "get ok" row also shows that a get reply is accepted
    // while afterGet is empty.
    d.afterGetBin = [&](const JsonReply &) { calls << "after"; };
    QCOMPARE(d.dispatch(reply), accepted);
    // Joining with spaces checks order as well as presence: "action set" would not match if the
    // handler ran first.
    QCOMPARE(calls.join(' '), ran);
}

void TestJsonProto::laterRegistrationReplaces()
{
    QStringList calls;
    JsonReplyDispatcher d;
    QStringList followUps;
    d.afterGet = [&](const JsonReply &r) { followUps << r.param; };
    d.setGetHandler("/status", [&](const QJsonObject &) { calls << "first"; });
    d.setGetHandler("/status", [&](const QJsonObject &) { calls << "second"; });
    const QByteArray reply(R"({"result":"OK","cmd":"get","param":"/status","value":{}})");
    QVERIFY(d.dispatch(reply));
    QVERIFY(d.dispatch(reply));
    // The second registration takes the place of the first instead of adding to it, so each of the
    // two replies yields one "second".
    QCOMPARE(calls, QStringList({ "second", "second" }));
    // A path without a handler still reaches the window's follow-up.
    QVERIFY(d.dispatch(R"({"result":"OK","cmd":"get","param":"/info","value":{}})"));
    QCOMPARE(followUps, QStringList({ "/status", "/status", "/info" }));
}

void TestJsonProto::setActionRunsBeforeSetHandler()
{
    QStringList calls;
    JsonReplyDispatcher d;
    // The handler swaps itself out during the first dispatch. The replacement takes effect from
    // the next reply, so the first one records "handler switched" and the second "next".
    d.setSetHandler("/system/network_mode", [&](const QJsonObject &o) {
        calls << "handler " + o.value("value").toString();
        // Re-registering from inside a handler is safe.
        d.setSetHandler("/system/network_mode", [&](const QJsonObject &) { calls << "next"; });
    });
    d.setSetAction("/system/network_mode", [&] { calls << "action"; });
    const QByteArray reply(R"({"result":"OK","cmd":"set","param":"/system/network_mode","value":"switched"})");
    QVERIFY(d.dispatch(reply));
    QVERIFY(d.dispatch(reply));
    // The action appears twice because replacing the set handler leaves the action registered for
    // the same path.
    QCOMPARE(calls, QStringList({ "action", "handler switched", "action", "next" }));
}

void TestJsonProto::binaryRepliesGetWholeBytes()
{
    // The block contains zero bytes and JSON-like characters on purpose: only the first zero in
    // the reply may end the head, and nothing after it may be parsed.
    const QByteArray block("\x00\x7f\x00{\"", 5);
    const QByteArray reply
        = QByteArray(R"({"result":"OK","cmd":"get_bin","param":"/preset/dsp/mixer_mutes","size":5})") + '\0' + block;
    QByteArray got;
    JsonReplyDispatcher d;
    d.setGetBinHandler("/preset/dsp/mixer_mutes", [&](const QByteArray &b) { got = b; });
    QVERIFY(d.dispatch(reply));
    // The handler receives the entire reply, including the JSON head and the separator, so finding
    // the 5 data bytes is left to the handler.
    QCOMPARE(got, reply);
    // Without "get_bin"/"set_bin" in it, a reply with a 0 byte is read whole and fails.
    QVERIFY(!d.dispatch(QByteArray(R"({"result":"OK","cmd":"get","param":"/x"})") + '\0' + "junk"));
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestJsonProto)
#include "tst_common_jsonproto.moc"
