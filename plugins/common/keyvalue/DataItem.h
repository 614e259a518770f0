#pragma once

#include <QObject>
#include <QVariant>

class BaseDataModel;

// One parameter of a BaseDataModel; made only by BaseDataModel::addItem, owned by the model.
class DataItem : public QObject
{
    Q_OBJECT

public:
    QVariant value() const { return m_value; }
    bool inSnapshot() const { return m_inSnapshot; }
    // Silent, like BaseDataModel::setItemData.
    void setValue(const QVariant &value) { m_value = value; }

private:
    friend class BaseDataModel;
    DataItem(const QVariant &value, bool inSnapshot, QObject *parent);

    QVariant m_value;
    bool m_inSnapshot;
};
