// Menu read-back: the simulator's answers for a menu it was sent rebuild the same menu.
#include "MenuFixtures.h"
#include "PacketBuilder.h"
#include "PacketProcessor.h"

#include <QtEndian>
#include <QtTest>

#include <cstring>

using namespace fixtures;

namespace {

// Plays the panel's side of a read-back against recorded answers: the id list, one GMI per id
// (highest first), the follow-up GLI and GMBA requests in the order they are raised, then the
// targets. Returns the requests in the order they went out.
struct ReadBack
{
    // Keyed by the request text without its carriage return. A request that was not recorded finds
    // no entry and is answered with an empty reply.
    QMap<QByteArray, QByteArray> replies;
    PacketProcessor processor;
    Halder::DevList targets;
    // Requests still to be sent. Parsing a reply can append to it while run() is working it off.
    QList<QByteArray> queue;
    QStringList sent;

    explicit ReadBack(const QString &name) : replies(readbackFile(name))
    {
        // Both signals feed the same queue, so follow-up requests keep the order in which the
        // processor raises them. The lambdas hold this object's address, so it has to stay where
        // it was created.
        QObject::connect(&processor, &PacketProcessor::GMBA, [this](const QByteArray &c) { queue << c; });
        QObject::connect(&processor, &PacketProcessor::GLI, [this](const QByteArray &c) { queue << c; });
    }

    // Logs the request and looks it up in the same trimmed form, so the entries of sent can be
    // compared with the keys of the recording.
    QByteArray answer(const QByteArray &request)
    {
        sent << QString::fromLatin1(request.trimmed());
        return replies.value(request.trimmed());
    }

    void run(MenuEntry *root)
    {
        // The id list must be parsed first, since the skeleton is made from it, and the entries
        // must exist before the item replies are read into them.
        processor.parseMenuIds(answer("GMIID\r"));
        processor.buildMenuSkeleton(root);
        for (const QString &id : processor.pendingIdTexts())
            queue << "GMI " + id.toLatin1() + '\r';
        // Follow-ups go to the back of the queue, so the GMI requests queued above are all
        // answered before the first GLI or GMBA is sent.
        while (!queue.isEmpty()) {
            // The request is taken out before its reply is parsed, because parsing may append to
            // the same list.
            const QByteArray request = queue.takeFirst();
            const QByteArray reply = answer(request);
            const bool nack = reply.startsWith("NACK");
            if (request.startsWith("GMI "))
                processor.parseMenuItem(reply, nack);
            else if (request.startsWith("GLI "))
                processor.parseLevel(reply, nack);
            else
                processor.parseMacroAction(reply, nack);
        }
        // The count is the third word of the reply. If the word is missing or is no number, the
        // result is 0 and no target is asked for.
        const int count = answer("GND\r").split(' ').value(2).trimmed().toInt();
        targets.clear();
        for (int i = 0; i < count; ++i)
            Halder::applyTargetRecord(&targets, Halder::decodeTargetRecord(answer("GDI " + QByteArray::number(i) + '\r')));
    }
};

// Overwrites four bytes of a recorded reply with a float in little-endian order. The reply is
// passed by value, so the recording stays as it was. The caller must make sure that four bytes
// exist from the given offset on.
QByteArray withFloat(QByteArray reply, int at, float v)
{
    quint32 bits;
    // Copying the bits keeps the float's exact pattern; a cast would convert its value to a whole
    // number.
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian(bits, reply.data() + at);
    return reply;
}

} // namespace

class TestHalderReadback : public QObject
{
    Q_OBJECT
private slots:
    void sameMenu_data();
    void sameMenu();
    void requestOrder();
    void skeleton_data();
    void skeleton();
    void levelHalves();
    void macroStepsInAnyOrder();
    void badReplies_data();
    void badReplies();
    void targetRecord_data();
    void targetRecord();
};

