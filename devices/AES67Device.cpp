/*
 * Holds the live record of one AES67 device, fed from three sides: the TXT record sets identity
 * and product family, status datagrams announce a configuration serial and stream states, and
 * configuration datagrams fill five blocks. A received set is adopted only when all five blocks
 * carry one serial, after which the owning list is told through its signals. Status bytes, blocks,
 * format and last applied serial share one lock, because a worker thread writes them while other
 * code reads copies.
 */
#include "AES67Device.h"

#include "AES67Devices.h"
#include "AESDevConfigBytes.h"
#include "AESDevLegacyConfig.h"
#include "DeviceClock.h"
#include "OxlenAes67DevData.h"
#include "ProductFamily.h"
#include "TxtValues.h"
#include "taDevices.h"

AES67Device::AES67Device(QObject *parent)
    : taDevice(parent)
    , m_aliveUntil(DeviceClock::nowMs() + DefaultAliveMs)
{
    setDevType(DEV_TYPE_AES67);
}

// Copies the data but not the discovery machine, which the destructor deletes; sharing it would
// delete it twice.
AES67Device::AES67Device(const AES67Device &other, QObject *parent)
    : taDevice(parent)
{
    copyFrom(&other);
    m_productFamily = other.m_productFamily;
    m_owner = other.m_owner;
    m_commRelVersion = other.m_commRelVersion;
    m_capabilities = other.m_capabilities;
    m_pendingControlRequests = other.m_pendingControlRequests;
    m_pendingConfigRequests = other.m_pendingConfigRequests;
    m_aliveUntil = other.m_aliveUntil;
    m_configRequestPending = other.m_configRequestPending;
    {
        // The source may be receiving datagrams meanwhile, so its blocks and serial are read as
        // one consistent set.
        QMutexLocker locker(&other.m_lock);
        m_format = other.m_format;
        m_lastAppliedSerial = other.m_lastAppliedSerial;
        m_block0 = other.m_block0;
        m_block1 = other.m_block1;
        m_block2 = other.m_block2;
        m_block3 = other.m_block3;
        m_block4 = other.m_block4;
        m_statusBytes = other.m_statusBytes;
        m_extendedStatusBytes = other.m_extendedStatusBytes;
    }
    // Each record deletes its own Oxlen data, so the content goes into a new object instead of
    // sharing the pointer.
    if (other.m_oxlenData) {
        m_oxlenData = new OxlenAes67DevData(this);
        *m_oxlenData = *other.m_oxlenData;
    }
    m_txChannels = other.m_txChannels;
    m_rxUris = other.m_rxUris;
}

AES67Device::~AES67Device()
{
    delete m_oxlenData;
    delete m_discoveryMachine;
}

// Keys are offered to applyIdentity first; those it takes never reach the branches below. A family
// of another kind leaves type and family as they were. The whole map is kept because
// AES67Devices::addDevice replays it into a record already listed.
void AES67Device::parseTxtRecord(const QMap<QByteArray, QByteArray> &txt)
{
    m_txtRecord = txt;
    for (auto it = txt.cbegin(); it != txt.cend(); ++it) {
        const QByteArray &key = it.key();
        const QString t = QString::fromUtf8(it.value());
        if (TxtValues::applyIdentity(*this, key, t))
            continue;
        if (key == "ProductFamily") {
            // Read as discovery reads it, which files every family containing "Oxlen-AES67"
            // as AES67, not only that exact text.
            const ProductFamily::Kind kind = ProductFamily::kindOf(t);
            if (kind == ProductFamily::Aes67Own) {
                setDevType(DEV_TYPE_AES67);
                m_productFamily = 0;
            } else if (kind == ProductFamily::Aes67Oxlen) {
                setDevType(DEV_TYPE_AES67);
                m_productFamily = 1;
                if (!m_oxlenData)
                    m_oxlenData = new OxlenAes67DevData(this);
            }
        } else if (key == "Capabilities") {
            m_capabilities = TxtValues::capabilities(t);
            emit DataChanged();
        } else if (key == "comm_rel_ver") {
            m_commRelVersion = t;
            emit DataChanged();
        }
    }
}

