/*
 * Narrows and sorts a device tree by name text and plug-in model. Each update slot stores its text
 * and invalidates the filter, which makes Qt ask filterAcceptsRow() again, while lessThan() orders
 * top-level rows by name. Without a DevTreeModelBase as source model, rows are accepted unfiltered
 * and compare as equal.
 */
#include "DevTreeProxyBase.h"

#include "DevTreeHost.h"
#include "DevTreeItemBase.h"
#include "DevTreeModelBase.h"
#include "taDevice.h"

DevTreeProxyBase::DevTreeProxyBase(QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_host(dynamic_cast<DevTreeHost *>(parent))
{ }

void DevTreeProxyBase::updateSearch(QString text)
{
    m_search = text;
    invalidateFilter();
}

void DevTreeProxyBase::updateFilter(QString text)
{
    m_filter = text;
    invalidateFilter();
}

DevTreeItemBase *DevTreeProxyBase::sourceItem(const QModelIndex &sourceIndex) const
{
    auto *model = qobject_cast<DevTreeModelBase *>(sourceModel());
    // An invalid index would give the model's root, so it is turned into null here.
    return model && sourceIndex.isValid() ? model->getItemBase(sourceIndex) : nullptr;
}

bool DevTreeProxyBase::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    auto *model = qobject_cast<DevTreeModelBase *>(sourceModel());
    if (!model)
        return true;
    const DevTreeItemBase *item = sourceParent.isValid() ? model->getItemBase(sourceParent)
                                                         : model->rootItem()->childItem(sourceRow);
    const taDevice *device = item ? item->device() : nullptr;
    if (!device)
        return true;
    bool accepted = true;
    if (!m_search.isEmpty())
        accepted = device->name().contains(m_search, Qt::CaseSensitive);
    if (!m_filter.isEmpty()) {
        TavroPluginFactory *factory = device->pluginFactory();
        // The filter must equal a whole model name, while the search matches any part of the
        // device name. When set, the filter's answer replaces the search result.
        accepted = factory && m_host && m_host->pluginModelNames(factory).contains(m_filter);
    }
    return accepted;
}

bool DevTreeProxyBase::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    auto *model = qobject_cast<DevTreeModelBase *>(sourceModel());
    const DevTreeItemBase *l = sourceItem(left);
    const DevTreeItemBase *r = sourceItem(right);
    // False in both directions means equal, so channel rows aren't ordered by name.
    if (!model || !model->isTopLevel(l) || !model->isTopLevel(r) || !l->device() || !r->device())
        return false;
    return l->device()->name() < r->device()->name();
}
