/*
 * Receives SAP datagrams on a thread of its own and turns them into stream records or withdrawals.
 * The object lives in the thread it runs, so run() calls startup() before the event loop and
 * stopping() after it, both on that thread. An announcement is parsed into an AES67Stream,
 * remembered in m_sessions under its stream name, moved to the home thread and sent with
 * addStream. A deletion is looked up in m_sessions to recover that name. A one-second timer chain
 * emits refreshStreams meanwhile.
 */
#include "VelmarAes67Sap.h"

#include "AES67Stream.h"
#include "VelmarUdpWorker.h"

#include <QtEndian>
#include <QNetworkInterface>
#include <QSemaphore>
#include <QTimer>
#include <QUdpSocket>

namespace {
const QHostAddress SapGroup(QStringLiteral("239.255.255.255"));
constexpr int SapHeadSize = 8;
constexpr int Ipv6OriginExtra = 12;
constexpr quint8 Ipv6OriginBit = 0x10;
constexpr quint8 DeletionBit = 0x04;
} // namespace

// Construct it on the thread that is to own the stream records, because the current thread is kept
// as their home.
VelmarAes67Sap::VelmarAes67Sap(int networkIndex)
    : QThread(nullptr)
    , m_networkIndex(networkIndex)
    , m_homeThread(QThread::currentThread())
{
    connect(this, &VelmarAes67Sap::runSignal, this, &VelmarAes67Sap::startup);
    connect(this, &VelmarAes67Sap::stopSignal, this, &VelmarAes67Sap::stopping);
    // Without this the slots would belong to the creating thread, and the socket and timers would
    // not be served by the loop in run().
    moveToThread(this);
}

void VelmarAes67Sap::setStartGate(QSemaphore *gate)
{
    m_startGate = gate;
}

void VelmarAes67Sap::run()
{
    // Sender and receiver are on this thread now, so startup() runs directly and has finished
    // before exec() begins. The same holds for stopSignal, which needs no event loop.
    emit runSignal();
    exec();
    emit stopSignal();
}

