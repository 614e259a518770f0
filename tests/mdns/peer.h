#ifndef TESTS_MDNS_PEER_H
#define TESTS_MDNS_PEER_H

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QtTest>

// Drives zc_peer.py (python3-zeroconf) on the device side of the test network, through its
// control port.
class Peer
{
public:
    explicit Peer(const QString &address = QStringLiteral("192.0.2.2"), quint16 port = 7777)
        : m_address(address)
        , m_port(port)
    {
    }
    bool connect()
    {
        for (int i = 0; i < 100; ++i) {
            m_socket.connectToHost(m_address, m_port);
            if (m_socket.waitForConnected(1000))
                return true;
            m_socket.abort();
            QTest::qWait(100);
        }
        return false;
    }
    // Sends one request and waits for "ok".
    QByteArray send(const QJsonObject &request)
    {
        m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        while (!m_socket.canReadLine()) {
            if (!m_socket.waitForReadyRead(30000))
                return "no answer";
        }
        return m_socket.readLine().trimmed();
    }

private:
    QString m_address;
    quint16 m_port;
    QTcpSocket m_socket;
};

// The host side of the test network, as testnet.sh names it.
inline QNetworkInterface hostInterface()
{
    return QNetworkInterface::interfaceFromName(qEnvironmentVariable("TESTNET_HOST_IF", QStringLiteral("tvh0")));
}

inline bool inTestNet()
{
    return qEnvironmentVariableIsSet("TESTNET_HOST_NS");
}

#endif
