#include "qmdnsengine/server.h"
#include "qmdnsengine/dns.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace QMdnsEngine {

namespace {
// A burst of adverts (hundreds of devices starting at once) outruns the default buffer of
// about 200 kB; lost answers would wait for the next query.
constexpr int ReceiveBuffer = 2 * 1024 * 1024;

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
    m_socket = new QUdpSocket(this);
    if (!m_socket->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
        ::close(fd);
        m_fd = -1;
        return;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &Server::readDatagrams);
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (canServe(iface) && !(iface.flags() & QNetworkInterface::IsLoopBack))
            join(iface);
    }
}

Server::~Server()
{
    leaveAll();
}

bool Server::isBound() const
{
    return m_fd >= 0;
}

void Server::join(const QNetworkInterface &iface)
{
    const ip_mreqn m = membership(iface.index());
    if (setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0 || errno == EADDRINUSE)
        m_interfaces.append(iface);
}

void Server::leaveAll()
{
    for (const QNetworkInterface &iface : qAsConst(m_interfaces)) {
        const ip_mreqn m = membership(iface.index());
        setsockopt(m_fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &m, sizeof m);
    }
    m_interfaces.clear();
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

bool Server::fromLink(const QHostAddress &source, int ifindex) const
{
    // RFC 6762 11: answers from off the local link are ignored.
    for (const QNetworkInterface &iface : m_interfaces) {
        if (iface.index() != ifindex)
            continue;
        if (source.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16))
            return true;
        for (const QNetworkAddressEntry &e : iface.addressEntries()) {
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && source.isInSubnet(e.ip(), e.prefixLength()))
                return true;
        }
    }
    return false;
}

void Server::readDatagrams()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram(9000);
        if (!d.isValid())
            continue;
        // This querier answers nothing: queries (others' and our own, looped back) and
        // probes are dropped before they are parsed.
        const QByteArray packet = d.data();
        if (packet.size() < 3 || !(quint8(packet.at(2)) & 0x80))
            continue;
        const QHostAddress source(d.senderAddress().toIPv4Address());
        if (!fromLink(source, int(d.interfaceIndex())))
            continue;
        Message message;
        if (!fromPacket(packet, message))
            continue;
        if (message.isResponse() && d.senderPort() != MdnsPort)
            continue;
        message.setAddress(source);
        message.setPort(quint16(d.senderPort()));
        message.setInterfaceIndex(int(d.interfaceIndex()));
        Q_EMIT messageReceived(message);
    }
}

void Server::sendMessage(const Message &message)
{
    if (!m_socket)
        return;
    QByteArray packet;
    toPacket(message, packet);
    if (m_socket->writeDatagram(packet, message.address(), message.port()) >= 0)
        ++m_sent;
}

void Server::sendMessageToAll(const Message &message)
{
    if (!m_socket)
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
