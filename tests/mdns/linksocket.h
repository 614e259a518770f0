#ifndef TESTS_MDNS_LINKSOCKET_H
#define TESTS_MDNS_LINKSOCKET_H

#include "qmdnsengine/dns.h"
#include "qmdnsengine/message.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A socket of a test's own on the link's mDNS port, beside the engine's: it hears what goes to
// the group on the interface (the engine's own queries looped back among them) and sends there.
// -1 when it cannot be made.
inline int mdnsLinkSocket(uint32_t ifIndex, int flags = 0)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | flags, 0);
    int on = 1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(5353);
    ip_mreqn m{};
    inet_pton(AF_INET, "224.0.0.251", &m.imr_multiaddr);
    m.imr_ifindex = int(ifIndex);
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0
        || ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0
        || setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0
        || setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m) != 0
        || setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One response holding the records, as a datagram.
inline QByteArray responsePacket(const QList<QMdnsEngine::Record> &records)
{
    QMdnsEngine::Message m;
    m.setResponse(true);
    for (const auto &r : records)
        m.addRecord(r);
    QByteArray packet;
    QMdnsEngine::toPacket(m, packet);
    return packet;
}

// A response of the test's making to the group, from port 5353 as a responder's (RFC 6762 11),
// so that the order and the split into messages are the test's.
inline bool sendMdnsResponse(int fd, const QList<QMdnsEngine::Record> &records)
{
    const QByteArray packet = responsePacket(records);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5353);
    inet_pton(AF_INET, "224.0.0.251", &to.sin_addr);
    return ::sendto(fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to)
        == packet.size();
}

#endif
