/*
 * Tree row for AES67 streams and their channels, which differ by depth in the tree, not by class.
 */
#pragma once

#include "DevTreeItemBase.h"

#include <QVariant>

class AES67Stream;

class AES67StreamTreeItem : public DevTreeItemBase
{
    Q_OBJECT
public:
    AES67StreamTreeItem(QObject *source, QObject *parent);

    AES67StreamTreeItem *child(int row) const;
    QVariant data() const;
    bool setData(const QVariant &value);
    AES67Stream *record() const;

protected:
    DevTreeItemBase *makeChild() override;
};
