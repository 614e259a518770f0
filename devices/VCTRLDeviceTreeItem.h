/*
 * A tree node whose typed accessors spare callers the casts from DevTreeItemBase and taDevice;
 * makeChild() keeps children of the same type.
 */
#pragma once

#include "DevTreeItemBase.h"

#include <QVariant>

class VCTRLDevice;

class VCTRLDeviceTreeItem : public DevTreeItemBase
{
    Q_OBJECT
public:
    VCTRLDeviceTreeItem(QObject *source, QObject *parent);

    VCTRLDeviceTreeItem *child(int row) const;
    QVariant data() const;
    bool setData(const QVariant &value);
    VCTRLDevice *record() const;

protected:
    DevTreeItemBase *makeChild() override;
};
