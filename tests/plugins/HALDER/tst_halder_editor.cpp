// The action editor: the page of each entry, Q-SYS ids and kinds, the level tabs, target
// details, the checks of typed values and the guard of half-filled polling queries.
#include "ActionConfigForm.h"
#include "BoxAnswerer.h"
#include "BuilderHost.h"
#include "MenuBuilderForm.h"
#include "MenuEntry.h"
#include "MenuFixtures.h"
#include "MenuTree.h"
#include "ui_ActionConfigForm.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

using E = MenuEntry;
using fixtures::addContainer;
using fixtures::addQsc;
using fixtures::addTarget;
using fixtures::addThirdParty;

namespace {

// A menu builder page in one of the two modes, with its own host and therefore its own target
// list. The host is declared first because the form is constructed with its address.
struct Page
{
    BuilderHost host;
    MenuBuilderForm form { &host };
    explicit Page(MENU_MODE mode)
    {
        if (mode == MENU_MODE_QSC)
            form.onQscMode();
        else
            form.onThirdPartyMode();
        // The fixed children for the main menu and the volume/mute screen are looked up by the
        // tests, so both are switched on here; mainMenu() depends on the first.
        form.rootEntry()->setHasMainMenu(true);
        form.rootEntry()->setHasDefVol(true);
    }
    ActionConfigForm *editor() const { return form.actionConfigForm(); }
    Ui::ActionConfigForm *ui() const { return editor()->form(); }
    MenuEntry *mainMenu() const { return fixedChild(form.rootEntry(), FixedChild::MainMenu); }
    // Adds a new level on every call, so a test keeps the returned pointer. Volume and mute parts
    // are created right away because the tests use levelVol() and levelMute() without a null
    // check.
    MenuEntry *level()
    {
        MenuEntry *l = addContainer(mainMenu(), "L", E::ENTRY_LEVEL);
        l->ensureLevelVol();
        l->ensureLevelMute();
        return l;
    }
};

// Wraps bytes in the form a command field hands to its dataChanged slot, so that slot can be
// called without typing into the field.
VmCmdStr::s_Data text(const QByteArray &bytes)
{
    VmCmdStr::s_Data d;
    d.bytes = bytes;
    return d;
}

} // namespace