void VelmarAes67Sap::startup()
{
    // Created here and not in the constructor, so the socket belongs to the running thread.
    m_socket = new QUdpSocket(this);
    m_socket->bind(QHostAddress::AnyIPv4, SapPort,
        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    m_socket->joinMulticastGroup(SapGroup, QNetworkInterface::interfaceFromIndex(m_networkIndex));
    connect(m_socket, &QUdpSocket::readyRead, this, &VelmarAes67Sap::handleDatagram);
    // Set before the gate is released, so whoever waits there finds running() true.
    m_running = true;
    if (m_startGate)
        m_startGate->release();
    emit refreshStreams();
    QTimer::singleShot(RefreshMs, this, &VelmarAes67Sap::process);
}

int VelmarAes67Sap::process()
{
    // A timer still pending when stopping() has run ends the chain here instead of arming another.
    if (!m_running.load())
        return 0;
    emit refreshStreams();
    QTimer::singleShot(RefreshMs, this, &VelmarAes67Sap::process);
    return 0;
}

void VelmarAes67Sap::stopping()
{
    if (m_socket) {
        // Cut off first, so no datagram reaches the handler while the socket is being taken down.
        m_socket->disconnect(this);
        m_socket->leaveMulticastGroup(
            SapGroup, QNetworkInterface::interfaceFromIndex(m_networkIndex));
        delete m_socket;
        m_socket = nullptr;
    }
    m_running = false;
    m_startGate = nullptr;
}

void VelmarAes67Sap::handleDatagram()
{
    if (!m_running.load() || !m_socket)
        return;
    VelmarUdpWorker::readAll(m_socket, [this](const QByteArray &data, const QHostAddress &sender) {
        if (isDeletion(data)) {
            const QString name = m_sessions.withdraw(data);
            if (!name.isEmpty())
                emit withdrawStream(name);
        } else if (AES67Stream *s = streamFromDatagram(data, sender)) {
            // The name is read while this thread still owns the record; after the signal it
            // belongs to the receiver.
            m_sessions.announce(data, s->name());
            // Must come before the signal, as only the thread an object lives in may move it away.
            s->moveToThread(m_homeThread);
            emit addStream(s);
        }
    });
}

bool VelmarAes67Sap::isDeletion(const QByteArray &d)
{
    // The size test comes first, so byte 0 is never read from an empty datagram.
    return d.size() >= SapHeadSize && (quint8(d.at(0)) & DeletionBit);
}

namespace {

// A session's message hash and originating source: the key a deletion shares with its
// announcements.
quint64 sessionKey(const QByteArray &d)
{
    // The mask drops the first two bytes, flags and authentication length. An announcement
    // starting 20 00 12 34 and its deletion starting 24 00 12 34 therefore share a key if their
    // sources match.
    return d.size() < SapHeadSize ? 0 : qFromBigEndian<quint64>(d.constData()) & 0xFFFFFFFFFFFFull;
}

// The o= line without its version: the same session whatever version is announced.
QString originKey(const QMap<char, QStringList> &sdp)
{
    QStringList o = sdp.value('o').value(0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // An o= line with fewer than six fields gives an empty key, which both searches treat as no
    // origin.
    if (o.size() < 6)
        return QString();
    // Field 2 is the version: "- 7 1 IN IP4 host" and "- 7 2 IN IP4 host" both become "- 7 IN IP4
    // host".
    o.removeAt(2);
    return o.join(QLatin1Char(' '));
}

} // namespace

void VelmarAes67Sap::Sessions::announce(const QByteArray &datagram, const QString &name)
{
    const Session heard { sessionKey(datagram), originKey(sdpMap(sdpOf(datagram))), name };
    // One entry per session: the same hash, or the same origin under a new hash.
    for (Session &s : entries) {
        // Empty origins must not match, or sessions without a usable o= line would replace one
        // another.
        if (s.key == heard.key || (!heard.origin.isEmpty() && s.origin == heard.origin)) {
            s = heard;
            return;
        }
    }
    // Bounded: a sender that makes up sessions cannot grow it without end.
    if (entries.size() >= MaxSessions)
        entries.removeFirst();
    entries.append(heard);
}

QString VelmarAes67Sap::Sessions::withdraw(const QByteArray &datagram)
{
    const quint64 key = sessionKey(datagram);
    // Uses payloadOf(), because sdpOf() returns nothing for a deletion.
    const QMap<char, QStringList> sdp = sdpMap(payloadOf(datagram));
    const QString origin = originKey(sdp);
    int at = -1;
    // The whole list is searched by key before the origin is tried, so an exact match wins over an
    // earlier entry with the same origin.
    for (int i = 0; i < entries.size() && at < 0; ++i)
        if (entries.at(i).key == key)
            at = i;
    for (int i = 0; i < entries.size() && at < 0 && !origin.isEmpty(); ++i)
        if (entries.at(i).origin == origin)
            at = i;
    // Taken out of the list, so a repeated deletion no longer finds it here.
    if (at >= 0)
        return entries.takeAt(at).name;
    // A deletion of a session never heard still names its stream when it carries the SDP.
    return sdp.value('s').value(0);
}

QByteArray VelmarAes67Sap::sdpOf(const QByteArray &d)
{
    // A deletion withdraws a session; it must not announce (and so refresh) it again.
    if (isDeletion(d))
        return QByteArray();
    return payloadOf(d);
}

QByteArray VelmarAes67Sap::payloadOf(const QByteArray &d)
{
    if (d.size() < SapHeadSize)
        return QByteArray();
    const quint8 first = quint8(d.at(0));
    // The authentication length counts four-byte words. A length of 2 with an IPv6 origin skips 8
    // + 8 + 12 = 28 bytes.
    int skip = SapHeadSize + quint8(d.at(1)) * 4;
    if (first & Ipv6OriginBit)
        skip += Ipv6OriginExtra;
    if (skip >= d.size())
        return QByteArray();
    // A zero byte ends the optional payload type. One part means there is no type and the text is
    // the SDP itself; otherwise the SDP is the second part.
    const QList<QByteArray> parts = d.mid(skip).split('\0');
    if (parts.size() == 1)
        return parts.first();
    if (!parts.first().contains("application/sdp"))
        return QByteArray();
    return parts.at(1);
}

QMap<char, QStringList> VelmarAes67Sap::sdpMap(const QByteArray &sdp)
{
    QMap<char, QStringList> map;
    const QStringList lines = QString::fromUtf8(sdp).split(QLatin1Char('\n'));
    for (QString line : lines) {
        const int cr = line.indexOf(QLatin1Char('\r'));
        if (cr >= 0)
            line.truncate(cr);
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() < 2 || parts.first().isEmpty())
            continue;
        // Repeated keys keep their order, so value('a') holds each attribute line while callers
        // take the first s=, c= and m=.
        map[parts.first().at(0).toLatin1()].append(parts.at(1));
    }
    return map;
}

QStringList VelmarAes67Sap::channelNamesOf(const QMap<char, QStringList> &sdp)
{
    QStringList names;
    for (const QString &a : sdp.value('a')) {
        const int colon = a.indexOf(QLatin1Char(':'));
        if (colon < 0 || a.left(colon) != QLatin1String("rtpmap"))
            continue;
        const QStringList parts = a.mid(colon + 1).split(QLatin1Char('/'));
        // Without a channel count the stream is mono.
        int count = 1;
        // "96 L24/48000/2" has 2 as its third part and gives two names. Text that is not a number
        // counts as 0 and gives none, and the remainder keeps the count below 256.
        if (parts.size() >= 3)
            count = parts.at(2).trimmed().toInt() % 256;
        for (int i = 1; i <= count; ++i)
            names << QStringLiteral("TX Channel %1").arg(i);
        // Only the first rtpmap line names the channels.
        break;
    }
    return names;
}

AES67Stream *VelmarAes67Sap::streamFromDatagram(
    const QByteArray &datagram, const QHostAddress &sender)
{
    const QByteArray sdp = sdpOf(datagram);
    if (sdp.isEmpty())
        return nullptr;
    const QMap<char, QStringList> map = sdpMap(sdp);
    if (map.value('s').isEmpty() || map.value('c').isEmpty() || map.value('m').isEmpty())
        return nullptr;
    const QStringList c = map.value('c').first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList m = map.value('m').first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Expects forms such as "IN IP4 group/ttl" and "audio 5004 RTP/AVP 96", from which the group
    // and the port are taken.
    if (c.size() < 3 || m.size() < 2 || m.first() != QLatin1String("audio"))
        return nullptr;
    const quint16 port = m.at(1).toUShort();
    const QString group = c.at(2).section(QLatin1Char('/'), 0, 0);

    // Allocated only after the checks, so the null returns leave nothing to free. It has no
    // parent, since an object with one cannot be moved to another thread; the caller owns it.
    auto *s = new AES67Stream(nullptr);
    s->setDevType(taDevice::DEV_TYPE_AES67_STREAM);
    s->setName(map.value('s').first());
    s->setAddress(sender);
    s->setSdp(map);
    s->setMulticastAddress(QHostAddress(group).toIPv4Address());
    s->setPort(port);
    s->setChannelNames(channelNamesOf(map));
    return s;
}
