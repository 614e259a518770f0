/*
 * Translates between the device's wire format and the window's settings. eventFrame and linkFrame
 * build outgoing binary frames; parseReply picks a decoder by the first byte of a reply, writes
 * the values into the DataModel through set(), and returns as ReplyEffects what the window has to
 * do itself. Outgoing and incoming event frames share one 227-byte layout, so the offsets in
 * eventFrame and parseEventFrame must change together.
 */
#include "MarvoProtocol.h"

#include <QRegularExpression>

#include <cmath>

#include "DataModel.h"
#include "ReplyText.h"

namespace Marvo {

// The values are assigned directly, not through set(), so building a model does not mark these
// defaults as changed.
DataModel::DataModel()
{
    const QString zero = QStringLiteral("0.0.0.0");
    for (int i = 0; i < 4; ++i) {
        eventIp[i].value = zero;
        eventAnalogMsg[i].value = QLatin1String("");
        eventDigitalHighMsg[i].value = QLatin1String("");
        eventDigitalLowMsg[i].value = QLatin1String("");
        eventTermination[i].value = QLatin1String("");
    }
    mcuIp.value = zero;
    mcuNetmask.value = zero;
    mcuGateway.value = zero;
}

DataModel::~DataModel() = default;

const QStringList &gainTexts()
{
    static const QStringList texts { QStringLiteral("-12.0"), QStringLiteral("0.0"),
        QStringLiteral("3.0"), QStringLiteral("15.0"), QStringLiteral("18.0"),
        QStringLiteral("30.0"), QStringLiteral("33.0"), QStringLiteral("45.0") };
    return texts;
}

// The eighth text, "45.0", and any unknown text both give 7, so the result is a valid index into
// gainTexts() for every input.
int gainIndex(const QString &text)
{
    const int i = gainTexts().indexOf(text);
    return (i >= 0 && i < 7) ? i : 7;
}

bool isIpv4Address(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "\\A(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\z"));
    return re.match(text).hasMatch();
}

