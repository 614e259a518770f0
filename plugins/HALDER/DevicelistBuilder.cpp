/*
 * Shows the target list as a two-column table and lets the user rename targets in place. The model
 * mirrors the list in a flat tree of items and is rebuilt whole by onMenuChanged, so items and
 * indexes from before a rebuild must not be kept. The view turns mouse releases into itemClick and
 * opens the name editor on a double click. The delegate checks the typed name against the list
 * before storing it, then reports through the model's signals whether to edit again or go on. The
 * model also holds the selected target, which both the view and the delegate consult.
 */
#include "DevicelistBuilder.h"

#include "HalderDevList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScopedValueRollback>

using Halder::DevListEntry;

namespace {

void warn(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

} // namespace

DevlistItem::DevlistItem(QObject *parent) : QObject(parent) { }

// The children are QObject children too; deleting them here detaches them first, so the base
// destructor does not delete them a second time.
DevlistItem::~DevlistItem() { qDeleteAll(m_children); }

int DevlistItem::childNumber() const
{
    // The root item has the model as its parent, which is not a DevlistItem, so it gets 0.
    return parentItem() ? parentItem()->m_children.indexOf(const_cast<DevlistItem *>(this)) : 0;
}

QVariant DevlistItem::data() const { return QVariant::fromValue(m_entry.data()); }

bool DevlistItem::insertChildren(int position, int count)
{
    if (position < 0 || position > m_children.size())
        return false;
    // New items carry no entry, which is how a "+" row is recognised until setData gives it one.
    for (int i = 0; i < count; ++i)
        m_children.insert(position, new DevlistItem(this));
    return true;
}

bool DevlistItem::removeChildren(int position, int count)
{
    if (position < 0 || position + count > m_children.size())
        return false;
    // The following items move down after each removal, so the same position is taken every time:
    // removing 2 at 1 from four items takes the old items 1 and 2.
    for (int i = 0; i < count; ++i)
        delete m_children.takeAt(position);
    return true;
}

DevicelistBuilderModel::DevicelistBuilderModel(Halder::DevList *list, QObject *parent)
    : QAbstractItemModel(parent), m_rootItem(new DevlistItem(this)), m_list(list)
{ }

DevicelistBuilderModel::~DevicelistBuilderModel() = default;

DevlistItem *DevicelistBuilderModel::item(const QModelIndex &index) const
{
    // An invalid index stands for the root, as does one made without an item pointer, such as the
    // stored selection index.
    if (index.isValid() && index.internalPointer())
        return static_cast<DevlistItem *>(index.internalPointer());
    return m_rootItem;
}

QModelIndex DevicelistBuilderModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    // child() gives null for a row out of range, which becomes an invalid index here.
    DevlistItem *child = item(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex DevicelistBuilderModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    DevlistItem *p = item(index)->parentItem();
    // Top-level rows must report an invalid parent, because the root item is never shown as a row
    // itself.
    if (!p || p == m_rootItem)
        return QModelIndex();
    return createIndex(p->childNumber(), 0, p);
}

int DevicelistBuilderModel::rowCount(const QModelIndex &parent) const { return item(parent)->childCount(); }

// The selection is looked up afresh in the list, so it never points at a released target.
Halder::DevListEntry *DevicelistBuilderModel::selectedEntry() const
{
    // The guarded pointer covers entries already destroyed; the search in the list also covers
    // those taken out of it but still alive.
    if (!m_selectedEntry || !m_list)
        return nullptr;
    return m_list->entries().contains(m_selectedEntry.data()) ? m_selectedEntry.data() : nullptr;
}

QVariant DevicelistBuilderModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const DevListEntry *e = item(index)->entry();
    // Answered before the test for a missing entry, so that the "+" is centred like the row
    // numbers.
    if (role == Qt::TextAlignmentRole)
        return index.column() == 0 ? int(Qt::AlignCenter) : int(Qt::AlignJustify | Qt::AlignVCenter);
    if (!e) {
        if (role == Qt::DisplayRole && index.column() == 0)
            return QStringLiteral("+");
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        // Numbers shown to the user start at 1: row 0 reads "1". Rows are still addressed from 0
        // everywhere in the code.
        return index.column() == 0 ? QVariant(QString::number(index.row() + 1)) : QVariant(e->name());
    case Qt::FontRole: {
        QFont font = QApplication::font();
        // An entry that is not valid yet stands out in italics and, below, in red; a valid one is
        // bold white.
        font.setWeight(e->valid() ? QFont::Bold : QFont::Normal);
        font.setItalic(!e->valid());
        font.setStrikeOut(false);
        return font;
    }
    case Qt::ForegroundRole:
        return QColor(e->valid() ? Qt::white : Qt::red);
    default:
        return QVariant();
    }
}

