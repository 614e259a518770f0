/*
 * Declares the record of one AES67 multicast stream. Presence, withdrawal and deadline are kept
 * apart: the list marks a stream absent when its deadline passes, whereas a withdrawn one is
 * absent and also hidden from the address lookup until it is announced again.
 */
#pragma once

#include "taDevice.h"

#include <QMap>
#include <QStringList>

class AES67Streams;

class AES67Stream : public taDevice
{
    Q_OBJECT
public:
    static constexpr int DefaultAliveMs = 5000;

    explicit AES67Stream(QObject *parent = nullptr);

    // A null source or the record itself changes nothing; the return value is this in either case.
    AES67Stream *copyFrom(const AES67Stream *other);

    QMap<char, QStringList> sdp() const { return m_sdp; }
    void setSdp(const QMap<char, QStringList> &sdp);
    QStringList channelNames() const { return m_channelNames; }
    // Raises no change signal, unlike setSdp.
    void setChannelNames(const QStringList &names) { m_channelNames = names; }
    quint32 multicastAddress() const { return m_multicastAddress; }
    void setMulticastAddress(quint32 address) { m_multicastAddress = address; }
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    AES67Streams *aes67Streams() const { return m_owner; }
    void setAes67Streams(AES67Streams *owner) { m_owner = owner; }

    // A withdrawn stream is skipped by the list's address lookup.
    bool isWithdrawn() const { return m_withdrawn; }
    void setWithdrawn(bool withdrawn);

    // Monotonic deadline in ms (DeviceClock); -1 means never.
    void setAliveTimeout(int ms);
    qint64 aliveTime() const { return m_aliveUntil; }

private:
    AES67Streams *m_owner = nullptr;
    QMap<char, QStringList> m_sdp;
    QStringList m_channelNames;
    quint32 m_multicastAddress = 0;
    quint16 m_port = 0;
    qint64 m_aliveUntil = -1;
    bool m_withdrawn = false;
};
