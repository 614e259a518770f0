#pragma once

#include "SerialPanel.h"
#include "SerialWire.h"

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>

class QWidget;

// The line to one serial panel device: a COM port of the PC, or relayed through a gateway
// panel. Runs the connect supervision with its loader probe and the status supervision; the
// panel's window parses the lines and sends its own poll commands.
class SerialLink : public QObject
{
    Q_OBJECT
public:
    // Port open: tries every OpenRetryMs, at most OpenTries times, without blocking.
    static constexpr int OpenRetryMs = 10;
    static constexpr int OpenTries = 200;

    SerialLink(const SerialPanelValues &values, QWidget *window);
    ~SerialLink() override;

    const SerialPanelValues &values() const { return m_values; }
    bool isConnected() const { return m_connected; }
    bool loaderQuerySent() const { return m_loaderQuerySent; }
    bool isRelayed() const { return m_relay; }
    bool hasPort() const { return m_port != nullptr; }
    QSerialPort *port() const { return m_port; }
    quint8 missedPolls() const { return m_missed; }
    QTimer *connectionTimer() const { return m_connectionTimer; }
    QTimer *statusTimer() const { return m_statusTimer; }
    QString portName() const { return m_portName; }

    // Serial connect on the named port (also after a firmware update).
    void connectPort(const QString &portName);
    // Relay start: the gateway panel carries every command and reply from now on.
    void startRelay();
    // The send routine: relay signal, else the port, else dropped.
    void send(const QByteArray &command);
    // A relayed reply line, handed to the parser unchanged.
    void relayReply(const QByteArray &line);
    // The panel's answer reply came: connected, connection timer stopped.
    void answered();
    // The panel's reset reply came.
    void resetMissedPolls() { m_missed = 0; }
    // One poll cycle: restarts the status timer and asks the window for its poll commands.
    void requestStatus();
    // Before a firmware update: stop supervising and release the port.
    void releaseForUpdate(const QString &portName);
    // Gives the link up (connected) or probes for the loader (connecting); run by the
    // connection timer, the status supervision and after a reboot.
    void connectionTimeout();

signals:
    void lineReceived(const QByteArray &line);
    void relaySend(const QByteArray &command);
    void statusMessage(const QString &text);
    void controlsEnabled(bool enabled);
    void pollCommands();
    // Emitted first by every run of connectionTimeout, before the link acts.
    void connectionTimeoutStarted();

private:
    void connectionTimerExpired();
    void makeTimers();
    void dropPort();
    void tryOpen();
    void readyRead();
    void statusTimeout();

    const SerialPanelValues m_values;
    QWidget *m_window;
    QPointer<QTimer> m_connectionTimer;
    QPointer<QTimer> m_statusTimer;
    QTimer m_openRetry;
    int m_openTries = 0;
    QSerialPort *m_port = nullptr;
    QString m_portName;
    SerialLineCutter m_cutter;
    bool m_connected = false;
    bool m_loaderQuerySent = false;
    bool m_loaderSeen = false;
    bool m_relay = false;
    quint8 m_missed = 0;
};
