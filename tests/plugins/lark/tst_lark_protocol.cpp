/*
 * Checks the Lark text protocol as plain functions, with no window and no link. A reply line goes
 * through parse(), and its result is flattened into a short string for comparison; store() then
 * moves a parsed reply into a data model whose entries remember that they changed. The other tests
 * go the opposite way and compare the exact bytes built for names, levels and polls. An effect
 * that is not set prints nothing, so an expected string also shows which of the printed effects
 * must stay unset.
 */
#include <QtTest>

#include "LarkProtocol.h"

// A reply's effects written as "key=value" words, in a fixed order, so rows stay short.
static QString effects(const lark::Reply &r)
{
    QStringList out;
    auto flag = [&](bool on, const char *name) {
        if (on)
            out << name;
    };
    // A reported 0 prints as "aux=0" while an absent value prints nothing, which keeps the two
    // cases apart.
    auto num = [&](const std::optional<int> &v, const char *name) {
        if (v)
            out << QString("%1=%2").arg(name).arg(*v);
    };
    auto yes = [&](const std::optional<bool> &v, const char *name) {
        if (v)
            out << QString("%1=%2").arg(name).arg(int(*v));
    };
    // The brackets make blanks and empty text visible, as in "name=[My Phone ]" and "fw=[]".
    auto txt = [&](const std::optional<QString> &v, const char *name) {
        if (v)
            out << QString("%1=[%2]").arg(name, *v);
    };
    // Expected strings follow this order and not the order of keys in the reply: "BTS=2 BTMODE=0
    // BTL=1" is written as "btl=1 bts=2 btmode=0". A new effect needs a line here, or the rows
    // cannot notice it.
    flag(r.refused, "refused");
    txt(r.firmware, "fw");
    flag(r.query, "query");
    yes(r.idButton, "idButton");
    flag(r.defaults, "defaults");
    flag(r.audioBridgingAck, "btmodeAck");
    flag(r.resetMissedPolls, "reset");
    num(r.rssi, "rssi");
    txt(r.connectedDevice, "cdn");
    yes(r.identify, "id");
    txt(r.friendlyName, "name");
    yes(r.pairingLock, "btl");
    num(r.btState, "bts");
    num(r.connectMode, "btcmode");
    num(r.audioBridging, "btmode");
    num(r.pelkoBtLevel, "pbt");
    num(r.pelkoAuxLevel, "paux");
    yes(r.auxDetected, "auxdet");
    num(r.auxLevel, "aux");
    yes(r.stereo, "stereo");
    txt(r.album, "album");
    txt(r.artist, "artist");
    txt(r.track, "track");
    flag(r.refresh, "refresh");
    return out.join(' ');
}

class TstLarkProtocol : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void storeMarksChanged();
    void nameCommand_data();
    void nameCommand();
    void levelCommands_data();
    void levelCommands();
    void poll_data();
    void poll();
};

