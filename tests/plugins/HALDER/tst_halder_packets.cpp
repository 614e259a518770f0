// Menu-sync packets against golden bytes written by hand, and the kinds' edge cases.
#include "MenuFixtures.h"
#include "PacketBuilder.h"

#include <QRegularExpression>
#include <QtTest>

using namespace fixtures;

namespace {

// Stands in for the level editor that buildPackets() asks about hidden level labels. Its answer is
// a plain flag, so a test can switch it without creating a window.
struct Hidden : LevelValueOption
{
    bool hidden = false;
    bool isLevelValueHidden() const override { return hidden; }
};

// Builds the packets with a builder of its own per call, so a repeated build cannot inherit
// counters or buffers from the one before. The Q-SYS flag comes from the root's own mode; a test
// therefore sets the mode once, when it creates the root.
QList<QByteArray> build(const Menu &m, bool hidden = false)
{
    Hidden editor;
    editor.hidden = hidden;
    PacketBuilder b;
    return b.buildPackets(m.root->menuMode() == MENU_MODE_QSC, m.targets.get(), &editor, m.root.get());
}

// Gives one number per packet in send order, so an index in the result is also an index in the
// packet list. A packet without the field, such as the footer command "SF 1\r", yields -1 instead
// of being skipped.
QList<int> jsonIds(const QList<QByteArray> &packets)
{
    QList<int> ids;
    // The pattern allows no blank after the colon, so it relies on compact JSON. It is static to
    // be compiled once for the whole run.
    static const QRegularExpression re(QStringLiteral("\"jsonId\":(\\d+)"));
    for (const QByteArray &p : packets) {
        const auto match = re.match(QString::fromUtf8(p));
        ids << (match.hasMatch() ? match.captured(1).toInt() : -1);
    }
    return ids;
}

// Reduces the packets to their two-letter commands, for example "MT MI CI CQ CA", so one string
// compare checks both the number of packets and their order.
QString tags(const QList<QByteArray> &packets)
{
    QStringList t;
    for (const QByteArray &p : packets)
        t << QString::fromLatin1(p.left(2));
    return t.join(QLatin1Char(' '));
}

// Puts all packets into one text for substring checks. Nothing separates them, so a search text
// that must belong to one kind of packet has to start with its tag, as "CQ{" does.
QString joined(const QList<QByteArray> &packets)
{
    QByteArray all;
    for (const QByteArray &p : packets)
        all += p;
    return QString::fromUtf8(all);
}

} // namespace

class TestHalderPackets : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs a slot named with the suffix _data before its partner and then calls the
    // partner once per row, so the two names must stay paired.
    void golden_data();
    void golden();
    void workedExampleOrder();
    void hashFollowsBytes();
    void edges_data();
    void edges();
    void charCodes_data();
    void charCodes();
    void jsonIdWraps();
};

void TestHalderPackets::golden_data()
{
    // The name selects both the fixture menu and the file of expected packets, so a new row needs
    // both under the same name.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("md5");
    // Hashes from md5sum over each file without its line breaks.
    QTest::newRow("empty menu, 41 bytes") << "empty" << "cb7a340b57ad65953ba23c5b9971c682";
    QTest::newRow("volume only, Q-SYS") << "volume_only" << "739ad8229971ee3a943fe60aafe9819a";
    QTest::newRow("worked example") << "worked_example" << "000d2c01135d922fcec2314e86cf9bbe";
    QTest::newRow("init macro and macro steps") << "macros" << "e535cccb62de51979a8d31960d2d3716";
    QTest::newRow("deep level, sixteen steps") << "deep_and_long" << "8786907ff277db64c2f4a2d6666db0d3";
}

void TestHalderPackets::golden()
{
    QFETCH(QString, name);
    QFETCH(QString, md5);
    const Menu m = byName(name);
    const QList<QByteArray> expected = packetsFile(name);
    QVERIFY(!expected.isEmpty());
    const QList<QByteArray> packets = build(m);
    // The common part is compared before the sizes, so a wrong packet is reported by its content
    // and index, not just as a different count.
    for (int i = 0; i < qMin(packets.size(), expected.size()); ++i)
        QCOMPARE(packets.at(i), expected.at(i));
    QCOMPARE(packets.size(), expected.size());
    QCOMPARE(PacketBuilder::menuHash(packets), md5);
    // A build changes nothing: the tree stays unmodified and a second build is identical.
    m.root->setModified(false);
    // The second build uses a new builder on the same tree. Equal packets show that the first
    // build left nothing behind in the entries or the targets.
    QCOMPARE(build(m), packets);
    // The flag was cleared right before the second build, so a set flag here can only come from
    // that build.
    QVERIFY(!m.root->isModified());
    if (name == QLatin1String("empty"))
        QCOMPARE(packets.first().size(), 41);
}

