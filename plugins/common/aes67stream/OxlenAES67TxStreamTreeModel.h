#pragma once

#include "DevTreeModelBase.h"

class AES67Device;
class OxlenAes67TxStream;
class OxlenAES67TxStreamTreeItem;

// The device's own transmit streams (top level, row = stream index) and their channel slots
// (children, row = slot), drawn from the AES67 record each row holds (set with the edit role
// as a taDevice*); one column, the device-tree models' row operations.
class OxlenAES67TxStreamTreeModel : public DevTreeModelBase
{
    Q_OBJECT
public:
    explicit OxlenAES67TxStreamTreeModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    // The name of the record in the first row.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    OxlenAES67TxStreamTreeItem *getItem(const QModelIndex &index) const;
    OxlenAES67TxStreamTreeItem *rootItem() const;

    // The AES67 record of an item (null unless it is one) and the stream an item stands for.
    static AES67Device *aes67Record(const OxlenAES67TxStreamTreeItem *item);
    OxlenAes67TxStream *streamOf(const OxlenAES67TxStreamTreeItem *item) const;
};
