#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QString>

class UpdateDev;

// The devices of an update dialog, one row each in name order: a check mark, the name and a
// progress column that ProgressBarDelegate paints.
class DevList : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit DevList(QObject *parent = nullptr);
    ~DevList() override;

    void addDevice(const QString &name);
    UpdateDev *device(const QString &name) const;
    QList<UpdateDev *> devices() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void updateStatus(QString status);

public slots:
    void resetProgressValues();

private:
    QMap<QString, UpdateDev *> m_devices;
    QIcon m_checked;
};
