// A device end on a loopback address: takes the client's requests from its socket; answers
// are handed to the client as datagrams from any chosen source.
#pragma once

#include "RoutingFixture.h"

#include <unistd.h>

class FakeDevice {
public:
    int fd = -1;
    sockaddr_in addr = {};

    explicit FakeDevice(const char *ip = "127.0.0.1")
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &addr.sin_addr);
        bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    }
    ~FakeDevice() { close(fd); }
    uint16_t port() const { return ntohs(addr.sin_port); }

    // The next request the client sent (empty when none comes while the client is pumped).
    QByteArray take(RoutingFixture &f)
    {
        pollfd p{fd, POLLIN, 0};
        if (!f.pumpUntil([&] { return poll(&p, 1, 0) == 1; }, 3000))
            return {};
        QByteArray buf(2048, '\0');
        ssize_t n = recv(fd, buf.data(), size_t(buf.size()), 0);
        return buf.left(int(n < 0 ? 0 : n));
    }

    aud_socket_address_t source(const char *ip = nullptr, int port = -1) const
    {
        aud_socket_address_t a;
        in_addr in = addr.sin_addr;
        if (ip)
            inet_pton(AF_INET, ip, &in);
        aud_socket_address_from_in_addr(&a, &in, uint16_t(port < 0 ? this->port() : port));
        return a;
    }

    void inject(RoutingFixture &f, const QByteArray &m, const aud_socket_address_t &from)
    {
        dr_devices_process_socket_message(f.client, m.constData(), size_t(m.size()), &from);
    }
    void inject(RoutingFixture &f, const QByteArray &m) { inject(f, m, source()); }

    // Takes the next request, checks its opcode, answers it with status and body.
    QByteArray serve(RoutingFixture &f, int opcode, const QByteArray &body, int status = 1,
                     int version = 0x2801)
    {
        QByteArray req = take(f);
        if (req.size() < 10 || be16(req, 6) != opcode)
            return {};
        inject(f, message(be16(req, 4), opcode, status, body, version));
        return req;
    }
};

// Capabilities body: tx, rx, labels, max slotCount, highest flow ids, one interface.
inline QByteArray capabilities(int tx, int rx, int labels = 4, int slotCount = 8, int flows = 4,
                               int word = 0, uint32_t flags = 0)
{
    Bytes b;
    b.u16(word).u16(tx).u16(rx).u16(0).u16(slotCount).u16(slotCount).u16(flows).u16(flows).u16(labels)
        .u16(0).u16(1).u32(flags).u16(0).u16(0);
    return b.b;
}

inline QByteArray emptyList()
{
    return QByteArray::fromHex("0000");
}
