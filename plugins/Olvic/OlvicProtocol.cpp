/*
 * Turns the device's text replies into values and window settings into command bytes, without
 * touching a widget. A reply is first classed by replyForm, then read by the reader for that form,
 * which splits on single spaces and mostly takes tokens by position. Commands are Latin-1 text
 * ending in a carriage return. The mixer is numbered bus by bus, four buses of five inputs as
 * knobs 1 to 20, and the selector and preset functions use the same numbering.
 */
#include "OlvicProtocol.h"

#include "ReplyText.h"

#include <cmath>
#include <limits>

namespace Olvic {

// mixParams holds addresses of this object's own arrays, which works because a QObject cannot be
// copied. The bank order must match the mixer forms and the window's knob list: input 2 of DANTE1
// is entry 2 * 5 + 1 = 11, which is knob 12.
DataModel::DataModel()
{
    ParamValue *banks[] = { mixHdmi, mixAnalog, mixDante1, mixDante2 };
    for (ParamValue *bank : banks) {
        for (int k = 0; k < busInputs; ++k) {
            bank[k].value = 2;
            mixParams.append(&bank[k]);
        }
    }
}

DataModel::~DataModel() = default;

// A refusal lands on the same row as its acknowledgement because "NACK EDID" contains "ACK EDID";
// the EDID, HDMIAUDOUT and MIX readers then look for NACK themselves.
ReplyForm replyForm(const QString &text)
{
    static const ReplyText::KeyRow<ReplyForm> forms[] = {
        { "ACK QUERY", ReplyForm::Query },
        { "ACK EDID", ReplyForm::Edid },
        { "ACK HDMIAUDOUT", ReplyForm::HdmiAudioOut },
        { "ACK MIX HDMI", ReplyForm::MixHdmi },
        { "ACK MIX ANALOG", ReplyForm::MixAnalog },
        { "ACK MIX DANTE1", ReplyForm::MixDante1 },
        { "ACK MIX DANTE2", ReplyForm::MixDante2 },
        { "ACK LOCKP", ReplyForm::ParamLock },
        { "ACK GETAUDIOLEVEL", ReplyForm::AudioLevel },
        { "ACK LOAD", ReplyForm::Reload },
        { "ACK DEFAULTS", ReplyForm::Reload },
    };
    return ReplyText::firstKey(text, forms, ReplyForm::Unknown);
}

bool advancesQuery(ReplyForm form)
{
    // Depends on the enum order: Query to MixDante2 must stay one unbroken run.
    return form >= ReplyForm::Query && form <= ReplyForm::MixDante2;
}

int busOfForm(ReplyForm form)
{
    if (form < ReplyForm::MixHdmi || form > ReplyForm::MixDante2)
        return 0;
    // MixDante1 is two places after MixHdmi, so it gives 2 + 1 = bus 3.
    return int(form) - int(ReplyForm::MixHdmi) + 1;
}

// Text such as "12dB" or an empty token gives 0, which a caller cannot tell from a real 0.
int number(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

namespace {

bool refused(const QString &text)
{
    return text.contains(QLatin1String("NACK"));
}

// How the text after "=" becomes a stored number. Pad is the inverse of On: ON is stored as 0,
// which the window shows as Pro, while analogInPad sends 1 for Pro.
enum class Conv
{
    On, // 1 for "ON"
    NotAna, // 0 for "ANA"
    Pad, // 0 for "ON"
    Number
};

struct QueryKey
{
    const char *key;
    ParamValue DataModel::*record;
    Conv conv;
};

// Keys are looked for anywhere in a token, so a new key must not be part of another key's name, or
// one token would fill both records.
const QueryKey queryKeys[] = {
    { "ID", &DataModel::identify, Conv::On },
    { "HDCP", &DataModel::hdcp, Conv::On },
    { "HPD", &DataModel::hpd, Conv::On },
    { "HDMIAUDOUT", &DataModel::hdmiAudioOut, Conv::NotAna },
    { "HDMI_IN", &DataModel::hdmiInSignal, Conv::On },
    { "HDMI_OUT", &DataModel::hdmiOutSignal, Conv::On },
    { "PAD1", &DataModel::analogIn1Pad, Conv::Pad },
    { "PAD2", &DataModel::analogIn2Pad, Conv::Pad },
    { "AOV1", &DataModel::analogOut1Volume, Conv::Number },
    { "AOV2", &DataModel::analogOut2Volume, Conv::Number },
    { "AOM1", &DataModel::analogOut1Mute, Conv::On },
    { "AOM2", &DataModel::analogOut2Mute, Conv::On },
    { "HOV1", &DataModel::hdmiOutLVolume, Conv::Number },
    { "HOV2", &DataModel::hdmiOutRVolume, Conv::Number },
    { "HOM1", &DataModel::hdmiOutLMute, Conv::On },
    { "HOM2", &DataModel::hdmiOutRMute, Conv::On },
    { "DOV1", &DataModel::danteOut1Volume, Conv::Number },
    { "DOV2", &DataModel::danteOut2Volume, Conv::Number },
    { "DOV3", &DataModel::danteOut3Volume, Conv::Number },
    { "DOV4", &DataModel::danteOut4Volume, Conv::Number },
    { "DOM1", &DataModel::danteOut1Mute, Conv::On },
    { "DOM2", &DataModel::danteOut2Mute, Conv::On },
    { "DOM3", &DataModel::danteOut3Mute, Conv::On },
    { "DOM4", &DataModel::danteOut4Mute, Conv::On },
    { "DMOM1", &DataModel::danteOutMonoMix12, Conv::On },
    { "DMOM2", &DataModel::danteOutMonoMix34, Conv::On },
    { "ADVR", &DataModel::advancedRouting, Conv::On },
    { "DLY", &DataModel::danteTx12Delay, Conv::Number },
    { "DBYPS", &DataModel::danteTx12Bypass, Conv::On },
};

int convert(Conv conv, const QString &value)
{
    switch (conv) {
    case Conv::On:
        return value == QLatin1String("ON") ? 1 : 0;
    case Conv::NotAna:
        return value == QLatin1String("ANA") ? 0 : 1;
    case Conv::Pad:
        return value == QLatin1String("ON") ? 0 : 1;
    case Conv::Number:
        break;
    }
    return number(value);
}

QByteArray ascii(const QString &text)
{
    return text.toLatin1();
}

} // namespace

void readQueryKeys(const QString &text, DataModel &model)
{
    const QStringList tokens = text.split(QLatin1Char(' '));
    for (const QString &token : tokens) {
        if (!token.contains(QLatin1Char('=')))
            continue;
        // "AOV1=-12" yields "-12"; "AOV1=" yields an empty string and so the number 0.
        const QString value = token.split(QLatin1Char('=')).value(1);
        for (const QueryKey &k : queryKeys) {
            if (token.contains(QLatin1String(k.key)))
                model.*k.record = ParamValue { true, convert(k.conv, value) };
        }
    }
}

bool readEdid(const QString &text, int *value)
{
    const QStringList tokens = text.split(QLatin1Char(' '));
    if (refused(text) || tokens.size() < 3)
        return false;
    *value = number(tokens.at(2));
    return true;
}

bool readHdmiAudioOut(const QString &text, bool *mirrored)
{
    const QStringList tokens = text.split(QLatin1Char(' '));
    if (refused(text) || tokens.size() < 3)
        return false;
    *mirrored = tokens.at(2) != QLatin1String("ANA");
    return true;
}

bool readBusGains(const QString &text, int gains[busInputs])
{
    const QStringList tokens = text.split(QLatin1Char(' '));
    // Three leading words and five gains make at least eight tokens. A double space would add an
    // empty token and shift the positions.
    if (refused(text) || tokens.size() < 3 + busInputs)
        return false;
    for (int k = 0; k < busInputs; ++k)
        gains[k] = number(tokens.at(3 + k));
    return true;
}

bool readParamLock(const QString &text, bool *locked)
{
    const QStringList tokens = text.split(QLatin1Char(' '));
    if (tokens.size() < 3)
        return false;
    *locked = number(tokens.at(2)) != 0;
    return true;
}

// "TX2=01" becomes tx, index 1, level 1; "RX1=00" is entry 4 of the name table and becomes index 0
// of the receive side. Values are hexadecimal, and only the low byte is kept.
QVector<Level> readLevels(const QString &text)
{
    QVector<Level> out;
    const QStringList tokens = text.split(QLatin1Char(' '));
    for (int i = 2; i < tokens.size(); ++i) {
        const QString &token = tokens.at(i);
        if (!token.contains(QLatin1Char('=')))
            continue;
        const QStringList parts = token.split(QLatin1Char('='));
        const QString value = ReplyText::cut(parts.at(1));
        bool ok = false;
        const quint8 level = quint8(value.toULongLong(&ok, 16) & 0xFF);
        const QString &name = parts.at(0);
        static const char *const names[] = { "TX1", "TX2", "TX3", "TX4", "RX1", "RX2" };
        for (int n = 0; n < 6; ++n) {
            if (name == QLatin1String(names[n])) {
                out.append(Level { n < 4, n < 4 ? n : n - 4, ok ? level : quint8(0) });
                break;
            }
        }
    }
    return out;
}

// The limits are tested before the cast because converting a double outside the int range is
// undefined in C++. -3.7 gives -3 and NaN gives 0.
int wholeDb(double dB)
{
    if (std::isnan(dB))
        return 0;
    const double t = std::trunc(dB);
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(t);
}

QByteArray analogInPad(int input, bool consumer)
{
    if (input < 1 || input > 2)
        return {};
    return ascii(QStringLiteral("PAD %1 %2\r").arg(input).arg(consumer ? 0 : 1));
}

QByteArray analogOutMute(int output, bool muted)
{
    if (output < 1 || output > 2)
        return {};
    return ascii(QStringLiteral("AOM %1 %2\r").arg(output).arg(muted ? 1 : 0));
}

QByteArray analogOutVolume(int output, int dB)
{
    if (output < 1 || output > 2)
        return {};
    return ascii(QStringLiteral("AOV %1 %2\r").arg(output).arg(dB));
}

QByteArray hdmiOutMute(int channel, bool muted)
{
    if (channel < 1 || channel > 2)
        return {};
    return ascii(QStringLiteral("HOM %1 %2\r").arg(channel).arg(muted ? 1 : 0));
}

QByteArray hdmiOutVolume(int channel, int dB)
{
    if (channel < 1 || channel > 2)
        return {};
    return ascii(QStringLiteral("HOV %1 %2\r").arg(channel).arg(dB));
}

// Dante outputs go as two stereo pairs: DOx1 for outputs 1/2, DOx2 for 3/4.
QByteArray danteOutMute(int output, bool muted)
{
    if (output < 1 || output > 4)
        return {};
    // Output 3 gives pair (3 + 1) / 2 = 2 and side 2 % 2 + 1 = 1, so muting it sends "DOM2 1 1".
    // The QUERY keys instead count straight through, DOM1 to DOM4.
    return ascii(QStringLiteral("DOM%1 %2 %3\r").arg((output + 1) / 2).arg((output - 1) % 2 + 1).arg(muted ? 1 : 0));
}

QByteArray danteOutVolume(int output, int dB)
{
    if (output < 1 || output > 4)
        return {};
    return ascii(QStringLiteral("DOV%1 %2 %3\r").arg((output + 1) / 2).arg((output - 1) % 2 + 1).arg(dB));
}

QByteArray danteOutMonoMix(int pair, bool on)
{
    if (pair < 1 || pair > 2)
        return {};
    return ascii(QStringLiteral("DMOM %1 %2\r").arg(pair).arg(on ? 1 : 0));
}

QByteArray switchCommand(const char *word, bool on)
{
    return valueCommand(word, on ? 1 : 0);
}

QByteArray valueCommand(const char *word, int value)
{
    return ascii(QStringLiteral("%1 %2\r").arg(QLatin1String(word)).arg(value));
}

int busOfKnob(int knob)
{
    // Knob 12 gives (12 - 1) / 5 + 1 = bus 3.
    return knob >= 1 && knob <= knobs ? (knob - 1) / busInputs + 1 : 0;
}

// A bus is sent whole, so all five gains are needed even when one has changed. Bus 2 with only
// input 4 open gives "MIX ANALOG -100 -100 -100 0 -100".
QByteArray mixCommand(int bus, const double gains[busInputs])
{
    static const char *const words[] = { "HDMI", "ANALOG", "DANTE1", "DANTE2" };
    if (bus < 1 || bus > buses)
        return {};
    QString text = QStringLiteral("MIX ") + QLatin1String(words[bus - 1]);
    for (int k = 0; k < busInputs; ++k)
        text += QLatin1Char(' ') + QString::number(wholeDb(gains[k]));
    return ascii(text + QLatin1Char('\r'));
}

namespace {

// The input (1-5) that carries 0 dB for each selector index from 1 on.
QVector<int> selectorInputs(Selector selector)
{
    switch (selector) {
    case Selector::HdmiOut:
        return { 4, 2, 1 };
    case Selector::AnalogOut12:
        return { 4, 3 };
    case Selector::DanteTx12:
        return { 4, 5 };
    }
    return {};
}

} // namespace

int busOfSelector(Selector selector)
{
    switch (selector) {
    case Selector::HdmiOut:
        return 1;
    case Selector::AnalogOut12:
        return 2;
    case Selector::DanteTx12:
        return 3;
    }
    return 0;
}

// DanteTx12 index 2 stands for input 5 and gives -100 -100 -100 -100 0. When the result is false,
// gains has not been written.
bool selectorGains(Selector selector, int index, int gains[busInputs])
{
    const QVector<int> inputs = selectorInputs(selector);
    if (index < 1 || index > inputs.size())
        return false;
    for (int k = 0; k < busInputs; ++k)
        gains[k] = k + 1 == inputs.at(index - 1) ? 0 : unrouted;
    return true;
}

// The reverse of selectorGains: it builds the gains of each index in turn and compares. The bus is
// truncated first, so 0.6 dB still counts as 0, while a bus with two open inputs matches nothing.
int selectorIndex(Selector selector, const double gains[busInputs])
{
    const QVector<int> inputs = selectorInputs(selector);
    for (int i = 1; i <= inputs.size(); ++i) {
        int want[busInputs];
        selectorGains(selector, i, want);
        bool same = true;
        for (int k = 0; k < busInputs && same; ++k)
            same = wholeDb(gains[k]) == want[k];
        if (same)
            return i;
    }
    return 0;
}

// 27 fixed keys, then Knob_1 to Knob_20. Olvic_MainWindow::recvSnapshotData pairs its values with
// these by position, so a key added or moved here needs the same change there.
const QStringList &snapshotKeys()
{
    static const QStringList keys = [] {
        QStringList k { "EDID", "HDCP", "HPD", "PAD1", "PAD2", "HOM1", "HOV1", "HOM2", "HOV2", "AOM1", "AOV1",
            "AOM2", "AOV2", "DOM1", "DOV1", "DOM2", "DOV2", "DOM3", "DOV3", "DOM4", "DOV4", "DMOM1", "DMOM2",
            "ADVR", "DLY", "DBYPS", "HDMIAUDOUT" };
        for (int n = 1; n <= knobs; ++n)
            k << QStringLiteral("Knob_%1").arg(n);
        return k;
    }();
    return keys;
}

// Splits the key into prefix and index, then reads the text. "DOM3" with "1" gives DanteOutMute,
// index 3, flag true; "DOM5" and "DOM03" fit no row and stay Ignored.
PresetValue presetValue(const QString &key, const QString &text)
{
    using K = PresetValue::Kind;
    static const struct
    {
        const char *prefix;
        K kind;
        int count; // 0: no index
    } rows[] = {
        { "EDID", K::Edid, 0 },
        { "HDCP", K::Hdcp, 0 },
        { "HPD", K::Hpd, 0 },
        { "PAD", K::Pad, 2 },
        { "HOM", K::HdmiOutMute, 2 },
        { "AOM", K::AnalogOutMute, 2 },
        { "DOM", K::DanteOutMute, 4 },
        { "DMOM", K::MonoMix, 2 },
        { "HOV", K::HdmiOutVolume, 2 },
        { "AOV", K::AnalogOutVolume, 2 },
        { "DOV", K::DanteOutVolume, 4 },
        { "ADVR", K::AdvancedRouting, 0 },
        { "DLY", K::Delay, 0 },
        { "DBYPS", K::Bypass, 0 },
        { "HDMIAUDOUT", K::HdmiAudioOut, 0 },
        { "Knob_", K::Knob, knobs },
    };
    PresetValue v;
    for (const auto &row : rows) {
        const QLatin1String prefix(row.prefix);
        if (!key.startsWith(prefix))
            continue;
        const QString rest = key.mid(prefix.size());
        if (row.count == 0) {
            if (!rest.isEmpty())
                continue;
        } else {
            // Indexes as the writer spells them: no sign, no leading zero.
            bool ok = false;
            const int index = rest.toInt(&ok, 10);
            if (!ok || index < 1 || index > row.count || rest != QString::number(index))
                continue;
            v.index = index;
        }
        v.kind = row.kind;
        break;
    }
    bool whole = false;
    v.number = text.toInt(&whole, 10);
    // Text that is no whole number counts as 0, so a switch reads as off; a knob with such text is
    // turned away below.
    if (!whole)
        v.number = 0;
    v.flag = v.kind == K::Pad ? text == QLatin1String("Pro") : v.number != 0;
    // An EDID number is a position in the window's list of five, not the value the device uses.
    if ((v.kind == K::Edid && (v.number < 0 || v.number > 4)) || (v.kind == K::Knob && !whole))
        return PresetValue {};
    if (v.kind == K::Ignored)
        v.index = 0;
    return v;
}

} // namespace Olvic