// Byte 1 also sets the format, which decides how the serial and stream states are read;
// handleConfigData overwrites the same field.
void AES67Device::setStatusData(const QByteArray &bytes)
{
    QMutexLocker locker(&m_lock);
    m_statusBytes = bytes;
    m_format = AESDevConfigBytes::u8(bytes, 1);
}

QByteArray AES67Device::statusData() const
{
    QMutexLocker locker(&m_lock);
    return m_statusBytes;
}

void AES67Device::setExtendedStatusData(const QByteArray &bytes)
{
    QMutexLocker locker(&m_lock);
    m_extendedStatusBytes = bytes;
}

QByteArray AES67Device::extendedStatusData() const
{
    QMutexLocker locker(&m_lock);
    return m_extendedStatusBytes;
}

// Reads the serial from bytes 2 to 5, hence the minimum of 6 bytes. Formats below 3 yield 0.
quint32 AES67Device::currentConfigSerial() const
{
    QMutexLocker locker(&m_lock);
    if (m_statusBytes.size() < 6 || m_format < 3)
        return 0;
    return AESDevConfigBytes::u32(m_statusBytes, 2);
}

// The caller must hold m_lock. The output is written only on success, so a failed check leaves the
// caller's value alone.
bool AES67Device::blocksAgreeLocked(quint32 *serial) const
{
    const quint32 s = m_block0.serial();
    if (m_block1.serial() != s || m_block2.serial() != s || m_block3.serial() != s
        || m_block4.serial() != s)
        return false;
    *serial = s;
    return true;
}

// With all blocks at serial 8, an announced 9 gives true; an announced 8 still gives true while
// the last applied serial is 7 or a block is unset.
bool AES67Device::configOutOfDate() const
{
    // Fetched before locking: currentConfigSerial takes the same non-recursive mutex, so calling
    // it under the lock would deadlock.
    const quint32 announced = currentConfigSerial();
    QMutexLocker locker(&m_lock);
    quint32 s = 0;
    if (!blocksAgreeLocked(&s) || s != announced)
        return true;
    return s != m_lastAppliedSerial || m_block0.isUnset() || m_block1.isUnset()
        || m_block2.isUnset() || m_block3.isUnset() || m_block4.isUnset();
}

// Returns the stream's status byte as a signed number, or 3 when there is no status yet, a
// family-0 device has no block 0, or the index is out of range. In format 3, stream 2 needs a
// count above 2 at byte 7 and reads byte 25 + 2 = 27, so at least 28 bytes must be there.
int AES67Device::streamStatus(int stream) const
{
    QByteArray st;
    quint8 fmt = 0;
    bool block0Unset = true;
    {
        QMutexLocker locker(&m_lock);
        st = m_statusBytes;
        fmt = m_format;
        block0Unset = m_block0.isUnset();
    }
    constexpr int Unknown = 3;
    if (st.isEmpty() || (m_productFamily == 0 && block0Unset) || stream < 0)
        return Unknown;
    int countAt = 3;
    int base = 13;
    if (fmt == 3) {
        countAt = 7;
        base = 25;
    } else if (fmt == 4) {
        countAt = 7;
        base = 17;
    }
    if (countAt >= st.size() || stream >= quint8(st.at(countAt)) || base + stream >= st.size())
        return Unknown;
    return qint8(st.at(base + stream));
}

