/*
 * Holds one announced multicast stream with its expiry deadline, and can take over the content of
 * a fresh announcement.
 */
#include "AES67Stream.h"

#include "DeviceClock.h"

AES67Stream::AES67Stream(QObject *parent)
    : taDevice(parent)
    , m_aliveUntil(DeviceClock::nowMs() + DefaultAliveMs)
{
    setDevType(DEV_TYPE_AES67_STREAM);
}

AES67Stream *AES67Stream::copyFrom(const AES67Stream *other)
{
    if (!other || other == this)
        return this;
    // Saved around the base copy so that the record stays tied to its own list. Owner and
    // withdrawn flag are not copied either, so a caller that wants a withdrawal undone must clear
    // it itself.
    taDevices *ownList = deviceList();
    taDevice::copyFrom(other);
    setDeviceList(ownList);
    m_sdp = other->m_sdp;
    m_channelNames = other->m_channelNames;
    m_multicastAddress = other->m_multicastAddress;
    m_port = other->m_port;
    m_aliveUntil = other->m_aliveUntil;
    return this;
}

void AES67Stream::setSdp(const QMap<char, QStringList> &sdp)
{
    m_sdp = sdp;
    emitDataChanged();
}

void AES67Stream::setWithdrawn(bool withdrawn)
{
    m_withdrawn = withdrawn;
    // A withdrawn stream is gone; taking the withdrawal back leaves the presence to the caller.
    if (withdrawn)
        setPresent(false);
    emitDataChanged();
}

void AES67Stream::setAliveTimeout(int ms)
{
    m_aliveUntil = ms < 0 ? -1 : DeviceClock::nowMs() + ms;
}
