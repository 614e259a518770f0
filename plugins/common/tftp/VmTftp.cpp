/*
 * Sends an in-memory image as numbered UDP blocks, each waiting for its acknowledgement before the
 * next goes out. processFirmwareUpdates() sends whatever the current step calls for. A reply runs
 * from receiveDatagram() through handleDataGram() to processAck(), which drops the acknowledged
 * bytes and picks the next step; a time-out keeps the step, so the same packet goes out again
 * until the retries run out. Both come back to processFirmwareUpdates() through stepTimer. An
 * ending sets step to Done, and the pass that handles Done clears running and emits
 * finishedUpdates().
 */
#include "VmTftp.h"

#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

VmTftp::VmTftp(int blockSize, QString fileName, QByteArray data, QHostAddress address,
    quint16 port, QObject *parent)
    : QObject(parent)
    , blockSize(blockSize)
    , address(address)
    , port(port)
    , fileName(fileName)
    , data(data)
{
}

VmTftp::~VmTftp()
{
    // The timers and the socket stay null until init() has run, so each is checked.
    if (ackTimer) {
        ackTimer->stop();
        disconnect(ackTimer, nullptr, this, nullptr);
    }
    if (stepTimer)
        stepTimer->stop();
    disconnect(this, &VmTftp::DeviceResponse, this, &VmTftp::handleDataGram);
    disconnect(this, &VmTftp::ackEvent, this, &VmTftp::processAck);
    data.clear();
    if (socket) {
        disconnect(socket, nullptr, this, nullptr);
        socket->close();
    }
    connected = false;
}

void VmTftp::init()
{
    // A later start keeps the same socket and local port; connecting the signals again would
    // handle each reply twice.
    if (socket)
        return;
    socket = new QUdpSocket(this);
    socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    connect(this, &VmTftp::DeviceResponse, this, &VmTftp::handleDataGram);
    connect(this, &VmTftp::ackEvent, this, &VmTftp::processAck);
    ackTimer = new QTimer(this);
    ackTimer->setSingleShot(true);
    ackTimer->setInterval(ackTimeoutMs);
    connect(ackTimer, &QTimer::timeout, this, &VmTftp::handleTftpTimeout);
    // One pending step at a time: two replies in a row still send the next packet once.
    stepTimer = new QTimer(this);
    stepTimer->setSingleShot(true);
    connect(stepTimer, &QTimer::timeout, this, &VmTftp::processFirmwareUpdates);
}

void VmTftp::setTimeouts(int ackMs, int stepMs)
{
    ackTimeoutMs = ackMs;
    stepDelayMs = stepMs;
    // Before init() there is no timer to change; init() picks up the stored value.
    if (ackTimer)
        ackTimer->setInterval(ackMs);
}

QHostAddress VmTftp::pcAddress(int interfaceIndex)
{
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (iface.index() != interfaceIndex)
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && a != QHostAddress::LocalHost)
                return a;
        }
        return {};
    }
    return {};
}

VmTftp::TftpHeader VmTftp::parseHeader(const QByteArray &datagram)
{
    TftpHeader h;
    if (datagram.size() >= 4) {
        const auto *p = reinterpret_cast<const uchar *>(datagram.constData());
        // Both fields are big-endian: the bytes 00 04 00 07 read as opcode 4, block 7. A shorter
        // datagram keeps the zero header, which matches no opcode.
        h.opcode = qFromBigEndian<quint16>(p);
        h.block = qFromBigEndian<quint16>(p + 2);
    }
    return h;
}

void VmTftp::appendHeader(quint16 opcode, quint16 block, QByteArray &out)
{
    uchar words[4];
    qToBigEndian<quint16>(opcode, words);
    qToBigEndian<quint16>(block, words + 2);
    out.append(reinterpret_cast<const char *>(words), 4);
}

void VmTftp::sendFileName()
{
    start(SendWriteRequest);
}

void VmTftp::startFirmwareUpdates()
{
    start(StartData);
}

void VmTftp::start(TransferStep first)
{
    // Must come first: the pass at the end of this method uses the timers and the socket. The
    // image is not refilled here; data holds what earlier acknowledgements have left of it.
    init();
    failed = false;
    cancelled = false;
    retries = 0;
    running = true;
    inFlight = false;
    // Only a write request may be answered from a port other than the one it went to.
    portOpen = first == SendWriteRequest;
    step = first;
    processFirmwareUpdates();
}

void VmTftp::cancelFirmwareUpdates()
{
    cancelled = true;
}

// Lets the owner end a running transfer as a success, whatever is left to send; the scheduled Done
// pass reports it.
void VmTftp::handleDone()
{
    if (!running)
        return;
    ackTimer->stop();
    step = Done;
    failed = false;
    scheduleStep();
}

