// A sender in mid-transfer fed datagram sequences, time-outs, cancels and ends: whatever comes,
// it reports its end once and nothing after it.
#include "VmTftp.h"

#include "../FuzzQt.h"

#include <QCoreApplication>
#include <QUdpSocket>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The peer the sender writes to; what it receives is thrown away.
QUdpSocket &sink()
{
    // Never deleted, so the socket and the free port the system gave it last for the whole
    // process.
    static QUdpSocket *socket = [] {
        auto *s = new QUdpSocket;
        s->bind(QHostAddress(QHostAddress::LocalHost), 0);
        return s;
    }();
    return *socket;
}

// Handling one event can post another, hence several rounds. Emptying the sink afterwards keeps
// sent datagrams from piling up.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    while (sink().hasPendingDatagrams())
        sink().readDatagram(nullptr, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    if (size < 2)
        return 0;
    const quint16 port = sink().localPort();
    const QHostAddress peer(QHostAddress::LocalHost);
    const int blockSize = data[0] & 1 ? 512 : 256;
    // From 0 to 1785 bytes, so the transfer may be empty or take several blocks: 1785 is three
    // blocks of 512 and 249 bytes more.
    const QByteArray image(data[1] * 7, 'i');

    // Declared outside the sender's scope, because the lambdas write to both by reference for as
    // long as the sender exists.
    int finished = 0;
    bool lateProgress = false;
    {
        VmTftp tftp(blockSize, "a.bin", image, peer, port);
        QObject::connect(&tftp, &VmTftp::finishedUpdates, [&](bool) { ++finished; });
        QObject::connect(&tftp, &VmTftp::progress, [&](int) { lateProgress |= finished > 0; });
        tftp.setTimeouts(60000, 0);
        tftp.init();
        if (data[0] & 2)
            tftp.startFirmwareUpdates();
        else
            tftp.sendFileName();
        settle();

        // Records: kind, length, bytes.
        size_t at = 2;
        while (at + 2 <= size) {
            const uint8_t kind = data[at] % 6;
            // The loop condition leaves at least two bytes at this point, so the subtraction
            // cannot wrap.
            const size_t len = qMin<size_t>(data[at + 1], size - at - 2);
            const QByteArray bytes(reinterpret_cast<const char *>(data + at + 2), int(len));
            at += 2 + len;
            switch (kind) {
            case 0:
                tftp.receiveDatagram(bytes, peer, port);
                break;
            case 1:
                // The right address with a wrong port: the offset is 1 to 8, so it never equals
                // the peer's port.
                tftp.receiveDatagram(bytes, peer, quint16(port + 1 + (len & 7)));
                break;
            case 2:
                tftp.receiveDatagram(bytes, QHostAddress("127.0.0.2"), port);
                break;
            case 3:
                // Called directly, so a time-out can fall between any two records without waiting.
                tftp.handleTftpTimeout();
                break;
            case 4:
                tftp.cancelFirmwareUpdates();
                break;
            case 5:
                tftp.handleDone();
                break;
            }
            settle();
            if (finished > 1 || lateProgress)
                abort();
        }
    }
    // The sender is destroyed by now; anything it reported on the way out still counts.
    settle();
    if (finished > 1 || lateProgress)
        abort();
    return 0;
}
