#pragma once

#include "taDevice.h"

#include <QHash>
#include <QObject>
#include <QRecursiveMutex>
#include <QSet>
#include <QVector>

class taDevices : public QObject
{
    Q_OBJECT
public:
    explicit taDevices(QObject *parent = nullptr);
    ~taDevices() override;

    bool addDeviceByName(taDevice *device, taDevice::e_dev_type type);
    bool addDeviceByMac(taDevice *device, taDevice::e_dev_type type);
    void appendDevices(const taDevices *other);
    void removeDeviceByName(const QString &name, taDevice::e_dev_type type);

    taDevice *findByName(
        const QString &name, taDevice::e_dev_type type, int *index = nullptr) const;
    taDevice *findByMac(const QString &mac, taDevice::e_dev_type type, int *index = nullptr) const;
    taDevice *findByAddress(
        const QHostAddress &address, taDevice::e_dev_type type, int *index = nullptr) const;

    QVector<taDevice *> devices() const;
    // Whether the record is one of this list's, found by its address alone: the record is not
    // read, so a pointer that may be gone (a menu's, a queued call's) can be tested.
    bool holds(const taDevice *device) const;
    // Entry `index` of the list's records of that type, in list order (what a typed snapshot of
    // the list holds there); null when there is none.
    taDevice *entryOfType(taDevice::e_dev_type type, int index) const;

    void setDeviceAbsent(const QString &name, taDevice::e_dev_type type);
    void setDeviceAbsentByMac(const QString &mac, taDevice::e_dev_type type);
    void setDeviceAddress(taDevice *device, const QHostAddress &address);

    // The three-part and two-part parses, the same for every list.
    static quint32 threePartVersion(const QString &text);
    static quint32 twoPartVersion(const QString &text);
    static QString threePartText(quint32 version);
    static QString twoPartText(quint32 version);

    // Serialises membership changes against lookups made by socket workers on other threads.
    QRecursiveMutex *listLock() const { return &m_lock; }

    // A number that changes with every change of the records held (and differs between lists),
    // so a copy of the list can tell whether it is still current.
    quint64 membership() const;

signals:
    void DevicesChanged();

public slots:
    virtual void clear();
    virtual void emitDevicesChanged();
    virtual QString versionToString(quint32 version);
    virtual QString shortVersionToString(quint32 version);
    virtual quint32 versionFromString(const QString &text);
    virtual quint32 shortVersionFromString(const QString &text);

protected:
    enum class Withdrawal
    {
        NotListed,
        MarkedAbsent,
        OtherName
    };
    // The lists' removeDevice: the record with that MAC address goes absent when its name
    // matches; under another name it stays as it is, and the caller reports its position.
    Withdrawal withdrawByMac(const QString &name, const QString &mac, taDevice::e_dev_type type,
        taDevice **record, int *index);

    // Takes every record out of the vector and hands them to the caller.
    QVector<taDevice *> takeAll();
    taDevice *takeFirst();

    mutable QRecursiveMutex m_lock;
    // Changed only together with a call of membershipChanged(), under the lock.
    QVector<taDevice *> m_devices;
    void membershipChanged();

private:
    bool addKeyed(taDevice *device, taDevice *existing);
    quint64 m_membership = 0;

    // Positions of the records by one key (name or MAC address), in list order, so that a
    // look-up costs one hash probe however long the list. An append extends it; any other
    // change of the list, or of that key of a listed record, has it built again on the next
    // look-up by that key.
    struct KeyIndex
    {
        QHash<QString, QVector<int>> positions;
        // a list of its own records follows their own count, any other list every record's
        bool foreign = false;
        quint64 keyChanges = 0;
        bool current = false;
    };
    quint64 keyChangesSeen(bool foreign, taDevice::KeyKind kind) const;
    const KeyIndex &keyIndex(taDevice::KeyKind kind) const;
    bool indexIsCurrent(taDevice::KeyKind kind) const;
    void indexAt(taDevice::KeyKind kind, int position) const;
    taDevice *findKeyed(taDevice::KeyKind kind, const QString &key, taDevice::e_dev_type type,
        int *position) const;
    mutable KeyIndex m_index[2];
    // The records by address, for holds(); an append extends it, any other change of the list
    // has it built again on the next look-up.
    mutable QSet<const taDevice *> m_members;
    mutable bool m_membersCurrent = false;
    // The positions of the records of one type (the type last asked for), kept as m_members is,
    // and built again after a type change of any listed record.
    struct TypeIndex
    {
        taDevice::e_dev_type type = taDevice::DEV_TYPE_NONE;
        QVector<int> positions;
        quint64 typeChanges = 0;
        bool current = false;
    };
    const TypeIndex &typeIndex(taDevice::e_dev_type type) const;
    mutable TypeIndex m_typed;
};
