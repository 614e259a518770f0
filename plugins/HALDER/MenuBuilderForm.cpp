/*
 * Edits the menu as a tree of MenuEntry nodes, stores it as JSON and exchanges it with the device
 * as text commands and packets. menuChanged is the hub: it makes one node the current level and
 * refreshes buttons, table and editor from it. Clicks reach itemClicked; double-click signals go
 * to the table view, whose edit signals come back to the slots that set an entry's kind.
 * rebuildMenu deletes the whole tree, so no entry pointer may be kept across it. sendMenu starts a
 * sync and onFinishMenuConfig closes it.
 */
#include "MenuBuilderForm.h"
#include "ui_MenuBuilderForm.h"

#include "ActionConfigForm.h"
#include "HalderDevList.h"
#include "MenuBuilderHost.h"
#include "MenuBuilderModel.h"
#include "MenuEntry.h"
#include "MenuJson.h"
#include "MenuTree.h"
#include "PacketBuilder.h"
#include "PacketProcessor.h"
#include "TavroPlugin.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>

using E = MenuEntry;

// The pictures live in this static library: pull them into whatever links it.
static void initBuilderResources() { Q_INIT_RESOURCE(HalderBuilder); }

const QString menuModeNames[3] = { QStringLiteral("Please select mode"), QStringLiteral("Q-SYS"),
    QStringLiteral("3rd Party") };

