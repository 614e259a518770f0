/*
 * Describes each adapter model as data and translates a control between three forms: an integer
 * state, the device's wire text and the preset text. The model specs are built once, on first use
 * of allModels(), from short key strings, and the other functions take a spec and look things up
 * in it. Replies go through parseQuery() or parseLevels() into slots and states, command() turns a
 * state into bytes to send, and presetText() and presetState() do the same job for presets. For
 * gains and sources the state is a row number, so the order of the tables is part of the contract.
 */
#include "SimpleIoProtocol.h"

#include "ReplyText.h"

namespace SimpleIo {

namespace {

// "IG1" -> gain of channel 1; the letters name the kind.
Param param(const char *key)
{
    const QString k = QString::fromLatin1(key);
    const QString word = k.left(2);
    // A word with no branch below stays Identify without any complaint, so a new kind needs a
    // branch here as well as an entry in word().
    Kind kind = Kind::Identify;
    if (word == QLatin1String("IG"))
        kind = Kind::Gain;
    else if (word == QLatin1String("PP"))
        kind = Kind::Phantom;
    else if (word == QLatin1String("IP"))
        kind = Kind::Pad;
    else if (word == QLatin1String("IS"))
        kind = Kind::Source;
    else if (word == QLatin1String("OV"))
        kind = Kind::Volume;
    else if (word == QLatin1String("OM"))
        kind = Kind::Mute;
    else if (word == QLatin1String("OG"))
        kind = Kind::OutputGain;
    // What follows the two letters is the channel: "OV2" gives 2, while "ID" leaves an empty text,
    // which toInt() reads as 0. The key is also the match text unless the model replaces it
    // afterwards.
    return { k, kind, k.mid(2).toInt(), k };
}

QVector<Param> params(std::initializer_list<const char *> keys)
{
    QVector<Param> out;
    for (const char *k : keys)
        out << param(k);
    return out;
}

// The row number is the control state: state 2 goes out as "25.0". The last row doubles as the
// result for text that matches no row, so moving or appending rows changes both meanings.
const QVector<GainStep> micGains = {
    { QStringLiteral("0 dB (Pad Active)"), QStringLiteral("-18.0") },
    { QStringLiteral("0 dB"), QStringLiteral("-3.0") },
    { QStringLiteral("+25 dB"), QStringLiteral("25.0") },
    { QStringLiteral("+40 dB"), QStringLiteral("40.0") },
};

const QVector<GainStep> plusGains = {
    { QStringLiteral("    0 dB"), QStringLiteral("0.0") },
    { QStringLiteral("+15 dB"), QStringLiteral("15.0") },
    { QStringLiteral("+30 dB"), QStringLiteral("30.0") },
    { QStringLiteral("+45 dB"), QStringLiteral("45.0") },
};

const QVector<GainStep> lunetGains = {
    { QStringLiteral("-12 dB"), QStringLiteral("-12.0") },
    { QStringLiteral("    0 dB"), QStringLiteral("0.0") },
    { QStringLiteral("+  3 dB"), QStringLiteral("3.0") },
    { QStringLiteral("+15 dB"), QStringLiteral("15.0") },
    { QStringLiteral("+18 dB"), QStringLiteral("18.0") },
    { QStringLiteral("+30 dB"), QStringLiteral("30.0") },
    { QStringLiteral("+33 dB"), QStringLiteral("33.0") },
    { QStringLiteral("+45 dB"), QStringLiteral("45.0") },
};

// Where a model shows these as radio buttons, rows and button names pair up by position: row 1,
// "25.0", belongs to the db_25 button.
const QVector<GainStep> radioGains = {
    { QStringLiteral("0 dB"), QStringLiteral("0.0") },
    { QStringLiteral("+25 dB"), QStringLiteral("25.0") },
    { QStringLiteral("+40 dB"), QStringLiteral("40.0") },
};

// Pairs by position with the out_%1_db_ button names in tamsel().
const QVector<GainStep> tamselOutputGains = {
    { QStringLiteral("0 dB"), QStringLiteral("0.0") },
    { QStringLiteral("+10 dB"), QStringLiteral("10.0") },
};

const QStringList channelGainRadios = { QStringLiteral("in_%1_db_0_radioButton"),
    QStringLiteral("in_%1_db_25_radioButton"), QStringLiteral("in_%1_db_40_radioButton") };

// Same order as sourceValue(): 0 is A, 1 is B, 2 is A+B.
const QStringList channelSourceRadios = { QStringLiteral("in_%1_sel_a_radioButton"),
    QStringLiteral("in_%1_sel_b_radioButton"), QStringLiteral("in_%1_sel_ab_radioButton") };

// Every model writes its QUERY keys but ID into presets, in the same order.
ModelSpec model(const char *name, int inputs, const QVector<GainStep> &gains,
    std::initializer_list<const char *> query, std::initializer_list<const char *> sendAll,
    bool presetGainLive = false, int outputs = 2)
{
    ModelSpec s;
    s.model = QString::fromLatin1(name);
    s.inputs = inputs;
    s.outputs = outputs;
    s.gains = gains;
    s.queryKeys = params(query);
    // Drops the first key unseen, so every query list has to begin with "ID"; with another key in
    // front, that parameter would be missing from presets and ID would be looked up in them. Slot
    // n of a query is therefore preset key n - 1.
    s.presetKeys = s.queryKeys.mid(1);
    s.sendAllOrder = params(sendAll);
    s.presetGainLive = presetGainLive;
    return s;
}

const QString &word(Kind kind)
{
    // Indexed by the enum's number, so the order must follow Kind exactly: Kind::Mute is 6 and
    // gives "OM".
    static const QString words[] = { QStringLiteral("ID"), QStringLiteral("IG"),
        QStringLiteral("PP"), QStringLiteral("IP"), QStringLiteral("IS"), QStringLiteral("OV"),
        QStringLiteral("OM"), QStringLiteral("OG") };
    return words[int(kind)];
}

// The row of a value text; any other text gives the last row.
int stepIndex(const QVector<GainStep> &steps, const QString &value)
{
    // The last row is not compared because it is the answer anyway. The comparison is by text, not
    // by number: in micGains "25.0" gives 2, but "25" matches nothing and gives 3. An empty table
    // gives -1, which command() turns into no command.
    for (int i = 0; i + 1 < steps.size(); ++i) {
        if (steps.at(i).value == value)
            return i;
    }
    return steps.size() - 1;
}

const QVector<GainStep> *steps(const ModelSpec &spec, Kind kind)
{
    // Kinds without a table get null, so callers dereference the result only in their gain cases.
    // The pointer leads into the spec and lives as long as it does.
    switch (kind) {
    case Kind::Gain:
        return &spec.gains;
    case Kind::OutputGain:
        return &spec.outputGains;
    default:
        return nullptr;
    }
}

ModelSpec ruvek()
{
    // Inputs 3 and 4 have a source choice but no gain or phantom. The bulk order differs from the
    // query order: it goes channel by channel and sends each mute before its volume.
    ModelSpec s = model("Ruvek", 4, micGains,
        { "ID", "IG1", "PP1", "IG2", "PP2", "IS3", "IS4", "OV1", "OM1", "OV2", "OM2" },
        { "IG1", "PP1", "OM1", "OV1", "IG2", "PP2", "OM2", "OV2", "IS3", "IS4" });
    s.radioGroups = { { Kind::Source, channelSourceRadios } };
    return s;
}

ModelSpec lunet()
{
    // With 0 outputs, parseLevels() drops every RX token for this model.
    return model("Lunet", 4, lunetGains,
        { "ID", "IG1", "PP1", "IG2", "PP2", "IG3", "PP3", "IG4", "PP4" },
        { "IG1", "PP1", "IG2", "PP2", "IG3", "PP3", "IG4", "PP4" }, false, 0);
}

ModelSpec tamsel()
{
    ModelSpec s = model("Tamsel", 2, radioGains, { "ID", "IG1", "PP1", "IG2", "PP2", "OG1", "OG2" },
        { "IG1", "PP1", "OG1", "IG2", "PP2", "OG2" });
    // model() fills in the input table only. Without this line an OG reply would give index -1 and
    // command() would have nothing to send for OG1 and OG2.
    s.outputGains = tamselOutputGains;
    s.radioGroups = { { Kind::Gain, channelGainRadios },
        { Kind::OutputGain,
            { QStringLiteral("out_%1_db_0_radioButton"),
                QStringLiteral("out_%1_db_10_radioButton") } } };
    return s;
}

ModelSpec yarvel()
{
    ModelSpec s = model("Yarvel", 2, radioGains, { "ID", "IG1", "PP1", "IG2", "PP2" },
        { "IG1", "PP1", "IG2", "PP2" });
    s.radioGroups = { { Kind::Gain, channelGainRadios } };
    return s;
}

// One gain input and one source input, its controls named without channel numbers; its QUERY
// reply is read by the bare words, so numbered and unnumbered keys both match.
ModelSpec brisol()
{
    ModelSpec s
        = model("Brisol", 2, radioGains, { "ID", "IG1", "IS2", "PP1" }, { "IG1", "PP1", "IS2" });
    // Shortens the match for replies only: "IG=25.0" and "IG1=25.0" both contain "IG". The preset
    // keys were copied inside model() before this loop, and key itself stays "IG1", so presets
    // keep the numbered names.
    for (Param &p : s.queryKeys)
        p.match = p.key.left(2);
    s.radioGroups = { { Kind::Gain,
                          { QStringLiteral("db_0_radioButton"), QStringLiteral("db_25_radioButton"),
                              QStringLiteral("db_40_radioButton") } },
        { Kind::Source,
            { QStringLiteral("select_a_radioButton"), QStringLiteral("select_b_radioButton"),
                QStringLiteral("select_ab_radioButton") } } };
    s.phantomBox = QStringLiteral("phantom_checkBox");
    return s;
}

} // namespace

QStringList radioButtons(const ModelSpec &spec, Kind kind)
{
    // An empty result also tells presetText() that the kind has no radio group, which decides what
    // it writes for an index outside the table.
    for (const RadioGroup &g : spec.radioGroups) {
        if (g.kind == kind)
            return g.buttons;
    }
    return {};
}

QString widgetName(const QString &pattern, int channel)
{
    // Calling arg() on a text without a place marker makes Qt print a warning, hence the test for
    // names that carry no channel.
    return pattern.contains(QLatin1String("%1")) ? pattern.arg(channel) : pattern;
}

const QVector<const ModelSpec *> &allModels()
{
    // Static, so the pointers handed out by allModels() and modelSpec() stay valid until the
    // program ends. The specs copy the gain tables above at the first call, so those must be
    // initialised by then.
    static const ModelSpec models[] = {
        model("Caldor", 4, micGains,
            { "ID", "IG1", "PP1", "IG2", "PP2", "IG3", "PP3", "IG4", "PP4", "OV1", "OM1", "OV2",
                "OM2" },
            { "IG1", "PP1", "OM1", "OV1", "IG2", "PP2", "OM2", "OV2", "IG3", "PP3", "IG4", "PP4" },
            true),
        ruvek(),
        model("Yarvel+", 4, micGains,
            { "ID", "IG1", "PP1", "IG2", "PP2", "IP3", "IP4", "OV1", "OM1", "OV2", "OM2" },
            { "IG1", "PP1", "OM1", "OV1", "IG2", "PP2", "OM2", "OV2", "IP3", "IP4" }),
        model("Tamsel+", 2, plusGains,
            { "ID", "IG1", "IP1", "PP1", "IG2", "IP2", "PP2", "OV1", "OM1", "OV2", "OM2" },
            { "IG1", "IP1", "PP1", "OM1", "OV1", "IG2", "IP2", "PP2", "OM2", "OV2" }),
        lunet(),
        tamsel(),
        yarvel(),
        brisol(),
    };
    static const QVector<const ModelSpec *> list = [] {
        QVector<const ModelSpec *> out;
        for (const ModelSpec &m : models)
            out << &m;
        return out;
    }();
    return list;
}

const ModelSpec *modelSpec(const QString &model)
{
    // The whole name must match, including case: "Yarvel" and "Yarvel+" are different models.
    for (const ModelSpec *s : allModels()) {
        if (s->model == model)
            return s;
    }
    return nullptr;
}

ReplyKind classify(const QString &text)
{
    static const ReplyText::KeyRow<ReplyKind> rows[] = {
        { "ACK QUERY", ReplyKind::Query },
        { "ACK LOCKP", ReplyKind::Lock },
        { "ACK GETAUDIOLEVEL", ReplyKind::Levels },
        { "ACK LOAD", ReplyKind::Reload },
        { "ACK DEFAULTS", ReplyKind::Reload },
    };
    return ReplyText::firstKey(text, rows, ReplyKind::Other);
}

QString tokenValue(const QString &token)
{
    // Takes what lies between the first and second "=": "IG1=25.0" gives "25.0", and "A=B=C" gives
    // "B".
    return ReplyText::cut(token.section(QLatin1Char('='), 1, 1));
}

QVector<Stored> parseQuery(const ModelSpec &spec, const QString &text)
{
    // For Caldor, "ACK QUERY ID=ON IG1=25.0" gives {0, 1} and {1, 2}: slot 0 is ID switched on,
    // slot 1 is IG1 at row 2 of micGains. The first two words have no "=" and are passed over.
    QVector<Stored> out;
    for (const QString &token : text.split(QLatin1Char(' '))) {
        if (!token.contains(QLatin1Char('=')))
            continue;
        const QString value = tokenValue(token);
        // The search goes on after a hit, so one token can fill several slots. A key that is
        // repeated in the reply is stored again, in the order of the text.
        for (int i = 0; i < spec.queryKeys.size(); ++i) {
            const Param &p = spec.queryKeys.at(i);
            if (!token.contains(p.match))
                continue;
            int v = 0;
            switch (p.kind) {
            case Kind::Gain:
            case Kind::OutputGain:
                v = stepIndex(*steps(spec, p.kind), value);
                break;
            case Kind::Source:
                v = sourceIndex(value);
                break;
            case Kind::Volume: {
                bool ok = false;
                v = value.toInt(&ok);
                // A volume that is no number is not the device's volume: stored as 0 it would
                // show the output at full volume (0 dB, the slider's top). Nothing is stored,
                // so the slider stays where it was.
                if (!ok)
                    continue;
                break;
            }
            default:
                // Identify, phantom, pad and mute end up here. Only the exact text "ON" counts as
                // on; a "1" would read as off.
                v = value == QLatin1String("ON") ? 1 : 0;
            }
            out.append({ i, v });
        }
    }
    return out;
}

bool parseLock(const QString &text, bool *locked)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    // With too few words *locked is left untouched, so the caller must look at the result first.
    // Otherwise the third word counts as locked when it is a number other than 0: "ACK LOCKP 1" is
    // locked.
    if (parts.size() < 3)
        return false;
    *locked = parts.at(2).trimmed().toInt() != 0;
    return true;
}

