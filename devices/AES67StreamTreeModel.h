#pragma once

#include "DevTreeModelBase.h"

class AES67StreamTreeItem;
class AES67Stream;

// AES67 multicast streams with their channels. Streams are coloured by what the device of
// the open control window reports about its own subscription to them.
class AES67StreamTreeModel : public DevTreeModelBase
{
    Q_OBJECT
public:
    AES67StreamTreeModel(QObject *source, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    AES67StreamTreeItem *getItem(const QModelIndex &index) const;

private:
    QColor streamColour(const AES67Stream *stream) const;
};