void TestHalderReadback::sameMenu_data()
{
    QTest::addColumn<QString>("name");
    // The mode must suit the recorded menu, because it shapes both the tree that is filled and the
    // packets built from it afterwards.
    QTest::addColumn<int>("mode");
    QTest::newRow("worked example") << "worked_example" << int(MENU_MODE_THIRD_PARTY);
    QTest::newRow("init macro and macro steps") << "macros" << int(MENU_MODE_THIRD_PARTY);
    QTest::newRow("deep level, steps 10 to 15") << "deep_and_long" << int(MENU_MODE_THIRD_PARTY);
    QTest::newRow("volume only") << "volume_only" << int(MENU_MODE_QSC);
    QTest::newRow("empty menu") << "empty" << int(MENU_MODE_QSC);
}

// Runs a whole read-back into an empty tree and builds packets from the result. They must equal
// the file that the golden test uses for the same menu, so anything lost on the way back shows up
// as a differing packet.
void TestHalderReadback::sameMenu()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    ReadBack device(name);
    QVERIFY(!device.replies.isEmpty());
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE(mode)));
    device.run(root.get());
    // Idle means that no entry still waits for an answer; otherwise the packets below would be
    // built from a half-filled tree.
    QVERIFY(device.processor.isIdle());
    PacketBuilder b;
    // No editor is passed here. The expected file of the worked example contains the footer
    // command, so a null editor has to count as "labels not hidden".
    const QList<QByteArray> packets = b.buildPackets(mode == MENU_MODE_QSC, &device.targets, nullptr, root.get());
    const QList<QByteArray> expected = packetsFile(name);
    for (int i = 0; i < qMin(packets.size(), expected.size()); ++i)
        QCOMPARE(packets.at(i), expected.at(i));
    QCOMPARE(packets.size(), expected.size());
    QCOMPARE(PacketBuilder::menuHash(packets), PacketBuilder::menuHash(expected));
}

void TestHalderReadback::requestOrder()
{
    ReadBack device(QStringLiteral("worked_example"));
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    device.run(root.get());
    // Ids are asked from the highest down. Both GLI requests of a level come together, V before M,
    // and 0xfffe precedes 0xff01 because its item reply was read earlier. The ids are upper case
    // in GMI and lower case in GLI, so the texts must not be mixed.
    QCOMPARE(device.sent,
        (QStringList { "GMIID", "GMI 0xFFFF", "GMI 0xFFFE", "GMI 0xFFF2", "GMI 0xFFF1", "GMI 0xFFF0", "GMI 0xFF12",
            "GMI 0xFF02", "GMI 0xFF01", "GLI 0xfffe V", "GLI 0xfffe M", "GLI 0xff01 V", "GLI 0xff01 M", "GND",
            "GDI 0" }));
    QVERIFY(root->hasDefVol() && root->hasMainMenu() && !root->hasSyncAction());
    QCOMPARE(fixedChild(root.get(), FixedChild::DefVol)->entryType(), E::ENTRY_DEF_VOL);
}

// Entries the id list makes before any item is read: the main menu's tree and the root flags.
void TestHalderReadback::skeleton_data()
{
    QTest::addColumn<QByteArray>("ids");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QList<int>>("counts");
    // 0xFFF0 and 0xFFF1 are the main menu's children 0 and 1, and 0xFF00 is child 0 of child 0.
    // The counts are therefore 2, then 1, then 0.
    QTest::newRow("two children, a grandchild under child 0")
        << QByteArray("ACK GMIID 4 0xFFFF 0xFFF0 0xFFF1 0xFF00\r\n") << "---M" << QList<int> { 2, 1, 0 };
    // The single 0 shows that the main menu entry exists in the tree even when its id is not in
    // the list; just its flag stays off.
    QTest::newRow("volume only") << QByteArray("ACK GMIID 1 0xFFFE") << "D---" << QList<int> { 0 };
    // Each step down replaces one more F by a digit, so 0x0000 is the deepest id in this row:
    // child 0 on all four levels.
    QTest::newRow("four levels down")
        << QByteArray("ACK GMIID 5 0xFFFF 0xFFF0 0xFF00 0xF000 0x0000") << "---M" << QList<int> { 1, 1, 1, 1, 0 };
    // 0xFF00 needs 0xFFF0 as its parent. Without it the id is dropped; no parent is invented and
    // the entry is not hung elsewhere.
    QTest::newRow("parent missing") << QByteArray("ACK GMIID 2 0xFFFF 0xFF00") << "---M" << QList<int> { 0 };
}

