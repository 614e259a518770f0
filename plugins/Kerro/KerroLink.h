#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// What the paging-station window reads from replies, control datagrams, text fields and preset
// elements, without the window.
namespace Kerro {

enum class ReplyKind
{
    Binary,     // raw byte 0 below 0x1F
    QueryAck,   // "ACK QUERY"
    ParamLock,  // "ACK LOCKP"
    AudioLevel, // "ACK GETAUDIOLEVEL"
    Reload,     // "ACK LOAD" or "ACK DEFAULTS" (also inside "NACK ...")
    Other
};
ReplyKind replyKind(const QByteArray &bytes);

// A refusal of a preset store: "NACK SAVE ...", or a bare "NACK" while a "SAVE" request is
// the one awaiting its answer.
bool refusesStore(const QByteArray &reply, const QByteArray &requestInFlight);

// The third blank-separated part of an "ACK LOCKP" reply, not 0 meaning on; false when the
// reply has fewer than three parts.
bool readParamLock(const QByteArray &bytes, bool *on);

// A dotted IPv4 address of four decimal parts 0 to 255, the first not 0.
bool parseIpText(const QString &text, quint32 *address = nullptr);
// A decimal port 1 to 65535.
bool parsePortText(const QString &text, quint16 *port = nullptr);
bool isMulticast(quint32 address);
QString dottedText(quint32 address);

// The station's report of one control: the device's address in bytes 0-3, the control in
// byte 5 (1-4 zones, 5 push-to-talk), its new active value in byte 7.
struct ControlEvent
{
    quint32 address = 0;
    int control = 0;
    int active = 0;
};
// False for a datagram under 8 bytes.
bool parseControlDatagram(const QByteArray &datagram, ControlEvent *event);
// Taken only when the payload names the device and the datagram came from it.
bool isFromDevice(const ControlEvent &event, const QHostAddress &sender, const QHostAddress &device);

// Colour states of the painted controls: 0 white, 1 green, 2 red.
int colourFromWord(quint32 word, int greenBit, int redBit);
quint32 wordWithColour(quint32 word, int greenBit, int redBit, int colour);
constexpr int pttBit = 22;
inline int zoneGreenBit(int zone) { return zone - 1; }
inline int zoneRedBit(int zone) { return zone + 7; }
constexpr int readyGreenBit = 4, readyRedBit = 12, busyGreenBit = 5, busyRedBit = 13;

// One element of a preset's SNAPSHOT_DATA as the window applies it.
struct PresetValue
{
    enum class Kind
    {
        Ignored,
        Red,
        Green,
        Backlight,
        BacklightEnable,
        ControlServer, // text and text2: the IP and port texts
        SecurityCode,  // numbers[0..2]
        SecurityTimeout,
        SecurityMode,
        PagingMode
    };
    Kind kind = Kind::Ignored;
    int number = 0;
    int numbers[3] = {};
    QString text;
    QString text2;
};
// Values that are no decimal number, a CONTROL_SERVER without ":" and a SEC_CODE of fewer than
// three parts are Ignored.
PresetValue presetValue(const QString &key, const QString &value);

} // namespace Kerro
