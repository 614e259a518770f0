// The target-list table: one row per target and a "+" row, its name delegate and its view.
#pragma once

#include "HalderDevList.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

// A node of the model's tree. It owns its children and only refers to its entry, which belongs to
// the list; the root is the one node whose parent is not another node.
class DevlistItem : public QObject
{
    Q_OBJECT
public:
    explicit DevlistItem(QObject *parent = nullptr);
    ~DevlistItem() override;
    // value() returns null for a row out of range, and callers rely on that instead of checking
    // first.
    DevlistItem *child(int row) const { return m_children.value(row); }
    int childCount() const { return m_children.size(); }
    int childNumber() const;
    DevlistItem *parentItem() const { return qobject_cast<DevlistItem *>(parent()); }
    QVariant data() const;
    // Null for the root, for the "+" row and for a row whose entry has been deleted since the last
    // rebuild.
    Halder::DevListEntry *entry() const { return m_entry; }
    void setData(Halder::DevListEntry *entry) { m_entry = entry; }
    bool insertChildren(int position, int count);
    bool removeChildren(int position, int count);

private:
    QList<DevlistItem *> m_children;
    // Null once the list has deleted a removed entry.
    QPointer<Halder::DevListEntry> m_entry;
};

// Table model over the target list, holding the current selection as well. Changes made to the
// list show up only after onMenuChanged, which has to be called by whoever made them.
class DevicelistBuilderModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit DevicelistBuilderModel(Halder::DevList *list, QObject *parent = nullptr);
    ~DevicelistBuilderModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 2; }
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool insertRows(int position, int rows, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int position, int rows, const QModelIndex &parent = QModelIndex()) override;
    // The columns are fixed at two; these calls report success without changing anything.
    bool insertColumns(int, int, const QModelIndex & = QModelIndex()) override { return true; }
    bool removeColumns(int, int, const QModelIndex & = QModelIndex()) override { return true; }
    bool setHeaderData(int, Qt::Orientation, const QVariant &, int = Qt::EditRole) override { return true; }

    DevlistItem *item(const QModelIndex &index) const;
    Halder::DevList *list() const { return m_list; }
    // Null when nothing is selected or the selected target has left the list, so callers test it
    // every time.
    Halder::DevListEntry *selectedEntry() const;
    QModelIndex selectedIndex() const { return m_selectedIndex; }
    void clearSelection();
    bool isFull() const;
    int count() const;

signals:
    // Sent when a name was refused and its cell should be opened again. It is emitted from within
    // the delegate's commit, so a receiver that opens an editor should be connected queued.
    void editName(QModelIndex index);
    void editNameFinished();

public slots:
    void onMenuChanged();
    void onSelectionChanged(int row);

private:
    // Child of the model in the QObject sense, so it is freed along with it.
    DevlistItem *m_rootItem;
    // Not owned. A null list counts as empty and not full, which leaves just the "+" row.
    Halder::DevList *m_list;
    QPointer<Halder::DevListEntry> m_selectedEntry;
    // Only its row is meaningful, since it carries no item pointer.
    QModelIndex m_selectedIndex;
};

// Edits the name column. It writes straight to the entry instead of going through the model's
// setData, which expects an entry pointer.
class DeviceNameEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    DeviceNameEditDelegate(DevicelistBuilderModel *model, QObject *parent);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override;

private:
    DevicelistBuilderModel *m_model;
};

// Table driven by the mouse alone; it expects a DevicelistBuilderModel and ignores clicks with any
// other model.
class DevicelistBuilderView : public QTableView
{
    Q_OBJECT
public:
    explicit DevicelistBuilderView(QWidget *parent = nullptr);

signals:
    void itemClick(QModelIndex idx);

public slots:
    void onNameEditorClose(QWidget *editor);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void selectSelected();
    // Set by a double click on a name and cleared by the mouse release that follows it.
    bool editing = false;
};
