/*
 * Reports a double click as the name of the first selected item's device, going by the selection
 * and not the click position; an item without a device reports nothing.
 */
#include "DevTreeViewBase.h"

#include "DevTreeDrag.h"
#include "DevTreeItemBase.h"
#include "taDevice.h"

DevTreeViewBase::DevTreeViewBase(QWidget *parent)
    : QTreeView(parent)
{ }

void DevTreeViewBase::mousePressEvent(QMouseEvent *event)
{
    QTreeView::mousePressEvent(event);
}

void DevTreeViewBase::mouseDoubleClickEvent(QMouseEvent *)
{
    const QList<DevTreeItemBase *> items = DevTreeDrag::selectedSourceItems(this);
    if (!items.isEmpty() && items.first()->device())
        emit itemDblClick(items.first()->device()->name());
}