void TestHalderReadback::skeleton()
{
    QFETCH(QByteArray, ids);
    QFETCH(QString, flags);
    QFETCH(QList<int>, counts);
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    PacketProcessor p;
    p.parseMenuIds(ids);
    p.buildMenuSkeleton(root.get());
    QString f;
    f += root->hasDefVol() ? 'D' : '-';
    f += root->hasSyncAction() ? 'S' : '-';
    f += root->hasInitMacro() ? 'I' : '-';
    f += root->hasMainMenu() ? 'M' : '-';
    QCOMPARE(f, flags);
    // Child counts down the first branch: main menu, its child 0, that child's child 0, ...
    QList<int> seen;
    // The loop ends when child(0) returns null, which happens at the first entry without children,
    // after its 0 has been noted.
    for (MenuEntry *e = fixedChild(root.get(), FixedChild::MainMenu); e; e = e->child(0)) {
        seen << e->childCount();
        // An entry with children is already typed as a menu here, although no item record has been
        // read yet.
        if (e->childCount())
            QCOMPARE(e->entryType(), E::ENTRY_MENU);
    }
    QCOMPARE(seen, counts);
    // The grandchild is expected where the second count is above 0. Reading it with value() gives
    // 0 for a list of one count, so the short rows expect null without reading past the end.
    QCOMPARE(entryForId(root.get(), 0xFF00), root->hasMainMenu() && counts.value(1) ? fixedChild(root.get(), FixedChild::MainMenu)->child(0)->child(0) : nullptr);
}

// Feeds the replies by hand, without the queue, to stop between the volume and the mute half of
// one level and look at the state there.
void TestHalderReadback::levelHalves()
{
    const QMap<QByteArray, QByteArray> replies = readbackFile(QStringLiteral("worked_example"));
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    PacketProcessor p;
    QList<QByteArray> requests;
    connect(&p, &PacketProcessor::GLI, [&](const QByteArray &c) { requests << c; });
    p.parseMenuIds("ACK GMIID 4 0xFFFF 0xFFF0 0xFFF1 0xFF01\r\n");
    p.buildMenuSkeleton(root.get());
    for (const char *id : { "GMI 0xFFFF", "GMI 0xFFF0", "GMI 0xFFF1", "GMI 0xFF01" })
        p.parseMenuItem(replies.value(id), false);
    // Four items were read but just 0xFF01 is a level, so exactly its two halves are asked for.
    QCOMPARE(requests, (QList<QByteArray> { "GLI 0xff01 V\r", "GLI 0xff01 M\r" }));
    // Float range values come back rounded to the record's own decimals.
    p.parseLevel(withFloat(replies.value("GLI 0xff01 V"), 17 + 21, -79.96f), false);
    // The four item records are in, and so is the volume half. The mute half alone keeps the
    // processor busy.
    QVERIFY(!p.isIdle());
    MenuEntry *level = entryForId(root.get(), 0xFF01);
    QCOMPARE(level->entryType(), E::ENTRY_LEVEL);
    QCOMPARE(level->levelVol()->minParam(), -80.0);
    QCOMPARE(level->levelVol()->setterType(), 1);
    // A refused mute half still ends the entry.
    p.parseLevel("NACK GLI 0xff01\r\n", true);
    QVERIFY(p.isIdle());
}