namespace {

// The order counts: menuChanged picks by number, 0 for menus, 1 for macros, 2 for levels and the
// volume screen, 3 for lists.
const char *const menuIcons[] = { ":/images/images/Halder_MenuBuilder_Icons_MenuIcon-White.png",
    ":/images/images/Halder_MenuBuilder_Icons_MacroIcon-White.png", ":/images/images/levels.png",
    ":/images/images/lists.png" };

// The caller owns the result; the load and save slots hold it in a QScopedPointer.
QSettings *openSettings()
{
    return new QSettings(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/menubuilder.ini"),
        QSettings::IniFormat);
}

void okBox(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

} // namespace

MenuBuilderForm::MenuBuilderForm(MenuBuilderHost *host, QWidget *parent)
    : QWidget(parent), m_host(host), ui(new Ui::MenuBuilderForm)
{
    // Must come before setupUi, so that pictures named in the form can be found.
    initBuilderResources();
    // Registers the pointer under its alias, so the meta-object system can look the type up by
    // that name, as a queued connection has to.
    qRegisterMetaType<MenuEntry *>("pMenuEntry");
    ui->setupUi(this);

    QIcon depthIcon;
    // The depth buttons are disabled below, so the Disabled mode is the one on screen. Giving it
    // both pictures keeps orange for the checked depth and grey for the rest, instead of a picture
    // the style has greyed out.
    for (QIcon::Mode mode : { QIcon::Normal, QIcon::Disabled, QIcon::Selected }) {
        depthIcon.addFile(QStringLiteral(":/images/images/Halder_MenuBuilder_Icons_MenuPos-Gray.png"), QSize(), mode, QIcon::Off);
        depthIcon.addFile(QStringLiteral(":/images/images/Halder_MenuBuilder_Icons_MenuPos-Orange.png"), QSize(), mode, QIcon::On);
    }
    for (QPushButton *b : { ui->menu_pos_1, ui->menu_pos_2, ui->menu_pos_3, ui->menu_pos_4 })
        b->setIcon(depthIcon);

    // Model and root get no parent here, so the destructor deletes them by hand.
    m_model = new MenuBuilderModel;
    m_root = new MenuEntry;
    // Two names for one node; rebuildMenu has to move both together with m_current.
    m_configRoot = m_root;
    m_root->onDisplayText(QStringLiteral("Halder Config"));
    m_root->onEntryType(E::ENTRY_ROOT);
    // Setting up the empty root is not an edit, so Apply stays disabled.
    m_root->setModified(false);
    m_current = m_root;

    m_processor = new PacketProcessor(this);
    m_editor = new ActionConfigForm(this);
    ui->verticalLayout_7->addWidget(m_editor);

    ui->stackedWidget->setCurrentIndex(0);
    ui->mb_controls_stackedWidget->setCurrentIndex(0);
    ui->reserved_1_pushButton->setEnabled(false);
    ui->reserved_2_pushButton->setEnabled(false);
    for (QPushButton *b : { ui->menu_pos_1, ui->menu_pos_2, ui->menu_pos_3, ui->menu_pos_4 })
        b->setEnabled(false);

    // eventFilter handles the mouse on these five buttons, including their checked state.
    for (QPushButton *b : { ui->action_pushButton, ui->macro_pushButton, ui->menu_pushButton,
             ui->levels_pushButton, ui->lists_pushButton })
        b->installEventFilter(this);

    // Model, root and editor have to exist by now because menuChanged uses all three.
    menuChanged(m_configRoot);

    auto *view = ui->tableView;
    view->setModel(m_model);
    // The view does not take ownership of delegates, so the form is their parent. Column 2 is the
    // edit icon, and itemClicked relies on that number.
    view->setItemDelegateForColumn(2, new EditIconDelegate(m_model, this));
    view->setItemDelegateForColumn(1, new NameEditDelegate(m_model, this));
    view->setItemDelegateForColumn(0, new IndexEditDelegate(m_model, this));
    view->setColumnWidth(0, 32);
    view->setColumnWidth(1, 232);
    view->setColumnWidth(2, 32);
    view->setShowGrid(false);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFocusPolicy(Qt::ClickFocus);

    connect(view, &MenuBuilderView::itemClick, this, &MenuBuilderForm::itemClicked);
    connect(this, &MenuBuilderForm::editmode, m_model, &MenuBuilderModel::onEditMode);
    connect(this, &MenuBuilderForm::maxItems, m_model, &MenuBuilderModel::onMaxItems);
    connect(this, &MenuBuilderForm::actionDblClick, view, &MenuBuilderView::onActionDblClick);
    connect(this, &MenuBuilderForm::macroDblClick, view, &MenuBuilderView::onMacroDblClick);
    connect(this, &MenuBuilderForm::menuDblClick, view, &MenuBuilderView::onMenuDblClick);
    connect(this, &MenuBuilderForm::controlDblClick, view, &MenuBuilderView::onControlDblClick);
    connect(this, &MenuBuilderForm::levelsDblClick, view, &MenuBuilderView::onLevelsDblClick);
    connect(this, &MenuBuilderForm::listsDblClick, view, &MenuBuilderView::onListsDblClick);
    connect(this, &MenuBuilderForm::syncActionDblClick, view, &MenuBuilderView::onSyncActionDblClick);
    connect(this, &MenuBuilderForm::editUpArrow, view, &MenuBuilderView::onEditUpArrow);
    connect(this, &MenuBuilderForm::editDownArrow, view, &MenuBuilderView::onEditDownArrow);
    connect(view, &MenuBuilderView::clearButtons, this, &MenuBuilderForm::onClearButtons);
    connect(view, &MenuBuilderView::editActionMenu, this, &MenuBuilderForm::onEditActionMenu);
    connect(view, &MenuBuilderView::editMacroMenu, this, &MenuBuilderForm::onEditMacroMenu);
    connect(view, &MenuBuilderView::editMenuMenu, this, &MenuBuilderForm::onEditMenuMenu);
    connect(view, &MenuBuilderView::editControlMenu, this, &MenuBuilderForm::onEditControlMenu);
    connect(view, &MenuBuilderView::editLevelsMenu, this, &MenuBuilderForm::onEditLevelsMenu);
    connect(view, &MenuBuilderView::editListsMenu, this, &MenuBuilderForm::onEditListsMenu);
    connect(view, &MenuBuilderView::editSyncActionMenu, this, &MenuBuilderForm::onSyncActionMenu);
    connect(this, &MenuBuilderForm::QscMode, m_editor, &ActionConfigForm::onQscMode);
    connect(this, &MenuBuilderForm::ThirdPartyMode, m_editor, &ActionConfigForm::onThirdPartyMode);
    connect(m_editor, &ActionConfigForm::QscMode, this, &MenuBuilderForm::onUiQscMode);
    connect(m_editor, &ActionConfigForm::ThirdPartyMode, this, &MenuBuilderForm::onUiThirdPartyMode);
    connect(m_processor, &PacketProcessor::QscMode, m_editor, &ActionConfigForm::onQscMode);
    connect(m_processor, &PacketProcessor::ThirdPartyMode, m_editor, &ActionConfigForm::onThirdPartyMode);
    connect(m_processor, &PacketProcessor::QscMode, this, &MenuBuilderForm::uiQscMode);
    connect(m_processor, &PacketProcessor::ThirdPartyMode, this, &MenuBuilderForm::uiThirdPartyMode);
    // When the processor needs more data for an entry, its request goes out as an ordinary device
    // message.
    connect(m_processor, &PacketProcessor::GMBA, this, &MenuBuilderForm::sendUdpMessageNoDev);
    connect(m_processor, &PacketProcessor::GLI, this, &MenuBuilderForm::sendUdpMessageNoDev);
    connect(this, &MenuBuilderForm::onEditMenuEntries, m_editor, &ActionConfigForm::onEditMenuEntries);
    // Bound to this one root object, so rebuildMenu has to make the connection again for each new
    // root.
    connect(m_root, &MenuEntry::entryChanged, this, &MenuBuilderForm::menuUpdated);

    ui->vol_mute_menus_radioButton->setChecked(true);
    for (QWidget *w : { static_cast<QWidget *>(ui->vol_mute_radioButton), static_cast<QWidget *>(ui->menus_radioButton),
             static_cast<QWidget *>(ui->vol_mute_menus_radioButton), static_cast<QWidget *>(ui->sync_from_dev_pushButton),
             static_cast<QWidget *>(ui->save_file_pushButton), static_cast<QWidget *>(ui->load_file_pushButton) })
        w->hide();
    ui->sync_to_dev_pushButton->setText(QStringLiteral("Apply"));
}

MenuBuilderForm::~MenuBuilderForm()
{
    // The editor lets go of its entry before the tree is deleted.
    m_editor->showEntry(nullptr);
    // Keeps the deletion of the tree from being announced as a menu update.
    disconnect(m_root, nullptr, this, nullptr);
    delete m_model;
    delete m_root;
    delete ui;
}

Halder::DevList *MenuBuilderForm::devList() const { return m_host ? m_host->targetList() : nullptr; }

void MenuBuilderForm::resetEditor() { m_editor->showEntry(nullptr); }

void MenuBuilderForm::uncheckKindButtons()
{
    for (QPushButton *b : { ui->action_pushButton, ui->macro_pushButton, ui->menu_pushButton,
             ui->levels_pushButton, ui->lists_pushButton })
        b->setChecked(false);
}

void MenuBuilderForm::updateSyncButton()
{
    // Apply needs both something to send and a change: an untouched tree keeps it disabled even
    // when it has a main menu.
    const bool any = m_root->hasDefVol() || m_root->hasInitMacro() || m_root->hasSyncAction() || m_root->hasMainMenu();
    ui->sync_to_dev_pushButton->setEnabled(any && m_root->isModified());
}

// Makes m the current level and brings the whole page in line with it. At the end the editor shows
// m itself, so a caller that wants a child in the editor must call showEntry after this.
void MenuBuilderForm::menuChanged(MenuEntry *m)
{
    if (!m)
        return;
    updateSyncButton();
    resetEditor();

    const bool top = m->entryType() == E::ENTRY_ROOT;
    QPushButton *const pos[] = { ui->menu_pos_1, ui->menu_pos_2, ui->menu_pos_3, ui->menu_pos_4 };
    ui->menu_depth_label->setVisible(!top);
    const int d = m->depth();
    for (int i = 0; i < 4; ++i) {
        pos[i]->setVisible(!top);
        // One button marks the depth: at depth 2 only menu_pos_2 is checked.
        pos[i]->setChecked(d == i + 1);
    }
    // The model keeps this flag, and itemClicked asks it before adding an entry.
    emit maxItems(m_root->isFull());

    {
        const QSignalBlocker block(ui->menu_lineEdit);
        // The root has no title of its own, so the field stands for the title of its first child,
        // the volume screen, with a stock text while that is empty.
        // on_menu_lineEdit_editingFinished writes to the same child.
        if (top)
            ui->menu_lineEdit->setText(m_root->hasDefVol() && m_root->child(0)
                    ? (m_root->child(0)->displayText().isEmpty() ? QStringLiteral("Vol/Mute Title") : m_root->child(0)->displayText())
                    : QString());
        else
            ui->menu_lineEdit->setText(m->displayText());
    }

    m_current = m;
    if (!m->parentEntry()) {
        ui->back_pushbutton->setEnabled(false);
        ui->tableView->setFocus();
    } else {
        ui->back_pushbutton->setEnabled(true);
    }

    // The flags stand for submenu, level, list, action, macro and title field, in that order.
    auto set = [this](bool menu, bool level, bool list, bool trigger, bool macro, bool edit) {
        ui->menu_pushButton->setEnabled(menu);
        ui->levels_pushButton->setEnabled(level);
        ui->lists_pushButton->setEnabled(list);
        ui->action_pushButton->setEnabled(trigger);
        ui->macro_pushButton->setEnabled(macro);
        ui->menu_lineEdit->setEnabled(edit);
    };
    // What may be added depends on the level: a menu takes every kind, but a submenu only above
    // the depth limit, while macros, levels and lists take actions only. An entry type without a
    // case leaves the buttons as they were.
    switch (m->entryType()) {
    case E::ENTRY_MENU: set(!m->maxDepthReached(), true, true, true, true, true); break;
    case E::ENTRY_MACRO: case E::ENTRY_LEVEL: case E::ENTRY_LIST: set(false, false, false, true, false, true); break;
    case E::ENTRY_INIT_MACRO: set(false, false, false, true, false, false); break;
    case E::ENTRY_ROOT: set(false, false, false, false, false, m_root->hasDefVol()); break;
    case E::ENTRY_DEF_VOL: set(false, false, false, false, false, false); break;
    default: break;
    }

    // Has to follow the switch, since it overrides what that enabled. In Q-SYS mode only submenus
    // and actions remain.
    if (m_root->menuMode() == MENU_MODE_QSC) {
        ui->macro_pushButton->setEnabled(false);
        ui->levels_pushButton->setEnabled(false);
        ui->lists_pushButton->setEnabled(false);
        // Full means that all three kinds are used up: 16 events, 8 snapshots and 7 source
        // selections still leave the action button enabled.
        const bool qscFull = m_root->qscEventCount() >= 16 && m_root->qscSnapshotCount() >= 8 && m_root->qscSrcSelCount() >= 8;
        ui->action_pushButton->setEnabled(m->parentEntry() && !qscFull);
    }

    m_model->menuChanged(m);
    uncheckKindButtons();
    m_editor->showEntry(m);

    // In edit mode the button stays as it is, so that the user can leave the mode even after
    // deleting the last entry.
    if (!ui->edit_pushButton->isChecked())
        ui->edit_pushButton->setEnabled(m->parentEntry() && m->childCount() > 0);

    int icon = -1;
    switch (m->entryType()) {
    case E::ENTRY_MENU: icon = 0; break;
    case E::ENTRY_MACRO: case E::ENTRY_INIT_MACRO: icon = 1; break;
    case E::ENTRY_LEVEL: case E::ENTRY_DEF_VOL: icon = 2; break;
    case E::ENTRY_LIST: icon = 3; break;
    default: break;
    }
    ui->menu_icon->setVisible(icon >= 0);
    if (icon >= 0)
        ui->menu_icon->setIcon(QIcon(QString::fromLatin1(menuIcons[icon])));
}

void MenuBuilderForm::selectRow(int row)
{
    ui->tableView->selectionModel()->clearSelection();
    ui->tableView->selectionModel()->select(m_model->index(row, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Current | QItemSelectionModel::Rows);
    // Moves only the current index and leaves the selection alone; eventFilter later reads this
    // index to know which row a button press is meant for.
    ui->tableView->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
}

// Handles a click on a cell of the current level. Rows below the child count are entries, and the
// row right after the last one adds a new entry. At the root the children are fixed sections, so a
// click opens a section or shows it in the editor, provided the root has it.
void MenuBuilderForm::itemClicked(MenuEntry *menu, QModelIndex idx)
{
    if (!menu)
        return;
    const int count = menu->childCount();
    const int row = idx.row();
    // The range check comes before the cast: a row of -1 would otherwise turn into 255.
    MenuEntry *child = row >= 0 && row < count ? menu->child(uchar(row)) : nullptr;
    if (child) {
        if (idx.column() == 2) {
            if (!menu->parentEntry()) {
                resetEditor();
                // A section the root lacks is listed but does not open.
                const bool open = (child->entryType() == E::ENTRY_MENU && m_root->hasMainMenu())
                    || (child->entryType() == E::ENTRY_DEF_VOL && m_root->hasDefVol())
                    || (child->entryType() == E::ENTRY_SYNC_ACTION && m_root->hasSyncAction())
                    || (child->entryType() == E::ENTRY_INIT_MACRO && m_root->hasInitMacro());
                if (open)
                    itemDblClicked(menu, idx);
            } else {
                itemDblClicked(menu, idx);
            }
        } else if (!menu->parentEntry()) {
            resetEditor();
            switch (child->entryType()) {
            case E::ENTRY_MENU:
                // A missing section leaves the page at the root.
                menuChanged(m_root->hasMainMenu() ? child : m_root);
                break;
            case E::ENTRY_INIT_MACRO:
                menuChanged(m_root->hasInitMacro() ? child : m_root);
                break;
            case E::ENTRY_DEF_VOL:
                // Volume screen and sync action are edited without entering a level, so the page
                // stays at the root. menuChanged runs first because it puts the root into the
                // editor.
                menuChanged(m_root);
                if (m_root->hasDefVol() && m_root->menuMode() == MENU_MODE_THIRD_PARTY)
                    m_editor->showEntry(child);
                break;
            case E::ENTRY_SYNC_ACTION:
                menuChanged(m_root);
                if (m_root->hasSyncAction())
                    m_editor->showEntry(child);
                break;
            default:
                break;
            }
        } else {
            m_editor->showEntry(child);
        }
    }

    if (!idx.isValid())
        return;
    if (idx.column() == 0 && row == count) {
        const E::e_menu_type t = menu->entryType();
        bool room = false;
        if (t == E::ENTRY_MENU)
            room = count < 8 && (m_root->qscEventCount() < 16 || m_root->qscSnapshotCount() < 8 || m_root->qscSrcSelCount() < 8);
        else if (t == E::ENTRY_MACRO || t == E::ENTRY_INIT_MACRO)
            room = count < 16;
        else if (t == E::ENTRY_LIST)
            room = count < MenuLimits::listOptions;
        if (m_model->isMaxItems() || !room)
            return;
        MenuEntry *added = menu->addChild();
        // Counted after the insertion, so the first entry is named "Entry - 1".
        added->onDisplayText(QStringLiteral("Entry - %1").arg(menu->childCount()));
        menuChanged(menu);
        // The row exists only after menuChanged has refreshed the model, hence this order.
        selectRow(row);
        // In lists and macros the kind of a new entry follows from its parent. In a menu it stays
        // open until the user presses a kind button.
        if (t == E::ENTRY_LIST || t == E::ENTRY_MACRO || t == E::ENTRY_INIT_MACRO) {
            added->onEntryType(E::ENTRY_ACTION);
            added->onActionType(t == E::ENTRY_LIST ? E::ACTION_LIST_TRIGGER : E::ACTION_3RD_PARTY);
            // The same index now names a real child, since the count has grown by one, so this
            // second pass shows it in the editor and does not add again.
            itemClicked(menu, idx);
        }
        return;
    }

    // The kind buttons mirror the kind of the clicked entry.
    uncheckKindButtons();
    if (child && menu->entryType() != E::ENTRY_ROOT) {
        const bool nameCols = idx.column() == 0 || idx.column() == 1;
        switch (child->entryType()) {
        case E::ENTRY_ACTION: ui->action_pushButton->setChecked(true); break;
        case E::ENTRY_MACRO: case E::ENTRY_INIT_MACRO: if (nameCols) ui->macro_pushButton->setChecked(true); break;
        case E::ENTRY_MENU: if (nameCols) ui->menu_pushButton->setChecked(true); break;
        case E::ENTRY_LEVEL: if (nameCols) ui->levels_pushButton->setChecked(true); break;
        case E::ENTRY_LIST: if (nameCols) ui->lists_pushButton->setChecked(true); break;
        default: break;
        }
    }
    // A click in the space beyond the entries selects nothing.
    if (row >= count)
        ui->tableView->clearSelection();
    // The same width as in the constructor. The vertical scroll bar takes its part from the name
    // column, because the horizontal bar is switched off and the edit icon would be cut off.
    int width = 232;
    if (ui->tableView->verticalScrollBar()->isVisible())
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ui->tableView->setColumnWidth(1, width);
}

// Opens or deletes the entry in the clicked row. Column 0 opens it if the button of its kind is
// enabled, with no such test for volume and sync action; column 2 deletes in edit mode and opens
// otherwise.
void MenuBuilderForm::itemDblClicked(MenuEntry *menu, QModelIndex idx)
{
    if (!menu || !idx.isValid() || idx.row() >= menu->childCount())
        return;
    MenuEntry *child = menu->child(uchar(idx.row()));
    if (idx.column() == 0) {
        switch (child->entryType()) {
        case E::ENTRY_ACTION: if (ui->action_pushButton->isEnabled()) emit actionDblClick(); break;
        case E::ENTRY_MACRO: case E::ENTRY_INIT_MACRO: if (ui->macro_pushButton->isEnabled()) emit macroDblClick(); break;
        case E::ENTRY_MENU: if (ui->menu_pushButton->isEnabled()) { emit menuDblClick(); resetEditor(); } break;
        case E::ENTRY_LEVEL: if (ui->levels_pushButton->isEnabled()) { emit levelsDblClick(); resetEditor(); } break;
        case E::ENTRY_LIST: if (ui->lists_pushButton->isEnabled()) { emit listsDblClick(); resetEditor(); } break;
        case E::ENTRY_DEF_VOL: emit controlDblClick(); break;
        case E::ENTRY_SYNC_ACTION: emit syncActionDblClick(); break;
        default: break;
        }
    } else if (idx.column() == 2) {
        if (ui->edit_pushButton->isChecked()) {
            itemDeleteMenu(menu, idx);
            return;
        }
        // The signals below carry no entry, so the row is selected before one is sent.
        selectRow(idx.row());
        switch (child->entryType()) {
        case E::ENTRY_ACTION:
            uncheckKindButtons();
            ui->action_pushButton->setChecked(true);
            emit actionDblClick();
            break;
        case E::ENTRY_MACRO: case E::ENTRY_INIT_MACRO: emit macroDblClick(); resetEditor(); break;
        case E::ENTRY_LEVEL: emit levelsDblClick(); resetEditor(); break;
        case E::ENTRY_LIST: emit listsDblClick(); resetEditor(); break;
        case E::ENTRY_MENU: emit menuDblClick(); resetEditor(); break;
        // The volume screen opens from its icon only in third-party mode.
        case E::ENTRY_DEF_VOL: if (m_root->menuMode() == MENU_MODE_THIRD_PARTY) emit controlDblClick(); break;
        case E::ENTRY_SYNC_ACTION: emit syncActionDblClick(); break;
        default: break;
        }
    }
}

// Deletes a child after asking, where the entry may have children of its own. Both the
// confirmation and column 2 are required, and entries under a volume screen are kept.
void MenuBuilderForm::itemDeleteMenu(MenuEntry *menu, QModelIndex idx)
{
    if (!menu || !idx.isValid() || idx.row() >= menu->childCount())
        return;
    MenuEntry *child = menu->child(uchar(idx.row()));
    const E::e_menu_type t = child->entryType();
    if (t == E::ENTRY_MENU || t == E::ENTRY_MACRO || t == E::ENTRY_INIT_MACRO || t == E::ENTRY_LIST) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Deletion Warning"),
            QStringLiteral("Deleting this item will also delete any child items.\nContinue with the delete?"),
            QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        if (box.exec() != QMessageBox::Yes)
            return;
    }
    if (idx.column() == 2 && menu->entryType() != E::ENTRY_DEF_VOL) {
        // The editor must release the entry before the tree drops it.
        resetEditor();
        menu->removeChild(child);
        // The model is refreshed at once, so the table stops showing the removed child before the
        // rest of the page is brought up to date.
        m_model->menuChanged(menu);
        menuChanged(menu);
    }
}

// Replaces the normal button behaviour for the five kind buttons. A press repeats the click on the
// current row, and the release sends the signal of the chosen kind. Both events are swallowed, so
// a button does not toggle itself and its checked state is set here.
bool MenuBuilderForm::eventFilter(QObject *watched, QEvent *event)
{
    // The position in this array is the case number in the switch below; change both together.
    QPushButton *const order[] = { ui->action_pushButton, ui->macro_pushButton, ui->levels_pushButton,
        ui->lists_pushButton, ui->menu_pushButton };
    int which = -1;
    for (int i = 0; i < 5; ++i)
        if (watched == order[i])
            which = i;
    if (which < 0)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonRelease) {
        uncheckKindButtons();
        // The filter sees mouse events even for a disabled button, so the state has to be tested
        // here.
        if (order[which]->isEnabled()) {
            order[which]->setChecked(true);
            switch (which) {
            case 0: emit actionDblClick(); break;
            case 1: emit macroDblClick(); break;
            case 2: emit levelsDblClick(); break;
            case 3: emit listsDblClick(); break;
            default: emit menuDblClick(); resetEditor(); break;
            }
        }
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        if (ui->tableView->selectionModel()->selectedRows().isEmpty())
            onClearButtons();
        else
            itemClicked(m_current, ui->tableView->selectionModel()->currentIndex());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MenuBuilderForm::onClearButtons() { uncheckKindButtons(); }

void MenuBuilderForm::onEditActionMenu(MenuEntry *e)
{
    if (!e)
        return;
    // Read before menuChanged, because refreshing the table may lose the selection; it is put back
    // at the end.
    const QModelIndexList rows = ui->tableView->selectionModel()->selectedRows();
    e->onEntryType(E::ENTRY_ACTION);
    // Choosing the kind starts the action over: any earlier action type is replaced by unset.
    e->onActionType(E::ACTION_UNSET);
    m_editor->showEntry(e);
    menuChanged(e->parentEntry());
    // Needed again, since menuChanged has just put the parent level into the editor.
    m_editor->showEntry(e);
    if (!rows.isEmpty() && rows.first().isValid())
        selectRow(rows.first().row());
}

void MenuBuilderForm::onEditLevelsMenu(MenuEntry *e)
{
    if (!e)
        return;
    const QModelIndexList rows = ui->tableView->selectionModel()->selectedRows();
    e->onEntryType(E::ENTRY_LEVEL);
    e->onActionType(E::ACTION_UNSET);
    // Volume and mute parts are created once, with their footers off. An entry that already has
    // them keeps its settings when it becomes a level again.
    if (!e->levelVol()) {
        e->ensureLevelVol();
        e->ensureLevelMute();
        e->levelVol()->setFooterEnable(0);
        e->levelMute()->setFooterEnable(0);
    }
    m_editor->showEntry(e);
    menuChanged(e->parentEntry());
    m_editor->showEntry(e);
    if (!rows.isEmpty() && rows.first().isValid())
        selectRow(rows.first().row());
}

void MenuBuilderForm::onEditMenuMenu(MenuEntry *e)
{
    if (!e)
        return;
    // Under a parent at the depth limit the entry keeps its kind. Otherwise the page moves into
    // the new submenu, unlike for actions and levels, where it stays on the parent.
    if (!(e->parentEntry() && e->parentEntry()->maxDepthReached())) {
        e->onEntryType(E::ENTRY_MENU);
        m_editor->showEntry(e);
        menuChanged(e);
    }
    uncheckKindButtons();
}

void MenuBuilderForm::onEditMacroMenu(MenuEntry *e)
{
    if (!e)
        return;
    // A macro directly under the root is the start-up kind, ENTRY_INIT_MACRO; elsewhere it is an
    // ordinary one.
    e->onEntryType(e->parentEntry() && e->parentEntry()->entryType() == E::ENTRY_ROOT ? E::ENTRY_INIT_MACRO : E::ENTRY_MACRO);
    m_editor->showEntry(e);
    menuChanged(e);
    uncheckKindButtons();
}

void MenuBuilderForm::onEditListsMenu(MenuEntry *e)
{
    if (!e)
        return;
    e->onEntryType(E::ENTRY_LIST);
    m_editor->showEntry(e);
    // Enters the list, so that its options can be added in the table.
    menuChanged(e);
    uncheckKindButtons();
}

void MenuBuilderForm::onEditControlMenu(MenuEntry *e)
{
    if (!e)
        return;
    e->onEntryType(E::ENTRY_DEF_VOL);
    m_editor->showEntry(e);
}

void MenuBuilderForm::onSyncActionMenu(MenuEntry *e)
{
    if (!e)
        return;
    e->onEntryType(E::ENTRY_SYNC_ACTION);
    // The control has to exist before the editor shows the entry.
    e->ensureSyncControl();
    m_editor->showEntry(e);
}

void MenuBuilderForm::on_back_pushbutton_clicked()
{
    if (m_current && m_current->parentEntry())
        menuChanged(m_current->parentEntry());
    // Going up also ends edit mode. setChecked does not emit clicked, so the slot is called by
    // hand.
    ui->edit_pushButton->setChecked(false);
    on_edit_pushButton_clicked();
}

// Brings the page in line with the edit button: the controls switch between the kind buttons and
// the edit page, and the model learns the mode, which decides whether column 2 deletes. The last
// call refreshes the same level and its buttons.
void MenuBuilderForm::on_edit_pushButton_clicked()
{
    const bool c = ui->edit_pushButton->isChecked();
    emit onEditMenuEntries(c);
    resetEditor();
    ui->mb_controls_stackedWidget->setCurrentIndex(c ? 1 : 0);
    emit editmode(c);
    ui->tableView->viewport()->update();
    menuChanged(m_current);
}

void MenuBuilderForm::handle_clear_edit_button()
{
    ui->edit_pushButton->setChecked(false);
    on_edit_pushButton_clicked();
}

void MenuBuilderForm::on_edit_up_pushButton_clicked() { emit editUpArrow(); }
void MenuBuilderForm::on_edit_down_pushButton_clicked() { emit editDownArrow(); }

void MenuBuilderForm::on_menu_lineEdit_editingFinished()
{
    if (!m_current)
        return;
    // At the root the text belongs to the first child, as it does in menuChanged.
    if (m_current->entryType() == E::ENTRY_ROOT) {
        if (MenuEntry *dv = m_current->child(0))
            dv->onDisplayText(ui->menu_lineEdit->text());
    } else {
        m_current->onDisplayText(ui->menu_lineEdit->text());
    }
}

void MenuBuilderForm::onQscMode() { emit QscMode(); }
void MenuBuilderForm::onThirdPartyMode() { emit ThirdPartyMode(); }

// The editor reports a mode change here. The tree is built anew for it, which drops the entries
// made so far, and the change is then passed on as uiQscMode.
void MenuBuilderForm::onUiQscMode()
{
    rebuildMenu();
    emit uiQscMode();
    resetEditor();
    m_editor->showEntry(m_current);
}

void MenuBuilderForm::onUiThirdPartyMode()
{
    rebuildMenu();
    emit uiThirdPartyMode();
    m_editor->showEntry(m_current);
}

void MenuBuilderForm::onHalderMenu(uchar kind)
{
    m_menuKind = kind;
    // Kind 0 means volume only, 1 menus only and 2 both, so the volume flag is off for 1 and the
    // menu flag is off for 0. A higher kind leaves both flags alone but still rebuilds the tree.
    if (kind <= 2) {
        for (QPushButton *b : { ui->menu_pos_1, ui->menu_pos_2, ui->menu_pos_3, ui->menu_pos_4 })
            b->setVisible(kind != 0);
        m_volScreen = kind != 1;
        m_menuScreens = kind != 0;
    }
    rebuildMenu();
    emit uiHalderMenu(kind);
}

// Makes the same change as onHalderMenu, but announces it with HalderMenu instead of uiHalderMenu
// and also refreshes the editor's level value options. It empties the tree, so entries may be
// loaded only after it.
void MenuBuilderForm::onUiHalderMenu(uchar kind)
{
    m_menuKind = kind;
    if (kind <= 2) {
        for (QPushButton *b : { ui->menu_pos_1, ui->menu_pos_2, ui->menu_pos_3, ui->menu_pos_4 })
            b->setVisible(kind != 0);
        m_volScreen = kind != 1;
        m_menuScreens = kind != 0;
        m_editor->showLevelValueOptions();
    }
    rebuildMenu();
    emit HalderMenu(kind);
}

// Replaces the tree with a fresh one of the same mode and returns the page to the root. Every
// MenuEntry pointer taken earlier is invalid afterwards.
void MenuBuilderForm::rebuildMenu()
{
    // Read before the old root is deleted, because the new one has to keep the mode.
    const MENU_MODE mode = m_root->menuMode();
    // Editor and signal connection are detached first, so that neither touches the tree while it
    // is being deleted.
    resetEditor();
    disconnect(m_root, &MenuEntry::entryChanged, this, &MenuBuilderForm::menuUpdated);
    delete m_root;
    m_root = buildMenuRoot(mode);
    m_root->setModified(false);
    // The read-back takes the new root when the device's ids arrive (recvGMIID).
    m_configRoot = m_root;
    m_current = m_root;
    m_editor->showEntry(m_configRoot);
    // Hands the new tree to the table model, which still refers to the deleted one up to this
    // call.
    menuChanged(m_configRoot);
    // Connected last, so that setting up the tree is not reported as an update.
    connect(m_root, &MenuEntry::entryChanged, this, &MenuBuilderForm::menuUpdated);
}

void MenuBuilderForm::on_clear_menu_pushButton_clicked()
{
    // Only in third-party mode is there a question about the targets. Yes clears menu and targets,
    // No clears the menu alone, and Cancel changes nothing.
    if (m_root->menuMode() == MENU_MODE_THIRD_PARTY) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Clear Device List"),
            QStringLiteral("Should the \"3rd Party devices List\" be cleared?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::No);
        const int answer = box.exec();
        if (answer == QMessageBox::Cancel)
            return;
        clearMenu(answer == QMessageBox::Yes);
        return;
    }
    clearMenu(false);
}

void MenuBuilderForm::clearMenu(bool clearTargets)
{
    rebuildMenu();
    Halder::DevList *list = devList();
    // While blocked, the list does not announce that it was cleared. The earlier state is restored
    // at the end, so a block set by a caller stays in force.
    const bool wasBlocked = list ? list->blockSignals(true) : false;
    if (list && clearTargets)
        list->clear();
    resetEditor();
    menuChanged(m_configRoot);
    ui->edit_pushButton->setChecked(false);
    on_edit_pushButton_clicked();
    m_configRoot->notifyChanged();
    if (list)
        list->blockSignals(wasBlocked);
}

void MenuBuilderForm::clearMenuModified()
{
    m_root->setModified(false);
    // Refreshes the Apply button, which depends on the flag, and takes the page back to the root.
    menuChanged(m_root);
}

void MenuBuilderForm::onNameChanged(const QString &old_name, const QString &new_name)
{
    if (m_root)
        renameTarget(old_name, new_name, m_root);
}

// Entries refer to their target by name, so a renamed target has to be followed through the tree.
// Submenus are searched recursively; other children are compared by their own destination name.
void MenuBuilderForm::renameTarget(const QString &oldName, const QString &newName, MenuEntry *e)
{
    if (!e->childCount()) {
        if (e->levelVol() && e->entryDstName() == oldName)
            e->onEntryDstName(newName);
        return;
    }
    for (uchar i = 0; i < e->childCount(); ++i) {
        MenuEntry *c = e->child(i);
        if (c->entryType() == E::ENTRY_MENU)
            renameTarget(oldName, newName, c);
        else if (c->entryDstName() == oldName)
            c->onEntryDstName(newName);
    }
}

void MenuBuilderForm::onDevEntryChanged()
{
    if (!m_root)
        return;
    // The targets are sent together with the menu, so a changed target counts as a change of the
    // menu.
    m_root->setModified(true);
    emit menuUpdated(false);
}

void MenuBuilderForm::setFullMenuChecked(bool on)
{
    // Blocked so that setting the choice from code does not act like a click by the user; the two
    // setters below do the same.
    const QSignalBlocker b(ui->vol_mute_menus_radioButton);
    ui->vol_mute_menus_radioButton->setChecked(on);
}

void MenuBuilderForm::setMenusOnlyChecked(bool on)
{
    const QSignalBlocker b(ui->menus_radioButton);
    ui->menus_radioButton->setChecked(on);
}

void MenuBuilderForm::setVolumeOnlyChecked(bool on)
{
    const QSignalBlocker b(ui->vol_mute_radioButton);
    ui->vol_mute_radioButton->setChecked(on);
}

// ---- menu files

QByteArray MenuBuilderForm::fileJson() const { return menuDocumentJson(m_configRoot, devList()); }

void MenuBuilderForm::leaveEditMode()
{
    // Silences the button's own signals for the change; the slot is then called directly, so that
    // it runs exactly once.
    const bool was = ui->edit_pushButton->blockSignals(true);
    ui->edit_pushButton->setChecked(false);
    on_edit_pushButton_clicked();
    ui->edit_pushButton->blockSignals(was);
}

void MenuBuilderForm::on_save_file_pushButton_clicked()
{
    leaveEditMode();
    QScopedPointer<QSettings> settings(openSettings());
    const QString folder = settings->value(QStringLiteral("MenuBuilderFolder"), QDir::homePath()).toString();
    const QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Select Preset json File"), folder,
        QStringLiteral("cmu (*.cmu)"));
    if (path.isEmpty())
        return;
    // Stored before the file is written, so the next dialog opens in this folder even if writing
    // fails.
    settings->setValue(QStringLiteral("MenuBuilderFolder"), QFileInfo(path).absolutePath());
    settings->sync();
    saveMenuFile(path);
}

bool MenuBuilderForm::saveMenuFile(const QString &path)
{
    QFile file(path);
    const QByteArray doc = fileJson();
    // The flush is part of the test because write may only fill a buffer, and a full disk can show
    // up as late as here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(doc) != doc.size() || !file.flush()) {
        okBox(QStringLiteral("Save Failed"), QStringLiteral("The menu file could not be written:\n%1").arg(path));
        return false;
    }
    file.close();
    // Sent only after a complete write; true tells the listeners that the changes are saved.
    emit menuUpdated(true);
    return true;
}

