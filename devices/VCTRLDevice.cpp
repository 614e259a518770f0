#include "VCTRLDevice.h"

#include "DeviceClock.h"
#include "ProductFamily.h"
#include "TxtValues.h"

VCTRLDevice::VCTRLDevice(QObject *parent)
    : taDevice(parent)
    , m_aliveUntil(DeviceClock::nowMs() + DefaultAliveMs)
{
    setDevType(DEV_TYPE_CTRL);
}

VCTRLDevice::VCTRLDevice(const VCTRLDevice &other, QObject *parent)
    : taDevice(parent)
{
    copyFrom(&other);
    m_owner = other.m_owner;
    m_versionText = other.m_versionText;
    m_textList = other.m_textList;
    m_capabilities = other.m_capabilities;
    m_pendingControlRequests = other.m_pendingControlRequests;
    m_pendingConfigRequests = other.m_pendingConfigRequests;
    m_aliveUntil = other.m_aliveUntil;
    m_statusBytes = other.statusData();
}

void VCTRLDevice::parseTxtRecord(const QMap<QByteArray, QByteArray> &txt)
{
    m_txtRecord = txt;
    for (auto it = txt.cbegin(); it != txt.cend(); ++it) {
        const QByteArray &key = it.key();
        const QString t = QString::fromUtf8(it.value());
        if (key == "ProductFamily") {
            // Read as discovery reads it, which files every family containing "Oxlen-Control"
            // as a control device: the record is of the kind it was filed as.
            if (ProductFamily::kindOf(t) == ProductFamily::Control)
                setDevType(DEV_TYPE_CTRL);
        } else {
            // Capabilities and comm_rel_ver are not taken from a control device's record.
            TxtValues::applyIdentity(*this, key, t);
        }
    }
}

void VCTRLDevice::setStatusData(const QByteArray &bytes)
{
    QMutexLocker locker(&m_statusLock);
    m_statusBytes = bytes;
}

QByteArray VCTRLDevice::statusData() const
{
    QMutexLocker locker(&m_statusLock);
    return m_statusBytes;
}

void VCTRLDevice::setAliveTimeout(int ms)
{
    m_aliveUntil = ms < 0 ? -1 : DeviceClock::nowMs() + ms;
}