// Reads one macro whose steps are fetched one by one, and answers the last step first. It shows
// what ends the macro and what happens to steps that were not answered.
void TestHalderReadback::macroStepsInAnyOrder()
{
    const QMap<QByteArray, QByteArray> replies = readbackFile(QStringLiteral("macros"));
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    PacketProcessor p;
    QList<QByteArray> requests;
    connect(&p, &PacketProcessor::GMBA, [&](const QByteArray &c) { requests << c; });
    p.parseMenuIds(replies.value("GMIID"));
    p.buildMenuSkeleton(root.get());
    p.parseMenuItem(replies.value("GMI 0xFFF4"), false);
    // The item record tells the number of steps, and one request per step goes out, counted from
    // 0.
    QCOMPARE(requests, (QList<QByteArray> { "GMBA 0xfff4 0\r", "GMBA 0xfff4 1\r", "GMBA 0xfff4 2\r" }));
    MenuEntry *macro = entryForId(root.get(), 0xFFF4);
    QCOMPARE(macro->entryType(), E::ENTRY_MACRO);
    // The three children are made when the item record is read, before any step arrives, so a step
    // can be stored by its index in any order. QCOMPARE needs equal types on both sides, hence the
    // cast.
    QCOMPARE(macro->childCount(), uchar(3));
    QCOMPARE(macro->interCmdDelay(), 50u);
    QVERIFY(p.pendingIdTexts().contains("0xFFF4"));
    // The reply for the last index alone takes the macro off the pending list, though steps 0 and
    // 1 were not answered. The end is tied to that step, not to a count of replies.
    p.parseMacroAction(replies.value("GMBA 0xfff4 2"), false);
    QVERIFY(!p.pendingIdTexts().contains("0xFFF4"));
    QCOMPARE(macro->child(2)->displayText(), QStringLiteral("Step 3"));
    QCOMPARE(macro->child(2)->bytes(), QByteArray("\x03"));
    // A step without a reply keeps the type it was created with.
    QCOMPARE(macro->child(0)->entryType(), E::ENTRY_UNASSIGNED);
}

// Replies a device must not be trusted with: each row is read after the id list
// "0xFFFF 0xFFF0 0xFFF1" in a Q-SYS tree; `pending` is what stays to be asked.
void TestHalderReadback::badReplies_data()
{
    QTest::addColumn<QByteArray>("ids");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("pending");
    const QByteArray ids = "ACK GMIID 3 0xFFFF 0xFFF0 0xFFF1";
    // Pending ids are listed from the highest down, so 0xFFF1 stands before 0xFFF0, unlike in the
    // id list.
    const QStringList all { "0xFFFF", "0xFFF1", "0xFFF0" };
    // The announced count is 9 but two ids follow. The ids that are there are kept, and the
    // missing ones add nothing.
    QTest::newRow("count above the tokens") << QByteArray("ACK GMIID 9 0xFFFF 0xFFF0") << QByteArray()
                                            << QStringList { "0xFFFF", "0xFFF0" };
    // This tree has no place for the sync id, so it is dropped at once and is not left waiting for
    // an answer.
    QTest::newRow("sync id in a Q-SYS tree") << QByteArray("ACK GMIID 2 0xFFFD 0xFFFF") << QByteArray()
                                             << QStringList { "0xFFFF" };
    // Without an id the refusal cannot be matched to an entry, so all three stay pending.
    QTest::newRow("refusal without id") << ids << QByteArray("NACK GMI") << all;
    QTest::newRow("refusal") << ids << QByteArray("NACK GMI 0xFFF0\r") << QStringList { "0xFFFF", "0xFFF1" };
    // The text header takes 15 bytes and the id two more, low byte first: f0 ff is 0xFFF0. The
    // record ends there, the absent fields read as zero, and the entry counts as answered.
    QTest::newRow("short record, zero-filled") << ids << QByteArray("ACK GMI 0xFFF0 \xf0\xff", 17)
                                               << QStringList { "0xFFFF", "0xFFF1" };
    // The type byte is 9. The entry still leaves the pending list, so a bad record cannot keep the
    // read-back from ending.
    QTest::newRow("item type outside 0 to 6") << ids << QByteArray("ACK GMI 0xFFF1 \xf1\xff\x09", 18)
                                              << QStringList { "0xFFFF", "0xFFF0" };
    // The header names 0xFFF0 while the record names 0xFFF7, which has no entry in the tree. The
    // id from the header is the one taken off the list.
    QTest::newRow("id without entry") << ids << QByteArray("ACK GMI 0xFFF0 \xf7\xff\x02", 18)
                                      << QStringList { "0xFFFF", "0xFFF1" };
    QTest::newRow("no header blanks") << ids << QByteArray("ACK") << all;
}

