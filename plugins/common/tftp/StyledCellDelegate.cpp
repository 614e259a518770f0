/*
 * Renders a temporary widget into a view cell, styled like the widget that owns the delegate.
 */
#include "StyledCellDelegate.h"

#include <QPainter>
#include <QWidget>

StyledCellDelegate::StyledCellDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_styleSource(qobject_cast<QWidget *>(parent))
{
}

QString StyledCellDelegate::style() const
{
    return m_styleSource ? m_styleSource->styleSheet() : QString();
}

void StyledCellDelegate::renderCell(QWidget &widget, QPainter *painter, const QPoint &at)
{
    painter->save();
    // The shift puts the widget's origin on the cell; restore() undoes it for later painting.
    painter->translate(at);
    widget.render(painter, QPoint(), QRegion(),
        QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->restore();
}