void MenuBuilderForm::on_load_file_pushButton_clicked()
{
    leaveEditMode();
    QScopedPointer<QSettings> settings(openSettings());
    const QString folder = settings->value(QStringLiteral("MenuBuilderFolder"), QDir::homePath()).toString();
    const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Select Preset json File"), folder,
        QStringLiteral("cmu (*.cmu)"));
    if (path.isEmpty())
        return;
    // Comes after the dialog, so giving up the file choice leaves the current menu untouched.
    on_clear_menu_pushButton_clicked();
    settings->setValue(QStringLiteral("MenuBuilderFolder"), QFileInfo(path).absolutePath());
    settings->sync();
    loadMenuFile(path);
}

void MenuBuilderForm::loadMenuFile(const QString &path)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    const QJsonObject doc = QJsonDocument::fromJson(bytes).object();
    const QJsonValue mode = doc.value(QLatin1String("qsc_mode"));
    // The mode must be a real JSON number: 1 is third-party and 0 is Q-SYS. Without the isDouble
    // test below, a missing value would convert to 0 and pass for Q-SYS.
    const bool third = mode.isDouble() && mode.toDouble() == 1;
    if (m_host && !m_host->thirdPartyAllowed() && third) {
        if (TavroPlugin *p = m_host->hostPlugin()) {
            // A refused file must not leave the plug-in with a pending request or with changes
            // marked as unapplied.
            p->clearVelmarAsciiPendingRequest();
            p->setSettingsChanged(false);
            p->setUnappliedChanges(false);
        }
        okBox(QStringLiteral("Configuration Warning"),
            QStringLiteral("This device is configured with an unsupported menu mode.\r\nPlease contact Velmar Dude for help."));
        return;
    }
    if (m_host) {
        const bool qsc = mode.isDouble() && mode.toDouble() == 0;
        m_host->setDeviceData(QStringLiteral("CM"),
            qsc ? QStringLiteral("Q-SYS") : third ? QStringLiteral("THIRD_PARTY") : QStringLiteral("NONE"));
    }
    loadPresetJson(bytes);
    // The device does not have this menu yet, so Apply has to become available.
    m_root->setModified(true);
    menuChanged(m_root);
}