void TestHalderReadback::badReplies()
{
    QFETCH(QByteArray, ids);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, pending);
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_QSC));
    PacketProcessor p;
    p.parseMenuIds(ids);
    p.buildMenuSkeleton(root.get());
    // Rows with an empty reply test the id list alone; no item reply is parsed for them.
    if (!reply.isEmpty())
        p.parseMenuItem(reply, reply.startsWith("NACK"));
    QCOMPARE(p.pendingIdTexts(), pending);
}

void TestHalderReadback::targetRecord_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("asyncIp");
    QTest::addColumn<int>("type");
    // The name fills its 16 bytes with no zero at the end, so the reader must stop by length and
    // not run on into the address.
    QByteArray full("ACK GDI 0 SixteenCharsName");
    // The bytes c0 00 02 0a are 192.0.2.10. The port follows with its high byte first, 0x0d0a or
    // 3338. Its two bytes equal CR and LF, so trimming line ends from the reply would destroy the
    // port.
    full += QByteArray::fromHex("c000020a" "0d0a" "01" "c000020b" "1388" "01");
    QTest::newRow("simulator record") << readbackFile(QStringLiteral("worked_example")).value("GDI 0") << "Amp"
                                      << "192.0.2.50" << 23 << "" << 0;
    QTest::newRow("name fills 16 bytes, CR and LF inside") << full << "SixteenCharsName" << "192.0.2.10" << 0x0d0a
                                                           << "192.0.2.11" << 1;
    // Fields past the end of a short record come out as a null address and zero; the name is still
    // read.
    QTest::newRow("short record") << QByteArray("ACK GDI 3 Amp") << "Amp" << "" << 0 << "" << 0;
    // Even a reply with nothing after the command adds one entry, with an empty name.
    QTest::newRow("no payload") << QByteArray("ACK GDI") << "" << "" << 0 << "" << 0;
}

void TestHalderReadback::targetRecord()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, name);
    QFETCH(QString, ip);
    QFETCH(int, port);
    QFETCH(QString, asyncIp);
    QFETCH(int, type);
    Halder::DevList list;
    Halder::applyTargetRecord(&list, Halder::decodeTargetRecord(reply));
    // Applying the same record again must update the entry found under its name. The count of 1
    // below would be 2 if it were added anew.
    Halder::applyTargetRecord(&list, Halder::decodeTargetRecord(reply));
    QCOMPARE(list.count(), 1);
    const Halder::DevListEntry *e = list.entryAt(0);
    QCOMPARE(e->name(), name);
    QCOMPARE(e->ip().isNull() ? QString() : e->ip().toString(), ip);
    QCOMPARE(int(e->port()), port);
    QCOMPARE(e->asyncIp().isNull() ? QString() : e->asyncIp().toString(), asyncIp);
    QCOMPARE(e->type(), type);
    // An entry counts as valid when it has both an address and a port; the last two rows have
    // neither.
    QCOMPARE(e->valid(), !ip.isEmpty() && port != 0);
}

QTEST_GUILESS_MAIN(TestHalderReadback)
#include "tst_halder_readback.moc"
