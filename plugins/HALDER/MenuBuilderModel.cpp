/*
 * Shows one level of a menu tree as a flat table of three columns: number, name and icon.
 * menuChanged rebuilds the row items and gives them all the same menu pointer; rowMenu reads it
 * back from an index and rowEntry picks the child by row number. data and the delegates go through
 * these two, so they read the entries as they are at that moment, while the row count stays as
 * menuChanged left it. A change in the number of entries therefore needs another menuChanged. The
 * edit mode and max items flags change what is drawn, not the rows.
 */
#include "MenuBuilderModel.h"

#include "MenuEntry.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

using E = MenuEntry;

ModelItem::ModelItem(QObject *parent) : QObject(parent) { }

// The children are also QObject children of this item. Deleting them here takes them off Qt's own
// child list, so the QObject destructor does not delete them a second time.
ModelItem::~ModelItem() { qDeleteAll(m_children); }

// The top item's QObject parent is the model, so the cast in parentItem gives null and its row is
// 0.
int ModelItem::row() const
{
    const ModelItem *p = parentItem();
    return p ? p->m_children.indexOf(const_cast<ModelItem *>(this)) : 0;
}

QVariant ModelItem::entry(int) const { return QVariant::fromValue(m_entry); }

// Keeps the bare pointer; the item neither copies nor deletes the menu. The menu has to stay alive
// until menuChanged replaces it, since data reads through it.
bool ModelItem::setEntry(MenuEntry *entry)
{
    m_entry = entry;
    return true;
}

// A position equal to the child count appends. New items hold a null menu until setEntry, and take
// this item as QObject parent, which is what parentItem reads.
bool ModelItem::insertChildren(int position, int count)
{
    if (position < 0 || position > m_children.size())
        return false;
    for (int i = 0; i < count; ++i)
        m_children.insert(position, new ModelItem(this));
    return true;
}

bool ModelItem::removeChildren(int position, int count)
{
    if (position < 0 || position + count > m_children.size())
        return false;
    // The position stays the same because later items shift down: removing 2 at position 1 takes
    // the old items 1 and 2.
    for (int i = 0; i < count; ++i)
        delete m_children.takeAt(position);
    return true;
}

MenuBuilderModel::MenuBuilderModel(QObject *parent)
    : QAbstractItemModel(parent), m_rootItem(new ModelItem(this))
{ }

MenuBuilderModel::~MenuBuilderModel() { delete m_rootItem; }

// An invalid index stands for the top of the table, so it gives m_rootItem and the result is not
// null.
ModelItem *MenuBuilderModel::getItem(const QModelIndex &index) const
{
    if (index.isValid()) {
        if (auto *item = static_cast<ModelItem *>(index.internalPointer()))
            return item;
    }
    return m_rootItem;
}

// The rows all hold the same menu, so the first one is enough. A menu that got no rows gives null
// here too.
MenuEntry *MenuBuilderModel::currentMenu() const
{
    return m_rootItem->childCount() ? m_rootItem->child(0)->menu() : nullptr;
}

QModelIndex MenuBuilderModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    // child gives null for a row out of range, and the index then comes out invalid. The item
    // pointer stored in the index is what getItem and rowMenu read back.
    ModelItem *child = getItem(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex MenuBuilderModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    // The rows hang right under m_rootItem, which has no index of its own, so their parent is the
    // invalid index.
    ModelItem *p = getItem(index)->parentItem();
    if (!p || p == m_rootItem)
        return QModelIndex();
    return createIndex(p->row(), 0, p);
}

int MenuBuilderModel::rowCount(const QModelIndex &parent) const
{
    return getItem(parent)->childCount();
}

int MenuBuilderModel::columnCount(const QModelIndex &) const { return 3; }

bool MenuBuilderModel::insertRows(int position, int rows, const QModelIndex &parent)
{
    ModelItem *item = getItem(parent);
    if (position < 0 || position > item->childCount())
        return false;
    // Returns before the begin call, because zero rows would give it a last row below the first: 3
    // to 2 at position 3.
    if (rows < 1)
        return true;
    beginInsertRows(parent, position, position + rows - 1);
    item->insertChildren(position, rows);
    endInsertRows();
    return true;
}

bool MenuBuilderModel::removeRows(int position, int rows, const QModelIndex &parent)
{
    ModelItem *item = getItem(parent);
    if (position < 0 || position + rows > item->childCount())
        return false;
    if (rows < 1)
        return true;
    // Has to come before the items are deleted: views drop their indexes into these rows here, and
    // the pointers in those indexes are about to dangle.
    beginRemoveRows(parent, position, position + rows - 1);
    item->removeChildren(position, rows);
    endRemoveRows();
    return true;
}

