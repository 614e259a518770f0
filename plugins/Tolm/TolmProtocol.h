#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Wire forms of the Tolm: reply texts, the status block, channel packets and the counting of
// a channel-table exchange. No widgets here, so tests and fuzz targets link it alone.
namespace Tolm {

constexpr int channelCount = 128;
constexpr int packetSlots = 6;
constexpr int statusBlockSize = 14;

// Split on single blanks, empty parts kept.
QStringList tokens(const QString &text);
// Token i, empty when the list is shorter.
QString token(const QStringList &tokens, int i);
// A decimal integer; anything else reads 0.
int number(const QString &token);
// Exactly "ON".
bool isOn(const QString &token);

// Meter level of one metering byte: 0 is +1 dB, 1 to 253 half-dB steps down from 0 dB, 254
// and 255 no signal (-70 dB).
double meterDb(quint8 byte);
// Whole dB of a gain, halves away from zero.
int roundedGain(double dB);

struct StatusBlock
{
    QByteArray statusHead;
    QByteArray muteBytes;
    QByteArray volumeBytes;
    quint8 padByte = 0;
    quint8 identifyByte = 0;
    quint8 panelLockByte = 0;
    quint8 spareByte = 0;

    int mute(int output) const { return quint8(muteBytes.at(output - 1)); }
    int volume(int output) const { return qint8(volumeBytes.at(output - 1)); }
};
// The block after the first CR of a status reply (all bytes when there is none). False, and
// block untouched, when it holds fewer than 14 bytes.
bool decodeStatusBlock(const QByteArray &reply, StatusBlock *block);

// One slot as it travels.
struct Slot
{
    QString device;
    QString displayName;
    quint32 channelId = 0;
    bool hasChannelId = true; // false leaves the field out of the packet
    quint32 enabled = 0;
};

struct Packet
{
    int index = 0;
    int count = 0;
    Slot groups[packetSlots];
    bool complete = false; // decoded without error, every required field present
};

// The encoded message; strings go out as UTF-8.
QByteArray encodePacket(const Packet &packet);
// Whatever decodes is kept; complete says whether all of it did.
Packet decodePacket(const QByteArray &bytes);

// "SPPKT <size> " and the packet, no CR.
QByteArray setPacketCommand(const QByteArray &encoded);
// "GPPKT <first> <count>\r".
QByteArray getPacketCommand(int first, int count);
// The 22 (first, count) pairs that cover the table: 21 of six rows, then 126 and 127.
QVector<QPair<int, int>> tableRequests();
// The 22 packets for a whole table from 128 slots (fewer slots: the missing are empty).
QVector<Packet> tablePackets(const QVector<Slot> &rows);

// A "GPPKT" reply: rows read from it (row, slot), with rows outside the table dropped.
struct ReadReply
{
    bool refused = false;
    bool hasPacket = false;
    Packet packet;
    QVector<QPair<int, Slot>> rows;
};
// text is ReplyText::line(raw). The packet starts after the first three tokens and their blanks.
ReadReply parseReadReply(const QByteArray &raw, const QString &text);

// Counts one exchange by the rows each request asked for, not by the numbers the device
// returns, so a wrong count in a reply can neither hang nor end it early.
class Exchange
{
public:
    enum Kind { None, Read, Write };

    void start(Kind kind);
    void ask(int rows);
    // One reply for the oldest open request; true when that was the last one. A reply of the
    // other kind is a late answer to an abandoned exchange and counts nothing.
    bool answer(Kind kind);
    void abort();

    Kind kind() const { return m_kind; }
    bool running() const { return m_kind != None; }
    int requested() const { return m_requested; }
    int done() const { return m_done; }
    int open() const { return m_open.size(); }

private:
    Kind m_kind = None;
    int m_requested = 0;
    int m_done = 0;
    QVector<int> m_open;
};

} // namespace Tolm
