/*
 * Binds one tree row to a device record and hands it out only when its type is AES67.
 */
#include "AES67DeviceTreeItem.h"

#include "AES67Device.h"

AES67DeviceTreeItem::AES67DeviceTreeItem(QObject *source, QObject *parent)
    : DevTreeItemBase(source, parent)
{ }

AES67DeviceTreeItem *AES67DeviceTreeItem::child(int row) const
{
    return static_cast<AES67DeviceTreeItem *>(childItem(row));
}

QVariant AES67DeviceTreeItem::data() const
{
    AES67Device *d = record();
    return d ? QVariant::fromValue(d) : QVariant();
}

// A null or non-object value clears the row and returns true; only a device record of another type
// is refused, leaving the row unchanged.
bool AES67DeviceTreeItem::setData(const QVariant &value)
{
    taDevice *d = qobject_cast<taDevice *>(value.value<QObject *>());
    if (d && d->devType() != taDevice::DEV_TYPE_AES67)
        return false;
    setDevice(d);
    return true;
}

AES67Device *AES67DeviceTreeItem::record() const
{
    taDevice *d = device();
    return d && d->devType() == taDevice::DEV_TYPE_AES67 ? static_cast<AES67Device *>(d) : nullptr;
}

DevTreeItemBase *AES67DeviceTreeItem::makeChild()
{
    return new AES67DeviceTreeItem(source(), this);
}