void VmTftp::scheduleStep()
{
    stepTimer->start(stepDelayMs);
}

// Goes through the Done step rather than emitting at once, so finishedUpdates() comes from the
// event loop and not from inside the owner's call to start.
void VmTftp::endTransfer(bool withError)
{
    if (withError)
        failed = true;
    ackTimer->stop();
    step = Done;
    scheduleStep();
}

bool VmTftp::writePacket(const QByteArray &packet)
{
    // A write that fails or falls short leaves inFlight false, so no acknowledgement is accepted
    // for it.
    inFlight = socket->writeDatagram(packet, address, port) == packet.size();
    return inFlight;
}

VmTftp::TransferStep VmTftp::stepForRemainingData() const
{
    // A block shorter than blockSize tells the receiver that the image is complete. In blocks of
    // 512, 1000 bytes go as 512 and 488, while 1024 bytes go as 512, 512 and an empty block.
    if (data.isEmpty())
        return SendEmptyBlock;
    if (data.size() < blockSize)
        return SendLastBlock;
    return SendBlock;
}

bool VmTftp::prepareTransfer(quint16 firstBlock)
{
    block = firstBlock;
    // The block size is tested before the division below. For 512 the limit is 33553919 bytes; one
    // byte more would need 65535 full blocks and an empty one numbered 65536, which 16 bits cannot
    // hold.
    if (blockSize <= 0 || data.size() > maxImageBytes(blockSize)) {
        emit logData(QStringLiteral("TFTP image too large: %1 bytes in blocks of %2")
                         .arg(data.size())
                         .arg(blockSize));
        return false;
    }
    // Rounded up, not counting an empty closing block: in blocks of 256, 1000 bytes make 4, and so
    // do 1024, although an empty fifth block follows those.
    total = quint16(data.size() / blockSize + (data.size() % blockSize ? 1 : 0));
    // Once per object, since each call adds another readyRead handler.
    if (!connected)
        handleSocketConnected();
    return true;
}

void VmTftp::processFirmwareUpdates()
{
    if (!running)
        return;
    QByteArray packet;
    switch (step) {
    case Done:
        emit logData(QStringLiteral("TFTP Done: error(%1)").arg(failed ? 1 : 0));
        ackTimer->stop();
        stepTimer->stop();
        // Cleared before the signal, so a slot that starts the next transfer from it does not have
        // its running flag wiped afterwards.
        running = false;
        emit finishedUpdates(failed);
        return;
    case SendWriteRequest:
        // A cancel is a failed transfer to the owner, not a finished one.
        if (cancelled || !prepareTransfer(0)) {
            endTransfer(true);
            return;
        }
        if (blockSize == DeviceBlockSize) {
            // Opcode, a zero block field, the name and two zero bytes.
            appendHeader(WriteRequest, 0, packet);
            payload = fileName.toLatin1() + QByteArray(2, '\0');
            packet.append(payload);
        } else {
            // The standard request has no block field, so appendHeader() does not fit: it is 00
            // 02, the name, 00, "octet", 00.
            packet.append(char(0)).append(char(WriteRequest));
            packet.append(fileName.toLatin1()).append('\0').append("octet").append('\0');
        }
        if (!writePacket(packet)) {
            endTransfer(true);
            return;
        }
        emit logData(QStringLiteral("TFTP send file: %1").arg(fileName));
        ackTimer->start(ackTimeoutMs);
        return;
    case StartData:
        if (cancelled) {
            emit logData(QStringLiteral("TFTP canceled..."));
            endTransfer(true);
            return;
        }
        if (!prepareTransfer(1)) {
            endTransfer(true);
            return;
        }
        step = stepForRemainingData();
        scheduleStep();
        ackTimer->start(ackTimeoutMs);
        return;
    case SendBlock:
    case SendLastBlock:
    case SendEmptyBlock:
        // The bytes are copied, not taken: they stay in data until acknowledged, so a resend
        // carries the same block.
        payload = step == SendEmptyBlock ? QByteArray() : data.left(blockSize);
        appendHeader(Data, block, packet);
        packet.append(payload);
        if (!writePacket(packet)) {
            endTransfer(true);
            return;
        }
        emit logData((step == SendBlock ? QStringLiteral("Sending packet: sequence %1 of %2")
                                        : QStringLiteral("Sending last packet: sequence %1 of %2"))
                         .arg(block)
                         .arg(total));
        ackTimer->start(ackTimeoutMs);
        return;
    }
}

