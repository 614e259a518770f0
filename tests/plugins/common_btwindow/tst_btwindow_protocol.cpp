/*
 * Feeds literal device replies through the parsing functions and compares the results with fixed
 * values. The table-driven tests get their rows from the slot of the same name ending in _data,
 * and QtTest then runs the test slot once per row. The checks cover the way from raw bytes to
 * text, from text to a reply kind and command word, and from there to key=value fields, names and
 * status texts. The tests share no state, so each can run alone.
 */
#include <QtTest>

#include "BtProtocol.h"

using namespace BtProtocol;

// The enum must be a known metatype before addColumn<ReplyKind> and QTEST can carry it in a test
// table.
Q_DECLARE_METATYPE(BtProtocol::ReplyKind)

class TestBtWindowProtocol : public QObject
{
    Q_OBJECT

private slots:
    void classify_data();
    void classify();
    void query();
    void queryKeysAreExact();
    void networkConfig();
    void texts_data();
    void texts();
    void decoding();
};

void TestBtWindowProtocol::classify_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<ReplyKind>("kind");
    QTest::addColumn<QString>("command");
    QTest::newRow("query") << "ACK QUERY ID=ON\r\n" << ReplyKind::Query << "QUERY";
    QTest::newRow("refusal") << "NACK BTCMODE\r\n" << ReplyKind::Refused << "BTCMODE";
    QTest::newRow("lockdown") << "ACK BTL 1\r" << ReplyKind::Lockdown << "BTL";
    QTest::newRow("name") << "ACK BTN" << ReplyKind::NameAck << "BTN";
    // BTNEXT gives the same kind as BTN, while the command word still tells the two apart.
    QTest::newRow("next track ends the name wait")
        << "ACK BTNEXT\r" << ReplyKind::NameAck << "BTNEXT";
    QTest::newRow("status") << "ACK BTS 5\r\n" << ReplyKind::Status << "BTS";
    QTest::newRow("signal, not status") << "ACK BTSIGNAL 0 -75" << ReplyKind::Signal << "BTSIGNAL";
    QTest::newRow("song, not status") << "ACK BTSONG \"x\"" << ReplyKind::Song << "BTSONG";
    QTest::newRow("stop, not status") << "ACK BTSTOP" << ReplyKind::Stop << "BTSTOP";
    // NACK or ACK LOAD inside a quoted title must not decide the kind; the start of the reply
    // does.
    QTest::newRow("title holding NACK")
        << "ACK BTSONG \"NACK Attack\"" << ReplyKind::Song << "BTSONG";
    QTest::newRow("title holding ACK LOAD")
        << "ACK BTALBUM \"ACK LOAD\"" << ReplyKind::Album << "BTALBUM";
    QTest::newRow("preset loaded") << "ACK LOAD 3" << ReplyKind::Reload << "LOAD";
    QTest::newRow("defaults") << "ACK DEFAULTS\r\n" << ReplyKind::Reload << "DEFAULTS";
    QTest::newRow("netcfg") << "ACK NETCFG MODE=AUTO" << ReplyKind::NetworkConfig << "NETCFG";
    QTest::newRow("device name") << "ACK GETDEVICENAME Bt-1" << ReplyKind::DeviceName
                                 << "GETDEVICENAME";
    QTest::newRow("connected name") << "ACK BTCDN \"Phone\"" << ReplyKind::ConnectedName << "BTCDN";
    QTest::newRow("pairing list: not the window's")
        << "ACK BTPAIRLIST a b" << ReplyKind::Unknown << "BTPAIRLIST";
    // The reply does not begin with ACK or NACK, so its kind is Unknown, yet the command is still
    // its second word, here ACK.
    QTest::newRow("noise") << "hello ACK BTS 1" << ReplyKind::Unknown << "ACK";
    QTest::newRow("empty") << "" << ReplyKind::Unknown << "";
}

void TestBtWindowProtocol::classify()
{
    QFETCH(QString, reply);
    const Reply r = BtProtocol::classify(reply);
    QTEST(r.kind, "kind");
    QTEST(r.command, "command");
}

void TestBtWindowProtocol::query()
{
    const QueryValues q
        = parseQuery(QString::fromUtf8("ACK QUERY ID=ON IS3=B IS4=A+B OV1=-12 OM1=OFF OV2=0 OM2=ON "
                                       "BTL=1 BTN=Car\u00b7Kit BTS=2\r\n"));
    QCOMPARE(q.identify, 1);
    QCOMPARE(q.inputSelect3, 1);
    QCOMPARE(q.inputSelect4, 2);
    QCOMPARE(q.outVolume1, -12);
    QCOMPARE(q.outMute1, 0);
    QCOMPARE(q.outVolume2, 0);
    QCOMPARE(q.outMute2, 1);
    QCOMPARE(q.btLockdown, 1);
    QCOMPARE(q.btStatus, 2);
    QCOMPARE(q.btName, QStringLiteral("Car Kit"));
    const QueryValues none = parseQuery("ACK QUERY OV1 junk");
    QVERIFY(!none.outVolume1 && !none.identify && !none.btName);
    // A volume that is no number is not taken: as 0 it would show full volume (0 dB) and the
    // next mute click would send it.
    QVERIFY(!parseQuery("ACK QUERY OV1=loud OV2=").outVolume1);
    QVERIFY(!parseQuery("ACK QUERY OV1=loud OV2=").outVolume2);
    // Unlike a volume, a status that is no number reads as 0.
    QCOMPARE(parseQuery("ACK QUERY BTS=x").btStatus, 0);
    QCOMPARE(parseQuery("ACK QUERY IS3=a").inputSelect3, 2);
}

