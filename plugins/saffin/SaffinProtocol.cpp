/*
 * Translates between the receiver's text lines and typed values, without touching the window or
 * the link. parse() turns one reply into a Reply whose unset fields mean no change, and the caller
 * applies it. The other functions build the name command, name the states and decide whether a
 * firmware version offers pairing priority.
 */
#include "SaffinProtocol.h"

#include "SerialWire.h"
#include "taDevices.h"

namespace Saffin {

Reply parse(const QByteArray &line)
{
    Reply r;
    const QString text = serialReplyText(line);
    const SerialWords tokens(text);
    auto has = [&](const char *marker) { return text.contains(QLatin1String(marker)); };

    r.toPairingDialog = has("ACK BTPAIRLIST") || has("ACK BTPAIRINFO");
    const bool three = tokens.has(3);
    if (has("ACK BTN") && three) {
        r.name = tokens.word(3);
        r.restartConnectionTimer = true;
    }
    if (has("ACK VERSION") && three) {
        r.firmware = tokens.word(3);
        r.restartConnectionTimer = true;
    }
    if (has("ACK BTL") && three) {
        r.lock = tokens.number(3) != 0;
        r.restartConnectionTimer = true;
    }
    if (has("ACK STEREO") && three) {
        r.stereo = tokens.number(3) != 0;
        r.restartConnectionTimer = true;
    }
    if (has("ACK ATTENUATED") && three) {
        r.attenuated = tokens.number(3) != 0;
        r.restartConnectionTimer = true;
    }
    if (has("ACK MUTE") && three) {
        // The long form carries the user's mute as "User_Mute=n" in token 9; a line that
        // names it without such a token gives no value.
        std::optional<int> value;
        // Token 9 is cut after its first '=' and before any second one, so "User_Mute=1" yields 1
        // and sets mute to true.
        if (has("User_Mute")) {
            const QString t9 = tokens.word(9);
            const int eq = t9.indexOf(QLatin1Char('='));
            if (eq >= 0)
                value = SerialWords::toNumber(t9.mid(eq + 1).section(QLatin1Char('='), 0, 0));
        } else {
            value = tokens.number(3);
        }
        if (value) {
            r.mute = *value != 0;
            r.restartConnectionTimer = true;
        }
    }
    // This test must come before "ACK BTS", because "ACK BTSIGNAL" contains that shorter marker.
    // In the other order a signal reply would be read as a Bluetooth state and could complete the
    // connect sequence.
    if (has("ACK BTSIGNAL")) {
        if (tokens.word(1) == QLatin1String("ACK") && tokens.has(4))
            r.signal = tokens.number(4);
    } else if (has("ACK BTS") && three) {
        r.btState = tokens.number(3);
    }
    return r;
}

bool offersPairingPriority(const QString &version, taDevices *list)
{
    const QString least = QStringLiteral("1.3");
    // Both versions go through the same conversion, so the two numbers are comparable; 1.3 itself
    // qualifies.
    const quint32 have = list ? list->shortVersionFromString(version) : taDevices::twoPartVersion(version);
    const quint32 need = list ? list->shortVersionFromString(least) : taDevices::twoPartVersion(least);
    return have >= need;
}

QByteArray nameCommand(const QString &name)
{
    // For example, "Den\r\nTV" is sent as "BTN DenTV\r". An empty name still produces a command,
    // "BTN \r".
    QString clean = name;
    clean.remove(QLatin1Char('\r'));
    clean.remove(QLatin1Char('\n'));
    return QStringLiteral("BTN %1\r").arg(clean).toUtf8();
}

// The window depends on these texts: request_bt_signal() compares the status field with "Idle",
// and showState() takes an empty result as an unknown state to ignore.
QString stateText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("Idle");
    case 1:
        return QStringLiteral("Discoverable");
    case 2:
        return QStringLiteral("Connected");
    default:
        return QString();
    }
}

} // namespace Saffin
