#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

struct AESDevStreamConfig;

// Binary configuration messages of the AES67 analog family (UDP 49495): byte 0 is the
// opcode, multi-byte fields are big-endian, addresses IPv4 in network order.
namespace Aes67Config {

enum Opcode : quint8
{
    TxStream = 0x03,
    RxStreams = 0x05,
    DeviceName = 0x07,
    PilotTone = 0x09,
    Metering = 0x0D,
    QosPtp = 0x0F,
    TxChannel = 0x10,
    RxChannel = 0x11,
    TxAddress = 0x12,
    TxEnable = 0x20,
    RxAddress = 0x21,
    PilotSwitch = 0x22,
    MeteringSwitch = 0x25,
};

// Fixed by the device's stream layout: messages 5, 17 and 3 always carry them.
constexpr quint16 StreamPort = 5004;
constexpr quint32 StreamRate = 48000;
constexpr int NameSize = 32;
constexpr int RxEntrySize = 42;

// The TX source codes of the eight TX channel boxes, in the boxes' order.
constexpr quint8 FirstTxSource = 8;
constexpr int TxSourceCount = 8;

enum QosMode
{
    QosAes67 = 0,
    QosDante = 1,
};
quint8 audioDscp(int qosMode);
quint8 ptpDscp(int qosMode);

// Latin-1, cut or padded with zero bytes to exactly 32 bytes.
QByteArray nameField(const QString &text);
// Strict dotted IPv4 text (four decimal parts 0-255); false for anything else.
bool parseIpv4(const QString &text, quint32 *address);
// The field's address as a message carries it: 0 when the text is no IPv4 address.
quint32 ipv4OrZero(const QString &text);
QString ipv4Text(quint32 address);
// A netmask is a valid address whose one bits are contiguous from the top.
bool isNetmask(quint32 mask);
// Device names pass with only A-Z, a-z, 0-9 and "-".
bool isValidDeviceName(const QString &name);

// The TX channel map of message 3 for a TX channel count; empty for counts without one.
QByteArray txChannelMap(int txChannelCount);
QByteArray disabledTxChannelMap();

// One RX channel as the RX table holds it.
struct RxEntry
{
    QString name;
    quint32 address = 0;
    quint8 payloadType = 0;
    quint8 bitDepth = 0;
    quint8 channelCount = 0;
    int channelText = 0; // the row's channel field read as an integer (from 1)
};

QByteArray txStreamMessage(const QString &name, quint32 address, const QByteArray &map);
QByteArray rxStreamsMessage(const QVector<RxEntry> &entries);
QByteArray rxChannelMessage(quint8 channel, const RxEntry &entry);
QByteArray rxAddressMessage(quint32 address);
QByteArray deviceNameMessage(const QString &name);
QByteArray pilotToneMessage(int frequencyHz, bool on, int volumeDb);
QByteArray pilotSwitchMessage(bool on);
QByteArray meteringMessage(quint32 address, quint16 port, bool on);
QByteArray meteringSwitchMessage(bool on);
// Bytes 1-4 are block-0 bytes 10-13 sent back unchanged.
QByteArray qosMessage(
    quint8 byte10, quint8 domain, quint8 priority1, quint8 priority2, int qosMode);
QByteArray txAddressMessage(quint32 address);
QByteArray txEnableMessage(quint32 address, bool enable);

// The message-16 series: one message per checked source code (8-15, in box order), counting
// the channels configured so far; name, address and port from the TX fields, the rest from
// the device's TX record.
QVector<QByteArray> txChannelSeries(const QString &name, quint32 address, quint16 port,
    const AESDevStreamConfig &txRecord, const QVector<quint8> &checkedSources);

} // namespace Aes67Config
