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
    // Fills the terminal's way towards the peer, as a port that takes no more output; call it
    // before the code under test opens the port and read nothing until it should go out again.
    // Returns the filler's size: received() has it first, then what the code under test wrote.
    int fillTowardsPeer()
    {
        const int fd = ::open(m_path.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return -1;
        const QByteArray chunk(1024, 'f');
        int total = 0;
        // The terminal moves what it holds on to the peer's side in the background, which makes
        // room again: full is when a while of retries finds none.
        for (int refused = 0; refused < 5;) {
            const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
            if (n > 0) {
                total += int(n);
                refused = 0;
            } else {
                ++refused;
                usleep(20000);
            }
        }
        ::close(fd);
        return total;
    }

private:
    int m_fd = -1;
    QString m_path;
    QByteArray m_in;
};
