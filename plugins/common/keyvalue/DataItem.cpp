/*
 * Sets an item's first value and its fixed in-snapshot flag.
 */
#include "DataItem.h"

DataItem::DataItem(const QVariant &value, bool inSnapshot, QObject *parent)
    : QObject(parent)
    , m_value(value)
    , m_inSnapshot(inSnapshot)
{
}
