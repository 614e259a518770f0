// The menu tree, its JSON form and the menu document.
#include "MenuFixtures.h"
#include "PacketBuilder.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace fixtures;

namespace {

// The main-menu tree as text: kind letter and display text, children in braces.
QString dump(const MenuEntry *e)
{
    // A kind that is not in this table prints as '?', so a new entry kind shows up as a failed
    // comparison rather than vanishing from the text.
    static const QMap<int, QChar> letters { { E::ENTRY_ACTION, 'A' }, { E::ENTRY_MACRO, 'X' },
        { E::ENTRY_MENU, 'M' }, { E::ENTRY_LEVEL, 'L' }, { E::ENTRY_LIST, 'T' }, { E::ENTRY_UNASSIGNED, 'U' } };
    QStringList parts;
    for (uchar i = 0; i < e->childCount(); ++i) {
        const MenuEntry *c = e->child(i);
        QString s = letters.value(c->entryType(), '?') + QStringLiteral("(") + c->displayText() + ')';
        // An entry with no children gets no braces, so an empty submenu prints as M(m3), not
        // M(m3){}. The reader test strips "{}" from its expected text to match.
        if (c->childCount())
            s += '{' + dump(c) + '}';
        parts << s;
    }
    return parts.join(',');
}

// One letter per root flag in the fixed order D, S, I, M, with '-' for a flag that is off: a tree
// with just the default volume gives "D---".
QString flags(const MenuEntry *root)
{
    QString f;
    f += root->hasDefVol() ? 'D' : '-';
    f += root->hasSyncAction() ? 'S' : '-';
    f += root->hasInitMacro() ? 'I' : '-';
    f += root->hasMainMenu() ? 'M' : '-';
    return f;
}

// The version is pasted in as raw JSON, so a string value must bring its own quotes. That lets a
// row pass a bare 1.2 to get a number. The control text is the array's content without brackets,
// with several elements joined by commas.
QByteArray menuObject(const QByteArray &control, const QByteArray &version = "\"1.2.0\"")
{
    return "{\"version\":" + version + ",\"control\":[" + control + "]}";
}

QByteArray mainMenu(const QByteArray &entries)
{
    return "{\"hasMainMenu\":true,\"display_txt\":\"Main\",\"entries\":[" + entries + "]}";
}

// With n = 0 the result is empty, and no trailing comma is left, so the text can go straight
// between array brackets.
QByteArray repeated(const QByteArray &element, int n)
{
    QList<QByteArray> parts;
    for (int i = 0; i < n; ++i)
        parts << element;
    return parts.join(',');
}

// Builds from the inside out: the leaf comes first and each pass wraps it in one more menu. As d
// counts down to 1, the outermost menu is m1; nested(2) is m1 holding m2 holding the leaf.
QByteArray nested(int depth)
{
    QByteArray e = "{\"entry_type\":\"action\",\"display_txt\":\"leaf\"}";
    for (int d = depth; d > 0; --d)
        e = "{\"entry_type\":\"menu\",\"display_txt\":\"m" + QByteArray::number(d) + "\",\"entries\":[" + e + "]}";
    return e;
}

// The counterpart of repeated() for expected text; the comma matches the separator dump() puts
// between siblings.
QString times(int n, const char *text)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QLatin1String(text);
    return parts.join(',');
}

