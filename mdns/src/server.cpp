#include "qmdnsengine/server.h"
#include "qmdnsengine/dns.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>
#include <unistd.h>

namespace QMdnsEngine {

namespace {
// A burst of adverts (five thousand devices starting at once, each probing and announcing:
// some 60,000 datagrams within two seconds) comes faster than a busy machine may give this
// thread time; lost answers would wait for the next query. A short datagram takes about
// 0.8 kB of the buffer (which the kernel makes twice the size asked for): this holds some
// 80,000.
constexpr int ReceiveBuffer = 32 * 1024 * 1024;
constexpr int Batch = 32; // datagrams per recvmmsg
constexpr size_t DatagramSize = 9000;
// Reading stops after this long even while datagrams are still queued, so that a steady flood
// (a thousand devices starting at once) leaves the thread's timers and queued calls their turn.
constexpr qint64 ReadSliceNs = 5 * 1000 * 1000;

void enlargeReceiveBuffer(int fd)
{
    int size = ReceiveBuffer;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    int got = 0;
    socklen_t len = sizeof got;
    // The kernel reports twice the size granted; above net.core.rmem_max only a privileged
    // process may go.
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len) == 0 && got < 2 * ReceiveBuffer)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
}

quint32 groupAddress()
{
    static const quint32 group = ntohl(inet_addr(MdnsIpv4Address.constData()));
    return group;
}

ip_mreqn membership(int ifindex)
{
    ip_mreqn m;
    memset(&m, 0, sizeof m);
    inet_pton(AF_INET, MdnsIpv4Address.constData(), &m.imr_multiaddr);
    m.imr_ifindex = ifindex;
    return m;
}
} // namespace

bool Server::canServe(const QNetworkInterface &iface)
{
    const auto f = iface.flags();
    if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) || !(f & QNetworkInterface::CanMulticast))
        return false;
    for (const QNetworkAddressEntry &e : iface.addressEntries()) {
        if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return true;
    }
    return false;
}

Server::Server(QObject *parent) : AbstractServer(parent)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int on = 1, off = 0, ttl = 255;
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(MdnsPort);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    // Only the memberships made on this socket count, and each datagram says where it came in.
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0
        || setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0
        || setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0
        || setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0
        || setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on) != 0
        || ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        const QString why = QString::fromLocal8Bit(strerror(errno));
        if (fd >= 0)
            ::close(fd);
        QMetaObject::invokeMethod(this, [this, why] { Q_EMIT error(why); }, Qt::QueuedConnection);
        return;
    }
    m_fd = fd;
    enlargeReceiveBuffer(fd);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Server::readDatagrams);
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (canServe(iface) && !(iface.flags() & QNetworkInterface::IsLoopBack))
            join(iface);
    }
}

Server::~Server()
{
    leaveAll();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Server::isBound() const
{
    return m_fd >= 0;
}

void Server::join(const QNetworkInterface &iface)
{
    const ip_mreqn m = membership(iface.index());
    if (setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0 && errno != EADDRINUSE)
        return;
    m_interfaces.append(iface);
    // RFC 6762 11: link-local and the interface's own subnets count as the local link.
    m_subnets.append(Subnet{iface.index(), 0xa9fe0000u, 0xffff0000u});
    for (const QNetworkAddressEntry &e : iface.addressEntries()) {
        if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (e.prefixLength() < 0)
            continue;
        const int prefix = qMin(e.prefixLength(), 32);
        const quint32 mask = prefix == 0 ? 0u : ~quint32(0) << (32 - prefix);
        m_subnets.append(Subnet{iface.index(), e.ip().toIPv4Address() & mask, mask});
    }
}

void Server::leaveAll()
{
    for (const QNetworkInterface &iface : qAsConst(m_interfaces)) {
        const ip_mreqn m = membership(iface.index());
        setsockopt(m_fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &m, sizeof m);
    }
    m_interfaces.clear();
    m_subnets.clear();
}

void Server::setInterface(const QNetworkInterface &iface)
{
    if (m_fd < 0)
        return;
    leaveAll();
    if (!iface.isValid() || !canServe(iface)) {
        Q_EMIT error(QStringLiteral("interface %1 cannot carry multicast DNS").arg(iface.name()));
        return;
    }
    // Bound to the device too: unicast answers to port 5353 then reach this socket and not
    // another one of the port's sockets that serves a different interface.
    const QByteArray name = iface.name().toLocal8Bit();
    if (setsockopt(m_fd, SOL_SOCKET, SO_BINDTODEVICE, name.constData(), socklen_t(name.size())) != 0)
        Q_EMIT error(QStringLiteral("cannot bind to %1: %2").arg(iface.name(), QString::fromLocal8Bit(strerror(errno))));
    join(iface);
    const ip_mreqn m = membership(iface.index());
    setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m);
}

