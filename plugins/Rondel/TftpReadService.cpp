/*
 * Receives TFTP read requests on one UDP socket and sorts out which of them may be served. A
 * caller opens the socket, takes a datagram on readyRead, passes it through parseReadRequest and
 * judge, and then starts a transfer or calls refuse. The socket is first made in open, so the
 * other methods that use it test it for null. Parsing and judging are static and touch no socket.
 */
#include "TftpReadService.h"

#include <QNetworkInterface>
#include <QUdpSocket>
#include <QtEndian>

TftpReadService::TftpReadService(QObject *parent)
    : QObject(parent)
{ }

TftpReadService::~TftpReadService()
{
    if (m_socket) {
        // Cut before the close so that no socket signal reaches an object already being destroyed.
        // The socket is a child and is deleted later by the QObject destructor.
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->close();
    }
}

bool TftpReadService::open(const QHostAddress &address, quint16 port, QString *error)
{
    // Made once and kept even when bind fails, so a repeated open does not connect readyRead
    // twice.
    if (!m_socket) {
        m_socket = new QUdpSocket(this);
        connect(m_socket, &QUdpSocket::readyRead, this, &TftpReadService::readyRead);
    }
    const QHostAddress at = address.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : address;
    if (m_socket->bind(at, port, QUdpSocket::DontShareAddress | QUdpSocket::ReuseAddressHint))
        return true;
    if (error)
        *error = m_socket->errorString();
    return false;
}

QHostAddress TftpReadService::localAddress() const
{
    return m_socket ? m_socket->localAddress() : QHostAddress();
}

quint16 TftpReadService::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

QByteArray TftpReadService::take(QHostAddress *from, quint16 *fromPort)
{
    if (!m_socket || !m_socket->hasPendingDatagrams())
        return {};
    const qint64 size = m_socket->pendingDatagramSize();
    // The pending size can be -1, which the lower bound turns into an empty buffer.
    QByteArray bytes(int(qBound<qint64>(0, size, 65535)), '\0');
    const qint64 got = m_socket->readDatagram(bytes.data(), bytes.size(), from, fromPort);
    // A failed read returns -1 and ends up as an empty array, the same result as no datagram.
    bytes.truncate(int(qMax<qint64>(got, 0)));
    return bytes;
}

void TftpReadService::discardPending()
{
    // A read of zero bytes drops the whole datagram, so each pass removes one.
    while (m_socket && m_socket->hasPendingDatagrams())
        m_socket->readDatagram(nullptr, 0);
}

void TftpReadService::refuse(const QHostAddress &to, quint16 port)
{
    if (!m_socket)
        return;
    // Error 2, access violation.
    static const QByteArray packet = QByteArray::fromRawData("\0\5\0\2Access violation\0", 21);
    // The packet has embedded zero bytes, hence the explicit length: 2 for the opcode, 2 for the
    // code, 16 for the text and 1 for the final zero make 21.
    m_socket->writeDatagram(packet, to, port);
}

TftpReadService::ReadRequest TftpReadService::parseReadRequest(const QByteArray &datagram)
{
    ReadRequest r;
    if (datagram.size() < 4)
        return r;
    const auto *p = reinterpret_cast<const uchar *>(datagram.constData());
    if (qFromBigEndian<quint16>(p) != 1)
        return r;
    const int nul = datagram.indexOf('\0', 2);
    // Covers both a missing terminator (-1) and an empty name (2).
    if (nul <= 2)
        return r;
    r.name = QString::fromLatin1(datagram.mid(2, nul - 2));
    const int end = datagram.indexOf('\0', nul + 1);
    // For opcode 1, "a.bin", zero, "octet", zero, nul is 7 and end is 13, so the name is 5 bytes
    // from 2 and the mode 5 bytes from 8. Without a second zero the mode runs to the end of the
    // datagram.
    r.mode = datagram.mid(nul + 1, end < 0 ? -1 : end - nul - 1);
    r.valid = true;
    return r;
}

TftpReadService::Verdict TftpReadService::judge(const ReadRequest &request,
    const QHostAddress &from, const QHostAddress &device, const QString &member, bool busy)
{
    if (!request.valid)
        return NotARequest;
    // Tested before the sender, so during a transfer even a stranger's request yields Busy.
    if (busy)
        return Busy;
    // A null device matches nobody. The tolerant comparison lets an IPv4 sender match when the
    // socket reports it in IPv6-mapped form.
    if (device.isNull() || !from.isEqual(device, QHostAddress::TolerantConversion))
        return Stranger;
    if (request.name != member)
        return OtherMember;
    return Serve;
}