void TestHalderPackets::workedExampleOrder()
{
    const QList<QByteArray> packets = build(workedExample());
    // Numbers are not handed out in send order: the second packet carries 22, and the last one
    // carries 21. The numbers 1 to 22 each appear once over 23 packets, and the -1 at index 21 is
    // the footer command, which has no number.
    QCOMPARE(jsonIds(packets), (QList<int> { 1, 22, 3, 5, 4, 2, 6, 10, 9, 8, 7, 15, 14, 13, 12, 11, 20, 19,
                                   18, 17, 16, -1, 21 }));
    QCOMPARE(packets.at(21), QByteArray("SF 1\r"));
    // The ids are listed depth first, with a parent before its children. An id holds one hex digit
    // per level, lowest digit first: 65281 is 0xFF01, so digit 1 picks the main menu's child 1 and
    // digit 0 picks that entry's child 0. It therefore follows 65521 (0xFFF1) directly.
    QVERIFY(packets.first().contains("\"ids\":[65534,65535,65520,65521,65281,65522,65282,65298]"));
    // Hidden label options drop the footer command and nothing else.
    QList<QByteArray> hidden = build(workedExample(), true);
    QCOMPARE(hidden.size(), packets.size() - 1);
    QVERIFY(!hidden.contains("SF 1\r"));
}

// Checks that the hash depends on packet order as well as on content. The 32 characters are the
// hex form of a 16-byte MD5 value.
void TestHalderPackets::hashFollowsBytes()
{
    QList<QByteArray> packets = build(workedExample());
    const QString hash = PacketBuilder::menuHash(packets);
    QCOMPARE(hash.size(), 32);
    packets.swapItemsAt(2, 3);
    QVERIFY(PacketBuilder::menuHash(packets) != hash);
    // Swapping back restores the first list, so the next difference comes from the one removed
    // byte alone.
    packets.swapItemsAt(2, 3);
    packets.last().chop(1);
    QVERIFY(PacketBuilder::menuHash(packets) != hash);
}

// Each row builds one small menu; `tags` is the send order, `has`/`hasNot` texts of the packets.
void TestHalderPackets::edges_data()
{
    // The number selects a case of the switch in edges(). Numbers 2 and 3 are also tested outside
    // the switch, for the main-menu flag and the mode, so renumbering a row means changing all of
    // these places.
    QTest::addColumn<int>("menu");
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QStringList>("has");
    QTest::addColumn<QStringList>("hasNot");
    // The two MI packets are the main menu and the level. Volume and mute then give one CI, one CQ
    // and one CA each. With no decimals the step 0.4 rounds to 0, and the mute limit 6 with two
    // decimals still goes out as a bare 6.
    QTest::newRow("no decimals, step 0.4 goes out as 0") << 0 << "MT MI MI CI CI CQ CQ CA CA"
        << QStringList { "\"step\":0,", "\"max\":6," } << QStringList { "\"step\":0.4" };
    // The id 65528 is 0xFFF8, the main menu's child 8 and so the ninth action. The closing bracket
    // in the search text shows that it travels alone, which leaves the other eight to the two
    // packets after it.
    QTest::newRow("nine actions: three packets, the last first") << 1 << "MT MI MI AI AI AI"
        << QStringList { "AI{\"entries\":[{\"entry\":{\"action\":{},\"id\":65528,\"type\":\"action\"}}]" }
        << QStringList {};
    // QJsonObject writes its keys in sorted order, so altRespState would stand before "bin". A CQ
    // or CA text that begins with "bin" right after the brace therefore proves the key is absent,
    // while the CI text shows it present.
    QTest::newRow("sync action: no altRespState in CQ and CA") << 2 << "MT MI CI CQ CA"
        << QStringList { "CQ{\"bin\":false,\"cmdMask\":[],\"ctrlType\":\"sync\"",
               "CA{\"bin\":false,\"ctrlType\":\"sync\"",
               "CI{\"active\":[],\"altActive\":[],\"altInactive\":[],\"altRespState\":false,\"async\":false,"
               "\"bin\":false,\"ctrlType\":\"sync\",\"dev\":\"\",\"id\":65533,\"inactive\":[],\"jsonId\":3,"
               "\"query\":false,\"type\":\"stateless\",\"version\":\"1.0.0\"}" }
        << QStringList {};
    // The three MI packets are the main menu, the level and the list. Volume and mute exist in
    // this menu too, yet in this mode they lead to no control packets and no footer.
    QTest::newRow("Q-SYS mode: lists and targets only") << 3 << "MT DL MI MI MI LC"
        << QStringList { "\"async_ip\":\"192.0.2.61\",\"async_port\":5000,", "\"type\":\"bss\"",
               "\"ctrl_proto\":\"tcp\"" }
        << QStringList { "CI{", "CQ{", "CA{", "SF " };
    // The level brings two CI, two CQ and two CA packets. The list adds one CQ and one CA but no
    // CI, hence two against three. The text lists are empty because this row is about the order
    // alone.
    QTest::newRow("level and list without the fixed entries") << 4 << "MT MI MI CI CI CQ CQ CQ CA CA CA LC"
        << QStringList {} << QStringList {};
}