void VmTftp::processAck(uint16_t ack, uint16_t seq)
{
    // Only what was sent can be acknowledged: not a block whose turn is still pending.
    if (!running || step == Done || !inFlight)
        return;
    ackTimer->stop();
    // Time-outs and mismatched replies share this counter, and a matching acknowledgement resets
    // it. It is tested before the reply is compared.
    if (retries > MaxRetries) {
        emit logData(QStringLiteral("Retries exceeded for transfer..."));
        failed = true;
        step = Done;
        scheduleStep();
        return;
    }
    emit logData(QStringLiteral("TFTP handle ACK (%1) - sequence: (%2) - Expected sequence: (%3)")
                     .arg(ack)
                     .arg(seq)
                     .arg(block));
    if (ack == Ack && seq == block) {
        retries = 0;
        // The first matching acknowledgement settles the peer's port for the rest of the transfer.
        portOpen = false;
        if (step == SendLastBlock || step == SendEmptyBlock) {
            step = Done;
        } else {
            // Block 0 stands for the write request, which carried no image bytes, so nothing is
            // removed for it.
            if (block != 0)
                data.remove(0, payload.size());
            // Here block is still the one just acknowledged: 2 of 3 gives int(66.6), so 66.
            emit progress(total == 0 ? 0 : int(float(100.0 / total) * float(block)));
            ++block;
            // The next block has not gone out yet. A duplicate of the old acknowledgement that
            // arrives before stepTimer fires is ignored instead of counting as a mismatch.
            inFlight = false;
            step = stepForRemainingData();
        }
    } else {
        // The step and block stay as they are, so the scheduled pass sends the same packet again.
        ++retries;
    }
    scheduleStep();
}

void VmTftp::handleDataGram(QHostAddress &from, QByteArray bytes)
{
    if (!running || step == Done || bytes.size() < 4)
        return;
    // The tolerant comparison lets an IPv4 address equal its IPv6-mapped form.
    if (!from.isEqual(address, QHostAddress::TolerantConversion))
        return;
    // A refusal is text rather than a header, so it is looked for before parsing, and it fails the
    // transfer without a retry.
    if (bytes.contains("NACK")) {
        failed = true;
        ackTimer->stop();
        step = Done;
        scheduleStep();
        return;
    }
    const TftpHeader h = parseHeader(bytes);
    emit ackEvent(h.opcode, h.block);
}

void VmTftp::receiveDatagram(const QByteArray &datagram, const QHostAddress &from, quint16 fromPort)
{
    if (!socket || !running || step == Done || datagram.size() < 4)
        return;
    if (fromPort != port) {
        // A standard server acknowledges the write request from a port of its own, and the
        // rest of the transfer goes there; any other port is a stranger.
        if (!portOpen || step != SendWriteRequest
            || !from.isEqual(address, QHostAddress::TolerantConversion))
            return;
        // Anything but an acknowledgement of block 0, such as a refusal in text, leaves the port
        // alone but is still passed on.
        const TftpHeader h = parseHeader(datagram);
        if (h.opcode == Ack && h.block == 0)
            port = fromPort;
    }
    QHostAddress sender = from;
    emit DeviceResponse(sender, datagram);
}

void VmTftp::handleTftpTimeout()
{
    if (!running || step == Done)
        return;
    ackTimer->stop();
    ++retries;
    // The write request counts its resends too (preparing it again keeps the count): a device
    // that never answers it fails the transfer after the tenth resend, where an endless repeat
    // would hold that device's update open for good with nothing told to the user.
    if (retries > MaxRetries) {
        failed = true;
        step = Done;
    }
    emit logData(QStringLiteral("TFTP timeout: for sequence (%1) retrying %2 of %3")
                     .arg(block)
                     .arg(retries)
                     .arg(MaxRetries));
    scheduleStep();
}

void VmTftp::readPendingDataGram()
{
    if (!socket || !socket->hasPendingDatagrams())
        return;
    const qint64 size = socket->pendingDatagramSize();
    // pendingDatagramSize() is -1 when nothing is waiting, which the clamp turns into an empty
    // buffer.
    QByteArray bytes(int(qMax<qint64>(size, 0)), '\0');
    QHostAddress from;
    quint16 fromPort = 0;
    const qint64 got = socket->readDatagram(bytes.data(), bytes.size(), &from, &fromPort);
    if (got < 4)
        return;
    bytes.truncate(int(got));
    receiveDatagram(bytes, from, fromPort);
}

void VmTftp::handleSocketConnected()
{
    if (!socket)
        return;
    // Datagrams that arrived before the transfer are thrown away first, so that an old reply is
    // not taken for an acknowledgement. Reading zero bytes discards the whole datagram.
    while (socket->hasPendingDatagrams())
        socket->readDatagram(nullptr, 0);
    connect(socket, &QUdpSocket::readyRead, this, [this] {
        // Every datagram the notification announced, one at a time.
        while (socket->hasPendingDatagrams())
            readPendingDataGram();
    });
    connected = true;
}
