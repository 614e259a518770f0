#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class taDevice;

// One node of a device tree. The payload is watched, so a row whose record has gone shows
// nothing instead of reading freed memory.
class DevTreeItemBase : public QObject
{
    Q_OBJECT
public:
    DevTreeItemBase(QObject *source, QObject *parent);
    ~DevTreeItemBase() override;

    DevTreeItemBase *childItem(int row) const;
    int childCount() const { return m_children.size(); }
    int childNumber() const;
    bool insertChildren(int position, int count);
    bool removeChildren(int position, int count);
    DevTreeItemBase *parentItem() const { return m_parentItem; }
    QObject *source() const { return m_source; }
    taDevice *device() const { return m_payload.data(); }
    void setDevice(taDevice *device) { m_payload = device; }

protected:
    virtual DevTreeItemBase *makeChild() = 0;

private:
    QList<DevTreeItemBase *> m_children;
    DevTreeItemBase *m_parentItem = nullptr;
    QObject *m_source = nullptr;
    QPointer<taDevice> m_payload;
    mutable int m_rowHint = 0;
};
