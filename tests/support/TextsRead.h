#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QRect>
#include <QStringList>
#include <QWidget>

// The texts a user could not read: widgets given less room than their text asks for, and
// widgets whose boxes overlap one another. Each entry names the widget and the sizes.
inline QStringList unreadableTexts(const QList<QWidget *> &widgets)
{
    QStringList out;
    QList<QPair<QWidget *, QRect>> boxes;
    for (QWidget *w : widgets) {
        if (!w || !w->isVisible())
            continue;
        const QSize hint = w->sizeHint();
        const QString name = w->objectName().isEmpty() ? w->metaObject()->className()
                                                         : w->objectName();
        if (w->width() < hint.width() || w->height() < hint.height())
            out << QStringLiteral("%1 %2x%3 < %4x%5")
                       .arg(name)
                       .arg(w->width())
                       .arg(w->height())
                       .arg(hint.width())
                       .arg(hint.height());
        const QRect box(w->mapTo(w->window(), QPoint(0, 0)), w->size());
        for (const auto &other : boxes)
            if (other.second.intersects(box))
                out << QStringLiteral("%1 overlaps %2").arg(name, other.first->objectName());
        boxes.append(qMakePair(w, box));
    }
    return out;
}

// Every visible label, check box and button with a text under root.
inline QList<QWidget *> textWidgets(QWidget *root)
{
    QList<QWidget *> out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const auto *label = qobject_cast<QLabel *>(w);
        const auto *button = qobject_cast<QAbstractButton *>(w);
        if ((label && !label->text().isEmpty()) || (button && !button->text().isEmpty()))
            out << w;
    }
    return out;
}