void TstLarkProtocol::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("effects");
    // Built from its code point, so the two UTF-8 bytes do not depend on how the source is saved.
    const QByteArray dot = QString(QChar(0x00B7)).toUtf8();

    QTest::newRow("version") << QByteArray("ACK VERSION 2.1") << "fw=[2.1]";
    QTest::newRow("version, two words") << QByteArray("ACK VERSION") << "";
    // The blank at the end opens a third word that is empty. It counts as present, unlike the
    // missing word in the row before.
    QTest::newRow("version, empty third word") << QByteArray("ACK VERSION ") << "fw=[]";
    // A name may hold blanks, so it runs up to "BTS=" and keeps the blank in front of that key.
    QTest::newRow("query, name with blanks before BTS=")
        << QByteArray("ACK QUERY ID=1 BTN=My Phone BTS=2 BTMODE=0 BTL=1 BTCMODE=2")
        << "query id=1 name=[My Phone ] btl=1 bts=2 btcmode=2 btmode=0";
    // A value that is no number reads as 0, and an unknown key or a word without "=" is passed
    // over.
    QTest::newRow("query, levels and stereo")
        << QByteArray("ACK QUERY PELKO_OV_BT=50 PELKO_OV_AUX=40 AUX_OV=x BTSTEREO=0 OTHER=3 loose")
        << "query pbt=50 paux=40 aux=0 stereo=0";
    // With no "BTS=" behind it the name runs to the end of the line. Middle dots stay as they are
    // in a query, while a BTN reply turns them into blanks.
    QTest::newRow("query, name to the end, dots kept")
        << QByteArray("ACK QUERY BTS=1 BTN=Lark") + dot + "One"
        << "query name=[Lark" + QString(QChar(0x00B7)) + "One] bts=1";
    QTest::newRow("id") << QByteArray("ACK ID 1") << "idButton=1";
    QTest::newRow("id, no word") << QByteArray("ACK ID") << "";
    QTest::newRow("name, middle dot as blank") << QByteArray("ACK BTN Studio") + dot + "A"
                                               << "name=[Studio A] refresh";
    // A lone B7 byte is not valid UTF-8 and is read as Latin-1, giving the same name as the row
    // above. The literal is split because "A" would otherwise count as part of the hex escape.
    QTest::newRow("name, Latin-1 middle dot") << QByteArray("ACK BTN Studio\xb7" "A") << "name=[Studio A] refresh";
    QTest::newRow("name, empty after the blank") << QByteArray("ACK BTN ") << "name=[] refresh";
    // The command word must match as a whole: BTNEXT starts with BTN but sets no name. BTSTOP
    // against BTS is the same case.
    QTest::newRow("next track is no name") << QByteArray("ACK BTNEXT") << "";
    QTest::newRow("defaults") << QByteArray("ACK DEFAULTS") << "defaults";
    QTest::newRow("connect mode") << QByteArray("ACK BTCMODE 2") << "btcmode=2 refresh";
    QTest::newRow("audio bridging") << QByteArray("ACK BTMODE 0") << "btmodeAck btmode=0 refresh";
    QTest::newRow("audio bridging, no word") << QByteArray("ACK BTMODE") << "";
    // Quoted text ends at the closing quote and keeps both quotes, so the "x" is dropped. With one
    // quote, as in the next row, the rest of the line is taken.
    QTest::newRow("album quoted") << QByteArray("ACK BTALBUM \"Two Words\" x") << "album=[\"Two Words\"] refresh";
    QTest::newRow("artist one quote") << QByteArray("ACK BTARTIST \"Open end") << "artist=[\"Open end] refresh";
    QTest::newRow("song one word") << QByteArray("ACK BTSONG Intro") << "track=[Intro] refresh";
    QTest::newRow("song without its word") << QByteArray("ACK BTSONG") << "";
    QTest::newRow("stop contains BTS") << QByteArray("ACK BTSTOP 2") << "";
    QTest::newRow("state") << QByteArray("ACK BTS 3") << "reset bts=3 refresh";
    // The state word is unreadable, yet the reply still resets the missed polls and reports state
    // 0. Without any word the reply has no effect at all.
    QTest::newRow("state, not a number") << QByteArray("ACK BTS two") << "reset bts=0 refresh";
    QTest::newRow("state, no word") << QByteArray("ACK BTS") << "";
    QTest::newRow("mute refreshes") << QByteArray("ACK BTMUTE 1") << "refresh";
    QTest::newRow("rssi") << QByteArray("ACK RSSI -70") << "rssi=-70";
    QTest::newRow("rssi none") << QByteArray("ACK RSSI NONE") << "rssi=-128";
    QTest::newRow("rssi, no word") << QByteArray("ACK RSSI") << "";
    QTest::newRow("connected device quoted") << QByteArray("ACK BTCDN \"Pocket Phone\"")
                                             << "cdn=[\"Pocket Phone\"]";
    QTest::newRow("connected device, no word") << QByteArray("ACK BTCDN") << "";
    QTest::newRow("aux detect") << QByteArray("ACK AUX_DETECT 1") << "auxdet=1 refresh";
    QTest::newRow("stereo set") << QByteArray("ACK SET_BTSTEREO 0") << "stereo=0 refresh";
    QTest::newRow("stereo get") << QByteArray("ACK GET_BTSTEREO 1") << "stereo=1 refresh";
    // First word Bluetooth, second aux. With one of them missing neither level is reported.
    QTest::newRow("pelko levels") << QByteArray("ACK SET_PELKO_OV 62 40") << "pbt=62 paux=40 refresh";
    QTest::newRow("pelko levels, one word short") << QByteArray("ACK SET_PELKO_OV 62") << "";
    QTest::newRow("aux level") << QByteArray("ACK SET_AUX_OV 7") << "aux=7 refresh";
    // Line ends and refusals.
    QTest::newRow("cut at LF") << QByteArray("ACK BTS 2\nACK BTMODE 1") << "reset bts=2 refresh";
    QTest::newRow("cut at CR") << QByteArray("ACK BTCMODE 1\rACK BTS 0") << "btcmode=1 refresh";
    // A line feed left over from the line before is skipped first; cutting at it would leave an
    // empty line and lose the reply.
    QTest::newRow("leading LF of the line before") << QByteArray("\nACK BTS 1") << "reset bts=1 refresh";
    // NACK wins wherever it stands, so the level 2 in front of it is not reported.
    QTest::newRow("NACK anywhere") << QByteArray("ACK BTMODE 2 NACK") << "refused";
    QTest::newRow("NACK of a command") << QByteArray("NACK BTMODE") << "refused";
    QTest::newRow("small letters") << QByteArray("ack bts 2") << "";
    QTest::newRow("other name") << QByteArray("ACK FOO 1") << "";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("not UTF-8") << QByteArray("ACK BTN \xff\xfe") << "name=[\u00ff\u00fe] refresh";
}