// Format 3 brings one block per datagram, formats 1 and 2 bring all five at once. If blocks 0 to 3
// hold serial 8 and block 4 still holds 7, nothing is adopted; once block 4 arrives with 8 the set
// is adopted, and a repeat of it is not.
void AES67Device::handleConfigData(const QByteArray &d)
{
    if (d.size() < 2)
        return;
    bool adopt = false;
    {
        QMutexLocker locker(&m_lock);
        m_format = quint8(d.at(1));
        bool taken = false;
        if (d.size() >= 4 && quint8(d.at(2)) == 0x02) {
            if (m_format == 3) {
                switch (quint8(d.at(3))) {
                case 0:
                    taken = m_block0.parse(d);
                    break;
                case 1:
                    taken = m_block1.parse(d);
                    break;
                case 2:
                    taken = m_block2.parse(d);
                    break;
                case 3:
                    taken = m_block3.parse(d);
                    break;
                case 4:
                    taken = m_block4.parse(d);
                    break;
                default:
                    break;
                }
            } else if (m_format == 1 || m_format == 2) {
                // Other formats are not laid out as legacy; reading them so would adopt garbage.
                const QVector<QByteArray> blocks = AESDevLegacyConfig::toBlocks(d);
                if (blocks.size() == 5) {
                    m_block0.parse(blocks[0]);
                    m_block1.parse(blocks[1]);
                    m_block2.parse(blocks[2]);
                    m_block3.parse(blocks[3]);
                    m_block4.parse(blocks[4]);
                    taken = true;
                }
            }
        }
        quint32 s = 0;
        // Below format 3 a set is adopted even when its serial equals the last one applied.
        // Requiring taken keeps an unparsed datagram from triggering adoption.
        if (taken && blocksAgreeLocked(&s) && (s != m_lastAppliedSerial || m_format < 3)) {
            m_lastAppliedSerial = s;
            adopt = true;
        }
    }
    // Announced outside the lock: receivers read the blocks back.
    if (adopt) {
        notifyDataChanged();
        requestApplyConfig(name());
    }
}

AESDevConfigSection_0 AES67Device::configSection0() const
{
    QMutexLocker locker(&m_lock);
    return AESDevConfigSection_0(m_block0);
}

AESDevConfigSection_1 AES67Device::configSection1() const
{
    QMutexLocker locker(&m_lock);
    return AESDevConfigSection_1(m_block1);
}

AESDevConfigSection_2_3 AES67Device::configSection2() const
{
    QMutexLocker locker(&m_lock);
    return AESDevConfigSection_2_3(m_block2);
}

AESDevConfigSection_2_3 AES67Device::configSection3() const
{
    QMutexLocker locker(&m_lock);
    return AESDevConfigSection_2_3(m_block3);
}

AESDevConfigSection_4 AES67Device::configSection4() const
{
    QMutexLocker locker(&m_lock);
    return AESDevConfigSection_4(m_block4);
}

quint32 AES67Device::lastAppliedSerial() const
{
    QMutexLocker locker(&m_lock);
    return m_lastAppliedSerial;
}

void AES67Device::setLastAppliedSerial(quint32 serial)
{
    QMutexLocker locker(&m_lock);
    m_lastAppliedSerial = serial;
}

quint8 AES67Device::format() const
{
    QMutexLocker locker(&m_lock);
    return m_format;
}

// With the clock at 120000, a timeout of 5000 gives a deadline of 125000; a negative timeout gives
// -1.
void AES67Device::setAliveTimeout(int ms)
{
    m_aliveUntil = ms < 0 ? -1 : DeviceClock::nowMs() + ms;
}

void AES67Device::setTxChannels(const QJsonArray &channels)
{
    m_txChannels = channels;
    notifyDataChanged();
}

void AES67Device::setRxUris(const QJsonArray &uris)
{
    m_rxUris = uris;
    notifyDataChanged();
}

void AES67Device::notifyDataChanged()
{
    if (m_owner)
        emit m_owner->AES67DevicesDataChanged(this);
    emit DataChanged();
}

void AES67Device::requestApplyConfig(const QString &name)
{
    if (m_owner)
        emit m_owner->AES67DeviceApplyConfig(name);
}

void AES67Device::clearConfigRequest()
{
    m_configRequestPending = false;
}
