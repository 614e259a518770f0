/*
 * Declares a tree node for Dante records, whose children are nodes of the same type.
 */
#pragma once

#include "DevTreeItemBase.h"

#include <QVariant>

class DanteDevice;

class TreeItem : public DevTreeItemBase
{
    Q_OBJECT
public:
    TreeItem(QObject *source, QObject *parent);

    TreeItem *child(int row) const;
    int childCount() const { return DevTreeItemBase::childCount(); }
    QVariant data() const;
    /* Always returns true; null is accepted and leaves the row without a record. */
    bool setData(DanteDevice *device);
    DanteDevice *danteDevice() const;

protected:
    DevTreeItemBase *makeChild() override;
};
