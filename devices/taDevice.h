#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class taDevices;
class TavroPluginFactory;

class taDevice : public QObject
{
    Q_OBJECT
public:
    enum e_dev_type : qint32
    {
        DEV_TYPE_NONE = 0,
        DEV_TYPE_DANTE = 1,
        DEV_TYPE_AES67 = 2,
        DEV_TYPE_AES67_STREAM = 3,
        DEV_TYPE_CTRL = 4,
        DEV_TYPE_COMPROMISED = 5,
    };
    Q_ENUM(e_dev_type)

    explicit taDevice(QObject *parent = nullptr);
    taDevice(const taDevice &other, QObject *parent);

    taDevice *copyFrom(const taDevice *other);

    taDevices *deviceList() const { return m_deviceList; }
    // The two keys a list finds its records by.
    enum KeyKind
    {
        NameKey = 0,
        MacKey = 1,
    };
    // Count the changes of one key of records that were ever listed (all of them, and those
    // whose own list is `list`; lists may share a count), so that a list's index by that key
    // can tell that it must be built again. Each key is counted on its own: a new MAC address
    // leaves the index by name as it is.
    static quint64 keyChanges(KeyKind kind);
    static quint64 keyChangesOf(const taDevices *list, KeyKind kind);
    // Counts the type changes of records that were ever listed, for the lists' index by type.
    static quint64 typeChanges();
    e_dev_type devType() const { return m_type; }
    bool isPresent() const { return m_present; }
    QString name() const { return m_name; }
    QString model() const { return m_model; }
    QHostAddress address() const { return m_address; }
    QString macAddress() const { return m_macAddress; }
    QString manufacturer() const { return m_manufacturer; }
    quint32 productId() const { return m_productId; }
    quint32 firmwareVersion() const { return m_firmwareVersion; }
    quint32 mcuVersion() const { return m_mcuVersion; }
    TavroPluginFactory *pluginFactory() const { return m_pluginFactory; }
    bool paramLock() const { return m_paramLock; }

    void setDeviceList(taDevices *list);
    void setDevType(e_dev_type type);
    void setPresent(bool present);
    void setName(const QString &name);
    void setModel(const QString &model);
    void setAddress(const QHostAddress &address);
    void setMacAddress(const QString &mac);
    void setManufacturer(const QString &manufacturer);
    void setProductId(quint32 id);
    void setFirmwareVersion(quint32 version);
    void setMcuVersion(quint32 version);
    void setPluginFactory(TavroPluginFactory *factory);
    void setParamLock(bool locked);

signals:
    void PresenceChanged();
    void DataChanged();
    void isAlive(QString name);

public slots:
    virtual void emitPresenceChanged();
    virtual void emitDataChanged();

private:
    void copyFields(const taDevice &other);
    // kinds: a mask of 1 << KeyKind
    void keysChanged(unsigned kinds);
    void typeChanged();

    taDevices *m_deviceList = nullptr;
    e_dev_type m_type = DEV_TYPE_NONE;
    bool m_present = false;
    QString m_name;
    QString m_model;
    QHostAddress m_address;
    QString m_macAddress;
    QString m_manufacturer;
    quint32 m_productId = 0;
    quint32 m_firmwareVersion = 0;
    quint32 m_mcuVersion = 0;
    TavroPluginFactory *m_pluginFactory = nullptr;
    bool m_paramLock = false;
    bool m_listed = false; // ever in a list: its key changes are counted
};
