/*
 * Draws a two-level tree whose items hold only an AES67 record and their position. A top-level row
 * number is the stream index and a child's row number is the channel slot, so data looks the
 * stream up in the record's transmit list each time it is asked. That path runs from data through
 * streamOf to aes67Record, and a null at any step leaves the cell empty.
 */
#include "OxlenAES67TxStreamTreeModel.h"

#include "AES67Device.h"
#include "OxlenAES67TxStreamTreeItem.h"
#include "OxlenAes67DevData.h"

#include <QColor>

OxlenAES67TxStreamTreeModel::OxlenAES67TxStreamTreeModel(QObject *parent)
    : DevTreeModelBase(nullptr, new OxlenAES67TxStreamTreeItem, taDevice::DEV_TYPE_AES67, QString(), parent)
{ }

OxlenAES67TxStreamTreeItem *OxlenAES67TxStreamTreeModel::getItem(const QModelIndex &index) const
{
    return static_cast<OxlenAES67TxStreamTreeItem *>(getItemBase(index));
}

OxlenAES67TxStreamTreeItem *OxlenAES67TxStreamTreeModel::rootItem() const
{
    return static_cast<OxlenAES67TxStreamTreeItem *>(DevTreeModelBase::rootItem());
}

AES67Device *OxlenAES67TxStreamTreeModel::aes67Record(const OxlenAES67TxStreamTreeItem *item)
{
    // The device type is compared before the static_cast, which makes no check of its own.
    taDevice *record = item ? item->record() : nullptr;
    if (!record || record->devType() != taDevice::DEV_TYPE_AES67)
        return nullptr;
    return static_cast<AES67Device *>(record);
}

OxlenAes67TxStream *OxlenAES67TxStreamTreeModel::streamOf(const OxlenAES67TxStreamTreeItem *item) const
{
    if (!item || item == rootItem())
        return nullptr;
    // A slot has no stream number of its own, so the index comes from its parent row. An item
    // below a slot has a parent that is not top level and gets null.
    const OxlenAES67TxStreamTreeItem *top = isTopLevel(item) ? item : item->parentItem();
    if (!isTopLevel(top))
        return nullptr;
    // The record is read from the item itself, not from its parent, so a slot shows nothing until
    // its own record is set.
    AES67Device *dev = aes67Record(item);
    if (!dev || !dev->oxlenDevData())
        return nullptr;
    const OxlenAes67TxStreams *streams = dev->oxlenDevData()->txStreams();
    const int k = top->childNumber();
    return k >= 0 && k < streams->count() ? streams->at(k) : nullptr;
}

QVariant OxlenAES67TxStreamTreeModel::data(const QModelIndex &index, int role) const
{
    const OxlenAES67TxStreamTreeItem *item = getItem(index);
    OxlenAes67TxStream *stream = streamOf(item);
    if (!stream)
        return QVariant();
    if (role == Qt::DisplayRole) {
        if (isTopLevel(item)) {
            return QStringLiteral("%1 : [%2] - %3")
                .arg(stream->name(), stream->multicastAddr().toString(),
                    stream->multicastEnable() ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
        }
        const int j = item->childNumber();
        const QVector<quint8> channels = stream->channels();
        // The slot must lie inside both the channel count and the stored list: with a count of 8
        // and 2 stored bytes, slot 2 stays empty.
        if (j < 0 || j >= stream->numChannels() || j >= channels.size())
            return QVariant();
        return QStringLiteral("%1").arg(channels.at(j));
    }
    if (role == Qt::ForegroundRole)
        return QColor(stream->multicastEnable() ? Qt::green : Qt::white);
    return QVariant();
}

QVariant OxlenAES67TxStreamTreeModel::headerData(int, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    const OxlenAES67TxStreamTreeItem *first = rootItem()->child(0);
    if (!first || !first->record())
        return QVariant();
    return first->record()->name();
}
