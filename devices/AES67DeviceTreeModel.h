/*
 * Tree model listing AES67 devices, with behaviour inherited from PlainDevTreeModel and a typed
 * getItem.
 */
#pragma once

#include "PlainDevTreeModel.h"

class AES67DeviceTreeItem;

class AES67DeviceTreeModel : public PlainDevTreeModel
{
    Q_OBJECT
public:
    AES67DeviceTreeModel(QObject *source, QObject *parent = nullptr);

    AES67DeviceTreeItem *getItem(const QModelIndex &index) const;
};
