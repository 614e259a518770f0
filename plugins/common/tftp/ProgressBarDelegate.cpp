#include "ProgressBarDelegate.h"

#include <QPainter>
#include <QProgressBar>

#include "DevList.h"
#include "UpdateDev.h"

ProgressBarDelegate::ProgressBarDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_styleSource(qobject_cast<QWidget *>(parent))
{
}

void ProgressBarDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!m_model)
        return;
    const QList<UpdateDev *> rows = m_model->devices();
    if (index.row() < 0 || index.row() >= rows.size())
        return;
    QProgressBar bar;
    bar.setStyleSheet(m_styleSource ? m_styleSource->styleSheet() : QString());
    // A value outside the range leaves the bar in its reset state: empty, no text.
    bar.setValue(rows.at(index.row())->progress());
    bar.resize(option.rect.size());
    painter->save();
    painter->translate(option.rect.topLeft());
    bar.render(painter, QPoint(), QRegion(),
        QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->restore();
}
