#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QMap>
#include <QStyledItemDelegate>

#include "StyledCellDelegate.h"

class RondelDev;
class RondelHost;
class taDevices;

namespace Rondel {

// The devices the selected package fits, one row each in name order, wired to the window's
// workers; which rows may be checked and what their cells show.
class DevList : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Column
    {
        LockColumn,
        CheckColumn,
        NameColumn,
        VersionColumn,
        StatusColumn,
        ProgressColumn
    };

    explicit DevList(QObject *parent = nullptr);
    ~DevList() override;

    static void initResources();

    void setDanteList(taDevices *list) { danteList = list; }
    void setAes67List(taDevices *list) { aes67List = list; }
    void setControlList(taDevices *list) { controlList = list; }
    taDevices *danteDevices() const { return danteList; }
    taDevices *aes67Devices() const { return aes67List; }
    taDevices *controlDevices() const { return controlList; }

    QList<RondelDev *> devices() const { return rows.values(); }
    RondelDev *findRow(const QString &name) const { return rows.value(name); }
    QModelIndex indexOf(const QString &name, int column) const;
    bool belowMinimumVersion(RondelDev *row) const;
    // A Dante row whose record carries the Dante lock or the parameter lock.
    static bool hasLock(const RondelDev *row);
    // Locked for the window: a lock, or below the package's minimum versions.
    bool isBlocked(RondelDev *row) const;
    void resetRow(RondelDev *row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The two lines of the status column and the message of the progress column (empty when
    // the bars show).
    QStringList statusLines(RondelDev *row) const;
    QStringList progressMessage(RondelDev *row) const;

signals:
    void logData(QString line);

public slots:
    void handleDevicesChanged();
    void handleRowClick(QModelIndex idx);
    void resetProgressValues();

private:
    bool anyList() const { return danteList || aes67List || controlList; }
    RondelDev *rowAt(int row) const;
    void wire(RondelDev *row, bool on);
    bool versionDiffers(RondelDev *row) const;
    bool belowWithMcu(RondelDev *row) const;

    RondelHost *host = nullptr;
    taDevices *danteList = nullptr;
    taDevices *aes67List = nullptr;
    taDevices *controlList = nullptr;
    QMap<QString, RondelDev *> rows;
    QIcon checkedIcon;
    QIcon uncheckedIcon;
    QIcon lockedIcon;
};

// A painter of one column of the table, in the style of the window that owns it.
class RowDelegate : public StyledCellDelegate
{
    Q_OBJECT

public:
    explicit RowDelegate(QObject *parent = nullptr);
    void setModel(DevList *model) { list = model; }

protected:
    RondelDev *rowOf(const QModelIndex &index) const;

    DevList *list = nullptr;
};

// Paints the status column: the step text over the step count.
class ProgressLabelDelegate : public RowDelegate
{
    Q_OBJECT

public:
    using RowDelegate::RowDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
};

// Paints the progress column: step and overall bars, or why the row cannot be updated.
class ProgressBarDelegate : public RowDelegate
{
    Q_OBJECT

public:
    using RowDelegate::RowDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
};

} // namespace Rondel
