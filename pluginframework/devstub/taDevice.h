/*
 * Keeps one device's type, presence, name, address and firmware number as plain values behind
 * simple accessors. The setters only store and emit nothing. Code that changes the presence
 * therefore has to call emitPresenceChanged afterwards, or listeners do not hear of it.
 */
#pragma once
// Temporary stand-in until the record classes land.
#include <QHostAddress>
#include <QObject>
class taDevices;
class taDevice : public QObject
{
    Q_OBJECT
public:
    enum e_dev_type : qint32 { DEV_TYPE_NONE = 0, DEV_TYPE_DANTE = 1, DEV_TYPE_AES67 = 2 };
    explicit taDevice(QObject *parent = nullptr) : QObject(parent) { }
    e_dev_type devType() const { return m_type; }
    bool isPresent() const { return m_present; }
    QString name() const { return m_name; }
    QHostAddress address() const { return m_address; }
    quint32 firmwareVersion() const { return m_fw; }
    void setDevType(e_dev_type t) { m_type = t; }
    void setName(const QString &n) { m_name = n; }
    void setAddress(const QHostAddress &a) { m_address = a; }
    void setFirmwareVersion(quint32 v) { m_fw = v; }
    void setPresent(bool p) { m_present = p; }
public slots:
    // Run this after setPresent, so that a slot asking isPresent already reads the new value.
    virtual void emitPresenceChanged() { emit PresenceChanged(); }
signals:
    void PresenceChanged();
    void DataChanged();
private:
    e_dev_type m_type = DEV_TYPE_NONE;
    bool m_present = false;
    QString m_name;
    QHostAddress m_address;
    quint32 m_fw = 0;
};
Q_DECLARE_METATYPE(taDevice::e_dev_type)