// The Q-SYS flag is taken from the tree's own mode, so a tree loaded in the wrong mode gives
// different packets. The const_cast is there because buildPackets takes a non-const entry.
QList<QByteArray> packetsOf(const MenuEntry *root, Halder::DevList *targets)
{
    PacketBuilder b;
    return b.buildPackets(root->menuMode() == MENU_MODE_QSC, targets, nullptr, const_cast<MenuEntry *>(root));
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Each test builds its own tree or list, so no state
// passes between them.
class TestHalderMenu : public QObject
{
    Q_OBJECT
private slots:
    void entryTypeChanges();
    void actionTypeMarks_data();
    void actionTypeMarks();
    void setterCompare();
    void pathAndDepth();
    void fullAt64();
    void movesAtEnds();
    void ensureKeepsControls();
    void countsDoNotWrap();
    void idCheck_data();
    void idCheck();
    void emptyTreeJson();
    void roundTrip_data();
    void roundTrip();
    void reader_data();
    void reader();
    void readerValues();
    void devListJson();
    void devListSignals();
    void devListDuplicateNames();
    void devListReleasesEntries();
};

// Turning a childless entry into a menu announces the new menu but leaves the tree unmodified.
// Turning a menu with a child back into an action deletes the child, and that does mark the tree.
void TestHalderMenu::entryTypeChanges()
{
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_QSC));
    MenuEntry *e = fixedChild(root.get(), FixedChild::MainMenu)->addChild();
    root->setModified(false);
    // The signal is given as text and looked up at run time, so this string has to follow any
    // change to the signal's signature. The compiler does not check it.
    QSignalSpy changed(root.get(), SIGNAL(entryChanged(bool)));
    QSignalSpy newMenu(e, &MenuEntry::entryNewMenu);
    QSignalSpy delMenu(e, &MenuEntry::entryDelMenu);
    e->onEntryType(E::ENTRY_MENU);
    QCOMPARE(newMenu.count(), 1);
    QVERIFY(!root->isModified());
    QCOMPARE(changed.count(), 0);
    QPointer<MenuEntry> grandChild = e->addChild();
    // Clears the flag first and the spy second, so that nothing from adding the child, or from the
    // reset itself, is counted below.
    root->setModified(false);
    changed.clear();
    e->onEntryType(E::ENTRY_ACTION);
    // The QPointer is null without an event loop having run, so the child is deleted within the
    // call and not by deleteLater. Pointers to children must not be used after such a type change.
    QVERIFY(grandChild.isNull());
    QCOMPARE(e->childCount(), uchar(0));
    QCOMPARE(delMenu.count(), 1);
    QVERIFY(root->isModified());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toBool(), false);
}

// Leaving an unset or none type does not count as an edit, and neither does going back to unset.
// Changing between two real types does.
void TestHalderMenu::actionTypeMarks_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("marks");
    QTest::newRow("unset to Q-SYS") << int(E::ACTION_UNSET) << int(E::ACTION_QSC) << false;
    QTest::newRow("none to Q-SYS") << int(E::ACTION_NONE) << int(E::ACTION_QSC) << false;
    QTest::newRow("Q-SYS to third party") << int(E::ACTION_QSC) << int(E::ACTION_3RD_PARTY) << true;
    QTest::newRow("third party back to unset") << int(E::ACTION_3RD_PARTY) << int(E::ACTION_UNSET) << false;
}

void TestHalderMenu::actionTypeMarks()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, marks);
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_QSC));
    MenuEntry *e = addAction(fixedChild(root.get(), FixedChild::MainMenu), "a", E::e_action_type(from));
    // Building the tree may have set the flag, so it is cleared just before the one change under
    // test.
    root->setModified(false);
    e->onActionType(E::e_action_type(to));
    // Checked in each row, because the new type must be stored even where the tree is not marked
    // as modified.
    QCOMPARE(e->actionType(), E::e_action_type(to));
    QCOMPARE(root->isModified(), marks);
}

void TestHalderMenu::setterCompare()
{
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    MenuEntry *dv = fixedChild(root.get(), FixedChild::DefVol);
    QSignalSpy changed(root.get(), SIGNAL(entryChanged(bool)));
    // These three calls pass the values a freshly built tree already holds, so each setter must
    // return without a signal.
    dv->onDisplayText(QStringLiteral("Vol/Mute Title"));
    dv->levelVol()->setMinParam(-30.0);
    dv->listItem()->setListCmd(QByteArray());
    QCOMPARE(changed.count(), 0);
    // Differs from the stored title in letter case alone: the comparison is case-sensitive, so
    // this is a change.
    dv->onDisplayText(QStringLiteral("vol/mute title"));
    QCOMPARE(changed.count(), 1);
    // Controls and list items reach the root through their owners.
    root->setModified(false);
    dv->levelMute()->setSyncBytes("x");
    dv->listItem()->control()->setPollMs(100);
    // The spy was not cleared: 1 from the title above plus one for each of the two setters makes
    // 3.
    QCOMPARE(changed.count(), 3);
    QVERIFY(root->isModified());
}

