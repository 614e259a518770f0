/*
 * Adds to taDevice the state of one control device: its TXT record, its status bytes and a
 * deadline for being alive. parseTxtRecord() keeps the whole record and also feeds its known keys
 * to the base setters, while the status bytes take a separate path through a mutex.
 */
#pragma once

#include "taDevice.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QStringList>

class VCTRLDevices;

class VCTRLDevice : public taDevice
{
    Q_OBJECT
public:
    // Lifetime given by the plain constructor; a copy keeps the deadline of its source.
    static constexpr int DefaultAliveMs = 5000;

    explicit VCTRLDevice(QObject *parent = nullptr);
    // Takes over the state of other but not its TXT record or its parent; the new parent is the
    // argument.
    VCTRLDevice(const VCTRLDevice &other, QObject *parent);

    void parseTxtRecord(const QMap<QByteArray, QByteArray> &txt);
    QMap<QByteArray, QByteArray> txtRecord() const { return m_txtRecord; }

    // Written by the control worker's thread; guarded by the status lock.
    void setStatusData(const QByteArray &bytes);
    QByteArray statusData() const;

    // Monotonic deadline in ms (DeviceClock); -1 means never.
    void setAliveTimeout(int ms);
    qint64 aliveTime() const { return m_aliveUntil; }

    VCTRLDevices *ctrlDevices() const { return m_owner; }
    void setCtrlDevices(VCTRLDevices *owner) { m_owner = owner; }
    quint32 capabilities() const { return m_capabilities; }
    quint8 pendingControlRequests() const { return m_pendingControlRequests; }
    void setPendingControlRequests(quint8 n) { m_pendingControlRequests = n; }
    quint8 pendingConfigRequests() const { return m_pendingConfigRequests; }
    void setPendingConfigRequests(quint8 n) { m_pendingConfigRequests = n; }
    QString versionText() const { return m_versionText; }
    QStringList textList() const { return m_textList; }

private:
    VCTRLDevices *m_owner = nullptr;
    QString m_versionText = QStringLiteral("0.0.0");
    QStringList m_textList;
    quint32 m_capabilities = 0;
    quint8 m_pendingControlRequests = 0;
    quint8 m_pendingConfigRequests = 0;
    qint64 m_aliveUntil = -1;
    // Mutable so that statusData() can lock it although it is const; it guards m_statusBytes
    // alone.
    mutable QMutex m_statusLock;
    QByteArray m_statusBytes;
    QByteArray m_secondBuffer;
    QMap<QByteArray, QByteArray> m_txtRecord;
};
