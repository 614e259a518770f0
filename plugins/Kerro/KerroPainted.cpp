/*
 * Tells plain and Control left-button presses apart and manages picture arrays that belong to the
 * caller: load fills the slots, paint draws from them and release empties them.
 */
#include "KerroPainted.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace KerroPainted {

Press leftPress(const QEvent *e)
{
    if (e->type() != QEvent::MouseButtonPress)
        return Press::None;
    const auto *mouse = static_cast<const QMouseEvent *>(e);
    if (mouse->button() != Qt::LeftButton)
        return Press::None;
    return mouse->modifiers() == Qt::ControlModifier ? Press::Control : Press::Plain;
}

void paint(QWidget *widget, QPixmap *const *pictures, int count, int index, int width, int height)
{
    if (index < 0 || index >= count || !pictures[index])
        return;
    QPainter painter(widget);
    painter.drawPixmap(QRect(0, 0, width, height), *pictures[index]);
}

void load(QPixmap **pictures, const char *const *names, int count, const QString &folder)
{
    for (int i = 0; i < count; ++i) {
        // The old picture goes first, so load can run again on the same array. Each slot must
        // therefore start out null or hold a live picture.
        delete pictures[i];
        pictures[i] = new QPixmap(folder + QLatin1String(names[i]));
    }
}

void release(QPixmap **pictures, int count)
{
    for (int i = 0; i < count; ++i) {
        delete pictures[i];
        pictures[i] = nullptr;
    }
}

} // namespace KerroPainted