// Tests that build a small menu, show one entry in the editor and compare widgets with the entry
// behind them. They work in both directions: showing an entry can itself change it, and editing a
// widget must reach the entry.
class TstHalderEditor : public QObject
{
    Q_OBJECT

private slots:
    // Mode 0 is Q-SYS and 1 third party. An actionPage of -1 means the inner stack is not looked
    // at, as it matters only on the action page.
    void pagePerEntry_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("actionPage");
        QTest::newRow("Q-SYS action") << 0 << "action" << 1 << 0;
        QTest::newRow("third party action") << 1 << "action" << 1 << 1;
        QTest::newRow("level") << 1 << "level" << 2 << -1;
        QTest::newRow("volume/mute screen") << 1 << "defvol" << 2 << -1;
        QTest::newRow("list option") << 1 << "option" << 3 << -1;
        QTest::newRow("sync action") << 1 << "sync" << 4 << -1;
        // Page 0 is the blank one, shared by entries without an action of their own and by no
        // entry at all.
        QTest::newRow("menu") << 1 << "menu" << 0 << -1;
        QTest::newRow("unassigned") << 1 << "unassigned" << 0 << -1;
    }

    void pagePerEntry()
    {
        QFETCH(int, mode);
        QFETCH(QString, kind);
        QFETCH(int, page);
        QFETCH(int, actionPage);
        Page p { MENU_MODE(mode) };
        MenuEntry *e = nullptr;
        if (kind == "action")
            e = mode == 0 ? addQsc(p.mainMenu(), "a", E::QSC_EVENT, 1) : addThirdParty(p.mainMenu(), "a", "A");
        else if (kind == "level")
            e = p.level();
        else if (kind == "defvol")
            e = fixedChild(p.form.rootEntry(), FixedChild::DefVol);
        else if (kind == "option")
            e = fixtures::addAction(addContainer(p.mainMenu(), "L", E::ENTRY_LIST), "o", E::ACTION_LIST_TRIGGER);
        else if (kind == "sync")
            e = fixedChild(p.form.rootEntry(), FixedChild::Sync);
        else if (kind == "menu")
            e = addContainer(p.mainMenu(), "M", E::ENTRY_MENU);
        else
            e = p.mainMenu()->addChild();
        p.editor()->showEntry(e);
        QCOMPARE(p.ui()->action_form_stackedWidget->currentIndex(), page);
        if (actionPage >= 0)
            QCOMPARE(p.ui()->action_stackedWidget->currentIndex(), actionPage);
        // Clearing the selection must return to the blank page; otherwise the widgets would go on
        // showing an entry that may be deleted next.
        p.editor()->showEntry(nullptr);
        QCOMPARE(p.ui()->action_form_stackedWidget->currentIndex(), 0);
    }

    void qscIdAndKind()
    {
        Page p { MENU_MODE_QSC };
        // Leaves a gap at 3, so the lowest free id can be told apart from the highest id plus one,
        // which would be 5.
        for (uchar id : { 1, 2, 4 })
            addQsc(p.mainMenu(), "q", E::QSC_EVENT, id);
        MenuEntry *fresh = fixtures::addAction(p.mainMenu(), "new", E::ACTION_UNSET);
        // Showing an unset action is what gives it a kind and an id.
        p.editor()->showEntry(fresh);
        QCOMPARE(int(fresh->qscId()), 3);
        QCOMPARE(fresh->qscType(), E::QSC_EVENT);
        // The count includes the action just assigned: ids 1, 2 and 4 plus the new 3.
        QCOMPARE(p.ui()->qsc_type_comboBox->itemText(0), QStringLiteral("Event (4 of 16)"));

        // With 16 events the next action becomes a source selection; the event row is off.
        MenuEntry *more = addContainer(p.mainMenu(), "M", E::ENTRY_MENU);
        // Ids 5 to 12 add eight events and 13 to 16 below add four, which with the first four
        // makes 16. They sit in different submenus, so the count has to cover the whole tree.
        for (uchar id = 5; id <= 12; ++id)
            addQsc(more, "q", E::QSC_EVENT, id);
        MenuEntry *more2 = addContainer(p.mainMenu(), "N", E::ENTRY_MENU);
        for (uchar id = 13; id <= 16; ++id)
            addQsc(more2, "q", E::QSC_EVENT, id);
        QCOMPARE(int(p.form.rootEntry()->qscEventCount()), 16);
        MenuEntry *last = fixtures::addAction(more2, "last", E::ACTION_UNSET);
        p.editor()->showEntry(last);
        QCOMPARE(last->qscType(), E::QSC_SRC_SEL);
        // The id follows on from the events, 17 after 16, although the kind is a different one.
        QCOMPARE(int(last->qscId()), 17);
        QCOMPARE(p.ui()->qsc_type_comboBox->itemText(0), QStringLiteral("Event (16 of 16)"));
        // A combo box uses a standard item model by default, which is how the enabled state of a
        // single row can be read.
        auto *model = qobject_cast<QStandardItemModel *>(p.ui()->qsc_type_comboBox->model());
        QVERIFY(!model->item(0)->isEnabled());
        // One event less leaves 15, and showing the entry again is what brings the row's state up
        // to date.
        more->removeChild(more->child(0));
        p.editor()->showEntry(last);
        QVERIFY(model->item(0)->isEnabled());
    }

    void levelTabs()
    {
        Page p { MENU_MODE_THIRD_PARTY };
        MenuEntry *level = p.level();
        p.editor()->showEntry(level);
        // A new volume control is stateless: no query or async tab.
        QCOMPARE(p.ui()->min_inactive_label->text(), QStringLiteral("Decrement:"));
        QVERIFY(!p.ui()->level_tab_tabWidget->isTabEnabled(2));
        QVERIFY(!p.ui()->level_tab_tabWidget->isTabEnabled(3));

        // Index 1 is the explicit-range setter. Choosing it renames the fields and opens the query
        // tab, since a value that can be set can also be asked for.
        p.ui()->level_set_command_comboBox->setCurrentIndex(1);
        QCOMPARE(level->levelVol()->setterType(), 1);
        QCOMPARE(p.ui()->min_inactive_label->text(), QStringLiteral("Min:"));
        QCOMPARE(p.ui()->max_active_label->text(), QStringLiteral("Max:"));
        // isHidden is used because the form is never shown here: isVisible would be false for
        // every widget, whatever the editor did.
        QVERIFY(!p.ui()->step_label->isHidden());
        QVERIFY(p.ui()->level_tab_tabWidget->isTabEnabled(2));
        // The minimum of a new volume control is -30, and it now appears in the field that served
        // as decrement before.
        QCOMPARE(p.ui()->level_config_min_vmcmdstr->getBytes(), QByteArray("-30"));

        // The second tab edits the mute part, which reuses the same labels for its two states and
        // has no choice of setter.
        p.ui()->levels_tabWidget->setCurrentIndex(1);
        QCOMPARE(p.ui()->min_inactive_label->text(), QStringLiteral("Inactive State:"));
        QCOMPARE(p.ui()->max_active_label->text(), QStringLiteral("Active State:"));
        QVERIFY(p.ui()->level_set_command_comboBox->isHidden());
        QVERIFY(p.ui()->level_tab_tabWidget->isTabEnabled(3));
    }

    void targetDetails()
    {
        Page p { MENU_MODE_THIRD_PARTY };
        addTarget(&p.host.targets, "Amp", "192.0.2.50", 23);
        addTarget(&p.host.targets, "Rack", "192.0.2.60", 4000);
        // Protocol 0 is TCP, as the radio button check further down shows.
        p.host.targets.findEntry("Rack")->setProto(0);
        MenuEntry *action = addThirdParty(p.mainMenu(), "a", "A");
        // Removes the destination set by the fixture, so the prompt row is the one to start from.
        action->onEntryDstName(QString());
        p.editor()->showEntry(action);
        // Two targets plus the prompt row, which puts Rack at index 2.
        QCOMPARE(p.ui()->action_device_comboBox->count(), 3);
        QCOMPARE(p.ui()->action_device_comboBox->itemText(0), QStringLiteral("Please Select Device"));
        p.ui()->action_device_comboBox->setCurrentIndex(2);
        QCOMPARE(action->entryDstName(), QStringLiteral("Rack"));
        QCOMPARE(p.ui()->ip_lineEdit->text(), QStringLiteral("192.0.2.60"));
        QCOMPARE(p.ui()->port_lineEdit->text(), QStringLiteral("4000"));
        QVERIFY(p.ui()->tcp_radioButton->isChecked());
        // The prompt row keeps the stored target.
        p.ui()->action_device_comboBox->setCurrentIndex(0);
        QCOMPARE(action->entryDstName(), QStringLiteral("Rack"));

        MenuEntry *level = p.level();
        level->onEntryDstName(QStringLiteral("Amp"));
        // Both flags are switched on to show that the editor clears them when it shows a level
        // whose target has no async address, given as NA.
        level->levelVol()->setAsyncEnable(true);
        level->levelMute()->setAsyncEnable(true);
        p.editor()->showEntry(level);
        QCOMPARE(p.ui()->level_async_ip_address_lineEdit->text(), QStringLiteral("NA"));
        QCOMPARE(p.ui()->level_async_port_lineEdit->text(), QStringLiteral("NA"));
        QVERIFY(!level->levelVol()->asyncEnable());
        QVERIFY(!level->levelMute()->asyncEnable());

        // A target no longer in the list clears the destination.
        level->onEntryDstName(QStringLiteral("Gone"));
        // Showing the level writes to it: the stale name is removed from the entry as well as from
        // the field.
        p.editor()->showEntry(level);
        QCOMPARE(level->entryDstName(), QString());
        QVERIFY(p.ui()->level_vol_mute_dest_name_lineEdit->text().isEmpty());

        // A second page with an empty target list; its single row asks for devices to be added
        // instead of selected.
        Page empty { MENU_MODE_THIRD_PARTY };
        QCOMPARE(empty.ui()->list_dest_name_comboBox->count(), 1);
        QCOMPARE(empty.ui()->list_dest_name_comboBox->itemText(0), QStringLiteral("Please Add Device(s)"));
    }

    // Typed values: stored, or refused with the box's text and not stored.
    void checks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        // For refused input this is the value from before: 500 for the poll rates, -30 for min and
        // 1 for step.
        QTest::addColumn<double>("stored");
        const QString poll = "poll rate must be an integer in the range [100 - 300000]";
        QTest::newRow("level poll 99") << "level poll" << "99" << poll << 500.0;
        // Both ends of the range are valid: 100 and 300000 are stored, 99 and 300001 refused.
        QTest::newRow("level poll 100") << "level poll" << "100" << "" << 100.0;
        QTest::newRow("level poll 300000") << "level poll" << "300000" << "" << 300000.0;
        QTest::newRow("level poll 300001") << "level poll" << "300001" << poll << 500.0;
        QTest::newRow("level poll letters") << "level poll" << "2s0" << poll << 500.0;
        QTest::newRow("sync poll 99") << "sync poll" << "99" << poll << 500.0;
        QTest::newRow("sync poll 300000") << "sync poll" << "300000" << "" << 300000.0;
        // 70000 is above 65535, so a poll rate kept in 16 bits would come back as 4464.
        QTest::newRow("list poll 70000") << "list poll" << "70000" << "" << 70000.0;
        QTest::newRow("list poll letters") << "list poll" << "abc" << poll << 500.0;
        QTest::newRow("min -3.5") << "min" << "-3.5" << "" << -3.5;
        // A lone sign is an unfinished entry: no box appears, and the stored minimum stays.
        QTest::newRow("min sign only") << "min" << "-" << "" << -30.0;
        QTest::newRow("min 1-2") << "min" << "1-2" << "invalid value must be an integer or float (can be negative)" << -30.0;
        QTest::newRow("step 0.01") << "step" << "0.01" << "" << 0.01;
        // 0.01 is accepted and 0.001 is refused as 0, so a step too small for two decimals does
        // not become a stored zero. A negative step has a message of its own.
        QTest::newRow("step 0.001") << "step" << "0.001" << "invalid value cannot be 0" << 1.0;
        QTest::newRow("step negative") << "step" << "-1" << "invalid value must be an positive integer or float" << 1.0;
        // Under the increment/decrement setter the min field holds the decrement bytes and the
        // step field is not used: neither is read as a number.
        QTest::newRow("min 1-2, increment setter") << "min, increment" << "1-2" << "" << -30.0;
        QTest::newRow("step 0.001, increment setter") << "step, increment" << "0.001" << "" << 1.0;
    }

    void checks()
    {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(QString, message);
        QFETCH(double, stored);
        Page p { MENU_MODE_THIRD_PARTY };
        // Created before the slots run, as an unanswered box would block them.
        BoxAnswerer boxes;
        // One type for all fields, so whole poll rates and fractional steps share the stored
        // column.
        double value = 0;
        if (field == "sync poll") {
            MenuEntry *sync = fixedChild(p.form.rootEntry(), FixedChild::Sync);
            p.editor()->showEntry(sync);
            // Setting the text from code does not emit editingFinished, so the slot is called
            // directly here and in the branches below.
            p.ui()->init_sync_query_poll_ms_lineEdit->setText(input);
            p.editor()->on_init_sync_query_poll_ms_lineEdit_editingFinished();
            value = sync->syncControl()->pollMs();
        } else if (field == "list poll") {
            MenuEntry *list = addContainer(p.mainMenu(), "L", E::ENTRY_LIST);
            p.editor()->showEntry(fixtures::addAction(list, "o", E::ACTION_LIST_TRIGGER));
            p.ui()->list_async_poll_ms_lineEdit->setText(input);
            p.editor()->on_list_async_poll_ms_lineEdit_editingFinished();
            // The poll rate belongs to the list, although it is edited while one of its options is
            // shown.
            value = list->listItem()->control()->pollMs();
        } else {
            MenuEntry *level = p.level();
            // Min and step are numbers only under the explicit-range setter (1).
            const bool increment = field.endsWith(", increment");
            // Set before the entry is shown, so the editor fills its fields for the right setter.
            level->levelVol()->setSetterType(increment ? 0 : 1);
            p.editor()->showEntry(level);
            if (field == "level poll") {
                p.ui()->level_query_poll_ms_lineEdit->setText(input);
                p.editor()->on_level_query_poll_ms_lineEdit_editingFinished();
                value = level->levelVol()->pollMs();
            } else if (field.startsWith("min")) {
                p.editor()->on_level_config_min_vmcmdstr_dataChanged(text(input.toLatin1()));
                value = level->levelVol()->minParam();
                // A refused value is also taken back in the field, which shows the stored minimum
                // again.
                if (!message.isEmpty())
                    QCOMPARE(p.ui()->level_config_min_vmcmdstr->getBytes(), QByteArray("-30"));
                // Under this setter the bytes 1-2 are a valid command and are stored as typed,
                // while the numeric minimum stays at -30.
                if (increment)
                    QCOMPARE(level->levelVol()->inactive(), input.toLatin1());
            } else {
                p.ui()->level_config_step_lineEdit->setText(input);
                p.editor()->on_level_config_step_lineEdit_editingFinished();
                value = level->levelVol()->stepSize();
            }
        }
        // Compares the whole list, so accepted input must raise no box and refused input exactly
        // one.
        QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList { message });
        if (!message.isEmpty())
            QCOMPARE(boxes.titles(), QStringList { "Invalid entry" });
        QCOMPARE(value, stored);
    }

    void incompleteQueryGuard()
    {
        Page p { MENU_MODE_THIRD_PARTY };
        MenuEntry *level = p.level();
        level->levelVol()->setSetterType(1);
        // Polling is on while query and reply bytes are still empty, which is the half-filled
        // state the guard looks for.
        level->levelVol()->setQueryEnable(true);
        p.form.resize(900, 700);
        // The window has to be on screen: a hidden widget is not painted and cannot be clicked
        // like a real one.
        p.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.form));
        p.editor()->showEntry(level);
        QSignalSpy blocked(p.editor(), &ActionConfigForm::block_close_event);
        p.ui()->level_tab_tabWidget->setCurrentIndex(2);
        // The guard reports its state by signal once events have been processed, so the test waits
        // for it. The last signal counts, as earlier ones may hold another state.
        QTRY_VERIFY_WITH_TIMEOUT(!blocked.isEmpty() && blocked.last().at(0).toBool(), 10000);

        BoxAnswerer boxes;
        auto *outside = p.form.findChild<QPushButton *>("clear_menu_pushButton");
        // Counts the clicks that reach the button. It stays at 0 while the guard holds the click
        // back, and a box alone would not prove that.
        QSignalSpy clicked(outside, &QPushButton::clicked);
        QTest::mouseClick(outside, Qt::LeftButton);
        QCOMPARE(boxes.titles(), QStringList { "Incomplete Query" });
        QCOMPARE(boxes.texts(), QStringList { "Polling requires the Query & Ack to be filled in.\n\n" });
        QCOMPARE(clicked.size(), 0);

        // Closing the window is held up the same way.
        p.ui()->level_query_tab->repaint();
        // close() returns false when the close event is refused, and the second box shows that the
        // user was told why.
        QVERIFY(!p.form.close());
        QCOMPARE(boxes.titles().size(), 2);
        QVERIFY(p.form.isVisible());

        // With both query and reply filled in, the entry is complete and the guard has to let go.
        level->levelVol()->setQueryBytes("Q?");
        level->levelVol()->setRespQueryBytes("Q=");
        p.editor()->showEntry(level);
        p.ui()->level_query_tab->update();
        QTRY_VERIFY_WITH_TIMEOUT(!blocked.last().at(0).toBool(), 10000);
        // Now the click goes through: the clear button asks its own question.
        boxes.answers << QMessageBox::Cancel;
        QTest::mouseClick(outside, Qt::LeftButton);
        // The third box overall. value() gives an empty string if it is absent, so the comparison
        // fails cleanly instead of reading past the end.
        QCOMPARE(boxes.titles().value(2), QStringLiteral("Clear Device List"));
        QCOMPARE(clicked.size(), 1);
    }
};

// Supplies main() and the application object. The moc file follows because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TstHalderEditor)
#include "tst_halder_editor.moc"