QVector<Level> parseLevels(const ModelSpec &spec, const QString &text)
{
    QVector<Level> out;
    const QStringList parts = text.split(QLatin1Char(' '));
    for (int i = 2; i < parts.size(); ++i) {
        const QString &token = parts.at(i);
        if (!token.contains(QLatin1Char('=')))
            continue;
        const QString key = token.section(QLatin1Char('='), 0, 0);
        const bool output = key.startsWith(QLatin1String("RX"));
        if (!output && !key.startsWith(QLatin1String("TX")))
            continue;
        const QString digits = key.mid(2);
        // Channels have a single digit; "TX12" is skipped here instead of being taken for another
        // channel.
        if (digits.size() != 1)
            continue;
        const int n = digits.toInt();
        // A character that is no digit became 0 above and is dropped by the lower bound. The upper
        // bound keeps the index within the model's indicators: with 4 inputs, "TX4=1" gives index
        // 3 and "TX5=1" gives nothing.
        if (n < 1 || n > (output ? spec.outputs : spec.inputs))
            continue;
        // Higher bits are masked off, so "101" is 0x101 and leaves state 1.
        const quint8 state = quint8(tokenValue(token).toUInt(nullptr, 16) & 0xFF);
        out.append({ output, n - 1, state });
    }
    return out;
}

