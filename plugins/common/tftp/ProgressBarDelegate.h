#pragma once

#include "StyledCellDelegate.h"

#include <QPointer>

class DevList;

// Paints a row's progress as a progress bar in the style of the dialog that owns the delegate.
class ProgressBarDelegate : public StyledCellDelegate
{
    Q_OBJECT

public:
    explicit ProgressBarDelegate(QObject *parent = nullptr);

    void setModel(DevList *model) { m_model = model; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

private:
    QPointer<DevList> m_model;
};
