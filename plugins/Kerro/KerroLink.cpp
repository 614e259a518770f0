/*
 * Stateless helpers that interpret what the station sends and the values the user or a preset file
 * supplies. They sort replies by kind, recognise a refused store, convert addresses and ports,
 * decode control datagrams and check where they came from, and map two-bit colours and preset
 * lines. Parsers that can fail say so in their result, and a caller should look at that before
 * using the output.
 */
#include "KerroLink.h"

#include "NetSettings.h"

#include <QStringList>

namespace Kerro {

// The binary test comes first, so text that happens to occur inside a binary reply is not matched;
// 0x1F itself already counts as text. Of several matching texts the first tested wins, and an
// empty reply is Other.
ReplyKind replyKind(const QByteArray &bytes)
{
    if (!bytes.isEmpty() && quint8(bytes.at(0)) < 0x1F)
        return ReplyKind::Binary;
    if (bytes.contains("ACK QUERY"))
        return ReplyKind::QueryAck;
    if (bytes.contains("ACK LOCKP"))
        return ReplyKind::ParamLock;
    if (bytes.contains("ACK GETAUDIOLEVEL"))
        return ReplyKind::AudioLevel;
    if (bytes.contains("ACK LOAD") || bytes.contains("ACK DEFAULTS"))
        return ReplyKind::Reload;
    return ReplyKind::Other;
}

// "NACK SAVE 3" is a refused store and "NACK SAVED" is not. A bare "NACK" names no command, so the
// request in flight decides.
bool refusesStore(const QByteArray &reply, const QByteArray &requestInFlight)
{
    if (!reply.startsWith("NACK"))
        return false;
    const QByteArray rest = reply.mid(4);
    if (rest.startsWith(' ')) {
        const QByteArray word = rest.trimmed();
        return word == "SAVE" || word.startsWith("SAVE ");
    }
    return rest.trimmed().isEmpty() && requestInFlight.startsWith("SAVE ");
}

// The state is the third word, so "ACK LOCKP 1" sets true; a word that is no number reads as off.
// A shorter reply leaves *on untouched.
bool readParamLock(const QByteArray &bytes, bool *on)
{
    const QStringList parts = QString::fromUtf8(bytes).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return false;
    if (on)
        *on = parts.at(2).toInt() != 0;
    return true;
}

namespace {

// Checks the digits itself because toUInt is more lenient, for instance about surrounding blanks.
// The digit limit also has to keep the number within uint.
bool decimal(const QString &text, int maxDigits, uint *value)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    *value = text.toUInt();
    return true;
}

} // namespace

bool parseIpText(const QString &text, quint32 *address)
{
    if (!isValidIpText(text, false))
        return false;
    quint32 out = 0;
    // The first part ends up in the top byte: parts 1, 2, 3 and 4 give 0x01020304. The validity
    // check above must come first, as nothing here limits a part to 8 bits.
    for (const QString &part : text.split(QLatin1Char('.')))
        out = out << 8 | part.toUInt();
    if (address)
        *address = out;
    return true;
}

bool parsePortText(const QString &text, quint16 *port)
{
    uint value = 0;
    if (!decimal(text, 5, &value) || value < 1 || value > 65535)
        return false;
    if (port)
        *port = quint16(value);
    return true;
}

bool isMulticast(quint32 address)
{
    // The top four bits 1110 cover first octets 224 (0xE0) to 239 (0xEF), the IPv4 multicast
    // range.
    return (address >> 28) == 0xE;
}

QString dottedText(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

// The address is big-endian in bytes 0 to 3; bytes 4 and 6 and any beyond 7 are not read. The
// event must not be null, as it is written without a test.
bool parseControlDatagram(const QByteArray &datagram, ControlEvent *event)
{
    if (datagram.size() < 8)
        return false;
    const auto b = [&](int i) { return quint8(datagram.at(i)); };
    event->address = quint32(b(0)) << 24 | quint32(b(1)) << 16 | quint32(b(2)) << 8 | b(3);
    event->control = b(5);
    event->active = b(7);
    return true;
}

bool isFromDevice(const ControlEvent &event, const QHostAddress &sender, const QHostAddress &device)
{
    bool ok = false;
    const quint32 own = device.toIPv4Address(&ok);
    if (!ok || event.address != own)
        return false;
    bool senderOk = false;
    // toIPv4Address returns 0 on failure, which could equal an own address of 0, so senderOk is
    // needed too. It must stand to the right of &&, after the call that sets it.
    return sender.toIPv4Address(&senderOk) == own && senderOk;
}

// Returns 1 for green, 2 for red and 0 for neither; green wins if both bits are set.
int colourFromWord(quint32 word, int greenBit, int redBit)
{
    if (word & (1u << greenBit))
        return 1;
    return (word & (1u << redBit)) ? 2 : 0;
}

quint32 wordWithColour(quint32 word, int greenBit, int redBit, int colour)
{
    // Clearing both bits first leaves at most one set. With green bit 4 and red bit 5, 0x31 in
    // colour 2 becomes 0x01 and then 0x21.
    word &= ~((1u << greenBit) | (1u << redBit));
    if (colour == 1)
        word |= 1u << greenBit;
    else if (colour == 2)
        word |= 1u << redBit;
    return word;
}

// The kind is set only once the value has parsed, so a default kind means an unknown key or a bad
// value.
PresetValue presetValue(const QString &key, const QString &value)
{
    using K = PresetValue::Kind;
    PresetValue v;
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    const struct
    {
        const char *key;
        K kind;
    } plain[] = { { "RED_INTENSITY", K::Red }, { "GREEN_INTENSITY", K::Green },
        { "BACKLIGHT_INTENSITY", K::Backlight }, { "BACKLIGHT_ENABLE", K::BacklightEnable },
        { "SEC_TIMEOUT", K::SecurityTimeout }, { "SECURITY_MODE", K::SecurityMode },
        { "PAGING_MODE", K::PagingMode } };
    for (const auto &p : plain) {
        if (key == QLatin1String(p.key)) {
            if (ok) {
                v.kind = p.kind;
                v.number = number;
            }
            return v;
        }
    }
    if (key == QLatin1String("CONTROL_SERVER")) {
        const QStringList parts = value.split(QLatin1Char(':'));
        if (parts.size() >= 2) {
            v.kind = K::ControlServer;
            v.text = parts.at(0);
            v.text2 = parts.at(1);
        }
    } else if (key == QLatin1String("SEC_CODE")) {
        const QStringList parts = value.split(QLatin1Char('.'));
        if (parts.size() < 3)
            return v;
        for (int i = 0; i < 3; ++i) {
            // A bad later part leaves earlier numbers filled in, so they count only when the kind
            // is SecurityCode.
            v.numbers[i] = parts.at(i).trimmed().toInt(&ok);
            if (!ok)
                return v;
        }
        v.kind = K::SecurityCode;
    }
    return v;
}

} // namespace Kerro