bool DevicelistBuilderModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    // The value is an entry pointer, not the name text. A value of another type converts to null
    // and turns the row into a "+" row.
    item(index)->setData(value.value<DevListEntry *>());
    emit dataChanged(index, index);
    return true;
}

QVariant DevicelistBuilderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return QStringLiteral("ID");
    if (section == 1)
        return QStringLiteral("Device Name");
    return QVariant();
}

Qt::ItemFlags DevicelistBuilderModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return index.column() == 1 ? f | Qt::ItemIsEditable : f;
}

bool DevicelistBuilderModel::insertRows(int position, int rows, const QModelIndex &parent)
{
    DevlistItem *p = item(parent);
    if (position < 0 || position > p->childCount())
        return false;
    // The last row announced is inclusive: 2 rows inserted at 3 are reported as 3 to 4. The range
    // check comes first because a begin call must be matched by a real change.
    beginInsertRows(parent, position, position + rows - 1);
    p->insertChildren(position, rows);
    endInsertRows();
    return true;
}

bool DevicelistBuilderModel::removeRows(int position, int rows, const QModelIndex &parent)
{
    DevlistItem *p = item(parent);
    if (position < 0 || position + rows > p->childCount())
        return false;
    beginRemoveRows(parent, position, position + rows - 1);
    p->removeChildren(position, rows);
    endRemoveRows();
    return true;
}

void DevicelistBuilderModel::clearSelection()
{
    m_selectedEntry = nullptr;
    m_selectedIndex = QModelIndex();
}

bool DevicelistBuilderModel::isFull() const { return m_list && m_list->isFull(); }
int DevicelistBuilderModel::count() const { return m_list ? m_list->count() : 0; }

void DevicelistBuilderModel::onMenuChanged()
{
    // The rebuild happens inside a model reset, which makes attached views drop their selection
    // and indexes; the caller has to select the row again afterwards.
    beginResetModel();
    if (m_rootItem->childCount())
        m_rootItem->removeChildren(0, m_rootItem->childCount());
    if (m_list) {
        for (DevListEntry *e : m_list->entries()) {
            m_rootItem->insertChildren(m_rootItem->childCount(), 1);
            m_rootItem->child(m_rootItem->childCount() - 1)->setData(e);
        }
    }
    // With three targets and room for more, rows 0 to 2 are targets and row 3 is the "+". A full
    // list has no such row, so count() is the row of the "+" whenever there is one.
    if (!isFull())
        m_rootItem->insertChildren(m_rootItem->childCount(), 1);
    endResetModel();
}

void DevicelistBuilderModel::onSelectionChanged(int row)
{
    // The "+" row equals count() and is turned away here, which leaves the previous selection as
    // it was.
    if (row < 0 || row >= count())
        return;
    m_selectedEntry = m_list->entryAt(row);
    // The index has no item behind it and serves only to remember the row, so it stays usable
    // after a rebuild has deleted the items.
    m_selectedIndex = QAbstractItemModel::createIndex(row, 0);
}

DeviceNameEditDelegate::DeviceNameEditDelegate(DevicelistBuilderModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{ }

QWidget *DeviceNameEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setMaxLength(16);
    edit->setPlaceholderText(QStringLiteral("{enter target name}"));
    return edit;
}

void DeviceNameEditDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (DevListEntry *e = m_model->item(index)->entry())
        static_cast<QLineEdit *>(editor)->setText(e->name());
}

void DeviceNameEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    // The warning box takes the focus from the editor, which would commit it a second time.
    static bool checking = false;
    // The guard is shared by all delegates and is reset on every way out, including the refusals.
    if (checking)
        return;
    const QScopedValueRollback<bool> guard(checking, true);
    auto *edit = static_cast<QLineEdit *>(editor);
    const QString text = edit->text();
    DevListEntry *selected = m_model->selectedEntry();
    auto refuse = [&](const char *message) {
        // The editor stays silent while the box is open. editName then asks for a new edit of the
        // same cell, as this editor is about to close.
        const bool was = edit->blockSignals(true);
        warn(QStringLiteral("Name Warning"), QString::fromLatin1(message));
        edit->blockSignals(was);
        emit m_model->editName(index);
    };
    if (text.isEmpty()) {
        refuse("The target name cannot be empty.\r\nPlease enter a unique name for the target.\r\n");
        return;
    }
    // A name already in the list is accepted only if the selected target bears it: confirming "A"
    // unchanged on target "A" passes, while typing "B" when another target is called "B" is
    // refused.
    if (m_model->list()->findEntry(text) && (!selected || selected->name() != text)) {
        refuse("The target name must be unique.\r\nPlease enter a unique name for the target.\r\n");
        return;
    }
    DevListEntry *e = m_model->item(index)->entry();
    // An unchanged name is found in the list and so is not set again, but the edit still counts as
    // finished.
    if (e && !m_model->list()->findEntry(text))
        e->setName(text);
    emit m_model->editNameFinished();
}

void DeviceNameEditDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

DevicelistBuilderView::DevicelistBuilderView(QWidget *parent) : QTableView(parent)
{
    // This reaches only the default delegate; a delegate set for a single column needs its own
    // connection.
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this, &DevicelistBuilderView::onNameEditorClose);
}

void DevicelistBuilderView::selectSelected()
{
    auto *m = qobject_cast<DevicelistBuilderModel *>(model());
    DevListEntry *e = m ? m->selectedEntry() : nullptr;
    if (e && !e->name().isEmpty())
        selectRow(m->selectedIndex().row());
}

void DevicelistBuilderView::onNameEditorClose(QWidget *) { selectSelected(); }

// Ignored keys go on to the parent widget, so the table itself has no keyboard navigation and
// starts no edit from a key.
void DevicelistBuilderView::keyPressEvent(QKeyEvent *event) { event->ignore(); }

void DevicelistBuilderView::mouseDoubleClickEvent(QMouseEvent *event)
{
    auto *m = qobject_cast<DevicelistBuilderModel *>(model());
    const QModelIndex cell = indexAt(event->pos());
    // Rows from count() on are not targets, so the "+" row cannot be renamed by a double click.
    if (!m || !cell.isValid() || cell.row() >= m->count())
        return;
    if (cell.column() == 1) {
        // A double click ends with one more mouse release. The flag makes mouseReleaseEvent
        // swallow it, since an itemClick would rebuild the model under the open editor.
        editing = true;
        edit(cell);
        QTableView::mouseDoubleClickEvent(event);
    }
}

void DevicelistBuilderView::mouseReleaseEvent(QMouseEvent *event)
{
    if (editing) {
        editing = false;
        return;
    }
    auto *m = qobject_cast<DevicelistBuilderModel *>(model());
    const QModelIndex cell = indexAt(event->pos());
    if (!m || !cell.isValid())
        return;
    DevListEntry *selected = m->selectedEntry();
    // While the selected target is incomplete, a click on any cell only brings the warning and
    // puts the selection back, so the user cannot move to another row by mouse.
    if (selected && !selected->valid()) {
        warn(QStringLiteral("Target Parameter(s) Warning"), QStringLiteral("Please configure the parameters for this target.\r\n"));
        selectRow(m->selectedIndex().row());
        return;
    }
    // The receiver may rebuild the model during this call, so cell must not be used after it.
    emit itemClick(cell);
    QTableView::mouseReleaseEvent(event);
}
