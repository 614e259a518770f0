/*
 * Translates between the display unit's messages and plain structs, and between those structs and
 * preset elements, with no state of its own. Outgoing messages are built byte by byte from a
 * Variant and a struct; incoming ones are first sorted by replyKind and then decoded by the
 * matching function. The settings block changes its length with the model and the sleep byte, so
 * writer, reader and length check must agree.
 */
#include "MirelProtocol.h"

#include "ReplyText.h"
#include "SnapshotFile.h"

namespace Mirel {

// The bit list follows the order of Switch. No switch uses bit 0 here, so composeMode leaves it
// zero. The null sleepGate means that every settings message carries the sleep byte.
const Variant mirel = { false, 1, { -1, -1, 1, 2, 3, 4, 5, 6, 7 }, "2.3", nullptr,
    "Dante RX channels cannot be routed to the Mirel", false, true };
// FrontPanelLock is bit 8 and needs the second mode byte: alone it gives 256, sent as 01 00.
const Variant mirelBt = { true, 2, { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, "1.4", "1.2",
    "Dante RX channels cannot be routed to the Mirel-BT", true, false };

namespace {

// Reply bytes are unsigned: a mode byte 0xFD must not carry a sign into the field.
int byteAt(const QByteArray &b, int i)
{
    // A missing byte reads as 0, so callers can probe short or empty replies without a length
    // check.
    return i < b.size() ? quint8(b.at(i)) : 0;
}

int settingsLength(const Variant &v, bool withTimeout)
{
    // Four leading bytes, the mode bytes and perhaps the sleep byte: mirelBt with timeout gives 4
    // + 2 + 1 = 7, mirel gives 4 + 1 + 1 = 6.
    return 4 + v.modeBytes + ((withTimeout || !v.sleepGate) ? 1 : 0);
}

} // namespace

int composeMode(const Variant &v, const bool on[SwitchCount])
{
    // With sink and source both on, mirelBt collects 1 | 2 = 3; dropping the sink bit leaves 2, in
    // line with btModeOf, where source wins.
    int mode = 0;
    for (int s = 0; s < SwitchCount; ++s) {
        if (on[s] && v.modeBit[s] >= 0)
            mode |= 1 << v.modeBit[s];
    }
    // The radio buttons are exclusive; a stray second bit never goes out.
    if (v.modeBit[BtSink] >= 0 && on[BtSink] && on[BtSource])
        mode &= ~(1 << v.modeBit[BtSink]);
    return mode;
}

bool switchOn(const Variant &v, int mode, Switch s)
{
    // The test for -1 comes first because a shift by a negative count is undefined.
    return v.modeBit[s] >= 0 && (mode >> v.modeBit[s]) & 1;
}

BtMode btModeOf(const Variant &v, int mode)
{
    if (switchOn(v, mode, BtSource))
        return BtMode::Source;
    if (switchOn(v, mode, BtSink))
        return BtMode::Sink;
    return BtMode::Off;
}

QByteArray readSettingsMessage()
{
    // Starting from a QByteArray makes + append a byte; two plain chars would be added as
    // integers.
    return QByteArray(1, groupSettings) + char(0x00);
}

QByteArray writeSettingsMessage(const Variant &v, const Settings &s, bool withTimeout)
{
    QByteArray out;
    out += groupSettings;
    out += char(0x01);
    out += char(s.displayBrightness);
    out += char(s.buttonBrightness);
    // The high byte goes first, so mode 0x0102 is sent as 01 02.
    if (v.modeBytes == 2)
        out += char((s.mode >> 8) & 0xFF);
    out += char(s.mode & 0xFF);
    // The same condition stands in settingsLength and decodeSettings; change all three together.
    if (withTimeout || !v.sleepGate)
        out += char(s.sleepTime);
    return out;
}

QByteArray readChannelMessage(int index)
{
    QByteArray out;
    out += groupChannel;
    out += char(0x00);
    // Index and count sit where decodeChannelReply reads them in the reply, so each request asks
    // for one record.
    out += char(index);
    out += char(0x01);
    return out;
}

QByteArray fixedText(const QString &text)
{
    // The cut counts bytes, not characters: 20 two-byte letters make 40 bytes, of which 16 letters
    // remain.
    QByteArray b = text.toUtf8().left(textSize);
    b.append(QByteArray(textSize - b.size(), '\0'));
    return b;
}

QString fieldText(const QByteArray &field)
{
    // A text that fills all 32 bytes has no zero byte, and then the whole field is the text.
    const int zero = field.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? field : field.left(zero));
}

QByteArray writeChannelMessage(int index, const ChannelConfig &c)
{
    QByteArray out;
    out += groupChannel;
    out += char(0x01);
    out += char(index);
    out += char(0x01);
    // With the 4 bytes before it, this flag and three fields of 32 bytes make a message of 101
    // bytes.
    out += char(c.enabled ? 1 : 0);
    out += fixedText(c.device);
    out += fixedText(c.channel);
    out += fixedText(c.display);
    return out;
}

bool decodeSettings(const Variant &v, const QByteArray &reply, bool withTimeout, Settings *out)
{
    if (reply.size() < settingsLength(v, withTimeout) || byteAt(reply, 0) != 0xE1
        || byteAt(reply, 1) != 0x81)
        return false;
    // Starts from the caller's values, so sleepTime stays as it was when the reply has no such
    // byte.
    Settings s = *out;
    s.displayBrightness = byteAt(reply, 2);
    s.buttonBrightness = byteAt(reply, 3);
    if (v.modeBytes == 2)
        s.mode = byteAt(reply, 4) << 8 | byteAt(reply, 5);
    else
        s.mode = byteAt(reply, 4);
    if (withTimeout || !v.sleepGate)
        s.sleepTime = byteAt(reply, 4 + v.modeBytes);
    *out = s;
    return true;
}

QVector<ChannelRecord> decodeChannelReply(const QByteArray &reply)
{
    QVector<ChannelRecord> out;
    // A reply too short to hold these bytes yields a count of 0 and an empty list.
    const int start = byteAt(reply, 2);
    const int count = byteAt(reply, 3);
    for (int k = 0; k < count; ++k) {
        // Records are 97 bytes long, so the second one starts at 4 + 97 = 101.
        const int at = 4 + recordSize * k;
        if (at + recordSize > reply.size())
            break;
        // Rows only rise, so the first one past 63 ends the loop: start 62 with count 4 gives rows
        // 62 and 63.
        const int row = start + k;
        if (row >= channelCount)
            break;
        ChannelConfig c;
        c.enabled = byteAt(reply, at) != 0 ? 1 : 0;
        c.device = fieldText(reply.mid(at + 1, textSize));
        c.channel = fieldText(reply.mid(at + 1 + textSize, textSize));
        c.display = fieldText(reply.mid(at + 1 + 2 * textSize, textSize));
        out.append({ row, c });
    }
    return out;
}

ReplyKind replyKind(const QByteArray &reply)
{
    if (reply.isEmpty())
        return ReplyKind::Text;
    if (reply.at(0) == replyData) {
        if (byteAt(reply, 1) == 0x81)
            return ReplyKind::Settings;
        if (byteAt(reply, 1) == 0x82)
            return ReplyKind::Channel;
        return ReplyKind::OtherBinary;
    }
    // Only the acknowledgement of a channel write gets its own kind, since the window counts
    // those; that of a settings write ends up as OtherBinary.
    if (reply.at(0) == replyAck)
        return byteAt(reply, 1) == 0x82 ? ReplyKind::ChannelAck : ReplyKind::OtherBinary;
    return ReplyKind::Text;
}

QStringList replyWords(const QByteArray &reply)
{
    QString text = ReplyText::decode(reply);
    // Strips carriage returns, line feeds and zero characters in any mixture, so the last word can
    // be read as a number.
    while (!text.isEmpty()
        && (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n'))
            || text.endsWith(QChar(0))))
        text.chop(1);
    return text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

int wordNumber(const QString &word)
{
    bool ok = false;
    // The whole word must be a decimal int: "-70" gives -70, while "12a" and a number too large
    // for int give 0.
    const int n = word.toInt(&ok, 10);
    return ok ? n : 0;
}

TextReply readTextReply(const Variant &v, const QByteArray &reply)
{
    const QString text = ReplyText::decode(reply);
    const ReplyText::KeyRow<TextKey> rows[] = {
        { "ACK QUERY", TextKey::Query },
        { "ACK GSLM", TextKey::SecurityMode },
        { "ACK GSLT", TextKey::SecurityTimeout },
        { "ACK BTSIGNAL", TextKey::BtSignal, v.handlesBtSignal },
        { "ACK LOCKP", TextKey::ParamLock },
        { "ACK ID", TextKey::Identify, v.handlesIdentify },
    };
    TextReply r;
    r.key = ReplyText::firstKey(text, rows, TextKey::None);
    const QStringList w = replyWords(reply);
    // For "ACK GSLM 3" the value is word 2, counted from 0; a BTSIGNAL reply has one more word
    // before its value.
    const int at = r.key == TextKey::BtSignal ? 3 : 2;
    // A refusal echoes its command; values are taken from acknowledgements only.
    if (r.key != TextKey::None && r.key != TextKey::Query && ReplyText::acknowledges(text)
        && at < w.size()) {
        r.hasValue = true;
        r.value = wordNumber(w.at(at));
    }
    // The key is returned even without a value, so the window can still move its query on after a
    // refusal.
    return r;
}

QStringList rowLabels(bool stereo)
{
    QStringList out;
    // In stereo, rows 0 and 1 become 1-L and 1-R, and row 63 becomes 32-R.
    for (int i = 0; i < channelCount; ++i) {
        if (stereo)
            out << QStringLiteral("%1-%2").arg(i / 2 + 1).arg(
                i % 2 ? QLatin1Char('R') : QLatin1Char('L'));
        else
            out << QString::number(i + 1);
    }
    return out;
}

QList<QByteArray> activeIndexCommands(int firstChecked, bool stereo)
{
    // With no checked row the index stays 1. Row 5 gives 6 in mono and 5 / 2 + 1 = 3 in stereo.
    int index = 1;
    if (firstChecked >= 0)
        index = stereo ? firstChecked / 2 + 1 : firstChecked + 1;
    // The neighbour is sent first, so the second command always names a different index from the
    // one before it. Index 64 has no successor and uses 63.
    const int neighbour = index >= channelCount ? index - 1 : index + 1;
    return { QByteArrayLiteral("SET_ACT_CH_IDX ") + QByteArray::number(neighbour) + '\r',
        QByteArrayLiteral("SET_ACT_CH_IDX ") + QByteArray::number(index) + '\r' };
}

PresetData readPreset(const QByteArray &file)
{
    PresetData out;
    const QVector<TavroSnapshot::Element> elements
        = TavroSnapshot::readData(file, &out.hasData, &out.complete);
    // The position of a group decides its row; the ID element is passed on like the others and
    // does not set it. Settings ahead of the first group get row 0, which has no meaning for them.
    int row = 0;
    for (const TavroSnapshot::Element &e : elements) {
        if (e.first == QLatin1String("CHANNEL_CONFIG"))
            ++row;
        else
            out.entries.append({ e.first, e.second, row });
    }
    return out;
}

void writePreset(QByteArray *out, const TavroSnapshot::Info &info, const PresetValues &values)
{
    TavroSnapshot::Writer w(out, info);
    const Settings &s = values.settings;
    w.element(QStringLiteral("DISPLAY_BRIGHTNESS"), QString::number(s.displayBrightness));
    w.element(QStringLiteral("BUTTON_BRIGHTNESS"), QString::number(s.buttonBrightness));
    w.element(QStringLiteral("MODE"), QString::number(s.mode));
    w.element(QStringLiteral("SLEEP"), QString::number(s.sleepTime));
    // Without these elements, loading the preset leaves the device's security settings alone.
    if (values.withSecurity) {
        w.element(QStringLiteral("SECURITY_EN"),
            values.securityEnabled ? QStringLiteral("1") : QStringLiteral("0"));
        w.element(QStringLiteral("SECURITY_TIMEOUT"), QString::number(values.securityTimeout));
    }
    // Groups must be written in row order, because readPreset finds the row by counting them.
    for (int i = 0; i < values.rows.size(); ++i) {
        const ChannelConfig &c = values.rows.at(i);
        w.beginGroup(QStringLiteral("CHANNEL_CONFIG"));
        w.element(QStringLiteral("ID"), QString::number(i));
        w.element(QStringLiteral("ENABLED"), c.enabled ? QStringLiteral("1") : QStringLiteral("0"));
        w.element(QStringLiteral("DEVICE"), c.device);
        w.element(QStringLiteral("CHANNEL"), c.channel);
        w.element(QStringLiteral("DISPLAY"), c.display);
        w.endGroup();
    }
    w.finish();
}

} // namespace Mirel
