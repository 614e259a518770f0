#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QUdpSocket;

// The PC side of a device's image fetch: one UDP socket on which the row's device sends its
// read request. The transfer itself runs on a socket of its own (VmTftp).
class TftpReadService : public QObject
{
    Q_OBJECT

public:
    struct ReadRequest
    {
        bool valid = false;
        QString name;
        QByteArray mode;
    };
    enum Verdict
    {
        Serve,
        Busy,
        NotARequest,
        Stranger,
        OtherMember
    };

    explicit TftpReadService(QObject *parent = nullptr);
    ~TftpReadService() override;

    // Binds the address (every IPv4 address when it is null) on the port; false with the
    // system's reason when the port cannot be had.
    bool open(const QHostAddress &address, quint16 port, QString *error);
    QUdpSocket *socket() const { return m_socket; }
    QHostAddress localAddress() const;
    quint16 localPort() const;

    // One pending datagram, empty when there is none.
    QByteArray take(QHostAddress *from, quint16 *fromPort);
    void discardPending();
    // A TFTP error packet back to a refused sender.
    void refuse(const QHostAddress &to, quint16 port);

    // Opcode 1, a non-empty name ended by a zero byte, the mode up to the next zero byte.
    static ReadRequest parseReadRequest(const QByteArray &datagram);
    // Only the row's device, asking for the step's member while no transfer runs, is served.
    static Verdict judge(const ReadRequest &request, const QHostAddress &from,
        const QHostAddress &device, const QString &member, bool busy);

signals:
    void readyRead();

private:
    QUdpSocket *m_socket = nullptr;
};
