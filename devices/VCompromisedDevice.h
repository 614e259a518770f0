/*
 * A device record filed as compromised. It stores its TXT record as given, without reading the
 * keys, so name, MAC address and the other fields must be set separately.
 */
#pragma once

#include "taDevice.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>

class VCompromisedDevices;

class VCompromisedDevice : public taDevice
{
    Q_OBJECT
public:
    explicit VCompromisedDevice(QObject *parent = nullptr);
    VCompromisedDevice(const VCompromisedDevice &other, QObject *parent);

    void setTxtRecord(const QMap<QByteArray, QByteArray> &txt) { m_txtRecord = txt; }
    QMap<QByteArray, QByteArray> txtRecord() const { return m_txtRecord; }
    VCompromisedDevices *compromisedDevices() const { return m_owner; }
    void setCompromisedDevices(VCompromisedDevices *owner) { m_owner = owner; }

private:
    /* Set by the list that adds the record; not owned. */
    VCompromisedDevices *m_owner = nullptr;
    QMutex m_lock;
    QMap<QByteArray, QByteArray> m_txtRecord;
};
