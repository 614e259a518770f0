#pragma once

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

// The device end of a pseudo-terminal; the code under test opens slavePath() as its port.
class PtyPeer
{
public:
    PtyPeer()
    {
        m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0 || grantpt(m_fd) != 0 || unlockpt(m_fd) != 0)
            return;
        m_path = QString::fromLocal8Bit(ptsname(m_fd));
        termios t {};
        if (tcgetattr(m_fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(m_fd, TCSANOW, &t);
        }
    }
    ~PtyPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0 && !m_path.isEmpty(); }
    QString slavePath() const { return m_path; }

    // Everything the code under test wrote so far (accumulated).
    QByteArray received()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            m_in.append(buf, int(n));
        }
        return m_in;
    }
    void forget() { received(); m_in.clear(); }
    void write(const QByteArray &b) { (void)!::write(m_fd, b.constData(), size_t(b.size())); }

private:
    int m_fd = -1;
    QString m_path;
    QByteArray m_in;
};