void TestHalderMenu::pathAndDepth()
{
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_QSC));
    MenuEntry *m = addContainer(fixedChild(root.get(), FixedChild::MainMenu), "M", E::ENTRY_MENU);
    MenuEntry *e = addAction(m, "E", E::ACTION_UNSET);
    QCOMPARE(e->path(), QStringLiteral("Halder Config>Menu Title>M>E"));
    // The root's own path starts with a separator, while the path of an entry below it does not.
    QCOMPARE(root->path(), QStringLiteral(">Halder Config"));
    QCOMPARE(e->indexInParent(), (signed char)0);
    // The root has no parent, hence -1; this is why the index is a signed type.
    QCOMPARE(root->indexInParent(), (signed char)-1);
    // The root counts as 0, so the main menu is 1, M is 2 and E is 3.
    QCOMPARE(e->depth(), uchar(3));
    // Submenus stop four steps below the root.
    MenuEntry *m2 = addContainer(m, "M2", E::ENTRY_MENU);
    QVERIFY(!m2->maxDepthReached());
    // M2 sits at depth 3 and may still take a submenu; M3 at depth 4 may not.
    QVERIFY(addContainer(m2, "M3", E::ENTRY_MENU)->maxDepthReached());
}

// The limit is asked of the root and covers entries further down: 60 main-menu children leave room
// and the 61st fills the tree. The entries that buildMenuRoot makes take up part of the allowance.
// addChild is not what enforces it, as countsDoNotWrap adds 256 entries through the same call.
void TestHalderMenu::fullAt64()
{
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_QSC));
    MenuEntry *mm = fixedChild(root.get(), FixedChild::MainMenu);
    for (int i = 0; i < 60; ++i)
        mm->addChild();
    QVERIFY(!root->isFull());
    mm->addChild();
    QVERIFY(root->isFull());
}

void TestHalderMenu::movesAtEnds()
{
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_QSC));
    MenuEntry *mm = fixedChild(root.get(), FixedChild::MainMenu);
    MenuEntry *a = mm->addChild();
    MenuEntry *b = mm->addChild();
    QSignalSpy changed(root.get(), SIGNAL(entryChanged(bool)));
    // Moving the last child down, the first child up, or an index with no child must do nothing
    // and stay silent.
    mm->moveChildDown(1);
    mm->moveChildUp(0);
    mm->moveChildUp(7);
    QCOMPARE(changed.count(), 0);
    mm->moveChildDown(0);
    QCOMPARE(mm->child(0), b);
    QCOMPARE(mm->child(1), a);
    // An index past the last child gives a null pointer rather than an error, so callers have to
    // test the result.
    QCOMPARE(mm->child(2), nullptr);
    QCOMPARE(changed.count(), 1);
}

void TestHalderMenu::ensureKeepsControls()
{
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    MenuEntry *dv = fixedChild(root.get(), FixedChild::DefVol);
    MenuControl *vol = dv->levelVol();
    QCOMPARE(vol->footerEnable(), 1);
    QCOMPARE(dv->levelMute()->stepSize(), 0.0);
    // Moves the value off its initial 1 so that it serves as a marker: a control that had been
    // made anew would be back at 1.
    vol->setFooterEnable(0);
    dv->ensureLevelVol();
    // Calling ensure on an existing control must keep the same object, since callers may hold its
    // pointer, and must keep its settings.
    QCOMPARE(dv->levelVol(), vol);
    QCOMPARE(vol->footerEnable(), 0);
    QVERIFY(fixedChild(root.get(), FixedChild::Sync)->syncControl());
}

void TestHalderMenu::countsDoNotWrap()
{
    // 256 unassigned entries would read as 0 in eight bits and pass the send check.
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    MenuEntry *mm = fixedChild(root.get(), FixedChild::MainMenu);
    // No single macro comes near the limit: 16 macros with 16 entries each reach 256 only when the
    // subtotals are added up, so the sum itself has to be capped.
    for (int m = 0; m < 16; ++m) {
        MenuEntry *macro = addContainer(mm, "X", E::ENTRY_MACRO);
        for (int i = 0; i < 16; ++i)
            macro->addChild();
    }
    // The count stops at 255, the largest value of its type. Read 255 as "255 or more".
    QCOMPARE(root->unassignedCount(), uchar(255));
}

