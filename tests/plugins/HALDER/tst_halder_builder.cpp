// The menu builder page on the real menu library: table rules, kinds, deletes, renames and
// moves, the send and its refusals, the read-back handlers and menu files.
#include "ActionConfigForm.h"
#include "BoxAnswerer.h"
#include "BuilderHost.h"
#include "MenuBuilderForm.h"
#include "MenuBuilderModel.h"
#include "MenuBuilderView.h"
#include "MenuEntry.h"
#include "MenuFixtures.h"
#include "MenuTree.h"
#include "PacketBuilder.h"
#include "ui_MenuBuilderForm.h"
#include "TestChild.h"

#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using E = MenuEntry;
using fixtures::addContainer;
using fixtures::addQsc;
using fixtures::addTarget;
using fixtures::addThirdParty;

// Drives the builder page without showing it: entries are put straight into the tree or added by
// simulated clicks, and the results are read from the tree, the table model, the widgets and
// signal spies. Each test builds its own Page, so trees, targets and host data are not carried
// from one test to the next. Sending is observed through sendUdpMessageNoDev, and replies are fed
// in by calling the recv handlers. The menu id is the key of menuPackets() and the packet list is
// its value, which is why many tests compare firstKey() before and after a step.
class TstHalderBuilder : public QObject
{
    Q_OBJECT

private:
    // The form is built with a pointer to the host, so host must stay declared before form:
    // members are built in this order and destroyed in reverse.
    struct Page
    {
        BuilderHost host;
        MenuBuilderForm form { &host };
        Ui::MenuBuilderForm *ui() const { return form.form(); }
        MenuEntry *root() const { return form.rootEntry(); }
        MenuEntry *mainMenu() const { return fixedChild(root(), FixedChild::MainMenu); }
        // Joins the first two columns, so a row reads like "1|Volume/Mute Screen" and one list
        // comparison checks numbers, texts and row count together.
        QStringList rows() const
        {
            QStringList out;
            auto *m = form.tableModel();
            for (int r = 0; r < m->rowCount(); ++r)
                out << m->index(r, 0).data().toString() + "|" + m->index(r, 1).data().toString();
            return out;
        }
        // Goes through the page's own slots, so whatever the page does on a mode change happens
        // too. Calling onMenuMode on the root would change the tree alone.
        void mode(MENU_MODE m)
        {
            if (m == MENU_MODE_QSC)
                form.onQscMode();
            else
                form.onThirdPartyMode();
        }
        // The "+" row comes right after the last entry, so its row number equals the child count:
        // a menu with 3 entries has it at row 3. The page has to show this menu first, because the
        // index is taken from the model's current contents.
        void clickPlus(MenuEntry *menu)
        {
            form.menuChanged(menu);
            form.itemClicked(menu, form.tableModel()->index(menu->childCount(), 0));
        }
        QList<QByteArray> sent(QSignalSpy &spy) const
        {
            QList<QByteArray> out;
            for (const QList<QVariant> &args : spy)
                out << args.at(0).toByteArray();
            return out;
        }
    };

private slots:
    void initTestCase()
    {
        // Both settings have to be in place before the first Page is built, so that no test works
        // on the user's own data folder. Child processes inherit the variable as well.
        QStandardPaths::setTestModeEnabled(true);
        qputenv("XDG_DATA_HOME", QByteArray(m_home.path().toUtf8() + "/data"));
    }

    void newPage()
    {
        Page p;
        QCOMPARE(p.root()->displayText(), QStringLiteral("Halder Config"));
        QCOMPARE(p.form.tableModel()->rowCount(), 0);
        // The page is never shown, so isVisible() would be false for every widget. isHidden()
        // tells the ones that were hidden on purpose.
        QVERIFY(p.ui()->menu_depth_label->isHidden());
        QVERIFY(p.ui()->menu_pos_1->isHidden());
        QVERIFY(p.ui()->menu_lineEdit->text().isEmpty());
        QVERIFY(!p.ui()->menu_lineEdit->isEnabled());
        QVERIFY(!p.ui()->back_pushbutton->isEnabled());
        QVERIFY(!p.ui()->sync_to_dev_pushButton->isEnabled());
        QCOMPARE(p.ui()->sync_to_dev_pushButton->text(), QStringLiteral("Apply"));
        QCOMPARE(p.ui()->menu_lineEdit->maxLength(), 16);
    }