bool Server::fromLink(quint32 source, quint32 destination, int ifindex) const
{
    // RFC 6762 11: what was sent to the group came over the link whatever its source address
    // (a device misconfigured with an unrelated address is still heard); a unicast answer is
    // taken only from a subnet of the interface it came in on.
    const bool toGroup = destination == groupAddress();
    for (const Subnet &n : m_subnets) {
        if (n.ifindex == ifindex && (toGroup || (source & n.mask) == n.network))
            return true;
    }
    return false;
}

void Server::readDatagrams()
{
    // A handler that runs an event loop of its own must not have the batch read over.
    if (m_reading)
        return;
    m_reading = true;
    if (m_buffer.empty())
        m_buffer.resize(size_t(Batch) * DatagramSize);
    QPointer<Server> alive(this);
    readBatches(alive);
    if (alive)
        m_reading = false;
}

// What is queued is taken a batch per system call, for at most ReadSliceNs; the notifier fires
// again for what is left and for what arrives later.
void Server::readBatches(const QPointer<Server> &alive)
{
    QElapsedTimer slice;
    slice.start();
    while (alive && m_fd >= 0) {
        mmsghdr msgs[Batch];
        iovec iov[Batch];
        sockaddr_in from[Batch];
        alignas(cmsghdr) char control[Batch][CMSG_SPACE(sizeof(in_pktinfo))];
        memset(msgs, 0, sizeof msgs);
        for (int i = 0; i < Batch; ++i) {
            iov[i].iov_base = m_buffer.data() + size_t(i) * DatagramSize;
            iov[i].iov_len = DatagramSize;
            msgs[i].msg_hdr.msg_name = &from[i];
            msgs[i].msg_hdr.msg_namelen = sizeof from[i];
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
            msgs[i].msg_hdr.msg_control = control[i];
            msgs[i].msg_hdr.msg_controllen = sizeof control[i];
        }
        const int got = ::recvmmsg(m_fd, msgs, Batch, MSG_DONTWAIT, nullptr);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < got && alive; ++i)
            takeDatagram(static_cast<const char *>(iov[i].iov_base), int(qMin<size_t>(msgs[i].msg_len, DatagramSize)), msgs[i].msg_hdr, from[i]);
        if (got < Batch || slice.nsecsElapsed() >= ReadSliceNs)
            return;
    }
}

void Server::takeDatagram(const char *data, int size, const msghdr &header, const sockaddr_in &from)
{
    // This querier answers nothing: queries (others' and our own, looped back) and probes
    // are dropped before they are parsed.
    if (size < 3 || !(quint8(data[2]) & 0x80) || from.sin_family != AF_INET)
        return;
    int ifindex = 0;
    quint32 destination = 0;
    for (cmsghdr *c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(const_cast<msghdr *>(&header), c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            const auto *info = reinterpret_cast<const in_pktinfo *>(CMSG_DATA(c));
            ifindex = info->ipi_ifindex;
            destination = ntohl(info->ipi_addr.s_addr);
        }
    }
    const quint32 source = ntohl(from.sin_addr.s_addr);
    if (!fromLink(source, destination, ifindex))
        return;
    Message message;
    if (!fromPacket(QByteArray::fromRawData(data, size), message, nameFilter()))
        return;
    const quint16 port = ntohs(from.sin_port);
    if (message.isResponse() && port != MdnsPort)
        return;
    message.setAddress(QHostAddress(source));
    message.setPort(port);
    message.setInterfaceIndex(ifindex);
    Q_EMIT messageReceived(message);
}

void Server::sendMessage(const Message &message)
{
    if (m_fd < 0 || message.address().protocol() != QAbstractSocket::IPv4Protocol)
        return;
    QByteArray packet;
    toPacket(message, packet);
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(message.port());
    to.sin_addr.s_addr = htonl(message.address().toIPv4Address());
    if (::sendto(m_fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&to),
                 sizeof to) >= 0)
        ++m_sent;
}

void Server::sendMessageToAll(const Message &message)
{
    if (m_fd < 0)
        return;
    QByteArray packet;
    toPacket(message, packet);
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(MdnsPort);
    inet_pton(AF_INET, MdnsIpv4Address.constData(), &to.sin_addr);
    for (const QNetworkInterface &iface : qAsConst(m_interfaces)) {
        const ip_mreqn m = membership(iface.index());
        setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m);
        if (::sendto(m_fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL,
                     reinterpret_cast<sockaddr *>(&to), sizeof to) >= 0)
            ++m_sent;
    }
}

} // namespace QMdnsEngine
