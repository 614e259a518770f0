#pragma once

#include "SerialWire.h"

#include <QByteArray>
#include <cstdint>
#include <QPointer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>
#include <QTimer>

class DevList;
class UpdateDev;
class QWidget;

// Sends one firmware image to a serial panel device: "\rFWUPDATE\r", a pause while the device
// restarts into its loader, then a write request and 256-byte data blocks in 260-byte frames,
// each acknowledged before the next. Runs on the GUI thread; its thread is never started.
class SerialTftp : public QThread
{
    Q_OBJECT
public:
    struct Timing
    {
        int ackTimeoutMs = 5000;
        int restartPauseMs = 10000;
        int framePauseMs = 100;
        int writeWaitMs = 250;
        int openRetryMs = 10;
        int openTries = 200;
        int maxRetries = 10;
    };

    SerialTftp(DevList *list, const QString &fileName, const QString &portName,
               const QByteArray &image, QObject *parent = nullptr);
    ~SerialTftp() override;

    void setTiming(const Timing &t) { m_timing = t; }
    int state() const { return m_state; }
    quint16 block() const { return m_block; }
    int retries() const { return m_retries; }

public slots:
    void startFirmwareUpdates();
    void processFirmwareUpdates();
    void readPendingDataGram();
    void handleDataGram(QByteArray &bytes);
    void processAck(uint16_t ack, uint16_t seq);
    void handleTftpTimeout();

signals:
    void DeviceResponse(QByteArray &bytes);
    void ackEvent(uint16_t ack, uint16_t seq);
    void updateDev();
    void finishedUpdates();

private:
    void applySettings();
    void openThen(void (SerialTftp::*next)());
    void openStep();
    void runState();
    void sendFrame(const QByteArray &frame);
    void fail();
    void later(int ms);

    QWidget *m_parentWidget = nullptr;
    DevList *m_list;
    UpdateDev *m_row = nullptr;
    QString m_portName;
    QSerialPort *m_port = nullptr;
    QTimer *m_ackTimer = nullptr;
    QTimer m_step;
    QTimer m_openRetry;
    int m_openTries = 0;
    QString m_fileName;
    QByteArray m_image;
    QByteArray m_pending;
    QByteArray m_frameData;
    SerialReplyCutter m_replies;
    Timing m_timing;
    int m_state = 0;
    quint16 m_block = 0;
    int m_retries = 0;
};