// Below the main menu, two submenus, the list and its options make four levels, which is the most
// the ids can carry. A third submenu pushes the options to a fifth level.
void TestHalderMenu::idCheck_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("listDepth");
    QTest::addColumn<bool>("valid");
    QTest::newRow("15 options") << 15 << 0 << true;
    QTest::newRow("16th option would share the list's id") << 16 << 0 << false;
    QTest::newRow("list three menus down") << 2 << 2 << true;
    QTest::newRow("options beyond the fourth level") << 2 << 3 << false;
}

void TestHalderMenu::idCheck()
{
    QFETCH(int, options);
    QFETCH(int, listDepth);
    QFETCH(bool, valid);
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    root->setHasMainMenu(true);
    MenuEntry *parent = fixedChild(root.get(), FixedChild::MainMenu);
    for (int d = 0; d < listDepth; ++d)
        parent = addContainer(parent, "M", E::ENTRY_MENU);
    MenuEntry *list = addContainer(parent, "T", E::ENTRY_LIST);
    for (int i = 0; i < options; ++i)
        addAction(list, "o", E::ACTION_LIST_TRIGGER);
    // The two checks answer different questions. With 15 options the ids are valid but no further
    // option fits; with 2 options under three submenus there is room in the list, yet the ids are
    // invalid.
    QCOMPARE(menuIdsValid(root.get()), valid);
    QCOMPARE(canAddChild(list), options < 15);
}

// The fixed children exist in a new tree, but none is switched on, so none is written. QJsonObject
// keeps its keys sorted, which is why "control" comes before "version" in the exact text.
void TestHalderMenu::emptyTreeJson()
{
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    QCOMPARE(QJsonDocument(root->toJson()).toJson(QJsonDocument::Compact),
        QByteArray("{\"control\":[],\"version\":\"1.2.0\"}"));
}

void TestHalderMenu::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    for (const char *n : { "worked_example", "macros", "volume_only", "deep_and_long" })
        QTest::newRow(n) << QString::fromLatin1(n);
}

// Saves a fixture, loads it into a new tree and compares the two from several sides. The dump
// shows structure and titles; the packets also catch differences in fields that the dump leaves
// out.
void TestHalderMenu::roundTrip()
{
    QFETCH(QString, name);
    const Menu m = byName(name);
    const QByteArray doc = menuDocumentJson(m.root.get(), m.targets.get());
    QVERIFY(QJsonDocument::fromJson(doc).isObject());
    Halder::DevList targets;
    // The mode is passed as unset and the target list starts empty, so both must come from the
    // document.
    std::unique_ptr<MenuEntry> loaded(loadMenuDocument(doc, MENU_MODE_UNSET, &targets));
    QVERIFY(loaded);
    QVERIFY(!loaded->isModified());
    QCOMPARE(loaded->menuMode(), m.root->menuMode());
    QCOMPARE(flags(loaded.get()), flags(m.root.get()));
    QCOMPARE(dump(fixedChild(loaded.get(), FixedChild::MainMenu)), dump(m.mainMenu()));
    const QList<QByteArray> before = packetsOf(m.root.get(), m.targets.get());
    const QList<QByteArray> after = packetsOf(loaded.get(), &targets);
    QCOMPARE(after, before);
    QCOMPARE(PacketBuilder::menuHash(after), PacketBuilder::menuHash(before));
    // Saving the loaded tree must give the same bytes, so a load followed by a save does not alter
    // a file.
    QCOMPARE(menuDocumentJson(loaded.get(), &targets), doc);
}

