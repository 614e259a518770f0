/*
 * Builds the device's binary messages as plain byte arrays and converts the texts and modes that
 * go into them. Each builder begins with its opcode from start() and appends fields through the
 * put helpers, so the order of the calls is the wire layout and moving one shifts every later
 * field. Nothing here keeps state or sends anything; the caller gets the finished bytes.
 */
#include "Aes67ConfigMessages.h"

#include "AESDevConfigSection_2_3.h"

#include <QStringList>

namespace Aes67Config {

namespace {

// Keeps the low eight bits, so a negative value goes out in two's complement: -20 becomes 0xEC.
void put8(QByteArray &m, int value)
{
    m.append(char(quint8(value)));
}

// High byte first: 5004 is 0x138C and goes out as 13 8C. The second put8 drops the upper half by
// itself.
void put16(QByteArray &m, quint16 value)
{
    put8(m, value >> 8);
    put8(m, value);
}

void put32(QByteArray &m, quint32 value)
{
    put16(m, quint16(value >> 16));
    put16(m, quint16(value));
}

QByteArray start(Opcode op)
{
    QByteArray m;
    put8(m, op);
    return m;
}

} // namespace

// Any mode other than QosAes67 takes the second value, here and in ptpDscp. The value 46 marks
// audio in one mode and PTP in the other, so the two functions have to change together.
quint8 audioDscp(int qosMode)
{
    return qosMode == QosAes67 ? 34 : 46;
}

quint8 ptpDscp(int qosMode)
{
    return qosMode == QosAes67 ? 46 : 56;
}

// Converts before cutting, so the limit counts bytes. A name of 32 or more characters fills the
// field and leaves no terminating zero.
QByteArray nameField(const QString &text)
{
    QByteArray f = text.toLatin1().left(NameSize);
    f.append(QByteArray(NameSize - f.size(), '\0'));
    return f;
}

// Writes the result only on success, so the caller's value survives a bad text; a null pointer
// just checks the text.
bool parseIpv4(const QString &text, quint32 *address)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 a = 0;
    for (const QString &p : parts) {
        // Three digits at most keep the number below 1000, so toUInt cannot overflow. Leading
        // zeros are allowed and read as decimal: "010" is 10.
        if (p.isEmpty() || p.size() > 3)
            return false;
        // Checked by hand because toUInt would also take a plus sign or surrounding blanks.
        for (const QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        const uint v = p.toUInt();
        if (v > 255)
            return false;
        a = (a << 8) | v;
    }
    if (address)
        *address = a;
    return true;
}

quint32 ipv4OrZero(const QString &text)
{
    quint32 a = 0;
    return parseIpv4(text, &a) ? a : 0;
}

QString ipv4Text(quint32 a)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(a >> 24)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
}

bool isNetmask(quint32 mask)
{
    // Contiguous ones from the top: the inverted mask plus one is a power of two.
    const quint32 inv = ~mask;
    return mask != 0 && (inv & (inv + 1)) == 0;
}

// Looks at characters only: an empty name passes, and the length is left to nameField.
bool isValidDeviceName(const QString &name)
{
    for (const QChar c : name) {
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
        if (!ok)
            return false;
    }
    return true;
}

// An empty result handed to txStreamMessage is padded there to eight 0xFF bytes, the same map as
// disabledTxChannelMap.
QByteArray txChannelMap(int txChannelCount)
{
    switch (txChannelCount) {
    case 2:
        return QByteArray::fromHex("808184ffffffffff");
    case 4:
        return QByteArray::fromHex("8081828384ffffff");
    default:
        return QByteArray();
    }
}

QByteArray disabledTxChannelMap()
{
    return QByteArray(8, char(0xFF));
}

// The map is cut or padded to eight bytes, so the message is 47 bytes long whatever map comes in.
QByteArray txStreamMessage(const QString &name, quint32 address, const QByteArray &map)
{
    QByteArray m = start(TxStream);
    m += nameField(name);
    put32(m, address);
    put16(m, StreamPort);
    m += map.left(8);
    m.append(QByteArray(8 - qMin(8, map.size()), char(0xFF)));
    return m;
}

namespace {

// Stream name, address, port, payload type, width, channel count: the head both RX forms share.
void putRxHead(QByteArray &m, const RxEntry &e, quint32 address)
{
    m += nameField(e.name);
    put32(m, address);
    put16(m, StreamPort);
    put8(m, e.payloadType);
    put8(m, e.bitDepth);
}

} // namespace

