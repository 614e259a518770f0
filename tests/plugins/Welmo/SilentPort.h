#pragma once

#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A device port that never accepts a connection: a listener whose accept queue (backlog 0)
// one connection already fills, so the kernel drops every further SYN and an attempt to
// connect waits in vain, as for a device that does not answer.
class SilentPort
{
public:
    explicit SilentPort(const QHostAddress &address, quint16 wanted = 0)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(wanted);
        a.sin_addr.s_addr = htonl(address.toIPv4Address());
        socklen_t size = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), size) != 0 || ::listen(fd, 0) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size) != 0) {
            qWarning("SilentPort: cannot listen on %s:%u", qPrintable(address.toString()), wanted);
            return;
        }
        port = ntohs(a.sin_port);
        filler.connectToHost(address, port);
        if (!filler.waitForConnected(2000))
            port = 0;
    }
    ~SilentPort() { ::close(fd); }
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;

    bool isListening() const { return port != 0; }

    quint16 port = 0;

private:
    int fd = -1;
    QTcpSocket filler;
};
