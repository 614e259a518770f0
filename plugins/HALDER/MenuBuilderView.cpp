/*
 * Turns mouse and button input on the menu table into signals that carry the menu on screen or the
 * entry concerned. The selection is the shared state: the kind slots and the arrow moves read the
 * selected row, and send clearButtons when there is none. The menu is asked of the model at each
 * use, so the view keeps no copy that could go stale.
 */
#include "MenuBuilderView.h"

#include "MenuBuilderModel.h"
#include "MenuEntry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

MenuBuilderView::MenuBuilderView(QWidget *parent) : QTableView(parent)
{
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(QApplication::doubleClickInterval() + 10);
    connect(&m_releaseTimer, &QTimer::timeout, this, &MenuBuilderView::onReleaseEventTmr);
}

MenuBuilderView::~MenuBuilderView() = default;

MenuEntry *MenuBuilderView::currentMenu() const
{
    auto *m = qobject_cast<MenuBuilderModel *>(model());
    return m ? m->currentMenu() : nullptr;
}

int MenuBuilderView::selectedRow() const
{
    // A view has no selection model until a model is set.
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Gives null on the "+" row too, as its number equals the child count.
MenuEntry *MenuBuilderView::selectedEntry() const
{
    MenuEntry *menu = currentMenu();
    const int row = selectedRow();
    return menu && row >= 0 && row < menu->childCount() ? menu->child(uchar(row)) : nullptr;
}

// Makes one slot per kind of entry. On the "+" row the edit signal is still sent, with a null
// entry, so its receivers have to handle null.
#define TAVRO_EDIT_SLOT(slot, signal)                                                              \
    void MenuBuilderView::slot()                                                                   \
    {                                                                                              \
        if (selectedRow() < 0)                                                                     \
            emit clearButtons();                                                                   \
        else                                                                                       \
            emit signal(selectedEntry());                                                          \
    }

TAVRO_EDIT_SLOT(onActionDblClick, editActionMenu)
TAVRO_EDIT_SLOT(onMacroDblClick, editMacroMenu)
TAVRO_EDIT_SLOT(onControlDblClick, editControlMenu)
TAVRO_EDIT_SLOT(onLevelsDblClick, editLevelsMenu)
TAVRO_EDIT_SLOT(onListsDblClick, editListsMenu)
TAVRO_EDIT_SLOT(onSyncActionDblClick, editSyncActionMenu)
#undef TAVRO_EDIT_SLOT

void MenuBuilderView::onMenuDblClick()
{
    if (selectedRow() >= 0)
        emit editMenuMenu(selectedEntry());
    // Sent in both cases: with a row selected it follows the edit request, unlike in the slots
    // made by the macro.
    emit clearButtons();
}

void MenuBuilderView::move(bool up)
{
    MenuEntry *menu = currentMenu();
    const int selected = selectedRow();
    if (!menu || selected < 0) {
        emit clearButtons();
        return;
    }
    const uchar r = uchar(selected);
    int next;
    if (up) {
        menu->moveChildUp(r);
        next = r == 0 ? 0 : r - 1;
    } else {
        menu->moveChildDown(r);
        // The selection follows the moved entry and stops at the ends: of 3 entries, row 1 goes
        // down to 2 and row 2 stays at 2.
        next = r + 1 < menu->childCount() ? r + 1 : r;
    }
    selectionModel()->clearSelection();
    selectionModel()->select(model()->index(next, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Current | QItemSelectionModel::Rows);
    // NoUpdate moves the current cell without touching the selection just made.
    selectionModel()->setCurrentIndex(model()->index(next, 0), QItemSelectionModel::NoUpdate);
    // Rows look up their entries by number, so a redraw is enough to show the new order.
    viewport()->update();
}

void MenuBuilderView::onEditUpArrow() { move(true); }
void MenuBuilderView::onEditDownArrow() { move(false); }

void MenuBuilderView::onReleaseEventTmr()
{
    if (!m_pending.isValid())
        return;
    emit itemClick(currentMenu(), m_pending);
    m_pending = QModelIndex();
}

void MenuBuilderView::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    const QModelIndex idx = indexAt(event->pos());
    if (!idx.isValid())
        return;
    // The flag is up while a double-click on a cell is being handled, so a release that arrives
    // during that time gives no itemClick.
    if (m_dblClick) {
        m_dblClick = false;
        return;
    }
    emit itemClick(currentMenu(), idx);
}

void MenuBuilderView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_releaseTimer.stop();
    m_dblClick = true;
    const QModelIndex idx = indexAt(event->pos());
    if (!idx.isValid())
        return;
    if (idx.column() == 1) {
        // The base class handles the double-click that opens the name editor; the "+" row has no
        // name to edit.
        if (rowEntry(idx))
            QTableView::mouseDoubleClickEvent(event);
    } else {
        emit itemDblClick(currentMenu(), idx);
    }
    m_dblClick = false;
}

void MenuBuilderView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Tab) {
        // An ignored key event goes on to the parent widget, so Tab does not move the current cell
        // here.
        event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
}