void TestHalderPackets::edges()
{
    QFETCH(int, menu);
    QFETCH(QString, tags);
    QFETCH(QStringList, has);
    QFETCH(QStringList, hasNot);
    Menu m;
    m.root.reset(buildMenuRoot(menu == 3 ? MENU_MODE_QSC : MENU_MODE_THIRD_PARTY));
    MenuEntry *mm = m.mainMenu();
    // Row 2 switches the main menu off so that the sync action is the sole entry sent, which gives
    // its single MI packet.
    m.root->setHasMainMenu(menu != 2);
    switch (menu) {
    case 0: {
        MenuEntry *level = addContainer(mm, "L", E::ENTRY_LEVEL);
        level->ensureLevelVol();
        level->ensureLevelMute();
        level->levelVol()->setStepSize(0.4);
        level->levelVol()->setParamDecPts(0);
        level->levelMute()->setParamDecPts(2);
        level->levelMute()->setMaxParam(6);
        break;
    }
    case 1:
        for (int i = 0; i < 9; ++i)
            addAction(mm, "a", E::ACTION_UNSET);
        break;
    case 2:
        m.root->setHasSyncAction(true);
        break;
    case 3: {
        addTarget(m.targets.get(), "Mixer", "192.0.2.60", 80);
        Halder::DevListEntry *t = m.targets->findEntry(QStringLiteral("Mixer"));
        t->setAsyncIp(QHostAddress(QStringLiteral("192.0.2.61")));
        t->setAsyncPort(5000);
        // Type 1 has to appear as "bss" and protocol 0 as "tcp" in the target packet; the row's
        // texts check both.
        t->setType(1);
        t->setProto(0);
        MenuEntry *level = addContainer(mm, "L", E::ENTRY_LEVEL);
        level->ensureLevelVol();
        level->ensureLevelMute();
        addAction(addContainer(mm, "T", E::ENTRY_LIST), "o", E::ACTION_LIST_TRIGGER);
        break;
    }
    case 4: {
        MenuEntry *level = addContainer(mm, "L", E::ENTRY_LEVEL);
        level->ensureLevelVol();
        level->ensureLevelMute();
        addContainer(mm, "T", E::ENTRY_LIST);
        break;
    }
    }
    const QList<QByteArray> packets = build(m);
    // The fetched column hides the helper function of the same name, so the call needs the leading
    // colons.
    QCOMPARE(::tags(packets), tags);
    const QString all = joined(packets);
    for (const QString &text : has)
        QVERIFY2(all.contains(text), qPrintable(text));
    for (const QString &text : hasNot)
        QVERIFY2(!all.contains(text), qPrintable(text));
}

void TestHalderPackets::charCodes_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("codes");
    QTest::newRow("cut to eight") << QByteArray("ABCDEFGHIJ") << "[65,66,67,68,69,70,71,72]";
    // The bytes are UTF-8 for U+00E9, code 233. Read as a signed byte this is 233 - 256 = -23.
    QTest::newRow("e acute as a negative code") << QByteArray("\xc3\xa9") << "[-23]";
    // The length 5 must be given, because without it QByteArray would itself stop at the zero and
    // the row would no longer test the conversion.
    QTest::newRow("ends at the first zero") << QByteArray("AB\0CD", 5) << "[65,66]";
    // The three bytes are UTF-8 for the euro sign, which Latin-1 lacks, so a question mark, code
    // 63, takes its place.
    QTest::newRow("outside Latin-1") << QByteArray("\xe2\x82\xac") << "[63]";
    QTest::newRow("empty") << QByteArray() << "[]";
}

void TestHalderPackets::charCodes()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, codes);
    // Compact output has no blanks or line breaks, so the array can be compared as plain text with
    // the row.
    QCOMPARE(QString::fromUtf8(QJsonDocument(PacketBuilder::textToCharCodes(value)).toJson(QJsonDocument::Compact)),
        codes);
}

void TestHalderPackets::jsonIdWraps()
{
    // Seven submenus of eight levels: six control packets a level, well beyond 255.
    Menu m;
    m.root.reset(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    m.root->setHasMainMenu(true);
    for (int s = 0; s < 7; ++s) {
        MenuEntry *sub = addContainer(m.mainMenu(), "S", E::ENTRY_MENU);
        for (int l = 0; l < 8; ++l) {
            MenuEntry *level = addContainer(sub, "L", E::ENTRY_LEVEL);
            level->ensureLevelVol();
            level->ensureLevelMute();
        }
    }
    // The levels alone give 7 x 8 x 6 = 336 numbered packets, enough to pass 255 once. A 0 in the
    // list shows that the counter continues at 0 and not at 1, and the largest number shows that
    // it never leaves the byte range.
    const QList<int> ids = jsonIds(build(m));
    QVERIFY(ids.size() > 300);
    QVERIFY(ids.contains(0));
    QCOMPARE(*std::max_element(ids.begin(), ids.end()), 255);
}

// These tests need no windows, so they run on a core application without a display.
QTEST_GUILESS_MAIN(TestHalderPackets)
#include "tst_halder_packets.moc"