// Each row: the menu object (or a whole document), the mode of the tree it is read into,
// and the tree read: root flags and the main menu.
void TestHalderMenu::reader_data()
{
    QTest::addColumn<QByteArray>("menu");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("tree");
    const QByteArray action = "{\"entry_type\":\"action\",\"display_txt\":\"a\"}";
    const QByteArray oneAction = mainMenu(action);
    const int tp = MENU_MODE_THIRD_PARTY, qsc = MENU_MODE_QSC;
    // Major and minor number must be 1.2, while the third part may differ or be absent. Any other
    // version, or one that is not a string, leaves the tree as it was built.
    QTest::newRow("version 1.2") << menuObject(oneAction, "\"1.2\"") << tp << "---M" << "A(a)";
    QTest::newRow("version 1.2.5") << menuObject(oneAction, "\"1.2.5\"") << tp << "---M" << "A(a)";
    QTest::newRow("version 1.3.0") << menuObject(oneAction, "\"1.3.0\"") << tp << "----" << "";
    QTest::newRow("version 2.2.0") << menuObject(oneAction, "\"2.2.0\"") << tp << "----" << "";
    QTest::newRow("version not a string") << menuObject(oneAction, "1.2") << tp << "----" << "";
    // Type names are matched with case. An unknown one does not drop the entry: it is kept as
    // unassigned with its text.
    QTest::newRow("capital Action is unassigned")
        << menuObject(mainMenu("{\"entry_type\":\"Action\",\"display_txt\":\"b\"}")) << tp << "---M" << "U(b)";
    // The default volume takes up two elements of the control array, volume and then mute. The
    // element after the first half is consumed whatever it holds, so the sync flag stays off here.
    QTest::newRow("level half then sync: sync taken as the second half")
        << menuObject("{\"hasDefVol\":true,\"level_vol\":{}},{\"hasSyncAction\":true,\"init_sync\":{}}")
        << tp << "D---" << "";
    // The two keys differ: hasDefVol must be true, but for hasSyncAction its presence is enough,
    // so even false sets the flag. An ignored hasDefVol also must not swallow the next element, or
    // the sync would be lost.
    QTest::newRow("hasDefVol false is ignored") << menuObject("{\"hasDefVol\":false},{\"hasSyncAction\":false}")
        << tp << "-S--" << "";
    // The main menu comes last on purpose: skipping the two unsupported elements must not end the
    // reading.
    QTest::newRow("sync and init macro in a Q-SYS tree are ignored")
        << menuObject("{\"hasSyncAction\":true,\"init_sync\":{}},{\"hasInitMacro\":true,\"entries\":[" + action
               + "]}," + oneAction)
        << qsc << "---M" << "A(a)";
    QTest::newRow("no fixed children in an unset tree") << menuObject(oneAction + ",{\"hasDefVol\":true}")
        << int(MENU_MODE_UNSET) << "----" << "";
    QTest::newRow("256 unassigned entries: eight read")
        << menuObject(mainMenu(repeated("{\"display_txt\":\"u\"}", 256))) << tp << "---M"
        << times(8, "U(u)");
    // Surplus children are dropped without rejecting the rest: 20 steps become 16 and 16 options
    // become 15. The list still follows the overfull macro, and its list_trigger entries print as
    // actions.
    QTest::newRow("a macro holds 16 steps, a list 15 options")
        << menuObject(mainMenu("{\"entry_type\":\"macro\",\"display_txt\":\"x\",\"entries\":["
               + repeated(action, 20) + "]},{\"entry_type\":\"list\",\"display_txt\":\"t\",\"entries\":["
               + repeated("{\"entry_type\":\"list_trigger\",\"display_txt\":\"o\"}", 16) + "]}"))
        << tp << "---M"
        << "X(x){" + times(16, "A(a)") + "},T(t){"
            + times(15, "A(o)") + '}';
    // A menu inside a macro is dropped with all its content, so its leaf does not move up into the
    // macro. The action after it is still read.
    QTest::newRow("no containers inside macros and lists")
        << menuObject(mainMenu("{\"entry_type\":\"macro\",\"display_txt\":\"x\",\"entries\":[" + nested(2)
               + ",{\"entry_type\":\"level\"},{\"entry_type\":\"level\"}," + action + "]}"))
        << tp << "---M" << "X(x){A(a)}";
    // m3 is at depth 4, the limit, so m4 and everything below it, the leaf included, is left out.
    // Each menu adds an object and an array, about 400 JSON levels here, which stays within the
    // 1024 that Qt's parser accepts.
    QTest::newRow("submenus stop at the depth limit") << menuObject(mainMenu(nested(200))) << tp << "---M"
        << "M(m1){M(m2){M(m3){}}}";
    QTest::newRow("wrong member types read as defaults")
        << menuObject("{\"hasMainMenu\":true,\"display_txt\":5,\"entries\":{}},"
                      "{\"hasInitMacro\":true,\"entries\":[{\"entry_type\":\"macro\"}],\"initMacroDelay\":\"x\"}")
        << tp << "--IM" << "";
}

