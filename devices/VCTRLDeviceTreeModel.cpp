/*
 * Ties the plain device tree to control devices by giving the base a root item, a type and a
 * title.
 */
#include "VCTRLDeviceTreeModel.h"

#include "VCTRLDeviceTreeItem.h"

VCTRLDeviceTreeModel::VCTRLDeviceTreeModel(QObject *source, QObject *parent)
    : PlainDevTreeModel(source, new VCTRLDeviceTreeItem(source, nullptr), taDevice::DEV_TYPE_CTRL,
        QStringLiteral("Control Devices"), parent)
{ }

VCTRLDeviceTreeItem *VCTRLDeviceTreeModel::getItem(const QModelIndex &index) const
{
    // Holds because the root is a VCTRLDeviceTreeItem and its makeChild() creates the same type.
    return static_cast<VCTRLDeviceTreeItem *>(getItemBase(index));
}