void TestBtWindowProtocol::queryKeysAreExact()
{
    // A friendly name holding other keys' letters sets only the name.
    const QueryValues q = parseQuery("ACK QUERY BTN=ANDROID\u00b7OV1=5\u00b7BTS");
    QCOMPARE(q.btName, QStringLiteral("ANDROID OV1=5 BTS"));
    QVERIFY(!q.identify && !q.outVolume1 && !q.btStatus);
    QVERIFY(!parseQuery("ACK QUERY XID=ON BTSX=3").identify);
}

void TestBtWindowProtocol::networkConfig()
{
    const NetworkConfig n = parseNetworkConfig(
        "ACK NETCFG MODE=STATIC IP=192.0.2.20 M=255.255.255.0 G=192.0.2.1\r\n");
    QCOMPARE(n.mode, QStringLiteral("STATIC"));
    QCOMPARE(n.address, QStringLiteral("192.0.2.20"));
    QCOMPARE(n.netmask, QStringLiteral("255.255.255.0"));
    QCOMPARE(n.gateway, QStringLiteral("192.0.2.1"));
    // MASK and IPX only begin like the keys M and IP, so they set nothing and the missing fields
    // stay empty.
    const NetworkConfig partial = parseNetworkConfig("ACK NETCFG MODE=AUTO MASK=1 IPX=2");
    QCOMPARE(partial.mode, QStringLiteral("AUTO"));
    QVERIFY(partial.address.isEmpty() && partial.netmask.isEmpty() && partial.gateway.isEmpty());
}

void TestBtWindowProtocol::texts_data()
{
    // One number goes to two independent functions: 0, 5 and 6 matter as status codes, where 6 has
    // no text, and the negative rows as signal levels. Those sit on both sides of each limit: -67
    // is Good, -68 to -80 Average, -81 to -127 Poor and -128 None.
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("led");
    QTest::newRow("0") << 0 << "Idle" << int(SignalLed::Good);
    QTest::newRow("5") << 5 << "Connected - AVRCP + Metadata" << int(SignalLed::Good);
    QTest::newRow("-67") << -67 << "" << int(SignalLed::Good);
    QTest::newRow("-68") << -68 << "" << int(SignalLed::Average);
    QTest::newRow("-75") << -75 << "" << int(SignalLed::Average);
    QTest::newRow("-80") << -80 << "" << int(SignalLed::Average);
    QTest::newRow("-81") << -81 << "" << int(SignalLed::Poor);
    QTest::newRow("-127") << -127 << "" << int(SignalLed::Poor);
    QTest::newRow("-128") << -128 << "" << int(SignalLed::None);
    QTest::newRow("6") << 6 << "" << int(SignalLed::Good);
}

void TestBtWindowProtocol::texts()
{
    QFETCH(int, value);
    QTEST(btStatusText(value), "status");
    QTEST(int(signalLed(value)), "led");
}

void TestBtWindowProtocol::decoding()
{
    // A lone byte b7 is Latin-1 and the pair c2 b7 is the same character in UTF-8; both must
    // decode to the same text.
    QCOMPARE(
        decodeReply("ACK QUERY BTN=Car\xb7Kit"), QString::fromUtf8("ACK QUERY BTN=Car\u00b7Kit"));
    QCOMPARE(decodeReply("ACK QUERY BTN=Car\xc2\xb7Kit"),
        QString::fromUtf8("ACK QUERY BTN=Car\u00b7Kit"));
    // A Latin-1 letter at the end is no unfinished UTF-8 sequence to drop.
    QCOMPARE(decodeReply("ACK BTN Caf\xe9"), QString::fromUtf8("ACK BTN Caf\u00e9"));
    // Zero padding after the text is no part of a name.
    QCOMPARE(decodeReply(QByteArray("ACK BTCDN Phone\0\0\0", 18)), QStringLiteral("ACK BTCDN Phone"));
    // Spaces become Latin-1 middle dots and a carriage return ends the command. The literal is
    // split because a digit 2 right after the b7 escape would be read as part of it.
    QCOMPARE(friendlyNameCommand("Car Kit 2"),
        QByteArray("BTN Car\xb7Kit\xb7"
                   "2\r"));
    QCOMPARE(quotedText("ACK BTSONG \"Song One\"\r\n"), QStringLiteral("Song One"));
    // Without a closing quote the text runs to the line end, which is left out; without any quote
    // the result is empty.
    QCOMPARE(quotedText("ACK BTSONG \"Open end\r\n"), QStringLiteral("Open end"));
    QCOMPARE(quotedText("ACK BTSONG plain"), QString());
    // Words count from 1 and the line end stays on the last one. In the next check the double
    // space makes an empty word 2, so BTS is word 3.
    QCOMPARE(word("ACK BTSIGNAL 0 -75\r\n", 4), QStringLiteral("-75\r\n"));
    QCOMPARE(word("ACK  BTS", 3), QStringLiteral("BTS"));
    QCOMPARE(word("ACK BTS", 3), QString());
}

QTEST_APPLESS_MAIN(TestBtWindowProtocol)
#include "tst_btwindow_protocol.moc"
