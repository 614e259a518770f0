#pragma once

#include "taDevice.h"

#include <QAbstractItemModel>
#include <QHash>

class DevTreeItemBase;
class DevTreeHost;

// The item-model operations the four device trees share; each tree adds its data().
class DevTreeModelBase : public QAbstractItemModel
{
    Q_OBJECT
public:
    ~DevTreeModelBase() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
        int role = Qt::EditRole) override;
    bool insertRows(int position, int rows, const QModelIndex &parent = {}) override;
    bool insertColumns(int position, int columns, const QModelIndex &parent = {}) override;
    bool removeRows(int position, int rows, const QModelIndex &parent = {}) override;
    bool removeColumns(int position, int columns, const QModelIndex &parent = {}) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    DevTreeItemBase *getItemBase(const QModelIndex &index) const;
    DevTreeItemBase *rootItem() const { return m_root; }
    QObject *source() const { return m_source; }
    bool isTopLevel(const DevTreeItemBase *item) const;
    // The first top-level row that shows the record; -1 when none does.
    int topLevelRow(const taDevice *device) const;

    DevTreeHost *host() const { return m_host; }
    void setHost(DevTreeHost *host) { m_host = host; }

protected:
    DevTreeModelBase(QObject *source, DevTreeItemBase *root, taDevice::e_dev_type recordType,
        const QString &header, QObject *parent);
    // True when the list the tree shows holds no record: then no row shows anything.
    bool sourceIsEmpty() const;
    // Normal weight and style; bold or italic by whether a plug-in serves a present device
    // (when markPlugin), struck out when absent.
    static QFont rowFont(const taDevice *device, bool markPlugin = true);

private:
    DevTreeItemBase *m_root;
    // Top-level items by the record they show, so a record's row is found without a scan.
    mutable QHash<const taDevice *, DevTreeItemBase *> m_rowItems;
    QObject *m_source;
    taDevice::e_dev_type m_recordType;
    QString m_header;
    DevTreeHost *m_host = nullptr;
};
