#pragma once

#include <QByteArray>
#include <QVector>
#include <QHostAddress>
#include <QMap>
#include <QStringList>
#include <QThread>
#include <atomic>

class AES67Stream;
class QSemaphore;
class QUdpSocket;

// Listens for SAP announcements on the chosen interface and turns each audio session into a
// new stream record for the stream list.
class VelmarAes67Sap : public QThread
{
    Q_OBJECT
public:
    static constexpr quint16 SapPort = 9875;
    static constexpr int RefreshMs = 1000;

    explicit VelmarAes67Sap(int networkIndex);

    void setStartGate(QSemaphore *gate);
    bool running() const { return m_running.load(); }

    // The SDP carried by a SAP datagram, empty when there is none (or it is a deletion).
    static QByteArray sdpOf(const QByteArray &datagram);
    static bool isDeletion(const QByteArray &datagram);
    static QMap<char, QStringList> sdpMap(const QByteArray &sdp);
    static QStringList channelNamesOf(const QMap<char, QStringList> &sdp);
    // A new stream record for an audio announcement, null for anything else.
    static AES67Stream *streamFromDatagram(const QByteArray &datagram, const QHostAddress &sender);

    // The stream names of the sessions heard, found again by a deletion.
    struct Sessions
    {
        struct Session
        {
            quint64 key; // message hash and originating source
            QString origin; // the o= line without its version
            QString name;
        };
        static constexpr int MaxSessions = 4096;
        QVector<Session> entries;
        void announce(const QByteArray &datagram, const QString &name);
        // The stream a deletion names, empty when none; the session is forgotten.
        QString withdraw(const QByteArray &datagram);
    };

signals:
    void runSignal();
    void stopSignal();
    void addStream(AES67Stream *stream);
    void refreshStreams();
    // A deletion packet named this stream: it is gone now, not when it ages out.
    void withdrawStream(QString name);

public slots:
    void startup();
    void stopping();
    int process();
    void handleDatagram();

protected:
    void run() override;

private:
    // The payload after the SAP header, deletion or not.
    static QByteArray payloadOf(const QByteArray &datagram);

    int m_networkIndex;
    Sessions m_sessions;
    // The hub's thread: records are handed over to it with the signal.
    QThread *m_homeThread;
    std::atomic<bool> m_running { false };
    QUdpSocket *m_socket = nullptr;
    QSemaphore *m_startGate = nullptr;
};