void TestHalderMenu::reader()
{
    QFETCH(QByteArray, menu);
    QFETCH(int, mode);
    QFETCH(QString, flags);
    QFETCH(QString, tree);
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE(mode)));
    root->loadJson(QJsonDocument::fromJson(menu).object());
    // Reading goes through the same tree that edits do, but a freshly read tree must not count as
    // edited.
    QVERIFY(!root->isModified());
    // The fetched column "flags" hides the helper function of that name, so the helper needs the
    // :: in front.
    QCOMPARE(::flags(root.get()), flags);
    tree.replace(QStringLiteral("{}"), QString());
    // An unset tree has no main-menu child, so there the row must expect an empty tree.
    if (MenuEntry *mm = fixedChild(root.get(), FixedChild::MainMenu))
        QCOMPARE(dump(mm), tree);
    else
        QVERIFY(tree.isEmpty());
}

// Feeds values of the wrong type or range and checks what each becomes. Nothing is rejected: a
// wrong type reads as zero, false or empty, and numbers too large for a byte keep their low eight
// bits.
void TestHalderMenu::readerValues()
{
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE_THIRD_PARTY));
    root->loadJson(QJsonDocument::fromJson(menuObject(
        "{\"hasDefVol\":true,\"display_txt\":\"V\",\"level_vol\":{\"set_dev_name\":\"Amp\",\"setter_type\":2,"
        "\"minParam\":\"-5\",\"setBytes\":[0,255,256,65],\"pollMs\":true,\"levelPreStr\":7}},"
        "{\"level_mute\":{\"setter_type\":1,\"maxParam\":3.5,\"queryEnable\":1,\"asyncEnable\":true}},"
        + mainMenu("{\"entry_type\":\"action\",\"action_type\":\"qsc\",\"qsc_type\":\"snapshot\",\"qsc_id\":258},"
                   "{\"entry_type\":\"action\",\"action_type\":\"3rd_party\",\"binary\":\"yes\",\"bytes\":[1.9,-1]}"
                   ",{\"display_txt\":\"x\"}")))
                       .object());
    MenuEntry *dv = fixedChild(root.get(), FixedChild::DefVol);
    QCOMPARE(dv->displayText(), QStringLiteral("V"));
    // The name stands inside level_vol in the JSON but ends up on the entry, not on the control.
    QCOMPARE(dv->entryDstName(), QStringLiteral("Amp"));
    MenuControl *vol = dv->levelVol();
    // A setter type of 2 falls back to 0, while the 1 in the mute half is kept.
    QCOMPARE(vol->setterType(), 0);
    // The string "-5" is not converted. The result is 0, not the -30 a new tree starts with, so
    // the reader overwrites the initial value.
    QCOMPARE(vol->minParam(), 0.0);
    // 256 keeps its low byte, 0. The length is given because the data starts with a zero byte,
    // where a plain C string would end.
    QCOMPARE(vol->setBytes(), QByteArray("\x00\xff\x00\x41", 4));
    QCOMPARE(vol->pollMs(), 0);
    QCOMPARE(vol->levelPreStr(), QString());
    MenuControl *mute = dv->levelMute();
    QCOMPARE(mute->setterType(), 1);
    QCOMPARE(mute->maxParam(), 3.5);
    // The number 1 does not count as true; the JSON value has to be a boolean.
    QVERIFY(!mute->queryEnable());
    QVERIFY(mute->asyncEnable());
    MenuEntry *mm = fixedChild(root.get(), FixedChild::MainMenu);
    QCOMPARE(mm->child(0)->qscType(), E::QSC_SNAPSHOT);
    // 258 - 256 = 2.
    QCOMPARE(mm->child(0)->qscId(), uchar(2));
    QCOMPARE(mm->child(1)->actionType(), E::ACTION_3RD_PARTY);
    QVERIFY(!mm->child(1)->binary());
    // The fraction of 1.9 is cut off, giving 1, and -1 becomes 0xff.
    QCOMPARE(mm->child(1)->bytes(), QByteArray("\x01\xff", 2));
    // Unassigned entries are not written: a save and reload drops them.
    QCOMPARE(mm->childCount(), uchar(3));
    Halder::DevList targets;
    // The inner call finishes before the load begins, so one target list can serve as source for
    // the document and then be refilled from it.
    std::unique_ptr<MenuEntry> again(loadMenuDocument(menuDocumentJson(root.get(), &targets), MENU_MODE_UNSET, &targets));
    QCOMPARE(fixedChild(again.get(), FixedChild::MainMenu)->childCount(), uchar(2));
}

