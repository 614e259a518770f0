/*
 * Tree node restricted to control devices: setData() refuses other types, and record() checks the
 * type again before it casts.
 */
#include "VCTRLDeviceTreeItem.h"

#include "VCTRLDevice.h"

VCTRLDeviceTreeItem::VCTRLDeviceTreeItem(QObject *source, QObject *parent)
    : DevTreeItemBase(source, parent)
{ }

VCTRLDeviceTreeItem *VCTRLDeviceTreeItem::child(int row) const
{
    return static_cast<VCTRLDeviceTreeItem *>(childItem(row));
}

QVariant VCTRLDeviceTreeItem::data() const
{
    VCTRLDevice *d = record();
    return d ? QVariant::fromValue(d) : QVariant();
}

bool VCTRLDeviceTreeItem::setData(const QVariant &value)
{
    // A value without a taDevice gives null, which passes the type test and is handed to
    // setDevice().
    taDevice *d = qobject_cast<taDevice *>(value.value<QObject *>());
    if (d && d->devType() != taDevice::DEV_TYPE_CTRL)
        return false;
    setDevice(d);
    return true;
}

VCTRLDevice *VCTRLDeviceTreeItem::record() const
{
    taDevice *d = device();
    // The type tag alone decides the cast, so DEV_TYPE_CTRL may be set on VCTRLDevice objects
    // only.
    return d && d->devType() == taDevice::DEV_TYPE_CTRL ? static_cast<VCTRLDevice *>(d) : nullptr;
}

DevTreeItemBase *VCTRLDeviceTreeItem::makeChild()
{
    return new VCTRLDeviceTreeItem(source(), this);
}
