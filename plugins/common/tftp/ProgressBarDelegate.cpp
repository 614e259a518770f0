#include "ProgressBarDelegate.h"

#include <QProgressBar>

#include "DevList.h"
#include "UpdateDev.h"

ProgressBarDelegate::ProgressBarDelegate(QObject *parent)
    : StyledCellDelegate(parent)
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
    bar.setStyleSheet(style());
    // A value outside the range leaves the bar in its reset state: empty, no text.
    bar.setValue(rows.at(index.row())->progress());
    bar.resize(option.rect.size());
    renderCell(bar, painter, option.rect.topLeft());
}
