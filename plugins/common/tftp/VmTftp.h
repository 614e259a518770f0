#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <cstdint>

class QTimer;
class QUdpSocket;

// Pushes one in-memory image to one peer over UDP, stop-and-wait, in the standard TFTP write
// dialect ("octet", 512-byte blocks) or the devices' own dialect (block size exactly 256).
// Everything runs on the owner's thread; steps are decoupled from the socket by short timers.
class VmTftp : public QObject
{
    Q_OBJECT

public:
    enum TransferStep
    {
        Done = 0,
        SendWriteRequest = 1,
        StartData = 2,
        SendBlock = 3,
        SendLastBlock = 4,
        SendEmptyBlock = 5
    };

    struct TftpHeader
    {
        quint16 opcode = 0;
        quint16 block = 0;
    };

    enum Opcode : quint16
    {
        ReadRequest = 1,
        WriteRequest = 2,
        Data = 3,
        Ack = 4
    };

    static constexpr int DeviceBlockSize = 256;
    static constexpr int MaxRetries = 10;
    static constexpr qint64 MaxBlocks = 65535;

    // The largest image one transfer carries: it always ends in a short or an empty block, and
    // every block number must fit in 16 bits.
    static constexpr qint64 maxImageBytes(int blockSize)
    {
        return blockSize > 0 ? MaxBlocks * blockSize - 1 : 0;
    }

    VmTftp(int blockSize, QString fileName, QByteArray data, QHostAddress address, quint16 port,
        QObject *parent = nullptr);
    ~VmTftp() override;

    void init();

    static TftpHeader parseHeader(const QByteArray &datagram);
    // The PC's first IPv4 address other than 127.0.0.1 on the interface of that index, the
    // address a device is given to fetch from; null when there is none.
    static QHostAddress pcAddress(int interfaceIndex);
    static void appendHeader(quint16 opcode, quint16 block, QByteArray &out);

    bool allBlocksSent() const { return block == total; }

    // Time-outs in ms: the acknowledgement wait (5000) and the pause between steps (1).
    void setTimeouts(int ackMs, int stepMs);

    // One datagram as the socket delivered it: checked against the peer before it counts.
    void receiveDatagram(const QByteArray &datagram, const QHostAddress &from, quint16 fromPort);

    TransferStep transferStep() const { return step; }
    quint16 peerPort() const { return port; }
    quint16 totalBlocks() const { return total; }
    quint16 currentBlock() const { return block; }
    quint8 retryCount() const { return retries; }
    bool isRunning() const { return running; }

signals:
    void DeviceResponse(QHostAddress &address, QByteArray bytes);
    void ackEvent(uint16_t ack, uint16_t seq);
    void progress(int percent);
    void finishedUpdates(bool failed);
    void logData(QString line);

public slots:
    void sendFileName();
    void startFirmwareUpdates();
    void cancelFirmwareUpdates();
    void handleDone();

    void processFirmwareUpdates();
    void processAck(uint16_t ack, uint16_t seq);
    void handleDataGram(QHostAddress &address, QByteArray bytes);
    void handleTftpTimeout();
    void readPendingDataGram();
    void handleSocketConnected();

private:
    void start(TransferStep first);
    bool prepareTransfer(quint16 firstBlock);
    void nextStepAfter();
    void scheduleStep();
    void endTransfer(bool withError);
    bool writePacket(const QByteArray &packet);
    TransferStep stepForRemainingData() const;

    int blockSize;
    QHostAddress address;
    quint16 port;
    QUdpSocket *socket = nullptr;
    bool connected = false;
    QTimer *ackTimer = nullptr;
    QString fileName;
    QByteArray data;
    QByteArray payload;
    TransferStep step = Done;
    quint16 total = 0;
    quint16 block = 0;
    bool failed = false;
    bool cancelled = false;
    quint8 retries = 0;

    QTimer *stepTimer = nullptr;
    int ackTimeoutMs = 5000;
    int stepDelayMs = 1;
    // Between a start and finishedUpdates; nothing outside that window counts.
    bool running = false;
    // The peer's port may still move: a standard server answers the write request from a new one.
    bool portOpen = false;
    // A packet of the current block has gone out, so its acknowledgement can come.
    bool inFlight = false;
};