int gainIndex(const ModelSpec &spec, const QString &value)
{
    return stepIndex(spec.gains, value);
}

int outputGainIndex(const ModelSpec &spec, const QString &value)
{
    // Gives -1 for a model without an output gain table.
    return stepIndex(spec.outputGains, value);
}

int sourceIndex(const QString &value)
{
    if (value == QLatin1String("A"))
        return 0;
    if (value == QLatin1String("B"))
        return 1;
    return 2;
}

QString sourceValue(int index)
{
    static const QString values[]
        = { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A+B") };
    // The empty text stands for "no choice": command() then sends nothing, whereas presetText()
    // avoids it by asking for row 2.
    return index >= 0 && index < 3 ? values[index] : QString();
}

QByteArray command(const ModelSpec &spec, const Param &p, int state)
{
    QString arg;
    switch (p.kind) {
    case Kind::Identify:
        // ID has no channel, so it cannot use the three-part form at the end.
        return QStringLiteral("ID %1\r").arg(state ? 1 : 0).toLatin1();
    case Kind::Gain:
    case Kind::OutputGain: {
        const QVector<GainStep> &table = *steps(spec, p.kind);
        // A radio group with no button checked arrives as an index outside the table; an empty
        // result keeps a command without a value from being formed.
        if (state < 0 || state >= table.size())
            return {};
        arg = table.at(state).value;
        break;
    }
    case Kind::Source:
        arg = sourceValue(state);
        if (arg.isEmpty())
            return {};
        break;
    case Kind::Volume:
        arg = QString::number(state);
        break;
    default:
        arg = state ? QStringLiteral("1") : QStringLiteral("0");
    }
    // The key's two parts are separated on the wire: IG1 at state 2 of micGains becomes "IG 1
    // 25.0" and OV2 at -20 becomes "OV 2 -20", each ended by CR.
    return QStringLiteral("%1 %2 %3\r").arg(word(p.kind)).arg(p.channel).arg(arg).toLatin1();
}

QString presetText(const ModelSpec &spec, const Param &p, int state)
{
    switch (p.kind) {
    case Kind::Gain:
    case Kind::OutputGain: {
        const QVector<GainStep> &table = *steps(spec, p.kind);
        if (state >= 0 && state < table.size())
            return table.at(state).value;
        // Reached only with an index outside the table. For -1, Yarvel, which has gain buttons,
        // writes "40.0", while Caldor, which has none, writes nothing.
        return radioButtons(spec, p.kind).isEmpty() || table.isEmpty() ? QString()
                                                                       : table.last().value;
    }
    case Kind::Phantom:
    case Kind::Pad:
        return state ? QStringLiteral("ON") : QStringLiteral("OFF");
    case Kind::Source:
        // Any index other than 0 or 1, -1 included, is written as "A+B", although command() sends
        // nothing for -1.
        return state >= 0 && state < 2 ? sourceValue(state) : sourceValue(2);
    case Kind::Volume:
        return QString::number(state);
    case Kind::Mute:
        return state ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::Identify:
        break;
    }
    return {};
}

bool presetState(const ModelSpec &spec, const Param &p, const QString &text, int *state)
{
    // *state is written only when the result is true. Unknown gain or source text still succeeds,
    // with the last row or A+B, so a volume is the one preset parameter whose text can be turned
    // down.
    switch (p.kind) {
    case Kind::Gain:
    case Kind::OutputGain:
        *state = stepIndex(*steps(spec, p.kind), text);
        return true;
    case Kind::Phantom:
    case Kind::Pad:
        *state = text == QLatin1String("ON") ? 1 : 0;
        return true;
    case Kind::Source:
        *state = sourceIndex(text);
        return true;
    case Kind::Volume: {
        // As in a reply: read as 0, a volume that is no number would put the slider at full
        // volume and the bulk send would turn the output fully up. The slider keeps its value.
        bool ok = false;
        const int v = text.toInt(&ok);
        if (ok)
            *state = v;
        return ok;
    }
    case Kind::Mute:
        *state = text == QLatin1String("1") ? 1 : 0;
        return true;
    case Kind::Identify:
        break;
    }
    return false;
}

const Param *findPreset(const ModelSpec &spec, const QString &key)
{
    // ID is not among the preset keys, so it gives null like an unknown key. The pointer leads
    // into the spec's own list.
    for (const Param &p : spec.presetKeys) {
        if (p.key == key)
            return &p;
    }
    return nullptr;
}

} // namespace SimpleIo
