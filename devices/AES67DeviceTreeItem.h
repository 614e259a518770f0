/*
 * Tree row for AES67 devices; makeChild creates rows of this same type, which lets child downcast
 * what the base returns.
 */
#pragma once

#include "DevTreeItemBase.h"

#include <QVariant>

class AES67Device;

class AES67DeviceTreeItem : public DevTreeItemBase
{
    Q_OBJECT
public:
    AES67DeviceTreeItem(QObject *source, QObject *parent);

    AES67DeviceTreeItem *child(int row) const;
    QVariant data() const;
    bool setData(const QVariant &value);
    AES67Device *record() const;

protected:
    DevTreeItemBase *makeChild() override;
};
