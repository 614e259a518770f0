/*
 * Builds and runs drags from a device tree. run maps the view's selection to source items, wraps
 * the XML in mime data and paints the first item's record name as the drag picture. An empty
 * selection ends it before a drag object exists. The other functions keep no state between calls
 * and can be used on their own.
 */
#include "DevTreeDrag.h"

#include "DevTreeItemBase.h"
#include "DevTreeModelBase.h"
#include "taDevice.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QImage>
#include <QItemSelectionModel>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QXmlStreamWriter>

bool DevTreeDrag::startsDrag(Qt::MouseButtons buttons, const QPoint &pos)
{
    // Manhattan length is |x| + |y|: with a start distance of 10, (6, 5) gives 11 and starts a
    // drag.
    return (buttons & Qt::LeftButton) && pos.manhattanLength() >= QApplication::startDragDistance();
}

QByteArray DevTreeDrag::document(const QList<Element> &elements)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("MIME_DATA"));
    for (const Element &e : elements)
        writer.writeTextElement(e.first, e.second);
    writer.writeEndElement();
    writer.writeEndDocument();
    return bytes;
}

QMimeData *DevTreeDrag::mimeData(const QByteArray &document)
{
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("application/xml"), document);
    return mime;
}

QPixmap DevTreeDrag::pixmap(const QString &text, const QFontMetrics &metrics)
{
    const QSize textSize = metrics.size(Qt::TextSingleLine, text);
    // 12 extra pixels leave a margin of 6 on each side of the text, matching the text origin (6,
    // 6) below.
    QImage image(
        textSize.width() + 12, textSize.height() + 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 0, 0));

    QLinearGradient gradient(0, 0, 0, image.height() - 1);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(0.2, QColor(200, 200, 255));
    gradient.setColorAt(0.8, QColor(200, 200, 255));
    gradient.setColorAt(1, QColor(127, 127, 200));

    QPainter painter;
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(gradient);
    // The half-pixel inset centres the one-pixel outline on the edge pixels, so it is not cut off.
    painter.drawRoundedRect(
        QRectF(0.5, 0.5, image.width() - 1, image.height() - 1), 25, 25, Qt::RelativeSize);
    QFont font;
    font.setStyleStrategy(QFont::ForceOutline);
    painter.setFont(font);
    painter.setBrush(Qt::black);
    painter.drawText(QRect(QPoint(6, 6), textSize), Qt::AlignCenter, text);
    painter.end();
    // Keeps the aspect ratio: 100 by 24 becomes 50 by 12, and labels narrower than 50 are
    // enlarged.
    return QPixmap::fromImage(image.scaledToWidth(50));
}

QList<DevTreeItemBase *> DevTreeDrag::selectedSourceItems(const QAbstractItemView *view)
{
    QList<DevTreeItemBase *> items;
    if (!view || !view->selectionModel())
        return items;
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    for (QModelIndex index : selected) {
        // Views may stack proxies, so unwrap until the model is no proxy; an index that maps to
        // nothing has a null model and is dropped below.
        while (auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model()))
            index = proxy->mapToSource(index);
        auto *model = qobject_cast<const DevTreeModelBase *>(index.model());
        if (model && index.isValid())
            items.append(model->getItemBase(index));
    }
    return items;
}

void DevTreeDrag::run(QAbstractItemView *view, const QByteArray &document)
{
    const QList<DevTreeItemBase *> items = selectedSourceItems(view);
    if (items.isEmpty())
        return;
    const taDevice *first = items.first()->device();
    // Qt deletes the drag object itself after exec, so it is not deleted here.
    auto *drag = new QDrag(view);
    drag->setMimeData(mimeData(document));
    drag->setPixmap(pixmap(first ? first->name() : QString(), view->fontMetrics()));
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}
