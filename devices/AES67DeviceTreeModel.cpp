/*
 * Sets up the plain device tree with an AES67 root item, whose type lets getItem downcast the
 * base's items.
 */
#include "AES67DeviceTreeModel.h"

#include "AES67DeviceTreeItem.h"

AES67DeviceTreeModel::AES67DeviceTreeModel(QObject *source, QObject *parent)
    : PlainDevTreeModel(source, new AES67DeviceTreeItem(source, nullptr), taDevice::DEV_TYPE_AES67,
        QStringLiteral("AES67 Devices"), parent)
{ }

AES67DeviceTreeItem *AES67DeviceTreeModel::getItem(const QModelIndex &index) const
{
    return static_cast<AES67DeviceTreeItem *>(getItemBase(index));
}