void TstLarkProtocol::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, effects);
    // The leading :: is needed because the fetched local variable of the same name hides the
    // function.
    QCOMPARE(::effects(lark::parse(line)), effects);
}

void TstLarkProtocol::storeMarksChanged()
{
    lark::DataModel m;
    QCOMPARE(m.audioBridging.value, 1);
    QVERIFY(!m.audioBridging.changed);
    lark::store(lark::parse("ACK QUERY BTS=3 BTMODE=2"), m);
    QVERIFY(m.btState.changed && m.audioBridging.changed);
    // Entries whose keys were not in the reply stay unmarked.
    QVERIFY(!m.friendlyName.changed && !m.stereo.changed);
    QCOMPARE(m.btState.value, 3);
    // take() reports the change and clears the mark, so the second call answers false.
    QVERIFY(m.btState.take(false));
    QVERIFY(!m.btState.take(false));
    QVERIFY(m.btState.take(true)); // forced shows it again
    // A refusal stores nothing.
    lark::store(lark::parse("NACK BTS 0"), m);
    QCOMPARE(m.btState.value, 3);
    QVERIFY(!m.btState.changed);
}

void TstLarkProtocol::nameCommand_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("plain") << "Lark" << QByteArray("BTN Lark\r");
    // Names go out as Latin-1, where the middle dot is the single byte B7. The literal is split
    // before "2" so that the digit does not join the escape.
    QTest::newRow("blanks as middle dots") << "My Lark 2" << QByteArray("BTN My\xb7Lark\xb7" "2\r");
    QTest::newRow("empty sends nothing") << "" << QByteArray();
    // CR ends a command, so a line end kept inside the name would send DEFAULTS as a command of
    // its own.
    QTest::newRow("CR and LF left out") << "Lark\r\nDEFAULTS" << QByteArray("BTN LarkDEFAULTS\r");
    QTest::newRow("only a line end") << "\r" << QByteArray();
    QTest::newRow("Latin-1") << QString::fromUtf8("Caf\u00e9") << QByteArray("BTN Caf\xe9\r");
}

void TstLarkProtocol::nameCommand()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, command);
    QCOMPARE(lark::nameCommand(name), command);
}

void TstLarkProtocol::levelCommands_data()
{
    QTest::addColumn<double>("bt");
    QTest::addColumn<double>("aux");
    QTest::addColumn<QByteArray>("pelko");
    QTest::addColumn<QByteArray>("auxOut");
    QTest::newRow("whole") << 50.0 << 40.0 << QByteArray("SET_PELKO_OV 50 40\r") << QByteArray("SET_AUX_OV 40\r");
    // Levels are cut, not rounded: 62.9 gives 62 and 0.99 gives 0.
    QTest::newRow("cut toward zero") << 62.9 << 0.99 << QByteArray("SET_PELKO_OV 62 0\r") << QByteArray("SET_AUX_OV 0\r");
    QTest::newRow("ends") << 100.0 << 0.0 << QByteArray("SET_PELKO_OV 100 0\r") << QByteArray("SET_AUX_OV 0\r");
}

void TstLarkProtocol::levelCommands()
{
    QFETCH(double, bt);
    QFETCH(double, aux);
    QFETCH(QByteArray, pelko);
    QFETCH(QByteArray, auxOut);
    QCOMPARE(lark::pelkoLevelCommand(bt, aux), pelko);
    QCOMPARE(lark::auxLevelCommand(aux), auxOut);
}

void TstLarkProtocol::poll_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("commands");
    QTest::newRow("idle") << 0 << QByteArray("BTS AUX_DETECT RSSI");
    QTest::newRow("discoverable") << 1 << QByteArray("BTS AUX_DETECT RSSI");
    // From state 2 on the poll also asks for the connected device. State 3 alone adds album,
    // artist and song; 7 is polled like 2.
    QTest::newRow("connected") << 2 << QByteArray("BTS BTCDN AUX_DETECT RSSI");
    QTest::newRow("AVRCP: seven") << 3 << QByteArray("BTS BTCDN AUX_DETECT RSSI BTALBUM BTARTIST BTSONG");
    QTest::newRow("unknown above") << 7 << QByteArray("BTS BTCDN AUX_DETECT RSSI");
}

void TstLarkProtocol::poll()
{
    QFETCH(int, state);
    QFETCH(QByteArray, commands);
    QByteArray joined;
    for (const QByteArray &c : lark::pollCommands(state)) {
        // Each command must carry its own CR. It is checked here and then cut off, so the table
        // can list plain words.
        QVERIFY(c.endsWith('\r'));
        joined += (joined.isEmpty() ? "" : " ") + c.chopped(1);
    }
    QCOMPARE(joined, commands);
}

QTEST_MAIN(TstLarkProtocol)
#include "tst_lark_protocol.moc"
