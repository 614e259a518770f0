#include "SerialLink.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

SerialLink::SerialLink(const SerialPanelValues &values, QWidget *window)
    : QObject(window), m_values(values), m_window(window)
{
    m_openRetry.setSingleShot(true);
    m_openRetry.setInterval(OpenRetryMs);
    connect(&m_openRetry, &QTimer::timeout, this, &SerialLink::tryOpen);
    makeTimers();
}

SerialLink::~SerialLink()
{
    dropPort();
}

void SerialLink::makeTimers()
{
    delete m_connectionTimer.data();
    delete m_statusTimer.data();
    m_connectionTimer = new QTimer(this);
    m_statusTimer = new QTimer(this);
    connect(m_connectionTimer, &QTimer::timeout, this, &SerialLink::connectionTimerExpired);
    connect(m_statusTimer, &QTimer::timeout, this, &SerialLink::statusTimeout);
}

// A connected link is watched by its missed status polls alone. A reply that restarts the
// connection timer while connected (the Saffin's settings) is followed by a status answer that
// stops it, but that answer comes on a timer of the same period and can be just late: the
// device is healthy, so the timer's own expiry gives nothing up.
void SerialLink::connectionTimerExpired()
{
    if (m_connected) {
        m_connectionTimer->stop();
        return;
    }
    connectionTimeout();
}

void SerialLink::dropPort()
{
    m_openRetry.stop();
    if (!m_port)
        return;
    if (m_port->isOpen()) {
        m_port->flush();
        m_port->close();
    }
    delete m_port;
    m_port = nullptr;
}

void SerialLink::connectPort(const QString &portName)
{
    m_cutter.clear();
    m_connected = false;
    m_loaderQuerySent = false;
    m_loaderSeen = false;
    // A new connection is judged by its own polls: the count a lost link left behind would end
    // it at its first status tick, before the device had a poll cycle to answer.
    m_missed = 0;
    if (m_values.timersPerConnect)
        makeTimers();
    m_connectionTimer->stop();
    m_statusTimer->stop();
    emit controlsEnabled(false);
    emit statusMessage(m_values.connectingText);
    dropPort();
    m_portName = portName;
    m_port = new QSerialPort;
    m_port->setPortName(portName); // a name or a path; ptys are not listed as ports
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    connect(m_port, &QSerialPort::readyRead, this, &SerialLink::readyRead);
    m_openTries = 0;
    m_connectionTimer->start(m_values.connectPeriodMs);
    tryOpen();
}

void SerialLink::tryOpen()
{
    if (!m_port)
        return;
    ++m_openTries;
    if (!m_port->open(QIODevice::ReadWrite)) {
        if (m_openTries < OpenTries) {
            m_openRetry.start();
            return;
        }
        // Given up: the connect supervision reports the failure.
    } else {
        m_port->clear();
    }
    for (const QByteArray &c : m_values.connectSequence)
        send(c);
}

void SerialLink::startRelay()
{
    m_relay = true;
    m_cutter.clear();
    m_connected = false;
    m_loaderQuerySent = false;
    if (m_values.timersPerConnect)
        makeTimers();
    emit controlsEnabled(true);
    for (const QByteArray &c : m_values.connectSequence)
        send(c);
    m_connectionTimer->start(m_values.connectPeriodMs);
}

void SerialLink::send(const QByteArray &command)
{
    if (m_relay) {
        emit relaySend(command);
        return;
    }
    if (!m_port)
        return;
    if (m_port->isOpen()) {
        m_port->write(command);
        m_port->flush();
    }
    if (m_values.settleAfterWrite) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
}

void SerialLink::relayReply(const QByteArray &line)
{
    emit lineReceived(line);
}

void SerialLink::readyRead()
{
    if (!m_port)
        return;
    const QByteArray bytes = m_port->readAll();
    if (bytes.isEmpty())
        return;
    if (!m_connected && m_loaderQuerySent) {
        if (m_loaderSeen)
            return;
        if (!m_cutter.probe(bytes))
            return;
        m_loaderSeen = true;
        m_cutter.clear();
        m_connectionTimer->stop();
        QMessageBox::critical(m_window, QStringLiteral("Connection warning"),
                              QStringLiteral("The device is in a state waiting for a firmware update."),
                              QMessageBox::Ok);
        emit statusMessage(m_values.loaderText);
        emit controlsEnabled(true);
        return;
    }
    for (const QByteArray &line : m_cutter.feed(bytes))
        emit lineReceived(line);
}

void SerialLink::answered()
{
    m_connected = true;
    m_connectionTimer->stop();
}

void SerialLink::requestStatus()
{
    if (m_port || m_relay)
        m_statusTimer->start(m_values.pollPeriodMs);
    for (const QByteArray &c : m_values.pollCommands)
        send(c);
    emit pollCommands();
}

void SerialLink::statusTimeout()
{
    m_statusTimer->stop();
    if (!m_connected)
        return;
    ++m_missed;
    if (m_missed >= 3)
        connectionTimeout();
    else
        requestStatus();
}

void SerialLink::connectionTimeout()
{
    m_connectionTimer->stop();
    emit connectionTimeoutStarted();
    if (m_relay)
        return;
    if (m_connected) {
        dropPort();
        emit statusMessage(m_values.failureText);
        emit controlsEnabled(false);
        return;
    }
    if (!m_loaderQuerySent) {
        m_loaderQuerySent = true;
        // Armed before the write: a panel that runs events while writing may meet the loader's
        // answer inside send(), and that stops the timer for good.
        m_connectionTimer->start(m_values.connectPeriodMs);
        send(QByteArrayLiteral("BVERSION\r"));
        return;
    }
    emit statusMessage(m_values.failureText);
    emit controlsEnabled(false);
}

void SerialLink::releaseForUpdate(const QString &portName)
{
    m_connectionTimer->stop();
    m_statusTimer->stop();
    m_connected = false;
    m_loaderQuerySent = false;
    dropPort();
    m_portName = portName;
}