    // Third party mode has two rows more, which moves the menu screens from row 2 to row 4. That
    // is why the test finds its check box from the size of the list and not by a fixed row.
    void fixedRows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("Q-SYS") << int(MENU_MODE_QSC)
                               << QStringList { "1|Volume/Mute Screen", "2|Menu Screen(s)" };
        QTest::newRow("third party") << int(MENU_MODE_THIRD_PARTY)
                                     << QStringList { "1|Volume/Mute Screen", "2|Startup Synchronization",
                                            "3|Initialization Macro", "4|Menu Screen(s)" };
    }

    void fixedRows()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, rows);
        Page p;
        p.mode(MENU_MODE(mode));
        QCOMPARE(p.root()->menuMode(), MENU_MODE(mode));
        QCOMPARE(p.rows(), rows);
        // The screen check box of the last row switches the main menu on.
        auto *delegate = p.ui()->tableView->itemDelegateForColumn(0);
        const QModelIndex last = p.form.tableModel()->index(rows.size() - 1, 0);
        // The release is handed straight to the column's delegate, so neither a visible window nor
        // a layout is needed for the click.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QStyleOptionViewItem option;
        QVERIFY(delegate->editorEvent(&release, p.form.tableModel(), option, last));
        QVERIFY(p.root()->hasMainMenu());
    }

    // The "+" row of a container: what one click on it adds, at the limits.
    void plusRow_data()
    {
        // "filled" is the number of entries before the click, and "qscFull" uses up the Q-SYS
        // triggers elsewhere in the tree first. The rows stand on both sides of each limit: a menu
        // takes 8 entries, a macro 16 and a list 15.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("container");
        QTest::addColumn<int>("filled");
        QTest::addColumn<bool>("qscFull");
        QTest::addColumn<bool>("added");
        QTest::newRow("menu 7") << 1 << int(E::ENTRY_MENU) << 7 << false << true;
        QTest::newRow("menu 8") << 1 << int(E::ENTRY_MENU) << 8 << false << false;
        QTest::newRow("macro 15") << 1 << int(E::ENTRY_MACRO) << 15 << false << true;
        QTest::newRow("macro 16") << 1 << int(E::ENTRY_MACRO) << 16 << false << false;
        QTest::newRow("init macro 16") << 1 << int(E::ENTRY_INIT_MACRO) << 16 << false << false;
        QTest::newRow("list 14") << 1 << int(E::ENTRY_LIST) << 14 << false << true;
        // A 16th option would take the nibble that ends an id path.
        QTest::newRow("list 15") << 1 << int(E::ENTRY_LIST) << 15 << false << false;
        // Both Q-SYS rows hold 3 entries, well below the 8 of a menu, so a refusal can come only
        // from the triggers used in the other submenus.
        QTest::newRow("Q-SYS full") << 0 << int(E::ENTRY_MENU) << 3 << true << false;
        QTest::newRow("Q-SYS one below") << 0 << int(E::ENTRY_MENU) << 3 << false << true;
    }

    void plusRow()
    {
        QFETCH(int, mode);
        QFETCH(int, container);
        QFETCH(int, filled);
        QFETCH(bool, qscFull);
        QFETCH(bool, added);
        Page p;
        p.mode(MENU_MODE(mode));
        p.root()->setHasMainMenu(true);
        // The init macro is a fixed child of the root and can't be added like the others. Lists
        // and macros are created inside the main menu.
        MenuEntry *menu = container == E::ENTRY_INIT_MACRO ? fixedChild(p.root(), FixedChild::InitMacro)
            : container == E::ENTRY_MENU                   ? p.mainMenu()
                                                           : addContainer(p.mainMenu(), "C", E::e_menu_type(container));
        if (qscFull) {
            // 16 events, 8 snapshots and 8 source selections in submenus beside the one tested.
            int id = 1;
            // One call makes one submenu of 8, the most a menu takes, so the 16 events need two
            // calls. The id runs on through the calls: events get 1 to 16, snapshots 17 to 24 and
            // source selections 25 to 32.
            auto fill = [&](E::e_qsc_type kind) {
                MenuEntry *m = addContainer(p.mainMenu(), "Q", E::ENTRY_MENU);
                for (int i = 0; i < 8; ++i)
                    addQsc(m, "q", kind, uchar(id++));
            };
            fill(E::QSC_EVENT);
            fill(E::QSC_EVENT);
            fill(E::QSC_SNAPSHOT);
            fill(E::QSC_SRC_SEL);
            menu = addContainer(p.mainMenu(), "E", E::ENTRY_MENU);
        }
        // Entries go in through the tree and not through the page, so only the one click below
        // meets the page's limits.
        while (menu->childCount() < filled)
            fixtures::addAction(menu, "x", container == E::ENTRY_LIST ? E::ACTION_LIST_TRIGGER : E::ACTION_3RD_PARTY);
        const int before = menu->childCount();
        p.clickPlus(menu);
        QCOMPARE(int(menu->childCount()), before + (added ? 1 : 0));
        // The action button depends on the free triggers and not on the room in this container: it
        // stays enabled for a menu that already has 8 entries.
        QCOMPARE(p.ui()->action_pushButton->isEnabled(), !(mode == 0 && qscFull));
    }

    // Eight submenus of 7 entries make 8 + 56 = 64 entries below the main menu. Each submenu still
    // has room for an eighth, so the refusal comes from the total for the whole tree and not from
    // the limit of one menu.
    void fullTree()
    {
        Page p;
        p.mode(MENU_MODE_THIRD_PARTY);
        p.root()->setHasMainMenu(true);
        for (int m = 0; m < 8; ++m) {
            MenuEntry *sub = addContainer(p.mainMenu(), "S", E::ENTRY_MENU);
            for (int i = 0; i < 7; ++i)
                addThirdParty(sub, "s", "X");
        }
        QVERIFY(p.root()->isFull());
        MenuEntry *sub = p.mainMenu()->child(0);
        QSignalSpy full(&p.form, &MenuBuilderForm::maxItems);
        p.clickPlus(sub);
        QCOMPARE(full.last().at(0).toBool(), true);
        QCOMPARE(int(sub->childCount()), 7);
        // Row 7 is where the "+" would be. It has no text, so a full tree offers nothing to click.
        QCOMPARE(p.form.tableModel()->index(7, 0).data().toString(), QString());
    }

    // What a new entry becomes depends on its container: in a menu the user still has to choose
    // its kind, while a list takes only options and a macro starts with a third party step.
    void newEntryKinds_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("action");
        QTest::newRow("menu") << int(E::ENTRY_MENU) << int(E::ENTRY_UNASSIGNED) << int(E::ACTION_NONE);
        QTest::newRow("list") << int(E::ENTRY_LIST) << int(E::ENTRY_ACTION) << int(E::ACTION_LIST_TRIGGER);
        QTest::newRow("macro") << int(E::ENTRY_MACRO) << int(E::ENTRY_ACTION) << int(E::ACTION_3RD_PARTY);
    }

    void newEntryKinds()
    {
        QFETCH(int, container);
        QFETCH(int, type);
        QFETCH(int, action);
        Page p;
        p.mode(MENU_MODE_THIRD_PARTY);
        p.root()->setHasMainMenu(true);
        MenuEntry *menu = container == E::ENTRY_MENU ? p.mainMenu() : addContainer(p.mainMenu(), "C", E::e_menu_type(container));
        p.clickPlus(menu);
        QCOMPARE(int(menu->childCount()), 1);
        QCOMPARE(menu->child(0)->displayText(), QStringLiteral("Entry - 1"));
        QCOMPARE(int(menu->child(0)->entryType()), type);
        QCOMPARE(int(menu->child(0)->actionType()), action);
        // An entry without a kind is drawn in red. It is the same state that makes Apply refuse
        // the menu.
        if (type == E::ENTRY_UNASSIGNED)
            QCOMPARE(p.form.tableModel()->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    }

    // Kinds that can hold other entries ask before they go, even when empty as they are here. An
    // action or a level is deleted at once.
    void deleteAsks_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("asks");
        QTest::newRow("menu") << int(E::ENTRY_MENU) << true;
        QTest::newRow("macro") << int(E::ENTRY_MACRO) << true;
        QTest::newRow("list") << int(E::ENTRY_LIST) << true;
        QTest::newRow("action") << int(E::ENTRY_ACTION) << false;
        QTest::newRow("level") << int(E::ENTRY_LEVEL) << false;
    }

    void deleteAsks()
    {
        QFETCH(int, type);
        QFETCH(bool, asks);
        Page p;
        p.mode(MENU_MODE_THIRD_PARTY);
        p.root()->setHasMainMenu(true);
        addContainer(p.mainMenu(), "X", E::e_menu_type(type));
        p.form.menuChanged(p.mainMenu());
        p.ui()->edit_pushButton->setChecked(true);
        // setChecked() does not emit clicked(), so the slot that turns editing on is called by
        // hand.
        p.form.on_edit_pushButton_clicked();
        const QModelIndex icon = p.form.tableModel()->index(0, 2);
        BoxAnswerer boxes;
        // The answer is queued before the double click, since the question is asked during that
        // call. For kinds that don't ask it stays unused, and the empty title list shows that no
        // box came up.
        boxes.answers << QMessageBox::No;
        p.form.itemDblClicked(p.mainMenu(), icon);
        QCOMPARE(boxes.titles(), asks ? QStringList { "Deletion Warning" } : QStringList());
        // After "No" the entry must still be there, so the count is 1 for kinds that ask and 0 for
        // those deleted without a question.
        QCOMPARE(int(p.mainMenu()->childCount()), asks ? 1 : 0);
        if (asks) {
            boxes.answers << QMessageBox::Yes;
            // The index is fetched again because a model index should not be kept across calls
            // that may change the model.
            p.form.itemDblClicked(p.mainMenu(), p.form.tableModel()->index(0, 2));
            QCOMPARE(int(p.mainMenu()->childCount()), 0);
        }
    }

    // The rename follows submenus down and compares names with their case, so "amp" is left alone
    // when "Amp" becomes "Rack". The step inside the macro is expected to keep the name it had.
    void renameTargets()
    {
        Page p;
        p.mode(MENU_MODE_THIRD_PARTY);
        MenuEntry *top = addThirdParty(p.mainMenu(), "a", "A");
        MenuEntry *sub = addContainer(p.mainMenu(), "S", E::ENTRY_MENU);
        MenuEntry *deep = addThirdParty(sub, "b", "B");
        MenuEntry *macro = addContainer(p.mainMenu(), "M", E::ENTRY_MACRO);
        MenuEntry *step = addThirdParty(macro, "c", "C");
        MenuEntry *other = addThirdParty(sub, "d", "D");
        other->onEntryDstName(QStringLiteral("amp"));
        p.form.onNameChanged(QStringLiteral("Amp"), QStringLiteral("Rack"));
        QCOMPARE(top->entryDstName(), QStringLiteral("Rack"));
        QCOMPARE(deep->entryDstName(), QStringLiteral("Rack"));
        QCOMPARE(step->entryDstName(), QStringLiteral("Amp"));
        QCOMPARE(other->entryDstName(), QStringLiteral("amp"));
    }

    void moves()
    {
        Page p;
        p.mode(MENU_MODE_THIRD_PARTY);
        p.root()->setHasMainMenu(true);
        for (const char *n : { "a", "b", "c" })
            addThirdParty(p.mainMenu(), n, "X");
        p.form.menuChanged(p.mainMenu());
        auto *view = p.ui()->tableView;
        // ClearAndSelect with Rows leaves exactly one whole row selected, which selectedRows()
        // needs: it reports only rows selected in full.
        auto select = [&](int row) {
            view->selectionModel()->select(p.form.tableModel()->index(row, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        };
        auto names = [&] {
            QStringList out;
            for (uchar i = 0; i < p.mainMenu()->childCount(); ++i)
                out << p.mainMenu()->child(i)->displayText();
            return out;
        };
        // With nothing selected, value(0) gives an invalid index whose row is -1, so a lost
        // selection fails the comparison and does not crash.
        auto selected = [&] { return view->selectionModel()->selectedRows().value(0).row(); };
        select(0);
        view->onEditUpArrow();
        QCOMPARE(names(), (QStringList { "a", "b", "c" }));
        QCOMPARE(selected(), 0);
        // The first row can't go up, so the order was still a, b, c. Moving down swaps a with b,
        // and the selection goes with the entry to row 1, so repeated presses keep moving the same
        // entry.
        view->onEditDownArrow();
        QCOMPARE(names(), (QStringList { "b", "a", "c" }));
        QCOMPARE(selected(), 1);
        select(2);
        // The last entry stays where it is and must not trade places with the "+" row below it.
        view->onEditDownArrow();
        QCOMPARE(names(), (QStringList { "b", "a", "c" }));
        QCOMPARE(selected(), 2);
        QVERIFY(p.root()->isModified());
    }

    // Three submenus below the main menu are the deepest allowed, so an entry in the third one
    // can't become a menu itself.
    void depthLimit()
    {
        Page p;
        p.mode(MENU_MODE_THIRD_PARTY);
        p.root()->setHasMainMenu(true);
        MenuEntry *m = p.mainMenu();
        for (int d = 0; d < 3; ++d)
            m = addContainer(m, "sub", E::ENTRY_MENU);
        MenuEntry *leaf = m->addChild();
        p.form.menuChanged(m);
        QVERIFY(!p.ui()->menu_pushButton->isEnabled());
        // A disabled button can't be clicked, so the slot is called directly to show that it keeps
        // the depth limit by itself.
        p.form.onEditMenuMenu(leaf);
        QCOMPARE(leaf->entryType(), E::ENTRY_UNASSIGNED);
    }

    // Apply: every packet in send order, or the refusal before anything goes out.
    void apply_data()
    {
        // An empty refusal means the menu is sent. Port 0 matters only in third party mode, where
        // the entry names a target; the Q-SYS entry is a trigger with an id and is sent
        // regardless.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("sent") << 1 << "" << "";
        QTest::newRow("unassigned") << 1 << "unassigned" << "One of the entries in the menu has not been defined...";
        QTest::newRow("port 0, third party") << 1 << "port0" << "One of the entries destination devices is invalid please review the menu structure...";
        QTest::newRow("port 0, Q-SYS") << 0 << "port0" << "";
        QTest::newRow("16 options from a file") << 1 << "options" << "The menu holds more entries than the device can address, please review the menu structure...";
    }

    void apply()
    {
        QFETCH(int, mode);
        QFETCH(QString, fault);
        QFETCH(QString, refusal);
        Page p;
        p.mode(MENU_MODE(mode));
        p.root()->setHasMainMenu(true);
        addTarget(&p.host.targets, "Amp", "192.0.2.50", fault == "port0" ? 0 : 23);
        if (mode == 0)
            addQsc(p.mainMenu(), "Go", E::QSC_EVENT, 1);
        else
            addThirdParty(p.mainMenu(), "Power", "PWR\r");
        // The undefined entry sits inside a submenu, so the check has to look below the first
        // level of the main menu to find it.
        if (fault == "unassigned")
            addContainer(p.mainMenu(), "Zones", E::ENTRY_MENU)->addChild();
        if (fault == "options") {
            MenuEntry *list = addContainer(p.mainMenu(), "L", E::ENTRY_LIST);
            // The sixteen options go straight into the tree, as a loaded file could bring them.
            // The "+" row would have stopped at 15.
            for (int i = 0; i < 16; ++i)
                fixtures::addAction(list, "o", E::ACTION_LIST_TRIGGER);
        }
        QSignalSpy sent(&p.form, &MenuBuilderForm::sendUdpMessageNoDev);
        QSignalSpy disabled(&p.form, &MenuBuilderForm::disablePlugin);
        QSignalSpy cannotClose(&p.host.plugin, &TavroPlugin::setPluginCannotClose);
        BoxAnswerer boxes;
        p.form.on_sync_to_dev_pushButton_clicked();
        if (refusal.isEmpty()) {
            QVERIFY(boxes.seen.isEmpty());
            QCOMPARE(p.sent(sent), p.form.menuPackets().first());
            // Equal lists could both be nearly empty, so this makes sure that a real menu went
            // out.
            QVERIFY(p.sent(sent).size() > 2);
            // A successful send disables the plug-in once and leaves it so while results are
            // awaited. A refusal emits a second time with false, so the plug-in is usable again
            // and may be closed.
            QCOMPARE(disabled.size(), 1);
        } else {
            QCOMPARE(boxes.titles(), QStringList { "Invalid Menu" });
            QCOMPARE(boxes.texts(), QStringList { refusal });
            QCOMPARE(sent.size(), 0);
            QCOMPARE(disabled.size(), 2);
            QCOMPARE(disabled.last().at(0).toBool(), false);
            QCOMPARE(cannotClose.last().at(0).toBool(), false);
        }
    }

    void finishSendsModeAndHash_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("Q-SYS") << 0 << QByteArray("SCM Q-SYS\r");
        QTest::newRow("third party") << 1 << QByteArray("SCM THIRD_PARTY\r");
        // An empty request gets no reply and would hold the queue for a reply time-out.
        QTest::newRow("unset: no mode command") << int(MENU_MODE_UNSET) << QByteArray();
    }

    void finishSendsModeAndHash()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, command);
        Page p;
        // Factory Reset leaves the root's mode unset.
        p.mode(mode == MENU_MODE_UNSET ? MENU_MODE_QSC : MENU_MODE(mode));
        if (mode == MENU_MODE_UNSET)
            p.root()->onMenuMode(MENU_MODE_UNSET);
        QCOMPARE(int(p.root()->menuMode()), mode);
        p.root()->setHasMainMenu(true);
        addThirdParty(p.mainMenu(), "Power", "PWR\r");
        // The id is worked out from the packets before Apply, so the test does not depend on what
        // the page remembers of the send.
        const QString hash = PacketBuilder::menuHash(p.form.menuPackets().first());
        p.form.on_sync_to_dev_pushButton_clicked();
        QCOMPARE(p.form.sentPackets(), p.form.menuPackets().first());
        // A read of the device before the results may change the page's mode and menu: the
        // closing commands name what was sent.
        p.root()->onMenuMode(mode == MENU_MODE_QSC ? MENU_MODE_THIRD_PARTY : MENU_MODE_QSC);
        addThirdParty(p.mainMenu(), "Mute", "MUTE\r");
        // The spy is created after Apply, so it holds only the closing commands and not the menu
        // packets.
        QSignalSpy sent(&p.form, &MenuBuilderForm::sendUdpMessageNoDev);
        p.form.onFinishMenuConfig();
        QCOMPARE(hash.size(), 32);
        // The mode command, when there is one, comes before the menu id. The unset mode sends the
        // id alone.
        QList<QByteArray> wanted { "SMID " + hash.toLatin1() + "\r" };
        if (!command.isEmpty())
            wanted.prepend(command);
        QCOMPARE(p.sent(sent), wanted);
        // The page's current menu now has another id, which proves that the one sent came from the
        // stored packets and not from a fresh calculation.
        QVERIFY(p.form.menuPackets().firstKey() != hash);
    }

    void targetReadBack()
    {
        Page p;
        addTarget(&p.host.targets, "Old", "192.0.2.9", 1);
        QSignalSpy sent(&p.form, &MenuBuilderForm::sendUdpMessageNoDev);
        // The reply claims 300 targets but only 44 are asked for, numbered 0 to 43. The count also
        // clears the old list, so "Old" is gone before the first record arrives.
        p.form.recvGND("ACK GND 300\r\n");
        QCOMPARE(p.host.targets.count(), 0);
        QCOMPARE(sent.size(), 44);
        QCOMPARE(sent.last().at(0).toByteArray(), QByteArray("GDI 43\r"));
        QVERIFY(!p.form.isDevListReadDone());
        auto record = [](const char *name, quint32 ip, quint16 port) {
            QByteArray r(30, '\0');
            const QByteArray n(name);
            r.replace(0, n.size(), n);
            for (int i = 0; i < 4; ++i)
                r[16 + i] = char(ip >> (24 - 8 * i));
            r[20] = char(port >> 8);
            r[21] = char(port);
            r[22] = 1;
            return r;
        };
        p.form.recvGDI("ACK GDI 0 " + record("Amp", 0xC0000232, 23), false);
        // The same name again updates the existing target and adds no second one, so Amp ends up
        // with the later address and port.
        p.form.recvGDI("ACK GDI 1 " + record("Amp", 0xC0000233, 24), false);
        p.form.recvGDI("NACK GDI 2\r", true);
        // A short payload is read zero-filled, never past its end.
        p.form.recvGDI("ACK GDI 3 Rack", false);
        // Four replies leave two targets: Amp once, nothing for the NACK, and Rack, which is kept
        // by name but is not valid without an address and port.
        QCOMPARE(p.host.targets.count(), 2);
        QCOMPARE(p.host.targets.entryAt(0)->ip().toString(), QStringLiteral("192.0.2.51"));
        QCOMPARE(int(p.host.targets.entryAt(0)->port()), 24);
        QVERIFY(!p.host.targets.findEntry("Rack")->valid());

        // With a count of 0 there is nothing to ask for, so the read is finished straight away.
        p.form.recvGND("ACK GND 0\r");
        QVERIFY(p.form.isDevListReadDone());
    }

    // 0xfffe stands for the volume screen and 0xffff for the menus. Both together give kind 2, the
    // volume alone 0 and the menus alone 1.
    void menuIdsSetTheKind_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("kind");
        QTest::newRow("both") << QByteArray("ACK GMIID 2 0xfffe 0xffff\r") << 2;
        QTest::newRow("volume only") << QByteArray("ACK GMIID 1 0xfffe\r") << 0;
        QTest::newRow("menus only") << QByteArray("ACK GMIID 1 0xffff\r") << 1;
    }

    void menuIdsSetTheKind()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, kind);
        Page p;
        // The page starts from a kind other than the expected one, so the reply has to change it.
        // The spy comes after this call and doesn't count it.
        p.form.onUiHalderMenu(uchar(kind == 1 ? 2 : 1));
        QSignalSpy kinds(&p.form, &MenuBuilderForm::HalderMenu);
        p.form.recvGMIID(reply);
        QCOMPARE(kinds.size(), 1);
        QCOMPARE(int(p.form.menuKind()), kind);
        QCOMPARE(int(kinds.first().at(0).value<uchar>()), kind);
    }

    // The level-value option answers from its flag, never from what the page showed last.
    void levelValueFlagKeepsTheHash()
    {
        Page p;
        p.mode(MENU_MODE_THIRD_PARTY);
        p.root()->setHasDefVol(true);
        p.root()->setHasMainMenu(true);
        addThirdParty(p.mainMenu(), "Power", "PWR\r");
        MenuEntry *level = addContainer(p.mainMenu(), "L", E::ENTRY_LEVEL);
        level->ensureLevelVol();
        level->ensureLevelMute();
        ActionConfigForm *editor = p.form.actionConfigForm();
        editor->setLevelValueHidden(false);
        // Another entry is shown first and the id taken, then the level is shown. If the option
        // were read from the visible editor, the id would differ between the two.
        editor->showEntry(p.root()->child(0));
        const QString before = p.form.menuPackets().firstKey();
        editor->showEntry(level);
        QVERIFY(!editor->isLevelValueHidden());
        QCOMPARE(p.form.menuPackets().firstKey(), before);
        QVERIFY(p.form.menuPackets().first().last().startsWith("SF ") || p.form.menuPackets().first().join().contains("SF "));
        editor->setLevelValueHidden(true);
        editor->showEntry(p.root()->child(0));
        QVERIFY(editor->isLevelValueHidden());
        // SF packets are present only while the level value is shown. Turning the option off
        // removes them, so this flag changes the menu id.
        QVERIFY(!p.form.menuPackets().first().join().contains("SF "));
    }

    // A menu sent to the simulator and read back from it gives the same packets and menu id.
    void readBackKeepsTheHash_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("Q-SYS triggers") << 0;
        QTest::newRow("third party menu") << 1;
    }

    void readBackKeepsTheHash()
    {
        QFETCH(int, mode);
        Page sender;
        if (mode == 0) {
            sender.mode(MENU_MODE_QSC);
            sender.root()->setHasMainMenu(true);
            addQsc(sender.mainMenu(), "Entry - 1", E::QSC_EVENT, 1);
            addQsc(sender.mainMenu(), "Entry - 2", E::QSC_EVENT, 2);
        } else {
            fixtures::Menu m = fixtures::workedExample();
            // The fixture goes in as a preset document, so its tree and its targets take the same
            // path as a loaded preset.
            QVERIFY(sender.form.loadPresetJson(menuDocumentJson(m.root.get(), m.targets.get())));
        }
        const QList<QByteArray> packets = sender.form.menuPackets().first();
        const QString hash = sender.form.menuPackets().firstKey();

        TestChild sim;
        sim.start(QStringLiteral("python3"), { QStringLiteral(HALDER_DATA "/answer_readback.py") });
        QVERIFY(sim.waitForStarted());
        // Packets may contain CR and control bytes, so they go to the script as hex, one per line.
        for (const QByteArray &p : packets)
            sim.write(p.toHex() + "\n");
        // Closing the channel gives the script its end of input, so it doesn't go on waiting for
        // more packets.
        sim.closeWriteChannel();
        QVERIFY(sim.waitForFinished(30000));
        QMap<QByteArray, QByteArray> replies;
        for (const QByteArray &line : sim.readAllStandardOutput().split('\n')) {
            const int tab = line.indexOf('\t');
            // Requests are stored in upper case and looked up in upper case below, so a difference
            // in letter case between page and script can't cause a miss.
            if (tab > 0)
                replies.insert(line.left(tab).toUpper(), QByteArray::fromHex(line.mid(tab + 1)));
        }
        QVERIFY(replies.contains("GMIID"));
        // Only the menu packets were written. The id goes out later, in onFinishMenuConfig(), so
        // the simulator has none yet.
        QCOMPARE(QString::fromLatin1(replies.value("GMID")).trimmed(), "ACK GMID NONE");

        Page reader;
        reader.mode(MENU_MODE(mode));
        // The spy must exist before the first reply is handed over, because each handler may send
        // the requests that the loop below answers.
        QSignalSpy asked(&reader.form, &MenuBuilderForm::sendUdpMessageNoDev);
        reader.form.recvGND(replies.value("GND"));
        // The map's keys are sorted as text, so "GDI 10" would come before "GDI 2". The number in
        // the reply tells which target it is.
        for (const QByteArray &r : replies.keys())
            if (r.startsWith("GDI "))
                reader.form.recvGDI(replies.value(r), false);
        reader.form.recvGMIID(replies.value("GMIID"));
        // The handlers may send more requests while this loop runs, so the size is read again on
        // each pass and the entries are reached by index. The loop ends once a pass brings nothing
        // new.
        for (int i = 0; i < asked.size(); ++i) {
            const QByteArray request = asked.at(i).at(0).toByteArray().trimmed().toUpper();
            if (request.startsWith("GDI "))
                continue;
            // A request the simulator did not answer fails here and prints its text, which is
            // easier to trace than a wrong packet at the end.
            QVERIFY2(replies.contains(request), request.constData());
            const QByteArray reply = replies.value(request);
            if (request.startsWith("GMI "))
                reader.form.recvGMI(reply, false);
            else if (request.startsWith("GLI "))
                reader.form.recvGLI(reply, false);
            else if (request.startsWith("GMBA "))
                reader.form.recvGMBA(reply, false);
        }
        QVERIFY(reader.form.isMenuReadDone());
        QVERIFY(reader.form.isDevListReadDone());
        const QList<QByteArray> again = reader.form.menuPackets().first();
        // Running to the longer length reports a missing or extra packet at its position, since
        // value() gives an empty array past the end. The id is compared last, because it would say
        // only that something differs.
        for (int i = 0; i < qMax(again.size(), packets.size()); ++i)
            QCOMPARE(again.value(i), packets.value(i));
        QCOMPARE(reader.form.menuPackets().firstKey(), hash);
    }

    void fileRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("menu.cmu");
        QString hash;
        // The first page lives only inside the block below, so what the second page shows can come
        // only from the file.
        QByteArray tree;
        {
            Page p;
            fixtures::Menu m = fixtures::workedExample();
            QVERIFY(p.form.loadPresetJson(menuDocumentJson(m.root.get(), m.targets.get())));
            hash = p.form.menuPackets().firstKey();
            tree = QJsonDocument(p.root()->toJson()).toJson();
            QSignalSpy updated(&p.form, &MenuBuilderForm::menuUpdated);
            QVERIFY(p.form.saveMenuFile(path));
            QCOMPARE(updated.last().at(0).toBool(), true);
        }
        Page q;
        BoxAnswerer boxes;
        q.form.loadMenuFile(path);
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(q.root()->menuMode(), MENU_MODE_THIRD_PARTY);
        // The whole tree is compared and not only the id, since a field that is not part of any
        // packet would not change the id.
        QCOMPARE(QJsonDocument(q.root()->toJson()).toJson(), tree);
        QCOMPARE(q.host.targets.count(), 1);
        QCOMPARE(q.host.targets.entryAt(0)->name(), QStringLiteral("Amp"));
        QCOMPARE(q.form.menuPackets().firstKey(), hash);
        QCOMPARE(q.host.data.last().second.toString(), QStringLiteral("THIRD_PARTY"));
        // A loaded menu has not been sent to the device yet, so it counts as modified and Apply is
        // enabled.
        QVERIFY(q.root()->isModified());
        QVERIFY(q.ui()->sync_to_dev_pushButton->isEnabled());
    }

    void unwritableFileIsReported()
    {
        Page p;
        p.mode(MENU_MODE_THIRD_PARTY);
        p.root()->setHasMainMenu(true);
        addThirdParty(p.mainMenu(), "Power", "PWR\r");
        QVERIFY(p.root()->isModified());
        QSignalSpy updated(&p.form, &MenuBuilderForm::menuUpdated);
        BoxAnswerer boxes;
        // The folders in this path don't exist, so the file can't be created. The menu must stay
        // marked as modified and menuUpdated must not be emitted, or the page would look saved.
        QVERIFY(!p.form.saveMenuFile(m_home.path() + "/no/such/folder/menu.cmu"));
        QCOMPARE(boxes.titles(), QStringList { "Save Failed" });
        QCOMPARE(updated.size(), 0);
        QVERIFY(p.root()->isModified());
    }

    // "cm" is the last value the page handed to the host, empty when it set none. A document that
    // can't be read reports NONE, while one without entries still reports its mode and brings in
    // its targets.
    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("thirdPartyAllowed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cm");
        QTest::newRow("not JSON") << QByteArray("menu?") << true << "Preset only contains devices" << "NONE";
        QTest::newRow("no entries") << QByteArray(R"({"menu":{"control":[]},"qsc_mode":0,"dev_list":{"entries":[{"name":"Amp"}]}})")
                                    << true << "Preset only contains devices" << "Q-SYS";
        QTest::newRow("third party refused") << QByteArray(R"({"menu":{"control":[{}]},"qsc_mode":1})") << false
                                             << "Configuration Warning" << "";
    }

    void badFiles()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, thirdPartyAllowed);
        QFETCH(QString, title);
        QFETCH(QString, cm);
        QTemporaryDir dir;
        QFile f(dir.filePath("x.cmu"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(document);
        // Closing writes the buffered bytes out, so the page reads the complete document.
        f.close();
        Page p;
        p.host.thirdParty = thirdPartyAllowed;
        // The flag is set beforehand so that the refused file can be seen to clear it.
        p.host.plugin.setSettingsChanged(true);
        BoxAnswerer boxes;
        p.form.loadMenuFile(f.fileName());
        QCOMPARE(boxes.titles(), QStringList { title });
        QCOMPARE(p.host.data.isEmpty() ? QString() : p.host.data.last().second.toString(), cm);
        if (!thirdPartyAllowed)
            QVERIFY(!p.host.plugin.settingsChanged());
        // The warning for a preset without menu entries does not stop the targets: Amp has to be
        // in the list all the same.
        if (document.contains("Amp"))
            QCOMPARE(p.host.targets.count(), 1);
    }

private:
    // Lives as long as the test object, so the folder is there for all tests and is removed when
    // the object is destroyed.
    QTemporaryDir m_home;
};

// The pages are widgets, so the main function made here has to create a QApplication, which
// QTEST_MAIN does when the widgets module is in use.
QTEST_MAIN(TstHalderBuilder)
#include "tst_halder_builder.moc"
