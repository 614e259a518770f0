/*
 * Translates between the bridge's text lines and typed values. parse() turns one line into a Reply
 * without touching the model, and store() then copies the fields that are set into the DataModel
 * and marks them changed. The command builders work the other way, and pollCommands picks its
 * queries from the last stored Bluetooth state.
 */
#include "LarkProtocol.h"

#include "ReplyText.h"
#include "SerialWire.h"

#include <QStringList>

namespace lark {

namespace {

// Stands for a blank inside a name on the wire, so the name stays one word; nameCommand puts it in
// and the "ACK BTN" branch of parse() takes it out.
const QChar middleDot(0x00B7);

// The text from the first double quote through the next one, quotes kept (to the end when
// there is no second); else word 3, absent when the line has none.
std::optional<QString> quotedValue(const QString &text, const SerialWords &words)
{
    // With ACK BTALBUM "Blue Sky" the result is "Blue Sky" including its quotes, where word 3
    // alone would stop at the first blank.
    const int open = text.indexOf(QLatin1Char('"'));
    if (open >= 0) {
        const int close = text.indexOf(QLatin1Char('"'), open + 1);
        return close < 0 ? text.mid(open) : text.mid(open, close - open + 1);
    }
    if (!words.has(3))
        return std::nullopt;
    return words.word(3);
}

void readQuery(const QString &text, Reply &r)
{
    // Each blank-separated piece is read as key=value; pieces without an equals sign and unknown
    // keys are skipped, so their order does not matter.
    for (const QString &piece : text.split(QLatin1Char(' '))) {
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = piece.left(eq);
        // Only the text up to a second equals sign counts: "BTL=1=5" gives 1.
        const int value = SerialWords::toNumber(piece.mid(eq + 1).section(QLatin1Char('='), 0, 0));
        if (key == QLatin1String("ID")) {
            r.identify = value != 0;
        } else if (key == QLatin1String("PELKO_OV_BT")) {
            r.pelkoBtLevel = value;
        } else if (key == QLatin1String("PELKO_OV_AUX")) {
            r.pelkoAuxLevel = value;
        } else if (key == QLatin1String("AUX_OV")) {
            r.auxLevel = value;
        } else if (key == QLatin1String("BTSTEREO")) {
            r.stereo = value != 0;
        } else if (key == QLatin1String("BTN")) {
            // The name may hold blanks: it runs up to the next key that follows it.
            const int from = text.indexOf(QLatin1String("BTN=")) + 4;
            // In "BTN=My Room BTS=2" the current piece is only "BTN=My", so the name is cut from
            // the whole text instead.
            const int to = text.indexOf(QLatin1String("BTS="), from);
            r.friendlyName = to < 0 ? text.mid(from) : text.mid(from, to - from);
        } else if (key == QLatin1String("BTS")) {
            r.btState = value;
        } else if (key == QLatin1String("BTMODE")) {
            r.audioBridging = value;
        } else if (key == QLatin1String("BTL")) {
            r.pairingLock = value != 0;
        } else if (key == QLatin1String("BTCMODE")) {
            r.connectMode = value;
        }
    }
}

} // namespace

DataModel::DataModel(QObject *parent) : QObject(parent)
{
    // Written directly rather than through set(), so the starting value is not marked as changed
    // and only a forced refresh shows it before the device reports one.
    audioBridging.value = 1;
}

Reply parse(const QByteArray &line)
{
    Reply r;
    const QString text = ReplyText::cut(serialReplyText(line));
    // This test must come first: "NACK BTS 2" also contains "ACK BTS" and would otherwise be
    // stored as a state.
    if (text.contains(QLatin1String("NACK"))) {
        r.refused = true;
        return r;
    }
    const SerialWords words(text);
    // Markers match anywhere in the text and the checks below are mostly independent, so one line
    // can fill several fields. Words count from 1, which makes word 3 the first value after "ACK"
    // and the command.
    auto has = [&](const char *marker) { return text.contains(QLatin1String(marker)); };

    if (has("ACK VERSION") && words.has(3))
        r.firmware = words.word(3);
    if (has("ACK QUERY")) {
        r.query = true;
        readQuery(text, r);
    }
    if (has("ACK ID") && words.has(3))
        r.idButton = words.number(3) != 0;
    if (has("ACK BTN")) {
        const QStringList pieces = text.split(QLatin1String("ACK BTN "));
        // Fewer than two pieces means no blank followed "ACK BTN", so there is no name to take.
        if (pieces.size() >= 2) {
            QString name = pieces.at(1);
            name.replace(middleDot, QLatin1Char(' '));
            r.friendlyName = name;
            r.refresh = true;
        }
    }
    if (has("ACK DEFAULTS"))
        r.defaults = true;
    if (has("ACK BTCMODE") && words.has(3)) {
        r.connectMode = words.number(3);
        r.refresh = true;
    }
    if (has("ACK BTMODE") && words.has(3)) {
        r.audioBridging = words.number(3);
        r.audioBridgingAck = true;
        r.refresh = true;
    }
    // Pointers to members let both texts share one loop; another quoted text needs only a new row.
    const struct {
        const char *marker;
        std::optional<QString> Reply::*field;
    } avrcp[] = {{"ACK BTALBUM", &Reply::album}, {"ACK BTARTIST", &Reply::artist}};
    for (const auto &a : avrcp) {
        if (!has(a.marker))
            continue;
        if (const auto v = quotedValue(text, words)) {
            r.*(a.field) = *v;
            r.refresh = true;
        }
    }
    // "ACK BTSONG" and "ACK BTSTOP" both hold "ACK BTS": only the first match of the three acts.
    if (has("ACK BTSONG")) {
        if (const auto v = quotedValue(text, words)) {
            r.track = *v;
            r.refresh = true;
        }
    } else if (has("ACK BTSTOP")) {
    } else if (has("ACK BTS") && words.has(3)) {
        r.resetMissedPolls = true;
        r.btState = words.number(3);
        r.refresh = true;
    }
    if (has("ACK BTMUTE"))
        r.refresh = true;
    // Signal strength has no entry in the model and asks for no refresh; the caller has to take it
    // from the Reply.
    if (has("ACK RSSI") && words.has(3))
        r.rssi = words.word(3) == QLatin1String("NONE") ? -128 : words.number(3);
    // A line without a value leaves the field unset, since quotedValue then returns nothing.
    if (has("ACK BTCDN"))
        r.connectedDevice = quotedValue(text, words);
    if (has("ACK AUX_DETECT") && words.has(3)) {
        r.auxDetected = words.number(3) != 0;
        r.refresh = true;
    }
    if ((has("ACK SET_BTSTEREO") || has("ACK GET_BTSTEREO")) && words.has(3)) {
        r.stereo = words.number(3) != 0;
        r.refresh = true;
    }
    // Both levels must be present, Bluetooth first and AUX second, the order pelkoLevelCommand
    // sends; with one missing, neither is changed.
    if (has("ACK SET_PELKO_OV") && words.has(4)) {
        r.pelkoBtLevel = words.number(3);
        r.pelkoAuxLevel = words.number(4);
        r.refresh = true;
    }
    if (has("ACK SET_AUX_OV") && words.has(3)) {
        r.auxLevel = words.number(3);
        r.refresh = true;
    }
    return r;
}

void store(const Reply &r, DataModel &m)
{
    auto put = [](auto &param, const auto &value) {
        // This tests whether a value is present, not what it is, so a reported false or 0 is
        // stored too. An equal value is also marked changed.
        if (value)
            param.set(*value);
    };
    put(m.identify, r.identify);
    put(m.friendlyName, r.friendlyName);
    put(m.pairingLock, r.pairingLock);
    put(m.btState, r.btState);
    put(m.connectMode, r.connectMode);
    put(m.audioBridging, r.audioBridging);
    put(m.pelkoBtLevel, r.pelkoBtLevel);
    put(m.pelkoAuxLevel, r.pelkoAuxLevel);
    put(m.auxDetected, r.auxDetected);
    put(m.auxLevel, r.auxLevel);
    put(m.stereo, r.stereo);
    put(m.album, r.album);
    put(m.artist, r.artist);
    put(m.track, r.track);
}

QString stateText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("Idle");
    case 1:
        return QStringLiteral("Discoverable");
    case 2:
        return QStringLiteral("Connected");
    case 3:
        return QStringLiteral("Connected - AVRCP");
    default:
        return QString();
    }
}

