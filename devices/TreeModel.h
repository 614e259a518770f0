#pragma once

#include "DevTreeModelBase.h"

class TreeItem;

// The Dante devices, each with its transmit channels and then its receive channels.
class TreeModel : public DevTreeModelBase
{
    Q_OBJECT
public:
    TreeModel(QObject *source, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    TreeItem *getItem(const QModelIndex &index) const;

    static QString compromisedToolTip();
};