void TestHalderMenu::devListJson()
{
    Halder::DevList list;
    list.onAddDev(QString());
    // Ports are written as strings, and a new entry starts with proto 1.
    QCOMPARE(QJsonDocument(list.toJson()).toJson(QJsonDocument::Compact),
        QByteArray("{\"entries\":[{\"async_ip\":\"\",\"async_port\":\"0\",\"ip\":\"\",\"name\":\"\",\"port\":\"0\","
                   "\"proto\":1,\"type\":0}]}"));
    list.fromJson(QJsonDocument::fromJson("{\"entries\":[{\"name\":\"Amp\",\"ip\":\"192.0.2.5\",\"port\":23},"
                                          "{\"name\":\"Mix\",\"ip\":\"nonsense\",\"port\":\"65559\",\"proto\":1.5,"
                                          "\"type\":1},7]}")
                      .object());
    // Loading replaces the list, so the blank entry from above is gone. The 7 is not an object but
    // still yields a blank entry, which the lookup of the empty name finds below.
    QCOMPARE(list.count(), 3);
    Halder::DevListEntry *amp = list.findEntry(QStringLiteral("Amp"));
    QCOMPARE(amp->ip(), QHostAddress(QStringLiteral("192.0.2.5")));
    // The port was given as a number, but a string is expected, so it reads as 0, and that leaves
    // the entry invalid despite its good address.
    QCOMPARE(amp->port(), quint16(0));
    // A missing proto reads as 0, unlike the 1 of a newly added entry.
    QCOMPARE(amp->proto(), 0);
    QVERIFY(!amp->valid());
    Halder::DevListEntry *mix = list.findEntry(QStringLiteral("Mix"));
    QVERIFY(mix->ip().isNull());
    // 65559 - 65536 = 23: the port is cut to 16 bits.
    QCOMPARE(mix->port(), quint16(23));
    QCOMPARE(mix->proto(), 0);
    QCOMPARE(mix->type(), 1);
    QVERIFY(list.findEntry(QString()));
    QSignalSpy data(&list, &Halder::DevList::dataChanged);
    list.fromJson(QJsonObject());
    QCOMPARE(list.count(), 0);
    QCOMPARE(data.count(), 2);
}

// Covers which calls notify listeners, how names are told apart, when an entry becomes valid and
// when the list is full.
void TestHalderMenu::devListSignals()
{
    Halder::DevList list;
    QSignalSpy data(&list, &Halder::DevList::dataChanged);
    QSignalSpy names(&list, &Halder::DevList::nameChanged);
    list.onAddDev(QString());
    const int afterFirst = data.count();
    list.onAddDev(QString());
    // Adding a name that is already present, here the empty one, is ignored without a signal.
    QCOMPARE(data.count(), afterFirst);
    QCOMPARE(list.count(), 1);
    Halder::DevListEntry *e = list.entryAt(0);
    e->setName(QStringLiteral("Amp"));
    // Giving a blank entry its first name is not a rename, so there is no old name to report. The
    // next change is one and carries the old and the new name.
    QCOMPARE(names.count(), 0);
    e->setName(QStringLiteral("Amp 2"));
    QCOMPARE(names.count(), 1);
    QCOMPARE(names.first(), (QVariantList { "Amp", "Amp 2" }));
    list.onAddDev(QStringLiteral("amp 2"));
    // "amp 2" and "Amp 2" are different names, so the second is accepted.
    QCOMPARE(list.count(), 2);
    e->setIp(QHostAddress(QStringLiteral("10.0.0.5")));
    QVERIFY(!e->valid());
    data.clear();
    e->setPort(23);
    QVERIFY(e->valid());
    QVERIFY(data.count() >= 2);
    data.clear();
    list.onDelDev(QStringLiteral("nobody"));
    // Deleting an unknown name removes nothing but still emits dataChanged, so that signal does
    // not prove a change.
    QCOMPARE(data.count(), 1);
    QCOMPARE(list.count(), 2);
    QVERIFY(!list.isFull());
    list.onAddDev(QStringLiteral("c"));
    list.onAddDev(QStringLiteral("d"));
    // The list is full at four entries.
    QVERIFY(list.isFull());
}

