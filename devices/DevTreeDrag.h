#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QString>

class QAbstractItemView;
class QFontMetrics;
class QMimeData;
class QPoint;
class DevTreeItemBase;

// Building blocks of the device-tree drags, usable without a mouse.
namespace DevTreeDrag {

using Element = QPair<QString, QString>; // element name, text

// A move with the left button held starts a drag once the cursor, measured from the view's
// origin, is at least the start-drag distance away.
bool startsDrag(Qt::MouseButtons buttons, const QPoint &pos);

// The "application/xml" document: MIME_DATA holding one text element per entry.
QByteArray document(const QList<Element> &elements);
QMimeData *mimeData(const QByteArray &document);

// The picture under the cursor: the text on a rounded, shaded label, scaled to 50 pixels wide.
QPixmap pixmap(const QString &text, const QFontMetrics &metrics);

// Starts the drag of the view's selection: the document, and the picture of the first
// selected row's record name. Returns when the drag has ended.
void run(QAbstractItemView *view, const QByteArray &document);

// The source items behind the view's selection, in selection order, through any proxies.
QList<DevTreeItemBase *> selectedSourceItems(const QAbstractItemView *view);

} // namespace DevTreeDrag