// Loads targets and menu from a preset and returns true if it held a menu. Targets come first, and
// the later clearMenu(false) keeps them. A preset without a menu leaves the current tree in place.
bool MenuBuilderForm::loadPresetJson(const QByteArray &document)
{
    resetEditor();
    const QJsonObject doc = QJsonDocument::fromJson(document).object();
    const QJsonValue devs = doc.value(QLatin1String("dev_list"));
    if (devs.isObject() && devList()) {
        devList()->clear();
        devList()->fromJson(devs.toObject());
    }
    const QJsonObject menu = doc.value(QLatin1String("menu")).toObject();
    bool loaded = false;
    if (hasMenu(doc)) {
        clearMenu(false);
        if (doc.contains(QLatin1String("qsc_mode"))) {
            // A value that is not a whole number gives -1 and sets no mode.
            const int mode = doc.value(QLatin1String("qsc_mode")).toInt(-1);
            if (mode == 0) {
                m_root->onMenuMode(MENU_MODE_QSC);
                m_editor->onQscMode();
            } else if (mode == 1) {
                m_root->onMenuMode(MENU_MODE_THIRD_PARTY);
                m_editor->onThirdPartyMode();
            }
        }
        // Rebuilds the tree with volume and menu screens. rebuildMenu carries over the mode set
        // just above, and m_configRoot then points to the new root, so loadJson has to come after
        // this.
        onUiHalderMenu(2);
        m_configRoot->loadJson(menu);
        loaded = true;
    } else {
        TavroPlugin *p = m_host ? m_host->hostPlugin() : nullptr;
        // The box is left out while the plug-in's no-connect flag is set.
        if (!(p && p->getNoConnectFlag()))
            okBox(QString::fromLatin1(onlyDevicesTitle),
                QStringLiteral("This preset only contains target devices, and no\nmenu.  You will need to update the menu to use\n"
                               "these new devices before applying the configuration\nto the device.\n\nNote:  This preset file will "
                               "not automatically sync\nto the device if you have selected the \"Sync to Device\"\noption when "
                               "loading this preset file."));
    }
    menuChanged(m_configRoot);
    m_editor->showEntry(m_configRoot);
    return loaded;
}