// A menu file may name one target twice; lookups by name take the last.
void TestHalderMenu::devListDuplicateNames()
{
    Halder::DevList list;
    list.fromJson(QJsonDocument::fromJson("{\"entries\":[{\"name\":\"Amp\",\"ip\":\"192.0.2.5\",\"port\":\"23\"},"
                                          "{\"name\":\"Amp\",\"ip\":\"192.0.2.6\",\"port\":\"24\"}]}")
                      .object());
    // Loading does not apply the duplicate check that onAddDev makes, so both entries stay.
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.findEntry(QStringLiteral("Amp")), list.entryAt(1));
    QCOMPARE(list.findEntry(QStringLiteral("Amp"))->ip(), QHostAddress(QStringLiteral("192.0.2.6")));
    list.onDelDev(QStringLiteral("Amp"));
    QCOMPARE(list.count(), 1);
    // Deletion takes the same entry that lookup finds, the last one, so the first with port 23
    // remains.
    QCOMPARE(list.entryAt(0)->port(), quint16(23));
}

// Every file load and read-back clears the list: the old entries go, and no longer speak for it.
void TestHalderMenu::devListReleasesEntries()
{
    const QJsonObject two = QJsonDocument::fromJson("{\"entries\":[{\"name\":\"Amp\"},{\"name\":\"Mix\"}]}").object();
    Halder::DevList list;
    list.fromJson(two);
    // QPointer turns null when its object is deleted, which lets the test see the moment the old
    // entries go.
    const QPointer<Halder::DevListEntry> amp = list.entryAt(0);
    const QPointer<Halder::DevListEntry> mix = list.entryAt(1);
    list.fromJson(two);
    list.clear();
    QSignalSpy data(&list, &Halder::DevList::dataChanged);
    QSignalSpy names(&list, &Halder::DevList::nameChanged);
    // Still alive until the event loop runs, but cut off from the list.
    QVERIFY(amp);
    // Each of these would emit a signal through a list that still owned the entry, as
    // devListSignals shows; here both spies must stay empty.
    amp->setName(QStringLiteral("Amp 2"));
    amp->setIp(QHostAddress(QStringLiteral("192.0.2.5")));
    amp->setPort(23);
    QCOMPARE(data.count(), 0);
    QCOMPARE(names.count(), 0);
    // No event loop runs inside a test function, so the pending deleteLater calls are carried out
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!amp);
    QVERIFY(!mix);
    // The entries are children of the list object. This also covers those from the second load,
    // which no pointer here tracks.
    QVERIFY(list.findChildren<Halder::DevListEntry *>().isEmpty());

    // Three loads create six entries in all. After the pending deletes just the last two may
    // remain as children, which shows that replaced entries do not pile up.
    for (int load = 0; load < 3; ++load)
        list.fromJson(two);
    list.onAddDev(QStringLiteral("Pool"));
    const QPointer<Halder::DevListEntry> pool = list.findEntry(QStringLiteral("Pool"));
    list.onDelDev(QStringLiteral("Pool"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!pool);
    QCOMPARE(list.findChildren<Halder::DevListEntry *>().size(), 2);
    QCOMPARE(list.count(), 2);
}

// Starts a QCoreApplication, so the test needs no display but can still deliver posted events. The
// .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestHalderMenu)
#include "tst_halder_menu.moc"
