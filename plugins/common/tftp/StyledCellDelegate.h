#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class QPainter;

// Paints cells with throw-away widgets that carry the style sheet of the widget owning the
// delegate (its parent, when that is a widget).
class StyledCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit StyledCellDelegate(QObject *parent = nullptr);

protected:
    // The owner's style sheet; empty without one.
    QString style() const;
    // Draws the widget with its background and children, its top left corner at at.
    static void renderCell(QWidget &widget, QPainter *painter, const QPoint &at);

private:
    QPointer<QWidget> m_styleSource;
};
