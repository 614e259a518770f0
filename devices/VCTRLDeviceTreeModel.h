/*
 * Control device tree model; getItem() returns the node in its own type.
 */
#pragma once

#include "PlainDevTreeModel.h"

class VCTRLDeviceTreeItem;

class VCTRLDeviceTreeModel : public PlainDevTreeModel
{
    Q_OBJECT
public:
    VCTRLDeviceTreeModel(QObject *source, QObject *parent = nullptr);

    VCTRLDeviceTreeItem *getItem(const QModelIndex &index) const;
};
