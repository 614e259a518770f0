/*
 * Gives tree nodes typed access to Dante records over the generic record pointer in the base
 * class.
 */
#include "TreeItem.h"

#include "DanteDevice.h"

TreeItem::TreeItem(QObject *source, QObject *parent)
    : DevTreeItemBase(source, parent)
{ }

TreeItem *TreeItem::child(int row) const
{
    // The cast holds because makeChild() builds TreeItem nodes.
    return static_cast<TreeItem *>(childItem(row));
}

QVariant TreeItem::data() const
{
    DanteDevice *d = danteDevice();
    return d ? QVariant::fromValue(d) : QVariant();
}

bool TreeItem::setData(DanteDevice *device)
{
    setDevice(device);
    return true;
}

DanteDevice *TreeItem::danteDevice() const
{
    taDevice *d = device();
    // The kind is checked before the cast, so a record of another kind gives null.
    return d && d->devType() == taDevice::DEV_TYPE_DANTE ? static_cast<DanteDevice *>(d) : nullptr;
}

DevTreeItemBase *TreeItem::makeChild()
{
    return new TreeItem(source(), this);
}
