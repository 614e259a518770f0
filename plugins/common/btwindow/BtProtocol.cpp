/*
 * Turns the text of device replies into typed values and builds the command that sets the friendly
 * name. classify() decides from the first two words what a reply is; the caller then picks the
 * parser or the word it needs. The functions keep no state between calls, and bad input ends in an
 * empty, zero or unset value, not in an error.
 */
#include "BtProtocol.h"

#include <QStringList>

namespace BtProtocol {

namespace {

// Stands for a blank inside a name, since blanks separate the words of commands and replies.
const QChar middleDot(0x00B7);

// A volume that is no number is no volume: as 0 it would show the output at full volume (0 dB,
// the fader's top), and the next mute click would send it. Nothing is taken; the fader stays.
std::optional<int> volume(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

// Two blanks in a row make an empty word between them, so in "ACK BTS  5" word 3 is empty and word
// 4 is "5".
QString word(const QString &text, int n)
{
    return n >= 1 ? text.split(QLatin1Char(' ')).value(n - 1) : QString();
}

int number(const QString &text)
{
    return text.toInt();
}

// An unclosed quote takes the rest of its line; a closed text is returned as it stands between the
// quotes.
QString quotedText(const QString &text)
{
    const int open = text.indexOf(QLatin1Char('"'));
    if (open < 0)
        return QString();
    const int close = text.indexOf(QLatin1Char('"'), open + 1);
    return close < 0 ? cut(text.mid(open + 1)) : text.mid(open + 1, close - open - 1);
}

Reply classify(const QString &text)
{
    Reply r;
    // A reply is its first line: words after a line break belong to no command.
    const QString line = cut(text);
    // Set before the refusal test, so a caller can tell from a Refused reply which command was
    // turned down.
    r.command = word(line, 2);
    if (word(line, 1) == QLatin1String("NACK")) {
        r.kind = ReplyKind::Refused;
        return r;
    }
    if (!ReplyText::acknowledges(line))
        return r;
    static const struct
    {
        const char *command;
        ReplyKind kind;
    } table[] = {
        { "QUERY", ReplyKind::Query },
        { "BTL", ReplyKind::Lockdown },
        { "BTN", ReplyKind::NameAck },
        { "BTNEXT", ReplyKind::NameAck },
        { "GETDEVICENAME", ReplyKind::DeviceName },
        { "BTCMODE", ReplyKind::ConnectMode },
        { "BTMODE", ReplyKind::BridgeMode },
        { "BTALBUM", ReplyKind::Album },
        { "BTARTIST", ReplyKind::Artist },
        { "BTSONG", ReplyKind::Song },
        { "BTMUTE", ReplyKind::Mute },
        { "NETCFG", ReplyKind::NetworkConfig },
        { "LOAD", ReplyKind::Reload },
        { "DEFAULTS", ReplyKind::Reload },
        { "BTSIGNAL", ReplyKind::Signal },
        { "BTCDN", ReplyKind::ConnectedName },
        { "BTSTOP", ReplyKind::Stop },
        { "BTS", ReplyKind::Status },
        { "LOCKP", ReplyKind::ParamLock },
        { "GETAUDIOLEVEL", ReplyKind::AudioLevel },
    };
    // Whole words are compared, so "BTS" does not catch "BTSIGNAL" or "BTSTOP", and the order of
    // the table does not matter.
    for (const auto &row : table) {
        if (r.command == QLatin1String(row.command)) {
            r.kind = row.kind;
            break;
        }
    }
    return r;
}

namespace {

// A gives 0, B gives 1, and anything else gives 2.
int source(const QString &value)
{
    if (value == QLatin1String("A"))
        return 0;
    return value == QLatin1String("B") ? 1 : 2;
}

int onOff(const QString &value)
{
    return value == QLatin1String("ON") ? 1 : 0;
}

} // namespace

// A key the reply does not hold leaves its field unset, which a caller can tell apart from a
// reported 0. Words without "=", such as the leading ACK and QUERY, are skipped. The value starts
// after the first "=", so "BTN=a=b" gives the name "a=b".
QueryValues parseQuery(const QString &text)
{
    QueryValues q;
    for (const QString &piece : text.split(QLatin1Char(' '))) {
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = piece.left(eq);
        const QString value = cut(piece.mid(eq + 1));
        if (key == QLatin1String("ID"))
            q.identify = onOff(value);
        else if (key == QLatin1String("IS3"))
            q.inputSelect3 = source(value);
        else if (key == QLatin1String("IS4"))
            q.inputSelect4 = source(value);
        else if (key == QLatin1String("OV1"))
            q.outVolume1 = volume(value);
        else if (key == QLatin1String("OM1"))
            q.outMute1 = onOff(value);
        else if (key == QLatin1String("OV2"))
            q.outVolume2 = volume(value);
        else if (key == QLatin1String("OM2"))
            q.outMute2 = onOff(value);
        else if (key == QLatin1String("BTN"))
            q.btName = QString(value).replace(middleDot, QLatin1Char(' '));
        else if (key == QLatin1String("BTS"))
            q.btStatus = number(value);
        else if (key == QLatin1String("BTL"))
            q.btLockdown = number(value);
    }
    return q;
}

// Starts at the third word, behind ACK and the command. The value is read as 64 bits wide before
// it is masked, so long hexadecimal numbers still yield their low byte: "FF3A" gives 0x3A, which
// is 58.
QVector<Level> parseLevels(const QString &text)
{
    QVector<Level> levels;
    const QStringList words = text.split(QLatin1Char(' '));
    for (int i = 2; i < words.size(); ++i) {
        const int eq = words.at(i).indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        bool ok = false;
        const qulonglong value = cut(words.at(i).mid(eq + 1)).toULongLong(&ok, 16);
        levels.append({ words.at(i).left(eq), quint8(ok ? value & 0xFF : 0) });
    }
    return levels;
}

NetworkConfig parseNetworkConfig(const QString &text)
{
    NetworkConfig n;
    for (const QString &piece : text.split(QLatin1Char(' '))) {
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = piece.left(eq);
        // Ends at a second "=", unlike the value in parseQuery().
        const QString value = cut(piece.section(QLatin1Char('='), 1, 1));
        if (key == QLatin1String("MODE"))
            n.mode = value;
        else if (key == QLatin1String("IP"))
            n.address = value;
        else if (key == QLatin1String("M"))
            n.netmask = value;
        else if (key == QLatin1String("G"))
            n.gateway = value;
    }
    return n;
}

// The range test has to match the length of the table. An empty result also tells the window to
// ignore the status.
QString btStatusText(int status)
{
    static const char *const texts[] = { "Idle", "Discoverable", "Connected",
        "Connected - AVRCP (unknown)", "Connected - AVRCP", "Connected - AVRCP + Metadata" };
    return status >= 0 && status <= 5 ? QString::fromLatin1(texts[status]) : QString();
}

// The limits belong to the better step: -67 is Good, -68 to -80 Average, -81 to -127 Poor, and
// -128 or lower None.
SignalLed signalLed(int dBm)
{
    if (dBm >= -67)
        return SignalLed::Good;
    if (dBm >= -80)
        return SignalLed::Average;
    return dBm >= -127 ? SignalLed::Poor : SignalLed::None;
}

// "Car Kit" goes out as BTN, a blank, "Car", the byte 0xB7, "Kit" and a carriage return. Latin-1
// matters here, because UTF-8 would encode the dot as two bytes.
QByteArray friendlyNameCommand(const QString &name)
{
    return (QStringLiteral("BTN ") + QString(name).replace(QLatin1Char(' '), middleDot)
        + QLatin1Char('\r'))
        .toLatin1();
}

} // namespace BtProtocol
