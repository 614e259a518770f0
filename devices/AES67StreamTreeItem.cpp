/*
 * Binds a tree row to a stream record; stream rows and their channel rows use the same type.
 */
#include "AES67StreamTreeItem.h"

#include "AES67Stream.h"

AES67StreamTreeItem::AES67StreamTreeItem(QObject *source, QObject *parent)
    : DevTreeItemBase(source, parent)
{ }

AES67StreamTreeItem *AES67StreamTreeItem::child(int row) const
{
    return static_cast<AES67StreamTreeItem *>(childItem(row));
}

QVariant AES67StreamTreeItem::data() const
{
    AES67Stream *d = record();
    return d ? QVariant::fromValue(d) : QVariant();
}

// Refuses a device record of another type and leaves the row as it was; a value holding no device
// clears it.
bool AES67StreamTreeItem::setData(const QVariant &value)
{
    taDevice *d = qobject_cast<taDevice *>(value.value<QObject *>());
    if (d && d->devType() != taDevice::DEV_TYPE_AES67_STREAM)
        return false;
    setDevice(d);
    return true;
}

// The type is tested before the cast, and a row bound to nothing yields null.
AES67Stream *AES67StreamTreeItem::record() const
{
    taDevice *d = device();
    return d && d->devType() == taDevice::DEV_TYPE_AES67_STREAM ? static_cast<AES67Stream *>(d)
                                                                : nullptr;
}

DevTreeItemBase *AES67StreamTreeItem::makeChild()
{
    return new AES67StreamTreeItem(source(), this);
}
