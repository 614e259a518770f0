// The menu table's view: clicks as itemClick, kind requests turned into edit requests for the
// entry in the selected row.
#pragma once

#include <QModelIndex>
#include <QTableView>
#include <QTimer>

class MenuEntry;

// The page sends its kind requests to the slots without naming an entry; the view adds the entry
// from its selection and passes the request on as a signal.
class MenuBuilderView : public QTableView
{
    Q_OBJECT
public:
    explicit MenuBuilderView(QWidget *parent = nullptr);
    ~MenuBuilderView() override;

signals:
    void itemClick(MenuEntry *menu, QModelIndex idx);
    void itemDblClick(MenuEntry *menu, QModelIndex idx);
    // Sent when a kind request or a move finds no selected row, and after a request for a menu
    // entry.
    void clearButtons();
    // The entry is null when the "+" row is selected; the same holds for the other edit signals.
    void editActionMenu(MenuEntry *entry);
    void editMacroMenu(MenuEntry *entry);
    void editMenuMenu(MenuEntry *entry);
    void editControlMenu(MenuEntry *entry);
    void editLevelsMenu(MenuEntry *entry);
    void editListsMenu(MenuEntry *entry);
    void editSyncActionMenu(MenuEntry *entry);

public slots:
    void onActionDblClick();
    void onMacroDblClick();
    void onMenuDblClick();
    void onControlDblClick();
    void onLevelsDblClick();
    void onListsDblClick();
    void onSyncActionDblClick();
    void onEditUpArrow();
    void onEditDownArrow();
    void onReleaseEventTmr();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    MenuEntry *currentMenu() const;
    // The first selected row; -1 with none.
    int selectedRow() const;
    MenuEntry *selectedEntry() const;
    // Moves the selected entry by one place and the selection with it.
    void move(bool up);

    bool m_dblClick = false;
    QModelIndex m_pending;
    QTimer m_releaseTimer;
};
