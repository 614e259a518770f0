/*
 * Listens on TCP port 57005 and cuts the incoming stream into messages by their length field. Each
 * complete message is logged in received and, while answer is true, answered from the public state
 * fields, which sets overwrite first. A message is a 5-byte big-endian header (type, flag, payload
 * length) plus payload; the static helpers build and read that layout for the replies and for
 * tests that need expected bytes.
 */
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <cstring>

// An attenuator on TCP: one answer per message, queries with the current values (flag 0),
// sets stored and answered with flag 4. Written from the wire layout, not from our classes.
class FakeWelmo : public QObject
{
    Q_OBJECT
public:
    float master = -12.5f;
    int masterMute = 1;
    // Both arrays have 33 entries so that channels 1 to 32 index them directly; entry 0 stands for
    // no channel.
    float atten[33] = {};
    int mute[33] = {};
    quint32 reqPort = 57007, respPort = 57008;
    QList<QByteArray> received;
    bool answer = true;

    FakeWelmo()
    {
        for (int i = 1; i <= 32; ++i)
            atten[i] = -60.0f;
        atten[5] = -20.0f;
        mute[3] = 1;
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                peer = s;
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
            }
        });
    }
    bool listen(const QHostAddress &addr) { return server.listen(addr, 57005); }
    void close() { server.close(); }
    int connections = 0;
    // The connection accepted last. The server owns the socket, so its state can still be read
    // after the far side has closed.
    QTcpSocket *peer = nullptr;

    static QByteArray msg(quint16 type, quint8 flag, const QByteArray &payload)
    {
        QByteArray m(5, '\0');
        qToBigEndian(type, m.data());
        m[2] = char(flag);
        qToBigEndian(quint16(payload.size()), m.data() + 3);
        return m + payload;
    }
    static QByteArray f32(float v)
    {
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        QByteArray b(4, '\0');
        qToBigEndian(bits, b.data());
        return b;
    }
    static QByteArray u32(quint32 v)
    {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    }
    static float readF32(const char *p)
    {
        const quint32 bits = qFromBigEndian<quint32>(p);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }

private:
    void read(QTcpSocket *s)
    {
        // A read may end in the middle of a message; the remainder stays in buffer until the next
        // readyRead completes it.
        buffer += s->readAll();
        while (buffer.size() >= 5) {
            // The length counts the payload alone: a channel attenuation has length 5 and takes 10
            // bytes in the stream.
            const int len = qFromBigEndian<quint16>(buffer.constData() + 3);
            if (buffer.size() < 5 + len)
                return;
            const QByteArray m = buffer.left(5 + len);
            buffer.remove(0, 5 + len);
            // Logged before answer is checked, so a silent fake still shows what arrived.
            received << m;
            if (answer)
                s->write(reply(m));
        }
    }

    QByteArray reply(const QByteArray &m)
    {
        const quint16 type = qFromBigEndian<quint16>(m.constData());
        const bool set = m[2] & 4;
        const char *p = m.constData() + 5;
        const int ch = m.size() > 5 ? quint8(p[0]) : 0;
        const bool chOk = ch >= 1 && ch <= 32;
        switch (type) {
        case 1:
            if (set)
                master = readF32(p);
            return msg(1, set ? 4 : 0, f32(master));
        case 2:
            if (set)
                masterMute = quint8(p[0]);
            return msg(2, set ? 4 : 0, QByteArray(1, char(masterMute)));
        case 3:
            if (set && chOk)
                atten[ch] = readF32(p + 1);
            // A channel outside 1 to 32 stores nothing and comes back with its own number and the
            // value 0.
            return msg(3, set ? 4 : 0, QByteArray(1, char(ch)) + f32(chOk ? atten[ch] : 0));
        case 4:
            if (set && chOk)
                mute[ch] = quint8(p[1]);
            return msg(4, set ? 4 : 0, QByteArray(1, char(ch)) + char(chOk ? mute[ch] : 0));
        case 5:
            if (set) {
                reqPort = qFromBigEndian<quint32>(p);
                respPort = qFromBigEndian<quint32>(p + 4);
            }
            return msg(5, set ? 4 : 0, u32(reqPort) + u32(respPort));
        }
        return m;
    }

    QTcpServer server;
    QByteArray buffer;
};
