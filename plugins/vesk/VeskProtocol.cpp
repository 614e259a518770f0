/*
 * Turns one reply line into a Reply holding only what that line reports, and builds the commands
 * that need formatting. parse() keeps nothing between lines: it cuts the text, stops at a refusal,
 * and then tests for each "ACK" marker by substring, so markers that contain one another need a
 * fixed order.
 */
#include "VeskProtocol.h"

#include "ReplyText.h"
#include "SerialWire.h"

#include <QStringList>

namespace {

int toInt(const QString &s)
{
    // Text that is no number becomes 0, so the field it belongs to is still set.
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

double toReal(const QString &s)
{
    bool ok = false;
    const double v = s.toDouble(&ok); // QString::toDouble uses the C locale
    return ok ? v : 0.0;
}

} // namespace

Vesk::Reply Vesk::parse(const QByteArray &line)
{
    Reply r;
    // The serial panels' one reading of a line: a line end left in front of it is dropped, and
    // the link's Latin-1 bytes keep their letters.
    const QString text = ReplyText::cut(serialReplyText(line));
    // Must come first: "NACK QUERY" contains "ACK QUERY" and would otherwise pass as an answer.
    if (text.contains(QLatin1String("NACK"))) {
        r.refused = true;
        return r;
    }
    const QStringList f = text.split(QLatin1Char(' '));
    // Counts from 1 and gives nothing past the end, so a bare "ACK RM" without a value leaves its
    // field unset.
    auto field = [&](int n) -> std::optional<QString> {
        if (n < 1 || n > f.size())
            return std::nullopt;
        return f.at(n - 1);
    };
    auto has = [&](const char *marker) { return text.contains(QLatin1String(marker)); };

    if (has("ACK VERSION") && f.size() >= 3)
        r.firmware = f.at(2);
    if (has("ACK QUERY")) {
        r.query = true;
        for (const QString &kv : f) {
            const int eq = kv.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString key = kv.left(eq);
            const QString value = kv.mid(eq + 1);
            if (key == QLatin1String("ID"))
                r.id = toInt(value) != 0;
            else if (key == QLatin1String("AM"))
                r.audioMode = toInt(value);
            else if (key == QLatin1String("CM"))
                r.controlMode = toInt(value);
            else if (key == QLatin1String("PV0"))
                r.playback[0] = toReal(value);
            else if (key == QLatin1String("PV1"))
                r.playback[1] = toReal(value);
            else if (key == QLatin1String("PV2"))
                r.playback[2] = toReal(value);
            else if (key == QLatin1String("RV"))
                r.recordVolume = toReal(value);
            else if (key == QLatin1String("PM"))
                r.playbackMute = toInt(value) != 0;
            else if (key == QLatin1String("RM"))
                r.recordMute = toInt(value) != 0;
        }
    }
    const auto f3 = field(3);
    if (has("ACK ID") && f3)
        r.id = toInt(*f3) != 0;
    if (has("ACK CM") && f3)
        r.controlMode = toInt(*f3);
    if (has("ACK AM") && f3)
        r.audioMode = toInt(*f3);
    // "ACK USBCS" contains "ACK USBC", so the longer marker is tested first; the other way round a
    // call state would be taken for the USB connection.
    if (has("ACK USBCS")) {
        if (f3)
            r.callState = toInt(*f3) != 0;
    } else if (has("ACK USBC") && f3) {
        r.usbConnected = toInt(*f3) != 0;
    }
    if (has("ACK USBN")) {
        // The name is cut from the whole text because splitting at spaces would break it up. The
        // last character is dropped as the closing quote: in ACK USBN "Desk" the size is 15 and
        // the quote is at 9, leaving 4 letters. qMax() covers a lone quote at the end, where the
        // length would be -1.
        const int q = text.indexOf(QLatin1Char('"'));
        if (q >= 0)
            r.name = text.mid(q + 1, qMax(0, text.size() - q - 2));
        else
            r.name = f3 ? *f3 : QString();
    }
    if (has("ACK PV")) {
        const auto f4 = field(4);
        if (f3 && f4) {
            const int ch = toInt(*f3);
            // Keeps the index within the three elements of playback.
            if (ch >= 0 && ch <= 2)
                r.playback[ch] = toReal(*f4);
        }
    }
    if (has("ACK PM") && f3)
        r.playbackMute = toInt(*f3) != 0;
    if (has("ACK RV") && f3)
        r.recordVolume = toReal(*f3);
    if (has("ACK RM") && f3)
        r.recordMute = toInt(*f3) != 0;
    if (has("ACK DEFAULTS"))
        r.defaults = true;
    return r;
}

QByteArray Vesk::volumeCommand(int channel, double value)
{
    // The cast cuts the fraction toward zero: -12.7 is sent as -12.
    return QStringLiteral("PV %1 %2\r").arg(channel).arg(qint64(value)).toLatin1();
}

QByteArray Vesk::nameCommand(const QString &name)
{
    QString clean = name;
    clean.remove(QLatin1Char('\r'));
    clean.remove(QLatin1Char('\n'));
    return QStringLiteral("USBN \"%1\"\r").arg(clean).toLatin1();
}

QList<QByteArray> Vesk::pollCommands(bool recordGroupEnabled, bool channel0Turning)
{
    QList<QByteArray> c{QByteArray("USBC\r"), QByteArray("USBCS\r")};
    if (recordGroupEnabled) {
        c << QByteArray("RM\r") << QByteArray("RV\r") << QByteArray("PM\r");
        // While the channel 0 dial is being turned its volume is not asked for, since the answer
        // would carry the old value and pull the dial back.
        if (!channel0Turning)
            c << QByteArray("PV 0\r");
    }
    return c;
}
