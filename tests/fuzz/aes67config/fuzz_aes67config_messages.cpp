// Field texts and values from the input into every configuration message: each message keeps
// its fixed length whatever the texts hold (names cut or padded, addresses 0 when unreadable).
#include "AESDevConfigSection_2_3.h"
#include "Aes67ConfigMessages.h"

#include "../FuzzQt.h"

#include <cstddef>
#include <cstdint>

using namespace Aes67Config;

namespace {

// Turns one input into the arguments of the message builders and traps, which the fuzzer reports
// as a crash, when a message has the wrong length. The first eight bytes give the numbers and
// flags; the rest, split at newlines, gives the name, the address and a second name.
void expect(const QByteArray &m, int size)
{
    if (m.size() != size)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    if (size < 8)
        return 0;
    const QList<QByteArray> texts
        = QByteArray(reinterpret_cast<const char *>(data + 8), int(size - 8)).split('\n');
    const QString name = QString::fromUtf8(texts.value(0));
    const QString address = QString::fromUtf8(texts.value(1));
    // Big-endian and signed: 0xFF 0xFE gives -2, and quint16(value) further down makes that 65534.
    const int value = qint16((data[0] << 8) | data[1]);
    const bool on = data[2] & 1;
    const quint32 a = ipv4OrZero(address);
    quint32 parsed = 0;
    // Only an address that parses has to survive the round trip through its text form.
    if (parseIpv4(address, &parsed) && ipv4OrZero(ipv4Text(parsed)) != parsed)
        __builtin_trap();
    expect(txStreamMessage(name, a, txChannelMap(data[3] % 6)), 47);
    // Zero to eight entries, so the expected length runs from 1 to 1 + 42 * 8 = 337 bytes.
    QVector<RxEntry> rx(data[4] % 9);
    for (RxEntry &e : rx) {
        e.name = name;
        e.address = a;
        e.channelText = value;
    }
    expect(rxStreamsMessage(rx), 1 + 42 * rx.size());
    // With no entries, value(0) yields a default RxEntry instead of indexing an empty vector.
    expect(rxChannelMessage(data[5], rx.value(0)), 84);
    expect(deviceNameMessage(name), 33);
    expect(pilotToneMessage(value, on, value), 4);
    expect(meteringMessage(a, quint16(value), on), 15);
    expect(qosMessage(data[5], data[6], data[7], data[3], data[4] & 1), 7);
    AESDevStreamConfig tx;
    tx.name2 = QString::fromUtf8(texts.value(2));
    QVector<quint8> sources;
    // Bit i selects FirstTxSource + i: 0x05 selects the first and third sources, so two messages
    // must come back.
    for (int i = 0; i < 8; ++i) {
        if (data[6] & (1 << i))
            sources.append(quint8(FirstTxSource + i));
    }
    const QVector<QByteArray> series = txChannelSeries(name, a, quint16(value), tx, sources);
    if (series.size() != sources.size())
        __builtin_trap();
    for (const QByteArray &m : series)
        expect(m, 84);
    return 0;
}