QByteArray rxStreamsMessage(const QVector<RxEntry> &entries)
{
    QByteArray m = start(RxStreams);
    for (const RxEntry &e : entries) {
        putRxHead(m, e, e.address);
        // These two bytes follow the 40 from putRxHead and complete the 42 of RxEntrySize.
        put8(m, e.channelCount);
        // The row counts channels from 1, the message from 0.
        put8(m, e.channelText - 1);
    }
    return m;
}

QByteArray rxChannelMessage(quint8 channel, const RxEntry &e)
{
    QByteArray m = start(RxChannel);
    put8(m, channel);
    m += nameField(e.name);
    m += QByteArray(NameSize, '\0');
    put32(m, 0);
    // An entry without a name is sent with address 0, whatever address it still holds.
    put32(m, e.name.isEmpty() ? 0 : e.address);
    put16(m, StreamPort);
    put8(m, e.payloadType);
    put8(m, e.bitDepth);
    put32(m, StreamRate);
    put8(m, e.channelCount);
    put8(m, e.channelText - 1);
    return m;
}

QByteArray rxAddressMessage(quint32 address)
{
    QByteArray m = start(RxAddress);
    put32(m, address);
    put8(m, 1);
    return m;
}

QByteArray deviceNameMessage(const QString &name)
{
    return start(DeviceName) + nameField(name);
}

QByteArray pilotToneMessage(int frequencyHz, bool on, int volumeDb)
{
    QByteArray m = start(PilotTone);
    // The top bit carries the on flag and the other 15 the frequency: 1000 Hz switched on is
    // 0x83E8. The mask keeps a large frequency from setting the flag.
    put16(m, quint16((frequencyHz & 0x7FFF) | (on ? 0x8000 : 0)));
    // Bounded before narrowing, since 200 would otherwise wrap to -56 instead of stopping at 127.
    put8(m, qint8(qBound(-128, volumeDb, 127)));
    return m;
}

QByteArray pilotSwitchMessage(bool on)
{
    QByteArray m = start(PilotSwitch);
    put8(m, on ? 1 : 0);
    return m;
}

QByteArray meteringMessage(quint32 address, quint16 port, bool on)
{
    QByteArray m = start(Metering);
    put32(m, address);
    put16(m, port);
    put32(m, 100);
    put32(m, on ? 100 : 0);
    return m;
}

QByteArray meteringSwitchMessage(bool on)
{
    QByteArray m = start(MeteringSwitch);
    put8(m, on ? 1 : 0);
    return m;
}

QByteArray qosMessage(quint8 byte10, quint8 domain, quint8 priority1, quint8 priority2, int qosMode)
{
    QByteArray m = start(QosPtp);
    put8(m, byte10);
    put8(m, domain);
    put8(m, priority1);
    put8(m, priority2);
    put8(m, audioDscp(qosMode));
    put8(m, ptpDscp(qosMode));
    return m;
}

QByteArray txAddressMessage(quint32 address)
{
    QByteArray m = start(TxAddress);
    put32(m, address);
    return m;
}

QByteArray txEnableMessage(quint32 address, bool enable)
{
    QByteArray m = start(TxEnable);
    put32(m, address);
    put8(m, enable ? 1 : 0);
    return m;
}

// The running count and its zero-based twin number the checked boxes, not the sources: sources 8
// and 11 give 1, 0, 8 and then 2, 1, 11. With no box checked the series is empty.
QVector<QByteArray> txChannelSeries(const QString &name, quint32 address, quint16 port,
    const AESDevStreamConfig &tx, const QVector<quint8> &checkedSources)
{
    QVector<QByteArray> out;
    int n = 0;
    for (const quint8 source : checkedSources) {
        ++n;
        QByteArray m = start(TxChannel);
        m += nameField(name);
        m += nameField(tx.name2);
        put32(m, 0);
        put32(m, address);
        put16(m, port);
        put8(m, tx.byte74);
        put8(m, tx.byte75);
        put32(m, tx.word76);
        put8(m, n);
        put8(m, n - 1);
        put8(m, source);
        out.append(m);
    }
    return out;
}

} // namespace Aes67Config