namespace {

// Full means that all three counts are at their limits at once: 16 events, 8 snapshots and 7
// source selections are not full yet.
bool qscFull(const MenuEntry *m)
{
    return m->qscEventCount() >= 16 && m->qscSnapshotCount() >= 8 && m->qscSrcSelCount() >= 8;
}

// Decides whether the table gets one row more than the menu has entries. An ENTRY_MENU with 7
// entries gets it and one with 8 does not; macros, levels and lists go up to 16. The other kinds,
// the top entry among them, get none.
bool hasPlaceholder(const MenuEntry *m)
{
    const int n = m->childCount();
    switch (m->entryType()) {
    case E::ENTRY_MENU:
        return n < 8 && !qscFull(m);
    case E::ENTRY_MACRO:
    case E::ENTRY_INIT_MACRO:
    case E::ENTRY_LEVEL:
    case E::ENTRY_LIST:
        return n < 16;
    default:
        return false;
    }
}

} // namespace

// Null leaves the table empty. The row count is settled here: a macro with 3 entries gives 4 rows,
// the last one for the "+", and a macro with 16 gives 16.
void MenuBuilderModel::menuChanged(MenuEntry *menu)
{
    beginResetModel();
    if (m_rootItem->childCount() > 0)
        removeRows(0, m_rootItem->childCount());
    if (menu) {
        const int rows = menu->childCount() + (hasPlaceholder(menu) ? 1 : 0);
        for (int i = 0; i < rows; ++i) {
            const int r = rowCount();
            insertRow(r);
            // Column 0 of setData stores the menu in the row item. Without it rowMenu gives null
            // and the row shows nothing.
            setData(index(r, 0), QVariant::fromValue(menu), Qt::EditRole);
        }
    }
    endResetModel();
}

// Decides on the text alone; hasPlaceholder has already decided on the row. With m_maxItems on,
// the row stays in the table but loses its "+".
bool MenuBuilderModel::plusShown(const MenuEntry *menu) const
{
    return !m_maxItems && menu->entryType() != E::ENTRY_DEF_VOL && int(menu->entryType()) != 11
        && !qscFull(menu);
}

MenuEntry *rowMenu(const QModelIndex &index)
{
    if (!index.isValid() || !index.internalPointer())
        return nullptr;
    return static_cast<ModelItem *>(index.internalPointer())->menu();
}

// The "+" row's number equals the child count, so it gives null, and callers tell it from a row
// with an entry that way. The test uses the present child count, so a row left over after an entry
// went away gives null as well.
MenuEntry *rowEntry(const QModelIndex &index)
{
    MenuEntry *menu = rowMenu(index);
    if (!menu || index.row() >= menu->childCount())
        return nullptr;
    return menu->child(uchar(index.row()));
}

QVariant MenuBuilderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char *const names[] = { "ID", "Display", "XX" };
    return section >= 0 && section < 3 ? QVariant(QString::fromLatin1(names[section])) : QVariant();
}

Qt::ItemFlags MenuBuilderModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The base flags are enabled and selectable, so column 2 ends up enabled alone.
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    if (index.column() == 1)
        f |= Qt::ItemIsEditable;
    else if (index.column() == 0)
        f &= ~Qt::ItemIsEditable;
    else
        f &= ~(Qt::ItemIsEditable | Qt::ItemIsSelectable);
    return f;
}

