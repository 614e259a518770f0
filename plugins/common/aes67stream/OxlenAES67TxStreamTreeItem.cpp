/*
 * Gives the transmit tree's rows their record type: the base class keeps the children and the
 * device pointer, and the methods here cast or wrap them. The casts in child and parentItem rely
 * on makeChild creating children of this same class.
 */
#include "OxlenAES67TxStreamTreeItem.h"

OxlenAES67TxStreamTreeItem::OxlenAES67TxStreamTreeItem(QObject *parent)
    : DevTreeItemBase(nullptr, parent)
{ }

OxlenAES67TxStreamTreeItem *OxlenAES67TxStreamTreeItem::child(int row) const
{
    return static_cast<OxlenAES67TxStreamTreeItem *>(childItem(row));
}

OxlenAES67TxStreamTreeItem *OxlenAES67TxStreamTreeItem::parentItem() const
{
    return static_cast<OxlenAES67TxStreamTreeItem *>(DevTreeItemBase::parentItem());
}

QVariant OxlenAES67TxStreamTreeItem::data(int) const
{
    return QVariant::fromValue(device());
}

bool OxlenAES67TxStreamTreeItem::setData(taDevice *record)
{
    setDevice(record);
    return true;
}

DevTreeItemBase *OxlenAES67TxStreamTreeItem::makeChild()
{
    return new OxlenAES67TxStreamTreeItem(this);
}
