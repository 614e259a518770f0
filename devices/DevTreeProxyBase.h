#pragma once

#include <QSortFilterProxyModel>

class DevTreeHost;
class DevTreeItemBase;

// Search text and model filter shared by the device-tree proxies. Child rows are judged by
// their top-level row, so channels follow their device.
class DevTreeProxyBase : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit DevTreeProxyBase(QObject *parent = nullptr);

    QString searchText() const { return m_search; }
    QString filterText() const { return m_filter; }
    DevTreeHost *host() const { return m_host; }
    void setHost(DevTreeHost *host) { m_host = host; }

public slots:
    void updateSearch(QString text);
    void updateFilter(QString text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    DevTreeItemBase *sourceItem(const QModelIndex &sourceIndex) const;

    QString m_search;
    QString m_filter;
    DevTreeHost *m_host = nullptr;
};