const char *const MenuBuilderForm::onlyDevicesTitle = "Preset only contains devices";

bool MenuBuilderForm::hasMenu(const QJsonObject &doc)
{
    const QJsonValue control = doc.value(QLatin1String("menu")).toObject().value(QLatin1String("control"));
    // A menu object alone is not enough: with an empty control array the document counts as one
    // without a menu.
    return control.isArray() && !control.toArray().isEmpty();
}

bool MenuBuilderForm::documentHasMenu(const QByteArray &document)
{
    return hasMenu(QJsonDocument::fromJson(document).object());
}

// ---- menu synchronisation

QMap<QString, QList<QByteArray>> MenuBuilderForm::menuPackets() const
{
    // The map holds a single pair, the hash of the packets and the packets themselves, which is
    // why callers take first().
    PacketBuilder builder;
    const QList<QByteArray> packets = builder.buildPackets(m_root->menuMode() == MENU_MODE_QSC, devList(), m_editor, m_root);
    QMap<QString, QList<QByteArray>> out;
    out.insert(PacketBuilder::menuHash(packets), packets);
    return out;
}

// Checks the targets in a device list packet; other packets pass. The two letters before the brace
// are cut off to leave plain JSON. Entries without a name are skipped as unused, and a named one
// needs an address and a port other than 0: a name with port 0 fails the whole packet.
bool MenuBuilderForm::validateDevListPacket(const QByteArray &packet)
{
    if (!packet.contains("DL{"))
        return true;
    const QJsonArray entries = QJsonDocument::fromJson(packet.mid(2)).object().value(QLatin1String("entries")).toArray();
    for (const QJsonValue &v : entries) {
        const QJsonObject entry = v.toObject().value(QLatin1String("entry")).toObject();
        if (entry.value(QLatin1String("name")).toString().isEmpty())
            continue;
        const QHostAddress ip(entry.value(QLatin1String("ctrl_ip")).toString());
        if (ip.isNull() || entry.value(QLatin1String("ctrl_port")).toInt() == 0)
            return false;
    }
    return true;
}