bool isEventPort(const QString &text)
{
    // At most five digits reach toInt, so it cannot overflow; "99999" passes the pattern and fails
    // the range test below.
    static const QRegularExpression re(QStringLiteral("\\A[0-9]{1,5}\\z"));
    if (!re.match(text).hasMatch())
        return false;
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

namespace {

// Writes out only on success. The pattern refuses empty parts, signs and three-digit values before
// the conversion, so the cast to one byte loses nothing.
bool readHexByte(const QString &part, quint8 *out)
{
    static const QRegularExpression re(QStringLiteral("\\A[0-9A-Fa-f]{1,2}\\z"));
    if (!re.match(part).hasMatch())
        return false;
    *out = static_cast<quint8>(part.toUInt(nullptr, 16));
    return true;
}

QByteArray messageBytes(const QString &text, bool binary)
{
    return binary ? hexMessageBytes(text) : text.toLatin1();
}

// Copies at most width bytes and leaves the rest of the field at the zeros the frame was created
// with, which is what ends a short text for fieldText.
void put(QByteArray &frame, int offset, const QByteArray &bytes, int width)
{
    const QByteArray cut = bytes.left(width);
    for (int i = 0; i < cut.size(); ++i)
        frame[offset + i] = cut.at(i);
}

// High byte first: port 8080 is 0x1F90 and is stored as 0x1F, 0x90.
void putWord(QByteArray &frame, int offset, quint32 value)
{
    frame[offset] = static_cast<char>((value >> 8) & 0xFF);
    frame[offset + 1] = static_cast<char>(value & 0xFF);
}

// Low 16 bits of a decimal number truncated toward zero; any finite value, also past 64 bits.
quint32 truncatedLow16(double v)
{
    if (!std::isfinite(v))
        return 0;
    // 70000.9 truncates to 70000 and leaves 4464; -1 leaves -1, which the next step lifts to
    // 65535. Reducing before the cast keeps the value inside the range of quint32.
    double r = std::fmod(std::trunc(v), 65536.0);
    if (r < 0)
        r += 65536.0;
    return static_cast<quint32>(r);
}

// The cast to unsigned matters where char is signed: 0xC2 would otherwise compare as a negative
// number. The caller must have checked the size.
quint8 byteAt(const QByteArray &b, int i)
{
    return static_cast<quint8>(b.at(i));
}

// Text up to the first zero byte, never past the field.
QString fieldText(const QByteArray &frame, int offset, int width)
{
    QByteArray field = frame.mid(offset, width);
    const int nul = field.indexOf('\0');
    if (nul >= 0)
        field.truncate(nul);
    return QString::fromLatin1(field);
}

// Bytes 0x0A 0xFF become "0a ff " with a trailing blank; isHexMessage and hexMessageBytes both
// tolerate the empty part it creates.
QString hexPairs(const QByteArray &frame, int offset, int length)
{
    QString out;
    for (int i = 0; i < length; ++i)
        out += QStringLiteral("%1 ").arg(byteAt(frame, offset + i), 2, 16, QLatin1Char('0'));
    return out;
}

// Text that is not a number converts to 0, so levelText never receives a negative value from here.
int clampLevel(const QString &text)
{
    const int v = text.trimmed().toInt();
    return qBound(0, v, 4096);
}

// Marks the entry even when the value is the same as before, so a refresh also overwrites widgets
// the user has edited since. The window clears the mark when it shows the value.
template <typename T> void set(ModelValue<T> &entry, const T &value)
{
    entry.value = value;
    entry.changed = true;
}

void parseEventFrame(const QByteArray &reply, DataModel &m)
{
    if (reply.size() < eventFrameSize)
        return;
    // Bytes beyond the frame are ignored, while a short reply is dropped whole, so no entry is set
    // from a partial frame.
    const QByteArray f = reply.left(eventFrameSize);
    const int i = byteAt(f, 1);
    // The index selects one of four model slots and must be checked before the first set().
    if (i > 3)
        return;
    set(m.eventIp[i], QStringLiteral("%1.%2.%3.%4")
                          .arg(byteAt(f, 5))
                          .arg(byteAt(f, 4))
                          .arg(byteAt(f, 3))
                          .arg(byteAt(f, 2)));
    set(m.eventPort[i], (byteAt(f, 6) << 8) | byteAt(f, 7));
    // Binary messages carry their length in the byte before the field (73 and 138), as zero bytes
    // may be part of them. The length is capped at 64 so that a larger count cannot run into the
    // next field. Text messages end at the first zero instead.
    const bool binary = byteAt(f, 8) != 0;
    set(m.eventBinaryMode[i], binary);
    if (binary) {
        set(m.eventAnalogMsg[i], QString(QLatin1String("")));
        set(m.eventDigitalHighMsg[i], hexPairs(f, 74, qMin<int>(byteAt(f, 73), messageWidth)));
        set(m.eventDigitalLowMsg[i], hexPairs(f, 139, qMin<int>(byteAt(f, 138), messageWidth)));
        set(m.eventTermination[i], QString(QLatin1String("")));
    } else {
        set(m.eventAnalogMsg[i], fieldText(f, 9, messageWidth));
        set(m.eventDigitalHighMsg[i], fieldText(f, 74, messageWidth));
        set(m.eventDigitalLowMsg[i], fieldText(f, 139, messageWidth));
        set(m.eventTermination[i], fieldText(f, 203, terminationWidth));
    }
    set(m.logicMode[i], int(byteAt(f, 222)));
    set(m.digitalTrigger[i], int(byteAt(f, 223)));
    set(m.eventFlag[i], int(byteAt(f, 224)));
    set(m.analogValue[i], (byteAt(f, 225) << 8) | byteAt(f, 226));
}

void parseQueryToken(const QString &token, DataModel &m)
{
    if (!token.contains(QLatin1Char('=')))
        return;
    // Takes what lies between the first and the second equals sign.
    const QString value = ReplyText::cut(token.section(QLatin1Char('='), 1, 1));
    const auto has = [&](const char *key) { return token.contains(QLatin1String(key)); };
    if (has("ID"))
        set(m.identify, value == QLatin1String("ON") ? 1 : 0);
    // Names are matched as substrings of the whole token, and the tests are independent of each
    // other. "MCU_STATIC_IP" does not contain "MCU_IP", so the two address tests below do not
    // collide.
    for (int n = 0; n < 4; ++n) {
        if (token.contains(QStringLiteral("IG%1").arg(n + 1)))
            set(m.inputGain[n], gainIndex(value));
        if (token.contains(QStringLiteral("PP%1").arg(n + 1)))
            set(m.phantomPower[n], value == QLatin1String("ON") ? 1 : 0);
    }
    if (has("MCU_STATIC_IP"))
        set(m.mcuStaticIp, value == QLatin1String("0") ? 0 : 1);
    if (has("MCU_IP"))
        set(m.mcuIp, value);
    if (has("MCU_NM"))
        set(m.mcuNetmask, value);
    if (has("MCU_GW"))
        set(m.mcuGateway, value);
    if (has("EVENT_MSG_METHOD"))
        set(m.eventMsgMethod, value == QLatin1String("0") ? 0 : 1);
}

void parseMonitorReply(const QString &text, DataModel &m)
{
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1String("ACK")))
        return;
    // "ACK RAC 2 1024" loses its first four characters and yields the word RAC, channel 2 and data
    // "1024". With channel 0 or none, the data of RAC is a list with one level per input.
    static const QRegularExpression re(QStringLiteral("(0?[A-Z]+)[ ]?([0-4]?)[ |=](.+)"));
    const QRegularExpressionMatch match = re.match(t.mid(4));
    if (!match.hasMatch())
        return;
    const QString word = match.captured(1);
    const int channel = match.captured(2).toInt();
    const QString data = match.captured(3);
    if (word == QLatin1String("RAC")) {
        if (channel >= 1 && channel <= 4) {
            set(m.logicInLevel[channel - 1], clampLevel(data));
        } else {
            const QStringList parts = data.split(QLatin1Char(' '));
            for (int k = 0; k < parts.size() && k < 4; ++k)
                set(m.logicInLevel[k], clampLevel(parts.at(k)));
        }
    } else if ((word == QLatin1String("RLI") || word == QLatin1String("RLO")) && channel == 0) {
        const int mask = data.trimmed().toInt();
        auto *states = word == QLatin1String("RLI") ? m.logicInState : m.logicOutState;
        for (int k = 0; k < 4; ++k)
            set(states[k], ((mask >> k) & 1) != 0);
    }
}

} // namespace

