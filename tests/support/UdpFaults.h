#pragma once

// What real networks do to a UDP reply socket, made to order: a datagram the system announces
// and then drops for its checksum, and a system left one free port to hand out.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTest>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

// UDP datagrams of this network namespace that failed their checksum, as the system counts
// them; -1 when the counter cannot be read.
inline qint64 checksumErrors()
{
    QFile f(QStringLiteral("/proc/net/snmp"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    QList<QByteArray> names;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.startsWith("Udp: "))
            continue;
        const QList<QByteArray> fields = line.mid(5).split(' ');
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        const int at = names.indexOf("InCsumErrors");
        return at >= 0 && at < fields.size() ? fields.at(at).toLongLong() : -1;
    }
    return -1;
}

// Sends to 127.0.0.1:port one UDP datagram whose checksum is wrong, through a raw socket;
// false when raw sockets are not allowed here. It is long enough that the system checks its
// sum only when it is read, after it has announced it.
inline bool sendWithBadChecksum(quint16 port)
{
    const int raw = ::socket(AF_INET, SOCK_RAW, IPPROTO_UDP);
    if (raw < 0)
        return false;
    QByteArray packet(int(sizeof(udphdr)) + 200, 'x');
    auto *header = reinterpret_cast<udphdr *>(packet.data());
    header->source = htons(40000);
    header->dest = htons(port);
    header->len = htons(quint16(packet.size()));
    header->check = htons(0x1234);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t sent = ::sendto(raw, packet.constData(), size_t(packet.size()), 0,
        reinterpret_cast<const sockaddr *>(&to), sizeof to);
    ::close(raw);
    return sent == packet.size();
}

// What became of a datagram sent with a wrong checksum.
enum class BadChecksum
{
    NotSent, // raw sockets or the counters are not there (not root)
    Dropped,
    Kept
};

// Sends one to 127.0.0.1:port and waits up to 3 s until the system has dropped it, which it
// does when the socket's reader first looks at it.
inline BadChecksum dropOneDatagram(quint16 port)
{
    const qint64 before = checksumErrors();
    if (before < 0 || !sendWithBadChecksum(port))
        return BadChecksum::NotSent;
    return QTest::qWaitFor([before] { return checksumErrors() > before; }, 3000)
        ? BadChecksum::Dropped
        : BadChecksum::Kept;
}

// The range of ports this network namespace hands out to sockets that ask for any port, cut
// down to one port for the life of the object.
class OnePortRange
{
public:
    explicit OnePortRange(quint16 port)
    {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return;
        m_saved = f.readAll().simplified().replace(' ', '\t');
        m_ok = write(QByteArray::number(port) + '\t' + QByteArray::number(port));
    }
    ~OnePortRange()
    {
        if (m_ok)
            write(m_saved);
    }
    OnePortRange(const OnePortRange &) = delete;
    OnePortRange &operator=(const OnePortRange &) = delete;
    bool ok() const { return m_ok; }

private:
    static QString path() { return QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"); }
    static bool write(const QByteArray &range)
    {
        QFile f(path());
        return f.open(QIODevice::WriteOnly) && f.write(range + '\n') > 0;
    }
    QByteArray m_saved;
    bool m_ok = false;
};

// Binds later to any port, sharing its address as listeners on fixed ports and many programs
// do, while the system has only port to give. Returns whether later was given that port;
// *rangeSet tells whether the range could be cut down at all.
inline bool givenTheOnePort(QUdpSocket &later, quint16 port, bool *rangeSet)
{
    const OnePortRange range(port);
    *rangeSet = range.ok();
    return range.ok()
        && later.bind(QHostAddress::AnyIPv4, 0,
            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)
        && later.localPort() == port;
}
