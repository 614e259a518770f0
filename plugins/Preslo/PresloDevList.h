// The preset loader's device table: one row per present device of the file's product.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QMap>
#include <QPointer>
#include <QStyledItemDelegate>

#include "StyledCellDelegate.h"

#include "taDevice.h"

class Preslo_MainWindow;
class taDevices;

class PresloDev : public QObject
{
    Q_OBJECT
public:
    explicit PresloDev(taDevice *device = nullptr);

    // The host's record; null once the host has deleted it.
    QPointer<taDevice> device;
    int status = 0; // 0 waiting, 1 loading, 2 done, 3 failed
    int progress = 0;
    bool checked = false;
    bool presetUnsupported = false;
    // Why the device's plug-in refused the file, in the model's own words; empty when it said
    // nothing more than no.
    QString refusal;
};

namespace Preslo {

// The product name the table lists devices for; the window implements it.
class ProductSource
{
public:
    virtual ~ProductSource() = default;
    virtual QString getProductName() const = 0;
    virtual void handleRowClick(const QModelIndex &index) = 0;
};

class DevList : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit DevList(QObject *parent, ProductSource *window);
    ~DevList() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setDevices(taDevices *devices) { m_devices = devices; }
    taDevices *devices() const { return m_devices; }
    QList<PresloDev *> rowDevs() const { return m_rows.values(); }
    PresloDev *rowDev(int row) const;
    // Whether a device record belongs in the table for this product.
    static bool takes(const taDevice *device, const QString &product);
    // The progress cell's text: the refusal, the lock, or the percentage.
    static QString progressText(const PresloDev *row);

public slots:
    void handleDevicesChanged();
    void handleRowClick(QModelIndex idx);
    void resetProgressValues();
    // A row whose fields changed: repaint it.
    void rowChanged(PresloDev *row);

private:
    ProductSource *m_window;
    taDevices *m_devices = nullptr;
    QMap<QString, PresloDev *> m_rows;
    QIcon m_checked;
    QIcon m_unchecked;
};

class ProgressBarDelegate : public StyledCellDelegate
{
    Q_OBJECT
public:
    explicit ProgressBarDelegate(QObject *parent = nullptr);
    void setTable(DevList *table) { m_table = table; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QPointer<DevList> m_table;
};

} // namespace Preslo