QByteArray hexMessageBytes(const QString &text)
{
    QByteArray out;
    const QStringList parts = text.split(QLatin1Char(' '));
    for (const QString &part : parts) {
        quint8 b = 0;
        if (readHexByte(part, &b))
            out.append(static_cast<char>(b));
    }
    return out;
}

// An empty text passes, because it splits into one empty part; the window tests for empty messages
// separately.
bool isHexMessage(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    for (const QString &part : parts) {
        quint8 b = 0;
        if (!part.isEmpty() && !readHexByte(part, &b))
            return false;
    }
    return true;
}

QByteArray eventFrame(int index, const EventSettings &s)
{
    QByteArray f(eventFrameSize, '\0');
    f[0] = static_cast<char>(0xC3);
    f[1] = static_cast<char>(index);
    const QStringList octets = s.ip.split(QLatin1Char('.'));
    if (octets.size() == 4) {
        for (int k = 0; k < 4; ++k)
            f[5 - k] = static_cast<char>(octets.at(k).toInt() & 0xFF);
    }
    putWord(f, 6, static_cast<quint32>(s.port.toLongLong() & 0xFFFF));
    f[8] = s.binary ? 1 : 0;
    put(f, 9, messageBytes(s.analog, s.binary), messageWidth);
    // Cut before the length is taken, so that the stored count never exceeds the bytes in the
    // field.
    const QByteArray high = messageBytes(s.high, s.binary).left(messageWidth);
    f[73] = static_cast<char>(high.size());
    put(f, 74, high, messageWidth);
    const QByteArray low = messageBytes(s.low, s.binary).left(messageWidth);
    f[138] = static_cast<char>(low.size());
    put(f, 139, low, messageWidth);
    QByteArray term = messageBytes(s.termination, s.binary);
    // The line ends follow the text and share its 19 bytes, so a text that already fills the field
    // pushes them out. Binary messages get none.
    if (!s.binary) {
        if (s.cr)
            term.append('\r');
        if (s.lf)
            term.append('\n');
    }
    put(f, 203, term, terminationWidth);
    f[224] = 1;
    // The selector is one ahead of the device's mode byte: entry 2 is mode 1 with the steps as
    // value, entry 3 is mode 2 with the time. Every other entry leaves mode 0 and writes the
    // trigger.
    switch (s.modeEntry) {
    case 2:
        f[222] = 1;
        putWord(f, 225, static_cast<quint32>(s.steps.toLongLong() & 0xFFFF));
        break;
    case 3:
        f[222] = 2;
        putWord(f, 225, truncatedLow16(s.time.toDouble()));
        break;
    default:
        f[223] = static_cast<char>(s.trigger >= 0 && s.trigger <= 3 ? s.trigger : 0);
        break;
    }
    return f;
}

