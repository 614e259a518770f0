// The local configuration service: dgcp2 on UDP 127.0.0.1 (register, interface options,
// system state, SET CONFIG, keepalives).
#ifndef TAVRO_DANTESERVICES_CONFIGSERVICE_H
#define TAVRO_DANTESERVICES_CONFIGSERVICE_H

#include "HostInterfaces.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <functional>

class QTimer;
class QUdpSocket;

class ConfigService : public QObject
{
    Q_OBJECT
public:
    // now: a monotonic clock in milliseconds (silent clients are forgotten).
    ConfigService(std::function<qint64()> now, QObject *parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const;
    void setDeviceName(const QByteArray &name);
    void setOptions(const QList<HostInterface> &options);
    QList<HostInterface> current() const { return m_current; }

    static constexpr int keepaliveMs = 10000;
    static constexpr int clientSilenceMs = 60000;
    static constexpr int changeMs = 200;

signals:
    // The interfaces in use after a change.
    void currentChanged(const QList<HostInterface> &current);

private:
    struct Client {
        QHostAddress address;
        quint16 port = 0;
        QByteArray head; // client port and id, echoed in everything sent to it
        QByteArray name;
        quint32 pid = 0;
        bool active = false;
        qint64 heard = 0;
    };
    enum Status : quint16 { Ready = 1, Changing = 2, InvalidConfig = 3 };

    void read();
    void handle(const QByteArray &data, const QHostAddress &address, quint16 port);
    void send(const Client &to, quint16 seq, quint16 opcode, quint16 type,
              const QByteArray &body = QByteArray());
    void push(quint16 opcode, const QByteArray &body, Client *only = nullptr);
    void finishChange();
    void keepalive();
    QByteArray optionsBody() const;
    QByteArray stateBody() const;
    bool readRegister(const QByteArray &body, Client *client) const;
    // 0: malformed; 1: read (wanted filled when the flags give a configuration).
    bool readSetConfig(const QByteArray &body, bool *hasConfig, QList<QByteArray> *macs) const;

    std::function<qint64()> m_now;
    QUdpSocket *m_socket;
    QTimer *m_keepalive;
    QTimer *m_change;
    QByteArray m_deviceName;
    QList<HostInterface> m_options;
    QList<HostInterface> m_current;
    QList<HostInterface> m_pending;
    quint16 m_status = Ready;
    QList<Client> m_clients;
    quint16 m_seq = 0;
};

#endif