QList<QByteArray> pollCommands(int btState)
{
    QList<QByteArray> c{QByteArrayLiteral("BTS\r")};
    // States 0 and 1 give three commands, state 2 adds the device name query for four, and state 3
    // adds the track texts for seven.
    if (btState > 1)
        c << QByteArrayLiteral("BTCDN\r");
    c << QByteArrayLiteral("AUX_DETECT\r") << QByteArrayLiteral("RSSI\r");
    if (btState == 3)
        c << QByteArrayLiteral("BTALBUM\r") << QByteArrayLiteral("BTARTIST\r") << QByteArrayLiteral("BTSONG\r");
    return c;
}

QByteArray nameCommand(const QString &name)
{
    QString clean = name;
    clean.remove(QLatin1Char('\r'));
    clean.remove(QLatin1Char('\n'));
    // Checked after the line ends are removed, so a name made only of CR and LF also sends
    // nothing.
    if (clean.isEmpty())
        return QByteArray();
    clean.replace(QLatin1Char(' '), middleDot);
    return QStringLiteral("BTN %1\r").arg(clean).toLatin1();
}

QByteArray pelkoLevelCommand(double bt, double aux)
{
    // The casts drop the fraction toward zero: 4.9 and -3.7 become "SET_PELKO_OV 4 -3".
    return QStringLiteral("SET_PELKO_OV %1 %2\r").arg(qint64(bt)).arg(qint64(aux)).toLatin1();
}

QByteArray auxLevelCommand(double aux)
{
    return QStringLiteral("SET_AUX_OV %1\r").arg(qint64(aux)).toLatin1();
}

} // namespace lark
