// The menu table: one level of the menu tree, a "+" row to add an entry, three delegates.
#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QPixmap>
#include <QStyledItemDelegate>

class MenuEntry;

// A row of the table. Every row item holds the menu on screen, not the child in its row.
class ModelItem : public QObject
{
    Q_OBJECT
public:
    explicit ModelItem(QObject *parent = nullptr);
    ~ModelItem() override;

    ModelItem *child(int number) const { return m_children.value(number); }
    int childCount() const { return m_children.size(); }
    int row() const;
    ModelItem *parentItem() const { return qobject_cast<ModelItem *>(parent()); }
    QVariant entry(int column) const;
    MenuEntry *menu() const { return m_entry; }
    bool setEntry(MenuEntry *entry);
    bool insertChildren(int position, int count);
    bool removeChildren(int position, int count);

private:
    QList<ModelItem *> m_children;
    MenuEntry *m_entry = nullptr;
};

class MenuBuilderModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit MenuBuilderModel(QObject *parent = nullptr);
    ~MenuBuilderModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int, Qt::Orientation, const QVariant &, int = Qt::EditRole) override { return true; }
    bool insertRows(int position, int rows, const QModelIndex &parent = QModelIndex()) override;
    bool insertColumns(int, int, const QModelIndex & = QModelIndex()) override { return true; }
    bool removeRows(int position, int rows, const QModelIndex &parent = QModelIndex()) override;
    bool removeColumns(int, int, const QModelIndex & = QModelIndex()) override { return true; }
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    ModelItem *getItem(const QModelIndex &index) const;
    bool isMaxItems() const { return m_maxItems; }
    bool isEditMode() const { return m_editMode; }
    // The menu on screen, null before the first menuChanged.
    MenuEntry *currentMenu() const;
    // Whether the "+" row of this menu shows its "+".
    bool plusShown(const MenuEntry *menu) const;

public slots:
    void menuChanged(MenuEntry *menu);
    void onEditMode(bool on) { m_editMode = on; }
    void onMaxItems(bool on) { m_maxItems = on; }

private:
    ModelItem *m_rootItem;
    bool m_editMode = false;
    bool m_maxItems = false;
};

// The entry of the row: the child of the row item's menu at the index's row, or null.
MenuEntry *rowEntry(const QModelIndex &index);
MenuEntry *rowMenu(const QModelIndex &index);

class EditIconDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    EditIconDelegate(MenuBuilderModel *model, QWidget *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    MenuBuilderModel *m_model;
    QPixmap m_delete, m_action, m_macro, m_menu, m_levels, m_lists;
};

class NameEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    NameEditDelegate(MenuBuilderModel *model, QWidget *parent);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override;

private:
    MenuBuilderModel *m_model;
};

class IndexEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    IndexEditDelegate(MenuBuilderModel *model, QWidget *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override { return nullptr; }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // The screen flag of a row of the top entry; -1 when the row has none in this mode.
    static int screenFlag(const MenuEntry *root, int row);

private:
    MenuBuilderModel *m_model;
};
