/*
 * Turns the selected streams and channels into a drag document and starts the drag from mouse
 * movement. The press goes to QTreeView first, so the selection is in place when a later move
 * reads it.
 */
#include "AES67StreamTreeView.h"

#include "AES67Stream.h"
#include "AES67StreamTreeItem.h"
#include "DevTreeDrag.h"

#include <QMimeData>
#include <QMouseEvent>

AES67StreamTreeView::AES67StreamTreeView(QWidget *parent)
    : QTreeView(parent)
{ }

void AES67StreamTreeView::mousePressEvent(QMouseEvent *event)
{
    QTreeView::mousePressEvent(event);
}

QByteArray AES67StreamTreeView::dragDocument() const
{
    const QList<DevTreeItemBase *> items = DevTreeDrag::selectedSourceItems(this);
    if (items.isEmpty())
        return {};
    QList<DevTreeDrag::Element> elements;
    for (DevTreeItemBase *base : items) {
        const auto *item = static_cast<AES67StreamTreeItem *>(base);
        const AES67Stream *stream = item->record();
        if (!stream)
            continue;
        // Having no grandparent means a stream row under the root; deeper rows are channels,
        // written with a zero-based number, as in "Stage@2" for the third.
        if (!item->parentItem() || !item->parentItem()->parentItem())
            elements.append({ QStringLiteral("AES67Stream_dev"), stream->name() });
        else
            elements.append({ QStringLiteral("AES67Stream_Channel"),
                stream->name() + QStringLiteral("@%1").arg(item->childNumber()) });
    }
    return DevTreeDrag::document(elements);
}

// The base handler is not called, so QTreeView does no drag-selection of its own.
void AES67StreamTreeView::mouseMoveEvent(QMouseEvent *event)
{
    if (DevTreeDrag::startsDrag(event->buttons(), event->pos()))
        DevTreeDrag::run(this, dragDocument());
}