QVariant MenuBuilderModel::data(const QModelIndex &index, int role) const
{
    MenuEntry *menu = rowMenu(index);
    if (!menu)
        return QVariant();
    const int row = index.row();
    const int count = menu->childCount();
    MenuEntry *child = row < count ? menu->child(uchar(row)) : nullptr;
    switch (role) {
    case Qt::FontRole: {
        QFont font = QApplication::font();
        font.setWeight(QFont::Normal);
        font.setItalic(false);
        font.setStrikeOut(false);
        return font;
    }
    case Qt::ForegroundRole:
        if (index.column() == 1 && child && child->entryType() == E::ENTRY_UNASSIGNED)
            return QColor(Qt::red);
        return QVariant();
    case Qt::DisplayRole:
        if (child) {
            if (index.column() == 0)
                return QString::number(row + 1);
            if (index.column() == 1) {
                // The top entry's rows show fixed screen names, not the names of its entries.
                // Their order has to match IndexEditDelegate::screenFlag, which maps the same rows
                // to flags: in QSC mode row 1 is "Menu Screen(s)" here and flag 3 there.
                if (!menu->parentEntry()) {
                    static const char *const third[] = { "Volume/Mute Screen", "Startup Synchronization",
                        "Initialization Macro", "Menu Screen(s)" };
                    static const char *const qsc[] = { "Volume/Mute Screen", "Menu Screen(s)" };
                    if (menu->menuMode() == MENU_MODE_THIRD_PARTY && row < 4)
                        return QString::fromLatin1(third[row]);
                    if (menu->menuMode() == MENU_MODE_QSC && row < 2)
                        return QString::fromLatin1(qsc[row]);
                    return QString();
                }
                return child->displayText();
            }
            return QString();
        }
        if (row == count && index.column() == 0)
            return plusShown(menu) ? QStringLiteral("+") : QString();
        return QVariant();
    case Qt::EditRole:
        // An action entry whose type is still ACTION_NONE offers no text to edit.
        if (index.column() == 1 && child
            && (child->entryType() != E::ENTRY_ACTION || child->actionType() != E::ACTION_NONE))
            return child->displayText();
        return QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == 0)
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        if (index.column() == 1)
            return int(Qt::AlignJustify | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

bool MenuBuilderModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    if (index.column() == 0) {
        getItem(index)->setEntry(value.value<MenuEntry *>());
        emit dataChanged(index, index);
        return true;
    }
    // Other columns carry a name, which goes straight to the entry. The "+" row has no entry, so
    // the text is dropped.
    if (MenuEntry *child = rowEntry(index))
        child->onDisplayText(value.toString());
    return false;
}

EditIconDelegate::EditIconDelegate(MenuBuilderModel *model, QWidget *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
    const auto pix = [](const char *path) { return QIcon(QString::fromLatin1(path)).pixmap(16, 16); };
    m_delete = pix(":/images/images/delete.jpg");
    m_action = pix(":/images/images/Halder_MenuBuilder_Icons_ActionIcon-White.png");
    m_macro = pix(":/images/images/Halder_MenuBuilder_Icons_MacroIcon-White.png");
    m_menu = pix(":/images/images/Halder_MenuBuilder_Icons_MenuIcon-White.png");
    m_levels = pix(":/images/images/levels.png");
    m_lists = pix(":/images/images/lists.png");
}

// Draws nothing outside column 2, on the "+" row, or for a kind that the switch does not list.
void EditIconDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != 2)
        return;
    MenuEntry *menu = rowMenu(index);
    MenuEntry *child = rowEntry(index);
    if (!menu || !child)
        return;
    const QPixmap *p = nullptr;
    if (m_model->isEditMode()) {
        // In edit mode the icon no longer tells the kind of entry but offers its deletion, except
        // inside an ENTRY_DEF_VOL menu.
        if (menu->entryType() != E::ENTRY_DEF_VOL)
            p = &m_delete;
    } else {
        switch (child->entryType()) {
        case E::ENTRY_ACTION: case E::ENTRY_SYNC_ACTION: p = &m_action; break;
        case E::ENTRY_MACRO: case E::ENTRY_INIT_MACRO: p = &m_macro; break;
        case E::ENTRY_LEVEL: case E::ENTRY_DEF_VOL: p = &m_levels; break;
        case E::ENTRY_LIST: p = &m_lists; break;
        case E::ENTRY_MENU: p = &m_menu; break;
        default: break;
        }
    }
    // Half of the 16 pixel icon is 8, so in a cell 40 wide it starts 12 from the left.
    if (p)
        painter->drawPixmap(option.rect.topLeft() + QPoint(option.rect.width() / 2 - 8, option.rect.height() / 2 - 8), *p);
}

NameEditDelegate::NameEditDelegate(MenuBuilderModel *model, QWidget *parent)
    : QStyledItemDelegate(parent), m_model(model)
{ }

QWidget *NameEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    MenuEntry *menu = rowMenu(index);
    if (!menu)
        return nullptr;
    const bool holdsChild = rowEntry(index) != nullptr;
    // In the top entry, names can be edited in the first and last rows alone: of four rows, 0 and
    // 3 pass and 1 and 2 are refused. A "+" row passes the first test as the last row and is
    // refused by the second.
    if (!holdsChild || menu->entryType() == E::ENTRY_ROOT || !menu->parentEntry()) {
        const int last = m_model->rowCount() - 1;
        if (index.row() != 0 && index.row() != last)
            return nullptr;
        if (!holdsChild)
            return nullptr;
    }
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    // The limit of 16 characters holds for typed text and for the text that setEditorData puts in.
    edit->setMaxLength(16);
    return edit;
}

void NameEditDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (MenuEntry *child = rowEntry(index))
        static_cast<QLineEdit *>(editor)->setText(child->displayText());
}

// Writes to the entry itself and not through setData, so it has to emit dataChanged for the views
// to redraw the cell.
void NameEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    if (MenuEntry *child = rowEntry(index)) {
        child->onDisplayText(static_cast<QLineEdit *>(editor)->text());
        emit m_model->dataChanged(index, index);
    }
}

void NameEditDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

IndexEditDelegate::IndexEditDelegate(MenuBuilderModel *model, QWidget *parent)
    : QStyledItemDelegate(parent), m_model(model)
{ }

// Third party rows 0 to 3 are flags 0 to 3. QSC has two rows, and its row 1 is flag 3, so both
// modes can share flagValue and the switch in editorEvent.
int IndexEditDelegate::screenFlag(const MenuEntry *root, int row)
{
    if (root->menuMode() == MENU_MODE_THIRD_PARTY && row >= 0 && row < 4)
        return row;
    if (root->menuMode() == MENU_MODE_QSC && (row == 0 || row == 1))
        return row == 0 ? 0 : 3;
    return -1;
}

namespace {

bool flagValue(const MenuEntry *root, int flag)
{
    switch (flag) {
    case 0: return root->hasDefVol();
    case 1: return root->hasSyncAction();
    case 2: return root->hasInitMacro();
    case 3: return root->hasMainMenu();
    default: return false;
    }
}

// Takes the size from the style and centres it: an indicator 16 wide in a cell 40 wide starts at
// 12. Numbers are drawn in the same rectangle as check boxes, so both sit on the same spot.
QRect centredIndicator(const QStyleOptionViewItem &option)
{
    QStyle *style = QApplication::style();
    QRect r = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option);
    r.moveTopLeft(option.rect.topLeft()
        + QPoint((option.rect.width() - r.width()) / 2, (option.rect.height() - r.height()) / 2));
    return r;
}

} // namespace

void IndexEditDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    MenuEntry *menu = rowMenu(index);
    if (!menu)
        return;
    QStyle *style = QApplication::style();
    const int count = menu->childCount();
    if (menu->entryType() == E::ENTRY_ROOT) {
        if (index.row() >= count)
            return;
        QStyleOptionButton box;
        box.rect = centredIndicator(option);
        const int flag = screenFlag(menu, index.row());
        // A row without a flag in this mode keeps the default state, neither on nor off.
        if (flag >= 0)
            box.state = flagValue(menu, flag) ? QStyle::State_On : QStyle::State_Off;
        style->drawControl(QStyle::CE_CheckBox, &box, painter);
        return;
    }
    QString text;
    // Follows the same rule as DisplayRole in data; the text is drawn here because the base paint
    // is not called.
    if (index.row() == count)
        text = m_model->plusShown(menu) ? QStringLiteral("+") : QString();
    else if (index.row() < count)
        text = QString::number(index.row() + 1);
    if (!text.isEmpty())
        style->drawItemText(painter, centredIndicator(option), Qt::AlignCenter, QApplication::palette(), true, text);
}

void IndexEditDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

// A mouse release in column 0 of the top entry flips the row's flag on the menu and is consumed,
// so the base class does not see it. A row without a flag consumes the release and changes
// nothing. No editor takes part, since createEditor returns null.
bool IndexEditDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
    const QModelIndex &index)
{
    MenuEntry *menu = rowMenu(index);
    if (event->type() == QEvent::MouseButtonRelease && index.column() == 0 && menu
        && menu->entryType() == E::ENTRY_ROOT
        && (menu->menuMode() == MENU_MODE_QSC || menu->menuMode() == MENU_MODE_THIRD_PARTY)) {
        switch (screenFlag(menu, index.row())) {
        case 0: menu->setHasDefVol(!menu->hasDefVol()); break;
        case 1: menu->setHasSyncAction(!menu->hasSyncAction()); break;
        case 2: menu->setHasInitMacro(!menu->hasInitMacro()); break;
        case 3: menu->setHasMainMenu(!menu->hasMainMenu()); break;
        default: break;
        }
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