void MenuBuilderForm::setCannotClose(bool cannot)
{
    // The flag is a signal of the plug-in, emitted here on its behalf; without host or plug-in
    // nothing happens.
    if (TavroPlugin *p = m_host ? m_host->hostPlugin() : nullptr)
        emit p->setPluginCannotClose(cannot);
}

void MenuBuilderForm::refuseSend(const QString &text, bool showBox)
{
    if (showBox) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Invalid Menu"), text, QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    }
    // Takes back the two locks that sendMenu set before its checks.
    emit disablePlugin(false);
    setCannotClose(false);
}

void MenuBuilderForm::on_sync_to_dev_pushButton_clicked() { sendMenu(true); }

// Returns the reason why the menu can't be sent, or an empty text if it can. The first problem
// found is the one reported: targets, then undefined entries, then the number of ids.
QString MenuBuilderForm::syncRefusal() const
{
    const QList<QByteArray> packets = menuPackets().first();
    // The device list is expected as the second packet, and its targets matter only in third-party
    // mode.
    if (packets.size() > 1 && !validateDevListPacket(packets.at(1)) && m_root->menuMode() == MENU_MODE_THIRD_PARTY)
        return QStringLiteral("One of the entries destination devices is invalid please review the menu structure...");
    if (!m_root || m_root->unassignedCount() != 0)
        return QStringLiteral("One of the entries in the menu has not been defined...");
    // A tree read from a file may hold more entries than the ids address.
    if (!menuIdsValid(m_root))
        return QStringLiteral("The menu holds more entries than the device can address, please review the menu structure...");
    return QString();
}

