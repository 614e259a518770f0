/*
 * Serves a tree of DevTreeItemBase nodes through Qt's item-model interface, with each index
 * carrying a pointer to its node. An invalid index stands for the root, which isn't a row itself.
 * setData() attaches device records to rows and notes the top-level ones in a hash from record to
 * item; topLevelRow() reads that hash and falls back to a scan. Rows must be removed through
 * removeRows(), which drops hash entries before their items are freed.
 */
#include "DevTreeModelBase.h"

#include "DevTreeHost.h"
#include "DevTreeItemBase.h"
#include "taDevices.h"

#include <QFont>
#include <QGuiApplication>
#include <QSet>

// Takes ownership of root, which must not be null: the row calls dereference it unchecked.
DevTreeModelBase::DevTreeModelBase(QObject *source, DevTreeItemBase *root,
    taDevice::e_dev_type recordType, const QString &header, QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(root)
    , m_source(source)
    , m_recordType(recordType)
    , m_header(header)
    , m_host(dynamic_cast<DevTreeHost *>(parent))
{ }

DevTreeModelBase::~DevTreeModelBase()
{
    delete m_root;
}

DevTreeItemBase *DevTreeModelBase::getItemBase(const QModelIndex &index) const
{
    if (index.isValid()) {
        if (auto *item = static_cast<DevTreeItemBase *>(index.internalPointer()))
            return item;
    }
    return m_root;
}

bool DevTreeModelBase::isTopLevel(const DevTreeItemBase *item) const
{
    return item && item->parentItem() == m_root;
}

int DevTreeModelBase::topLevelRow(const taDevice *device) const
{
    if (!device)
        return -1;
    // The hash is only a shortcut, so an entry is checked against what its item shows now: the
    // record may have been changed or destroyed since.
    const auto known = m_rowItems.constFind(device);
    if (known != m_rowItems.constEnd() && known.value()->device() == device) {
        const int row = known.value()->childNumber();
        // Only the first row of a record is kept; an earlier one would have replaced it.
        if (row >= 0 && known.value()->parentItem() == m_root)
            return row;
    }
    for (int row = 0; row < m_root->childCount(); ++row) {
        DevTreeItemBase *item = m_root->childItem(row);
        if (item->device() == device) {
            // Keeps the hit, so the next lookup of this record skips the scan.
            m_rowItems.insert(device, item);
            return row;
        }
    }
    m_rowItems.remove(device);
    return -1;
}

QModelIndex DevTreeModelBase::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || (parent.isValid() && parent.column() != 0))
        return {};
    DevTreeItemBase *child = getItemBase(parent)->childItem(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex DevTreeModelBase::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    DevTreeItemBase *parentItem = getItemBase(index)->parentItem();
    // Top-level rows answer with an invalid parent, since the root has no index of its own.
    if (!parentItem || parentItem == m_root)
        return {};
    return createIndex(parentItem->childNumber(), 0, parentItem);
}

int DevTreeModelBase::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return getItemBase(parent)->childCount();
}

int DevTreeModelBase::columnCount(const QModelIndex &) const
{
    return 1;
}

bool DevTreeModelBase::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    // A value holding no taDevice becomes null here, and null is accepted: it clears the row.
    taDevice *device = qobject_cast<taDevice *>(value.value<QObject *>());
    // A record of another kind would be read as the wrong class.
    if (device && device->devType() != m_recordType)
        return false;
    DevTreeItemBase *item = getItemBase(index);
    if (item->parentItem() == m_root) {
        // The old entry goes before setDevice() overwrites the record it is keyed by, and only if
        // it points at this item, as another row may show the same record.
        if (item->device() && m_rowItems.value(item->device()) == item)
            m_rowItems.remove(item->device());
        if (device) {
            // A lower row takes the entry over from a higher one: with the entry at row 5, setting
            // row 2 replaces it, while setting row 7 leaves it. An entry whose item no longer
            // shows the record is replaced whatever its row.
            DevTreeItemBase *&slot = m_rowItems[device];
            if (!slot || slot->parentItem() != m_root || slot->device() != device
                || slot->childNumber() > item->childNumber())
                slot = item;
        }
    }
    item->setDevice(device);
    if (index.isValid())
        emit dataChanged(index, index, {});
    return true;
}

QVariant DevTreeModelBase::headerData(int, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_header;
    return {};
}

bool DevTreeModelBase::setHeaderData(int, Qt::Orientation, const QVariant &, int)
{
    return true;
}

bool DevTreeModelBase::insertRows(int position, int rows, const QModelIndex &parent)
{
    DevTreeItemBase *item = getItemBase(parent);
    // Checked before beginInsertRows(), because views and proxies adjust their own rows on the
    // begin/end pair, which must match a real change.
    if (rows <= 0 || position < 0 || position > item->childCount())
        return false;
    beginInsertRows(parent, position, position + rows - 1);
    const bool ok = item->insertChildren(position, rows);
    endInsertRows();
    return ok;
}

bool DevTreeModelBase::insertColumns(int, int, const QModelIndex &)
{
    return true;
}

bool DevTreeModelBase::removeRows(int position, int rows, const QModelIndex &parent)
{
    DevTreeItemBase *item = getItemBase(parent);
    if (rows <= 0 || position < 0 || position + rows > item->childCount())
        return false;
    beginRemoveRows(parent, position, position + rows - 1);
    // Only top-level items are in the hash, so removing deeper rows needs no clean-up.
    if (item == m_root) {
        // By the item, not by its record: a record that has already gone leaves its entry
        // behind, and a later record at the same address would find the freed item.
        QSet<const DevTreeItemBase *> gone;
        for (int row = position; row < position + rows; ++row)
            gone.insert(item->childItem(row));
        for (auto it = m_rowItems.begin(); it != m_rowItems.end();) {
            if (gone.contains(it.value()))
                it = m_rowItems.erase(it);
            else
                ++it;
        }
    }
    const bool ok = item->removeChildren(position, rows);
    endRemoveRows();
    return ok;
}

bool DevTreeModelBase::removeColumns(int, int, const QModelIndex &)
{
    return true;
}

Qt::ItemFlags DevTreeModelBase::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

bool DevTreeModelBase::sourceIsEmpty() const
{
    // A source that isn't a taDevices counts as empty.
    auto *list = qobject_cast<taDevices *>(m_source);
    return !list || list->devices().isEmpty();
}

QFont DevTreeModelBase::rowFont(const taDevice *device, bool markPlugin)
{
    QFont font = QGuiApplication::font();
    font.setWeight(50);
    font.setItalic(false);
    font.setStrikeOut(false);
    // Absence wins over plug-in marking: an absent device is struck out in normal weight even when
    // a factory serves it. The device must not be null.
    if (!device->isPresent())
        font.setStrikeOut(true);
    else if (markPlugin && device->pluginFactory())
        font.setWeight(75);
    else if (markPlugin)
        font.setItalic(true);
    return font;
}
