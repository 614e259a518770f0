#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

#include "ReplyText.h"

// ASCII replies of the Bluetooth panels and the texts their windows send beside the shared
// analog commands. A reply is "ACK <word> ..." or "NACK <word> ...".
namespace BtProtocol {

// Up to the first NUL; UTF-8 when the bytes are valid UTF-8, else Latin-1 (names carry the
// middle dot as 0xB7).
inline QString decodeReply(const QByteArray &bytes)
{
    return ReplyText::decode(bytes, ReplyText::Decoding::Utf8OrLatin1);
}
// Up to the first line feed, then up to the first carriage return.
using ReplyText::cut;
// Word n (from 1) of the text split at every single blank; empty when there is none.
QString word(const QString &text, int n);
// A decimal integer, 0 when the text is not one.
int number(const QString &text);
// The text between the first two double quotes; from the first quote on when unclosed.
QString quotedText(const QString &text);

enum class ReplyKind
{
    Unknown,
    Refused,
    Query,
    Lockdown,
    NameAck, // "ACK BTN", also the acknowledgement of BTNEXT
    DeviceName,
    ConnectMode,
    BridgeMode,
    Album,
    Artist,
    Song,
    Mute,
    NetworkConfig,
    Reload, // a preset was loaded or the defaults restored
    Signal,
    ConnectedName,
    Stop,
    Status,
    ParamLock,
    AudioLevel,
};

// What a reply is, by its first two words: a word inside a name or title never decides.
struct Reply
{
    ReplyKind kind = ReplyKind::Unknown;
    QString command; // word 2, cut
};
Reply classify(const QString &text);

// Values of "ACK QUERY KEY=VALUE ...", keys compared exactly.
struct QueryValues
{
    std::optional<int> identify;
    std::optional<int> inputSelect3;
    std::optional<int> inputSelect4;
    std::optional<int> outVolume1;
    std::optional<int> outMute1;
    std::optional<int> outVolume2;
    std::optional<int> outMute2;
    std::optional<QString> btName; // middle dots back to blanks
    std::optional<int> btStatus;
    std::optional<int> btLockdown;
};
QueryValues parseQuery(const QString &text);

struct NetworkConfig
{
    QString mode;
    QString address;
    QString netmask;
    QString gateway;
};
NetworkConfig parseNetworkConfig(const QString &text);

// "ACK GETAUDIOLEVEL KEY=HEX ...": each key with the low 8 bits of its hexadecimal value (0 when
// the value is no hexadecimal number), from word 3 on, in reply order.
struct Level
{
    QString key;
    quint8 level = 0;
};
QVector<Level> parseLevels(const QString &text);

// The link state texts 0-5; empty for other values, which change nothing.
QString btStatusText(int status);

enum class SignalLed
{
    None,
    Good,
    Average,
    Poor,
};
SignalLed signalLed(int dBm);

// "BTN <name>\r" with every blank as the middle dot, in Latin-1.
QByteArray friendlyNameCommand(const QString &name);

} // namespace BtProtocol
