/*
 * Declares the record of one AES67 device: identity from its TXT record, raw status bytes, five
 * configuration blocks, and the deadline the list compares with the clock. The configuration
 * getters return copies made under the lock, so a caller may keep them, but two successive calls
 * can straddle an update.
 */
#pragma once

#include "AESDevConfigSection_0.h"
#include "AESDevConfigSection_1.h"
#include "AESDevConfigSection_2_3.h"
#include "AESDevConfigSection_4.h"
#include "taDevice.h"

#include <QByteArray>
#include <QJsonArray>
#include <QMap>
#include <QMutex>

class AES67Devices;
class OxlenAes67DevData;

class AES67Device : public taDevice
{
    Q_OBJECT
public:
    static constexpr int DefaultAliveMs = 5000;

    explicit AES67Device(QObject *parent = nullptr);
    AES67Device(const AES67Device &other, QObject *parent);
    ~AES67Device() override;

    void parseTxtRecord(const QMap<QByteArray, QByteArray> &txt);
    QMap<QByteArray, QByteArray> txtRecord() const { return m_txtRecord; }

    // Called from the status worker's thread; guarded by the record lock.
    void setStatusData(const QByteArray &bytes);
    QByteArray statusData() const;
    void setExtendedStatusData(const QByteArray &bytes);
    QByteArray extendedStatusData() const;
    // Takes one configuration datagram; one shorter than 2 bytes is ignored, and a completed new
    // set raises the owner's signals.
    void handleConfigData(const QByteArray &datagram);

    quint32 currentConfigSerial() const;
    bool configOutOfDate() const;
    // Returns the device's own status byte for the stream, or 3 when it is unknown, so a reported
    // 3 looks the same as no answer.
    int streamStatus(int stream) const;

    AESDevConfigSection_0 configSection0() const;
    AESDevConfigSection_1 configSection1() const;
    AESDevConfigSection_2_3 configSection2() const;
    AESDevConfigSection_2_3 configSection3() const;
    AESDevConfigSection_4 configSection4() const;
    quint32 lastAppliedSerial() const;
    // The configuration page lowers it to have the configuration read again.
    void setLastAppliedSerial(quint32 serial);
    quint8 format() const;

    // Monotonic deadline in ms (DeviceClock); -1 means never.
    void setAliveTimeout(int ms);
    qint64 aliveTime() const { return m_aliveUntil; }

    void setTxChannels(const QJsonArray &channels);
    void setRxUris(const QJsonArray &uris);
    QJsonArray txChannels() const { return m_txChannels; }
    QJsonArray rxUris() const { return m_rxUris; }

    void notifyDataChanged();
    void requestApplyConfig(const QString &name);

    int productFamily() const { return m_productFamily; }
    OxlenAes67DevData *oxlenDevData() const { return m_oxlenData; }
    AES67Devices *aes67Devices() const { return m_owner; }
    // The list is used only to raise its signals and is not owned; it must stay alive as long as
    // the pointer is set.
    void setAes67Devices(AES67Devices *owner) { m_owner = owner; }
    QString commRelVersion() const { return m_commRelVersion; }
    quint32 capabilities() const { return m_capabilities; }
    quint8 pendingControlRequests() const { return m_pendingControlRequests; }
    void setPendingControlRequests(quint8 n) { m_pendingControlRequests = n; }
    quint8 pendingConfigRequests() const { return m_pendingConfigRequests; }
    void setPendingConfigRequests(quint8 n) { m_pendingConfigRequests = n; }
    bool configRequestPending() const { return m_configRequestPending; }
    void setConfigRequestPending(bool pending) { m_configRequestPending = pending; }
    QObject *discoveryMachine() const { return m_discoveryMachine; }
    // The record deletes this object in its destructor, so code that deletes it earlier must set
    // null here.
    void setDiscoveryMachine(QObject *machine) { m_discoveryMachine = machine; }
    int discoveryState() const { return m_discoveryState; }
    void setDiscoveryState(int state) { m_discoveryState = state; }

signals:
    void discoRefresh();

public slots:
    void clearConfigRequest();

private:
    bool blocksAgreeLocked(quint32 *serial) const;

    QObject *m_discoveryMachine = nullptr;
    int m_discoveryState = 0;
    int m_productFamily = 0;
    AES67Devices *m_owner = nullptr;
    QString m_commRelVersion;
    quint32 m_capabilities = 0;
    quint8 m_pendingControlRequests = 0;
    quint8 m_pendingConfigRequests = 0;
    qint64 m_aliveUntil = -1;
    bool m_configRequestPending = false;

    // Guards m_format, m_lastAppliedSerial, the five blocks and both status byte arrays. It is not
    // recursive, so code holding it must not call the getters that lock. It is mutable so that
    // const getters can take it.
    mutable QMutex m_lock;
    quint8 m_format = 0;
    // Lets handleConfigData tell a new set from a repeat, and makes configOutOfDate return true
    // when it differs from the serial of the blocks.
    quint32 m_lastAppliedSerial = 0;
    AESDevConfigSection_0 m_block0;
    AESDevConfigSection_1 m_block1;
    AESDevConfigSection_2_3 m_block2;
    AESDevConfigSection_2_3 m_block3;
    AESDevConfigSection_4 m_block4;
    QByteArray m_statusBytes;
    QByteArray m_extendedStatusBytes;

    // Owned by this record. Null until a TXT record names the Oxlen family, unless the record was
    // copied from one that had it.
    OxlenAes67DevData *m_oxlenData = nullptr;
    QJsonArray m_txChannels;
    QJsonArray m_rxUris;
    QMap<QByteArray, QByteArray> m_txtRecord;
};
