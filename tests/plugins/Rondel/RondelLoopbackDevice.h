#pragma once

// What the updater's worker and window tests share: a package archive built in memory and a
// loopback device that takes a pushed image.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QUdpSocket>
#include <QtEndian>

inline const QHostAddress Loopback(QStringLiteral("127.0.0.1"));

// A tar archive of the members, as the package reader walks it: name and octal size only.
inline QByteArray tarOf(const QList<QPair<QByteArray, QByteArray>> &members)
{
    QByteArray out;
    for (const auto &m : members) {
        QByteArray header(512, '\0');
        header.replace(0, m.first.size(), m.first);
        const QByteArray size = QByteArray::number(m.second.size(), 8).rightJustified(11, '0');
        header.replace(124, 11, size);
        out += header + m.second;
        out += QByteArray((512 - m.second.size() % 512) % 512, '\0');
    }
    return out + QByteArray(1024, '\0');
}

inline QByteArray word16(quint16 v)
{
    QByteArray out(2, '\0');
    qToBigEndian(v, reinterpret_cast<uchar *>(out.data()));
    return out;
}

// A device taking a pushed image: write request, then data blocks, each acknowledged; the
// standard kind answers from a port of its own, as TFTP servers do.
class Receiver : public QObject
{
public:
    explicit Receiver(bool standard)
        : standard(standard)
    {
        socket.bind(Loopback, 0);
        transferSocket.bind(Loopback, 0);
        for (QUdpSocket *s : { &socket, &transferSocket })
            connect(s, &QUdpSocket::readyRead, this, [this, s] { read(s); });
    }
    quint16 port() const { return socket.localPort(); }
    void read(QUdpSocket *s)
    {
        while (s->hasPendingDatagrams()) {
            QHostAddress sender;
            quint16 from = 0;
            QByteArray d(int(s->pendingDatagramSize()), '\0');
            s->readDatagram(d.data(), d.size(), &sender, &from);
            const quint16 op = quint16((uchar(d[0]) << 8) | uchar(d[1]));
            if (op == 2) {
                request = d;
                if (silent)
                    continue;
                reply(standard ? &transferSocket : s, 0, sender, from);
            } else if (op == 3) {
                const quint16 block = quint16((uchar(d[2]) << 8) | uchar(d[3]));
                if (ackBlocks >= 0 && block > ackBlocks)
                    continue;
                if (block == blocks + 1) {
                    got += d.mid(4);
                    ++blocks;
                }
                reply(s, block, sender, from);
                if (d.size() - 4 < (standard ? 512 : 256))
                    done = true;
            }
        }
    }
    void reply(QUdpSocket *s, quint16 block, const QHostAddress &to, quint16 port)
    {
        s->writeDatagram(word16(4) + word16(block), to, port);
    }
    bool standard;
    bool silent = false;
    int ackBlocks = -1;
    bool done = false;
    int blocks = 0;
    QByteArray request;
    QByteArray got;
    QUdpSocket socket;
    QUdpSocket transferSocket;
};
