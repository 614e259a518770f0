/*
 * Turns the selected rows of a Dante tree into a drag document: a mouse move that DevTreeDrag
 * accepts as a drag start calls dragDocument(), which collects an element for each usable device
 * or channel row and has DevTreeDrag format them.
 */
#include "DevTreeView.h"

#include "DanteDevice.h"
#include "DevTreeDrag.h"
#include "TreeItem.h"

#include <QMimeData>
#include <QMouseEvent>

DevTreeView::DevTreeView(QWidget *parent)
    : DevTreeViewBase(parent)
{ }

void DevTreeView::mousePressEvent(QMouseEvent *event)
{
    DevTreeViewBase::mousePressEvent(event);
}

void DevTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    DevTreeViewBase::mouseDoubleClickEvent(event);
}

QByteArray DevTreeView::dragDocument() const
{
    const QList<DevTreeItemBase *> items = DevTreeDrag::selectedSourceItems(this);
    if (items.isEmpty())
        return {};
    QList<DevTreeDrag::Element> elements;
    for (DevTreeItemBase *base : items) {
        // The cast holds only while the view shows a tree built of TreeItem nodes.
        const auto *item = static_cast<TreeItem *>(base);
        const DanteDevice *device = item->danteDevice();
        if (!device)
            continue;
        // A node directly under the root has no grandparent, which marks it as a device row.
        if (!item->parentItem() || !item->parentItem()->parentItem()) {
            elements.append({ QStringLiteral("DANTE_DEVICE"), device->name() });
            continue;
        }
        const QVector<QString> tx = device->txChannelNames();
        const QVector<QString> rx = device->rxChannelNames();
        // Channel rows list transmit names first, then receive names: with 2 tx and 3 rx names,
        // row 3 is rx index 1. A row past both lists adds nothing.
        const int r = item->childNumber();
        if (r >= 0 && r < tx.size())
            elements.append(
                { QStringLiteral("DANTE_TX_CHANNEL"), device->name() + "@" + tx.at(r) });
        else if (r - tx.size() >= 0 && r - tx.size() < rx.size())
            elements.append({ QStringLiteral("DANTE_RX_CHANNEL"),
                device->name() + "@" + rx.at(r - tx.size()) });
    }
    return DevTreeDrag::document(elements);
}

void DevTreeView::mouseMoveEvent(QMouseEvent *event)
{
    // The base class isn't called, so a move doesn't extend the selection or start Qt's own drag.
    if (DevTreeDrag::startsDrag(event->buttons(), event->pos()))
        DevTreeDrag::run(this, dragDocument());
}