// Checks the menu and sends it packet by packet. Returns the refusal text, empty if the packets
// went out. showBox only decides whether the user sees the refusal; the caller gets it either way.
QString MenuBuilderForm::sendMenu(bool showBox)
{
    const bool was = ui->edit_pushButton->blockSignals(true);
    ui->edit_pushButton->setChecked(false);
    on_edit_pushButton_clicked();
    emit disablePlugin(true);
    // After a successful send the plug-in stays unable to close until onFinishMenuConfig releases
    // it.
    setCannotClose(true);
    const QList<QByteArray> packets = menuPackets().first();
    const QString refusal = syncRefusal();
    if (!refusal.isEmpty()) {
        refuseSend(refusal, showBox);
    } else {
        // Packets, hash and mode are noted before the first packet goes out, so a result finds
        // them in place. They describe the menu as sent, even if the user edits it meanwhile.
        m_sentPackets = packets;
        m_sentHash = PacketBuilder::menuHash(packets);
        m_sentMode = m_root->menuMode();
        for (const QByteArray &p : packets)
            emit sendUdpMessageNoDev(p);
    }
    ui->edit_pushButton->blockSignals(was);
    return refusal;
}

void MenuBuilderForm::endSync()
{
    m_sentPackets.clear();
    m_sentHash.clear();
    // With no packets, no hash and an unset mode, the page no longer has a sync open.
    m_sentMode = MENU_MODE_UNSET;
}

