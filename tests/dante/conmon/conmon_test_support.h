// Pumping the library from a test, a fake local server socket, and the simulator process.
#ifndef CONMON_TEST_SUPPORT_H
#define CONMON_TEST_SUPPORT_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QtEndian>

#include <arpa/inet.h>
#include <functional>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <dante/conmon_client.h>
#include <dante/dante_runtime.h>
}

namespace conmontest {

// One turn of the application's pump, waiting at most maxMs.
inline void pumpOnce(dcl_t *dcl, int maxMs = 20)
{
    dante_runtime_t *runtime = dcl_get_runtime(dcl);
    dante_sockets_t sockets;
    dante_sockets_clear(&sockets);
    aud_time_t timeout = {1, 0};
    dante_runtime_prepare_select(runtime, &sockets, &timeout);
    const aud_time_t cap = {0, maxMs * 1000};
    if (timeout.seconds > 0 || timeout.microseconds > cap.microseconds)
        timeout = cap;
    if (sockets.count > 0)
        dante_sockets_select(&sockets, &timeout);
    else
        usleep(useconds_t(timeout.microseconds));
    dante_runtime_process(runtime, sockets.count ? &sockets : nullptr);
}

// Pumps until the condition holds or ten seconds pass; returns the condition.
inline bool pumpUntil(dcl_t *dcl, const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        pumpOnce(dcl);
    }
    return true;
}

// A UDP socket bound to a free port on 127.0.0.1; returns the socket, port receives the port.
inline int bindLoopback(uint16_t *port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

inline uint16_t freeUdpPort()
{
    uint16_t port = 0;
    close(bindLoopback(&port));
    return port;
}

// A UDP socket on 127.0.0.1 that plays the local server (or a stranger).
class FakeServer
{
public:
    FakeServer() { fd = bindLoopback(&port); }
    ~FakeServer() { close(fd); }

    // The next datagram, empty after two seconds without one.
    QByteArray receive()
    {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1)
            return QByteArray();
        char buffer[8192];
        socklen_t len = sizeof peer;
        ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&peer), &len);
        return n < 0 ? QByteArray() : QByteArray(buffer, int(n));
    }

    void sendTo(const QByteArray &data, const sockaddr_in &to)
    {
        sendto(fd, data.constData(), size_t(data.size()), 0,
               reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
    void send(const QByteArray &data) { sendTo(data, peer); }

    bool pending()
    {
        pollfd p = {fd, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }

    int fd = -1;
    uint16_t port = 0;
    sockaddr_in peer = {};
};

// Local-server datagrams, little-endian as on this host.
// Byte by byte: the datagrams are built in place without raw copies.
inline void putBytes(QByteArray &b, int at, const void *data, int n)
{
    const char *p = static_cast<const char *>(data);
    for (int i = 0; i < n; ++i)
        b[at + i] = p[i];
}

inline void putText(QByteArray &b, int at, const char *text)
{
    putBytes(b, at, text, int(strlen(text)));
}

inline void putLe16(QByteArray &b, int at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

inline void putLe32(QByteArray &b, int at, uint32_t v)
{
    putLe16(b, at, uint16_t(v));
    putLe16(b, at + 2, uint16_t(v >> 16));
}

inline void putBe16(QByteArray &b, int at, uint16_t v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}

inline uint16_t le16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

inline QByteArray localHead(uint16_t version, int length, uint16_t seq, uint16_t opcode,
                            uint16_t status)
{
    QByteArray b(length, '\0');
    putLe16(b, 0, version);
    putLe16(b, 2, uint16_t(length));
    putLe16(b, 4, seq);
    putLe16(b, 6, opcode);
    putLe16(b, 8, status);
    return b;
}

// A connect response of the layout from version 0x1200, one interface (loopback).
inline QByteArray connectResponse(uint16_t version, uint16_t seq, const char *name = "tavro-host")
{
    QByteArray b = localHead(version, 324 + 36, seq, 0x0100, 1);
    putText(b, 12, name);
    putText(b, 44, "the host");
    putBytes(b, 300, "\x00\xaa\xbb\xcc\xdd\xee\x00\x00", 8);
    putLe16(b, 308, 0x0101);
    putLe16(b, 310, 1);
    putLe16(b, 312, 36);
    putLe16(b, 314, 324);
    if (version >= 0x1400) {
        b[316] = 4;
        b[317] = 0;
        putLe16(b, 318, 3);
    }
    putLe32(b, 324, if_nametoindex("lo"));
    const uint32_t lo = htonl(INADDR_LOOPBACK);
    putBytes(b, 324 + 20, &lo, 4);
    return b;
}

// A conmon message (big-endian head) with the given body.
inline QByteArray conmonMessage(uint16_t type, uint16_t seq, const QByteArray &deviceId,
                                uint16_t process, const QByteArray &vendor, const QByteArray &body)
{
    QByteArray m(24, '\0');
    putBe16(m, 0, type);
    putBe16(m, 2, uint16_t(24 + body.size()));
    putBe16(m, 4, seq);
    putBe16(m, 6, process);
    putBytes(m, 8, deviceId.constData(), qMin(8, deviceId.size()));
    putBytes(m, 16, vendor.constData(), qMin(8, vendor.size()));
    return m + body;
}

} // namespace conmontest

#endif