QByteArray linkFrame(const int entries[4])
{
    QByteArray f(linkFrameSize, '\0');
    f[0] = static_cast<char>(0xC6);
    for (int k = 0; k < 4; ++k) {
        // Entry 3 is sent as 2 and no link as 0xFF; update_gui reverses this by adding 1 modulo
        // 256.
        const bool input = entries[k] >= 1 && entries[k] <= 4;
        f[k + 1] = static_cast<char>(input ? entries[k] - 1 : 0xFF);
    }
    return f;
}

QString levelText(int raw)
{
    const float volts = static_cast<float>(raw / 1241.2121212121212);
    // The 0.005 rounds to the nearest hundredth: 4096 gives 3.3 volts, then 330, then "3.30". Raw
    // 100 gives 8, is padded to "008" and becomes "0.08".
    const int k = static_cast<int>((static_cast<double>(volts) + 0.005) * 100);
    QString s = QString::number(k);
    while (s.size() < 3)
        s.prepend(QLatin1Char('0'));
    s.insert(1, QLatin1Char('.'));
    return s;
}

ReplyEffects parseReply(const QByteArray &reply, DataModel &m)
{
    ReplyEffects fx;
    if (reply.isEmpty())
        return fx;
    // Binary replies are recognised by their first byte and must be handled before the rest is
    // decoded as text.
    const quint8 first = byteAt(reply, 0);
    if (first == 0xC2) {
        parseEventFrame(reply, m);
        return fx;
    }
    if (first == 0xC5) {
        if (reply.size() >= linkFrameSize) {
            for (int n = 0; n < 4; ++n)
                set(m.logicOutLink[n], int(byteAt(reply, n + 1)));
        }
        return fx;
    }
    if (first == 0xCC)
        return fx;

    const QString text = ReplyText::decode(reply);
    const auto has = [&](const char *s) { return text.contains(QLatin1String(s)); };
    const QStringList parts = text.split(QLatin1Char(' '));
    const QString third = parts.size() > 2 ? ReplyText::cut(parts.at(2)) : QString();

    // Tested first because "NACK" contains "ACK", so a refusal would match the branches below. A
    // refused GET_CTRLPORT or GETMCUMAC still advances the query, which would otherwise wait on a
    // device that does not know the command.
    if (has("NACK")) {
        fx.advanceQuery = has("ACK GET_CTRLPORT") || has("ACK GETMCUMAC");
    } else if (has("ACK QUERY")) {
        for (const QString &token : parts)
            parseQueryToken(token, m);
        fx.advanceQuery = true;
    } else if (has("ACK GET_CTRLPORT")) {
        if (parts.size() > 2)
            set(m.controlPortMode, third.trimmed().toInt());
        fx.advanceQuery = true;
    } else if (has("ACK GETMCUMAC")) {
        QString mac = third;
        // The positions count the colons already inserted: "001122AABBCC" becomes
        // "00:11:22:AA:BB:CC". A shorter text gets only the colons that fit.
        for (int pos : { 2, 5, 8, 11, 14 }) {
            if (pos < mac.size())
                mac.insert(pos, QLatin1Char(':'));
        }
        fx.hasMac = parts.size() > 2;
        fx.mac = mac;
        fx.advanceQuery = true;
    } else if (has("ACK LOCKP")) {
        if (parts.size() > 2)
            fx.paramLock = third.trimmed().toInt() != 0 ? 1 : 0;
    } else if (has("ACK GETAUDIOLEVEL")) {
        // The first two parts are the command words. Values are hexadecimal, and names other than
        // TX1 to TX4 are skipped.
        for (int k = 2; k < parts.size(); ++k) {
            if (!parts.at(k).contains(QLatin1Char('=')))
                continue;
            const QString name = parts.at(k).section(QLatin1Char('='), 0, 0);
            const QString value = ReplyText::cut(parts.at(k).section(QLatin1Char('='), 1, 1));
            const quint8 state = static_cast<quint8>(value.toUInt(nullptr, 16) & 0xFF);
            static const QStringList names { QStringLiteral("TX1"), QStringLiteral("TX2"),
                QStringLiteral("TX3"), QStringLiteral("TX4") };
            const int index = names.indexOf(name);
            if (index >= 0)
                fx.leds.append(qMakePair(index, state));
        }
    } else if (has("ACK LOAD") || has("ACK DEFAULTS")) {
        fx.refresh = true;
    } else {
        // Every remaining reply asks for the next poll, even one that parseMonitorReply does not
        // recognise, so that an odd reply does not end the polling.
        parseMonitorReply(text, m);
        fx.schedulePoll = true;
    }
    return fx;
}

} // namespace Marvo
