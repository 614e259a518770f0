#pragma once

#include "DevTreeItemBase.h"
#include "taDevice.h"

#include <QVariant>

// One row of the transmit stream tree: a stream (top level) or one of its channel slots.
// The row's record is a watched pointer, so a record that goes reads as none.
class OxlenAES67TxStreamTreeItem : public DevTreeItemBase
{
    Q_OBJECT
public:
    explicit OxlenAES67TxStreamTreeItem(QObject *parent = nullptr);

    OxlenAES67TxStreamTreeItem *child(int row) const;
    OxlenAES67TxStreamTreeItem *parentItem() const;
    // The record as a QVariant holding taDevice* (null when none).
    QVariant data(int column) const;
    taDevice *record() const { return device(); }
    bool setData(taDevice *record);

protected:
    DevTreeItemBase *makeChild() override;
};
