/*
 * Translates between the microphones' ASCII protocol and a DataModel, with per-model differences
 * taken from a Traits table. handleReply decodes a reply, finds its kind by key, lets a helper
 * store the values as pending entries and returns the effects the window must carry out. The other
 * functions build commands and check user input and preset headers. Nothing here keeps state
 * between calls apart from the constant traits.
 */
#include "MicProtocol.h"

#include <QHostAddress>
#include <QtMath>

#include "ReplyText.h"
#include "SnapshotFile.h"

namespace Mic {

// The tables are static, so the returned reference stays valid for the whole run. Jesko is
// returned after the switch, which gives every path a result.
const Traits &traits(Variant v)
{
    static const Traits mk2 { Variant::HarloMkII, 4, 4, 3, true, true, false, "GRGB 0\r", "GTS 0\r", "1.1",
        "Harlo Mk II" };
    static const Traits harlo { Variant::Harlo, 4, 4, 1, false, true, true, "GCH32B 0\r", "GCH32 0\r", "1.0",
        "Harlo" };
    static const Traits jesko { Variant::Jesko, 3, 1, 1, true, false, false, "GRGB 1\r", "GTS 1\r", "1.0",
        "Jesko" };
    switch (v) {
    case Variant::HarloMkII:
        return mk2;
    case Variant::Harlo:
        return harlo;
    case Variant::Jesko:
        break;
    }
    return jesko;
}

// Unreadable text gives the same 0 as a real zero, so callers cannot tell them apart.
int readNumber(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

namespace {

// key=value word: key before the first "=", value up to the next "=" with its line end cut.
bool keyValue(const QString &word, QString *key, QString *value)
{
    const int eq = word.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = word.left(eq);
    // A second "=" ends the value: "CH1G=1=2" gives key "CH1G" and value "1".
    const int next = word.indexOf(QLatin1Char('='), eq + 1);
    *value = ReplyText::cut(next < 0 ? word.mid(eq + 1) : word.mid(eq + 1, next - eq - 1));
    return true;
}

// "CH<n><suffix>" with n 1..channels; the index or -1.
int channelKey(const QString &key, const QString &suffix, int channels)
{
    // The exact length guarantees that position 2 exists and leaves room for one digit. "CH2SC1"
    // with suffix "SC1" has 3 + 3 characters and yields index 1; "CH12G" with "G" is refused.
    if (key.size() != 3 + suffix.size() || !key.startsWith(QLatin1String("CH")) || !key.endsWith(suffix))
        return -1;
    const int n = key.at(2).digitValue();
    return n >= 1 && n <= channels ? n - 1 : -1;
}

void handleQuery(Variant v, const QStringList &words, DataModel &m)
{
    for (const QString &word : words) {
        QString key, value;
        if (!keyValue(word, &key, &value))
            continue;
        // Anything other than exactly "ON" counts as off.
        const int on = value == QLatin1String("ON") ? 1 : 0;
        if (word.contains(QLatin1String("ID")))
            m.identify.set(on);
        if (v == Variant::Jesko)
            continue;
        for (int n = 0; n < maxChannels; ++n)
            if (word.contains(QStringLiteral("PP%1").arg(n + 1)))
                m.phantom[n].set(on);
    }
}

// LED poll reply: states and switch states; true when the last key was stored.
bool handleStatus(const Traits &t, const QStringList &words, DataModel &m)
{
    // Set by the highest switch key of the highest channel: CH4SC3 on the Mk II, CH4SC on the
    // Harlo, CH1SC on the Jesko. It tells the caller that the reply reached its end; it does not
    // prove that the earlier keys were there.
    bool last = false;
    for (const QString &word : words) {
        QString key, value;
        if (!keyValue(word, &key, &value))
            continue;
        const int val = readNumber(value);
        int i;
        if ((i = channelKey(key, QStringLiteral("G"), t.channels)) >= 0)
            m.ledGreen[i].set(val);
        else if ((i = channelKey(key, QStringLiteral("R"), t.channels)) >= 0)
            m.ledRed[i].set(val);
        else if (t.hasBlue && (i = channelKey(key, QStringLiteral("B"), t.channels)) >= 0)
            m.ledBlue[i].set(val);
        else if (t.switchesPerChannel == 1 && (i = channelKey(key, QStringLiteral("SC"), t.channels)) >= 0) {
            m.switchState[i][0].set(val);
            last = last || i == t.channels - 1;
        } else if (t.switchesPerChannel == 3) {
            // Three switches per channel have numbered suffixes, so each number is tried in turn:
            // "CH3SC2" lands in switchState[2][1].
            for (int s = 0; s < 3; ++s) {
                if ((i = channelKey(key, QStringLiteral("SC%1").arg(s + 1), t.channels)) >= 0) {
                    m.switchState[i][s].set(val);
                    last = last || (i == t.channels - 1 && s == 2);
                }
            }
        }
    }
    return last;
}

// Stores green and red levels; other keys, blue included, are passed over.
void handleBrightness(const QStringList &words, DataModel &m)
{
    for (const QString &word : words) {
        QString key, value;
        if (!keyValue(word, &key, &value))
            continue;
        int i;
        if ((i = channelKey(key, QStringLiteral("G"), maxChannels)) >= 0)
            m.levelGreen[i].set(readNumber(value));
        else if ((i = channelKey(key, QStringLiteral("R"), maxChannels)) >= 0)
            m.levelRed[i].set(readNumber(value));
    }
}

// The caller must have checked that words reaches index first + 2. The order on the wire is red,
// green, blue.
void setRgb(DataModel &m, int i, const QStringList &words, int first)
{
    m.levelRed[i].set(readNumber(words.at(first)));
    m.levelGreen[i].set(readNumber(words.at(first + 1)));
    m.levelBlue[i].set(readNumber(words.at(first + 2)));
}

void handleRgb(Variant v, const QStringList &words, DataModel &m)
{
    if (words.size() < 3 || words.at(1) != QLatin1String("GRGB"))
        return;
    const QString which = words.at(2);
    // The reply for all channels repeats blocks of four words, "CH<n>" and three levels, from
    // index 3. For channel 2 the name is at 4 * 2 - 1 = 7 and the levels at 8 to 10, hence more
    // than 10 words. Each block is checked by itself, so a short reply still stores its whole
    // blocks.
    if (v == Variant::HarloMkII && which == QLatin1String("0")) {
        for (int n = 1; n <= 4; ++n)
            if (words.size() > 4 * n + 2 && words.at(4 * n - 1) == QStringLiteral("CH%1").arg(n))
                setRgb(m, n - 1, words, 4 * n);
        return;
    }
    const int n = which.size() == 1 ? which.at(0).digitValue() : -1;
    const int channels = traits(v).channels;
    // A single-channel reply such as "ACK GRGB 1 CH1 10 20 30" has seven words. The channel number
    // must agree with the CH word, or nothing is stored.
    if (n < 1 || n > channels || words.size() < 7 || words.at(3) != QStringLiteral("CH%1").arg(n))
        return;
    setRgb(m, n - 1, words, 4);
}

} // namespace

ReplyEffects handleReply(Variant v, const QByteArray &bytes, int commandTransport, DataModel &m)
{
    const Traits &t = traits(v);
    const QString text = ReplyText::decode(bytes);
    const QStringList words = text.split(QLatin1Char(' '));
    const bool ack = ReplyText::acknowledges(text);
    auto has = [&text](const char *key) { return text.contains(QLatin1String(key)); };
    ReplyEffects fx;

    enum class Case { None, Query, AsyncIp, Status, Ch32, ArmC, SwitchId, Rgb, Lock, Reload };
    // The third column switches a row on for the variants that use it; for example, GCH32 is
    // looked for on the Harlo alone, while GTS and GRGB are for the other two.
    const ReplyText::KeyRow<Case> rows[] = {
        { "ACK QUERY", Case::Query },
        { "ACK GASIP", Case::AsyncIp },
        { "ACK GTS", Case::Status, v != Variant::Harlo },
        { "ACK GCH32", Case::Ch32, v == Variant::Harlo },
        { "ACK GARMC", Case::ArmC, t.hasArmC },
        { "GAS", Case::SwitchId, t.hasArmC },
        { "ACK GRGB", Case::Rgb, v != Variant::Harlo },
        { "ACK LOCKP", Case::Lock },
        { "ACK LOAD", Case::Reload },
        { "ACK DEFAULTS", Case::Reload },
    };
    switch (ReplyText::firstKey(text, rows, Case::None)) {
    case Case::None:
        break;
    case Case::Query:
        handleQuery(v, words, m);
        fx.syncFrame = true;
        break;
    case Case::AsyncIp:
        // The address is the third word, so more than two words are needed. Replies to commands
        // sent over other transports are ignored.
        if (ack && words.size() > 2 && commandTransport == 2) {
            fx.showAsyncIp = true;
            m.asyncIp.set(ReplyText::cut(words.at(2)));
        }
        break;
    case Case::Status:
        // "ACK GTSB" also contains the "ACK GTS" key, so it is sorted out here and not treated as
        // a poll answer.
        if (ack && !has("ACK GTSB")) {
            fx.schedulePoll = handleStatus(t, words, m);
            fx.pollReply = true;
        }
        break;
    case Case::Ch32:
        if (ack) {
            // The longer key is tested because "ACK GCH32" matches both replies. The B form
            // carries levels; the plain form is the poll answer.
            if (has("ACK GCH32B"))
                handleBrightness(words, m);
            else {
                fx.schedulePoll = handleStatus(t, words, m);
                fx.pollReply = true;
            }
        }
        break;
    case Case::ArmC:
        if (ack && words.size() > 2)
            m.armC.set(readNumber(words.at(2)));
        break;
    case Case::SwitchId:
        if (ack && words.size() > 2)
            m.switchId.set(words.at(2));
        break;
    case Case::Rgb:
        if (ack)
            handleRgb(v, words, m);
        break;
    case Case::Lock:
        if (words.size() > 2) {
            fx.setLock = true;
            fx.lock = readNumber(words.at(2)) != 0;
        }
        break;
    case Case::Reload:
        fx.refresh = true;
        break;
    }
    return fx;
}

QByteArray phantomCommand(int n, bool on)
{
    return QStringLiteral("PP %1 %2\r").arg(n).arg(on ? 1 : 0).toLatin1();
}

QByteArray armCCommand(bool on)
{
    return QStringLiteral("SARMC %1\r").arg(on ? 1 : 0).toLatin1();
}

// The Harlo has its own verb: channel 2 red on gives "SCH32 2 R=1\r" there and "STS 2 R=1\r" on
// the others.
QByteArray stateCommand(Variant v, int n, char colour, bool on)
{
    const char *verb = v == Variant::Harlo ? "SCH32" : "STS";
    return QStringLiteral("%1 %2 %3=%4\r").arg(QLatin1String(verb)).arg(n).arg(QLatin1Char(colour)).arg(on ? 1 : 0).toLatin1();
}

QByteArray rgbCommand(int n, int red, int green, int blue)
{
    return QStringLiteral("SRGB %1 %2 %3 %4\r").arg(n).arg(red).arg(green).arg(blue).toLatin1();
}

QByteArray brightnessCommand(int n, char colour, int value)
{
    return QStringLiteral("SCH32B %1 %2=%3\r").arg(n).arg(QLatin1Char(colour)).arg(value).toLatin1();
}

QList<QByteArray> startupQueryList(Variant v)
{
    const Traits &t = traits(v);
    // The Jesko has no ARM-C, switch id or phantom power, so those queries are left out.
    if (v == Variant::Jesko)
        return { "GASIP\r", t.colourQuery };
    return { "GASIP\r", "GARMC\r", "GAS\r", "QUERY\r", t.colourQuery };
}

QByteArray startupQueries(Variant v)
{
    QByteArray all;
    for (const QByteArray &q : startupQueryList(v))
        all += q;
    return all;
}

QByteArray pollCommand(Variant v)
{
    return traits(v).pollCommand;
}

bool validAsyncIp(const QString &ip)
{
    QHostAddress address;
    // The part count refuses short forms such as "10.1", which a host address parser may accept.
    return ip.split(QLatin1Char('.')).size() == 4 && address.setAddress(ip)
        && address.protocol() == QAbstractSocket::IPv4Protocol;
}

bool validAsyncPort(const QString &port)
{
    // Five digits at most keep toInt far from overflow, so the range test is reliable: "65535"
    // passes and "65536" fails.
    if (port.isEmpty() || port.size() > 5)
        return false;
    for (QChar c : port)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return port.toInt() <= 65535;
}

QString clampedPortText(const QString &text)
{
    // Empty or unreadable text reads as 0, which is in range, so the field is left alone while the
    // user types.
    const int v = readNumber(text);
    if (v < 0)
        return QStringLiteral("0");
    if (v > 65535)
        return QStringLiteral("65535");
    return QString();
}

QByteArray asyncIpCommand(const QString &ip, const QString &port)
{
    // Both arguments go in with one arg call, so a "%" sequence inside the address is not replaced
    // by the port.
    return QStringLiteral("SASIP %1:%2\r").arg(ip, port).toUtf8();
}

QStringList presetKeys(Variant v)
{
    if (v == Variant::Jesko)
        return { QStringLiteral("CH1_R"), QStringLiteral("CH1_G"), QStringLiteral("CH1_B") };
    QStringList keys;
    for (int n = 1; n <= 4; ++n)
        keys << QStringLiteral("PP%1").arg(n);
    keys << QStringLiteral("ARM_C");
    // The colour is the outer loop: all four G keys come first, then R, then B where there is
    // blue. That makes 17 keys for the Mk II and 13 for the Harlo.
    const QString colours = traits(v).hasBlue ? QStringLiteral("GRB") : QStringLiteral("GR");
    for (QChar c : colours)
        for (int n = 1; n <= 4; ++n)
            keys << QStringLiteral("CH32B_%1%2").arg(n).arg(c);
    return keys;
}

quint32 decimalVersion(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    // Zero stands for an unreadable version. The negated comparison also catches NaN, and the
    // upper limit keeps the scaled value, at most 4,000,000,000, within 32 bits.
    if (!ok || !(d > 0) || d > 4.0e6)
        return 0;
    // Thousandths, rounded: "1.10" and "1.1" both give 1100, which is below the 1900 of "1.9".
    return quint32(qRound64(d * 1000.0));
}

bool checkHeader(Variant v, const QByteArray &file, const QString &productName, const QString &minMcu)
{
    TavroSnapshot::Requirements req;
    req.fileVersion = QLatin1String(traits(v).fileVersion);
    req.productName = productName;
    req.minMcuVersion = minMcu;
    // Makes the version checks use the decimal reading above in place of one that compares dotted
    // parts.
    req.toVersion = decimalVersion;
    return TavroSnapshot::checkInfo(file, req);
}

} // namespace Mic