void MenuBuilderForm::onFinishMenuConfig()
{
    // Only a sync of this page is closed: results it did not ask for name no menu of its own.
    if (!syncAwaitingResults())
        return;
    // Copied because endSync clears the members. The mode command goes out before the hash.
    const QString hash = m_sentHash;
    const MENU_MODE mode = m_sentMode;
    endSync();
    if (mode == MENU_MODE_QSC)
        emit sendUdpMessageNoDev(QByteArrayLiteral("SCM Q-SYS\r"));
    else if (mode == MENU_MODE_THIRD_PARTY)
        emit sendUdpMessageNoDev(QByteArrayLiteral("SCM THIRD_PARTY\r"));
    // No mode command while the mode is unset (after a factory reset): an empty request gets no
    // reply and would hold the queue for a whole reply time-out before "SMID".
    emit sendUdpMessageNoDev(QStringLiteral("SMID %1\r").arg(hash).toLatin1());
    setCannotClose(false);
}

void MenuBuilderForm::on_sync_from_dev_pushButton_clicked() { emit reQuery(); }

bool MenuBuilderForm::isMenuReadDone() const { return m_processor->isIdle(); }

void MenuBuilderForm::recvGMIID(const QByteArray &reply)
{
    const QList<quint16> ids = m_processor->parseMenuIds(reply);
    const bool vol = ids.contains(MenuIds::defVol);
    const bool menus = ids.contains(MenuIds::mainMenu);
    // Both ids select kind 2, volume alone 0 and menus alone 1; with neither the kind stays as it
    // is.
    if (vol && menus)
        onUiHalderMenu(2);
    else if (vol)
        onUiHalderMenu(0);
    else if (menus)
        onUiHalderMenu(1);
    // Must follow onUiHalderMenu, which replaces m_root; a skeleton built earlier would be deleted
    // with the old tree.
    m_processor->buildMenuSkeleton(m_root);
    // Asks for each pending entry with its own command; the replies come back through recvGMI.
    for (const QString &id : m_processor->pendingIdTexts())
        emit sendUdpMessageNoDev(QStringLiteral("GMI %1\r").arg(id).toLatin1());
}

void MenuBuilderForm::afterReadReply()
{
    // The page is refreshed once, when no request is left open, rather than after each reply.
    if (m_processor->isIdle())
        menuChanged(m_root);
}

void MenuBuilderForm::recvGMI(const QByteArray &reply, bool nack)
{
    // A refusal is handed to the processor too, which keeps track of the requests still open.
    m_processor->parseMenuItem(reply, nack);
    afterReadReply();
}

void MenuBuilderForm::recvGMBA(const QByteArray &reply, bool nack)
{
    m_processor->parseMacroAction(reply, nack);
    afterReadReply();
}

void MenuBuilderForm::recvGLI(const QByteArray &reply, bool nack)
{
    m_processor->parseLevel(reply, nack);
    afterReadReply();
}

void MenuBuilderForm::recvGND(const QByteArray &reply)
{
    // The list is filled again from the GDI replies, so old targets have to go first.
    if (Halder::DevList *list = devList())
        list->clear();
    QByteArray text = reply;
    // Cuts the text at the line end, whichever of the two characters comes first, so that the
    // count stands alone.
    for (char stop : { '\n', '\r' }) {
        const int at = text.indexOf(stop);
        if (at >= 0)
            text.truncate(at);
    }
    const QList<QByteArray> tokens = text.split(' ');
    // The third word is the count: "ACK GND 3" requests GDI 0, 1 and 2. A shorter reply or a word
    // that is no number gives 0 and requests nothing.
    m_outstanding = uchar(tokens.size() > 2 ? tokens.at(2).toInt() : 0);
    for (int i = 0; i < m_outstanding; ++i)
        emit sendUdpMessageNoDev(QStringLiteral("GDI %1\r").arg(i).toLatin1());
}

void MenuBuilderForm::recvGDI(const QByteArray &reply, bool nack)
{
    if (!nack && devList()) {
        const Halder::TargetRecord record = Halder::decodeTargetRecord(reply);
        // A record without a name, which is also what a cut-off reply decodes to, adds no target.
        if (!record.name.isEmpty())
            Halder::applyTargetRecord(devList(), record);
    }
    // A refused request counts as answered too. The test keeps the counter from wrapping below
    // zero on an unexpected reply.
    if (m_outstanding > 0)
        --m_outstanding;
}

void MenuBuilderForm::setDefaultLevelFooter(int value)
{
    // The volume screen, if the root has one, is its first child.
    MenuEntry *dv = m_root->hasDefVol() ? m_root->child(0) : nullptr;
    if (!dv || !dv->levelVol())
        return;
    // An equal value is not set again, so it causes no change of the entry; the page still returns
    // to the root.
    if (dv->levelVol()->footerEnable() != value)
        dv->levelVol()->setFooterEnable(value);
    menuChanged(m_root);
}
