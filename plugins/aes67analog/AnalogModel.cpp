/*
 * Describes each analog panel as a table of channels, gain texts and ordered key lists, and
 * converts between those tables and the texts and bytes of replies, commands, presets and level
 * datagrams. For a reply, decodeReply gives the text that classify sorts and parseQuery reads into
 * a DataModel, marking a member valid once its value is taken. The command builders look a channel
 * up in the same query keys and return an empty array when it is not there. The Model tables are
 * constant and shared; the state that changes is in the caller's DataModel.
 */
#include "AnalogModel.h"

#include "Aes67AnalogWindow.h"
#include "BtProtocol.h"

#include <algorithm>
#include <cmath>

namespace Aes67Analog {

namespace {

// ID belongs to no channel and takes 0. A lookup must use 0 too, since Key equality compares the
// channel as well as the parameter.
Key id()
{
    return { Param::Identify, 0 };
}
Key ig(int n)
{
    return { Param::Gain, n };
}
Key pp(int n)
{
    return { Param::Phantom, n };
}
Key ip(int n)
{
    return { Param::Pad, n };
}
Key is(int n)
{
    return { Param::Select, n };
}
Key ov(int n)
{
    return { Param::Volume, n };
}
Key om(int n)
{
    return { Param::Mute, n };
}

// A gain index has a meaning only together with its model: 2 is "25.0" here but "30.0" on Nimbro+.
// This list is built during static initialization, so the model functions must not be called from
// another file's static initializers.
const QStringList studioGains { "-18.0", "-3.0", "25.0", "40.0" };

// The four key lists have the same type, so swapping two of them still compiles; their order is
// data, query, preset, send. ID stands in the first two only, which keeps it out of presets. In
// the send lists an output's mute comes before its volume, the reverse of the preset lists.
Model make(const char *name, int inputs, int outputs, QStringList gains, QVector<Key> data,
    QVector<Key> query, QVector<Key> preset, QVector<Key> send, int minGain = -60)
{
    Model m;
    m.name = QString::fromLatin1(name);
    m.inputs = inputs;
    m.outputs = outputs;
    m.gains = std::move(gains);
    m.dataModel = std::move(data);
    m.queryKeys = std::move(query);
    m.presetKeys = std::move(preset);
    m.sendOrder = std::move(send);
    m.minGain = minGain;
    return m;
}

} // namespace

// The words are indexed by the enum's number, so they must stay in the order of Param. Gain on
// channel 2 gives "IG2", while Identify gives "ID" without a number.
QString Key::name() const
{
    static const char *const words[] = { "ID", "IG", "PP", "IP", "IS", "OV", "OM" };
    const QString word = QString::fromLatin1(words[int(param)]);
    return param == Param::Identify ? word : word + QString::number(channel);
}

// Reads the channels off the query keys and sorts them, because those keys are in test order, not
// necessarily channel order. Pad on Gavrel+ gives 3 and 4; a kind the model lacks gives an empty
// list.
QVector<int> Model::inputsWith(Param p) const
{
    QVector<int> out;
    for (const Key &k : queryKeys) {
        if (k.param == p && !out.contains(k.channel))
            out.append(k.channel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

const Model &dessar()
{
    static const Model m = make("Dessar", 4, 2, studioGains,
        { id(), ig(1), ig(2), ig(3), ig(4), pp(1), pp(2), pp(3), pp(4), ov(1), ov(2), om(1),
            om(2) },
        { id(), ig(1), pp(1), ig(2), pp(2), ig(3), pp(3), ig(4), pp(4), ov(1), om(1), ov(2),
            om(2) },
        { ig(1), pp(1), ig(2), pp(2), ig(3), pp(3), ig(4), pp(4), ov(1), om(1), ov(2), om(2) },
        { ig(1), pp(1), om(1), ov(1), ig(2), pp(2), om(2), ov(2), ig(3), pp(3), ig(4), pp(4) });
    return m;
}

// Inputs 3 and 4 have a select key and neither gain nor phantom, so the gain and phantom builders
// return nothing for them.
const Model &tessik()
{
    static const Model m = make("Tessik", 4, 2, studioGains,
        { id(), ig(1), ig(2), is(3), is(4), pp(1), pp(2), ov(1), ov(2), om(1), om(2) },
        { id(), ig(1), pp(1), ig(2), pp(2), is(3), is(4), ov(1), om(1), ov(2), om(2) },
        { ig(1), pp(1), ig(2), pp(2), is(3), is(4), ov(1), om(1), ov(2), om(2) },
        { ig(1), pp(1), om(1), ov(1), ig(2), pp(2), om(2), ov(2), is(3), is(4) });
    return m;
}

const Model &gavrelPlus()
{
    static const Model m = make("Gavrel+", 4, 2, studioGains,
        { id(), ig(1), ig(2), pp(1), pp(2), ip(3), ip(4), ov(1), ov(2), om(1), om(2) },
        { id(), ig(1), pp(1), ig(2), pp(2), ip(3), ip(4), ov(1), om(1), ov(2), om(2) },
        { ig(1), pp(1), ig(2), pp(2), ip(3), ip(4), ov(1), om(1), ov(2), om(2) },
        { ig(1), pp(1), om(1), ov(1), ig(2), pp(2), om(2), ov(2), ip(3), ip(4) });
    return m;
}

const Model &nimbroPlus()
{
    static const Model m = make("Nimbro+", 2, 2, { "0.0", "15.0", "30.0", "45.0" },
        { id(), ig(1), ig(2), ip(1), ip(2), pp(1), pp(2), ov(1), ov(2), om(1), om(2) },
        { id(), ig(1), ip(1), pp(1), ig(2), ip(2), pp(2), ov(1), om(1), ov(2), om(2) },
        { ig(1), ip(1), pp(1), ig(2), ip(2), pp(2), ov(1), om(1), ov(2), om(2) },
        { ig(1), ip(1), pp(1), om(1), ov(1), ig(2), ip(2), pp(2), om(2), ov(2) });
    return m;
}

// With 0 inputs and no IG key, the gain table passed here yields no command, and readLevels
// returns no input levels.
const Model &fasker()
{
    static const Model m = make("Fasker", 0, 4, studioGains,
        { id(), ov(1), ov(2), ov(3), ov(4), om(1), om(2), om(3), om(4) },
        { id(), ov(1), om(1), ov(2), om(2), ov(3), om(3), ov(4), om(4) },
        { ov(1), om(1), ov(2), om(2), ov(3), om(3), ov(4), om(4) },
        { om(1), ov(1), om(2), ov(2), om(3), ov(3), om(4), ov(4) }, -100);
    return m;
}

// Inputs stays 4 although only 3 and 4 have keys, so readLevels still takes levels for all four.
// The gain table can be empty because no IG key refers to it.
const Model &tessikBt()
{
    static const Model m = make("TessikBT", 4, 2, {},
        { id(), is(3), is(4), ov(1), ov(2), om(1), om(2) },
        { id(), is(3), is(4), ov(1), om(1), ov(2), om(2) },
        { is(3), is(4), ov(1), om(1), ov(2), om(2) },
        { om(1), ov(1), om(2), ov(2), is(3), is(4) });
    return m;
}

const QVector<const Model *> &allModels()
{
    static const QVector<const Model *> all { &dessar(), &tessik(), &gavrelPlus(), &nimbroPlus(),
        &fasker() };
    return all;
}

// Keys and values are parallel lists, matched by index. Neither is resized afterwards, so a
// pointer from member() holds as long as the DataModel lives.
DataModel::DataModel(const Model &model, QObject *parent)
    : QObject(parent)
    , m_keys(model.dataModel)
    , m_values(model.dataModel.size())
{ }

ParamValue *DataModel::member(const Key &key)
{
    const int i = m_keys.indexOf(key);
    return i < 0 ? nullptr : &m_values[i];
}

const ParamValue *DataModel::member(const Key &key) const
{
    const int i = m_keys.indexOf(key);
    return i < 0 ? nullptr : &m_values.at(i);
}

QString decodeReply(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

Reply classify(const QString &reply)
{
    // This test has to come first: "NACK QUERY" also contains "ACK QUERY" and would otherwise be
    // parsed as a good answer.
    if (reply.contains(QLatin1String("NACK")))
        return Reply::Ignored;
    if (reply.contains(QLatin1String("ACK QUERY")))
        return Reply::Query;
    if (reply.contains(QLatin1String("ACK GETDEVICENAME")))
        return Reply::DeviceName;
    if (reply.contains(QLatin1String("ACK NETCFG")))
        return Reply::NetworkConfig;
    if (reply.contains(QLatin1String("ACK LOAD")) || reply.contains(QLatin1String("ACK DEFAULTS")))
        return Reply::Reload;
    return Reply::Ignored;
}

namespace {
// A gain or a selection: the table's index, its last entry for any other text.
int choice(const Model &model, Param p, const QString &text)
{
    // An unknown gain text and the fourth entry both give 3; with the studio gains, "25.0" gives
    // 2, "40.0" gives 3 and "abc" gives 3.
    if (p == Param::Gain) {
        const int i = model.gains.indexOf(text);
        return i >= 0 && i < 3 ? i : 3;
    }
    return text == QLatin1String("A") ? 0 : text == QLatin1String("B") ? 1 : 2;
}
} // namespace

bool replyValue(const Model &model, Param p, const QString &text, int *value)
{
    bool ok = true;
    if (p == Param::Gain || p == Param::Select) {
        *value = choice(model, p, text);
    } else if (p == Param::Volume) {
        // A volume that is no integer is not taken: read as 0 dB it would turn the output
        // fully up.
        const int v = text.toInt(&ok, 10);
        if (ok)
            *value = v;
    } else {
        *value = text == QLatin1String("ON") ? 1 : 0;
    }
    return ok;
}

// For Dessar, "ACK QUERY IG1=25.0 OV1=-12" skips the first two words, then sets IG1 to index 2 and
// OV1 to -12. Members whose key does not occur in the reply keep their value and valid flag.
void parseQuery(const Model &model, const QString &reply, DataModel &data)
{
    const QStringList tokens = reply.split(QLatin1Char(' '));
    for (const QString &token : tokens) {
        if (!token.contains(QLatin1Char('=')))
            continue;
        const QString value = BtProtocol::cut(token.split(QLatin1Char('=')).value(1));
        for (const Key &key : model.queryKeys) {
            if (!token.contains(key.name()))
                continue;
            ParamValue *m = data.member(key);
            int v = 0;
            // A refused volume changes neither field, so an earlier valid value stays valid.
            if (m && replyValue(model, key.param, value, &v)) {
                m->value = v;
                m->valid = true;
            }
        }
    }
}

// The split keeps empty pieces, so words must be parted by single spaces for the name to be at
// index 2. On failure the caller's name is left untouched.
bool parseDeviceName(const QString &reply, QString *name)
{
    const QStringList pieces = reply.split(QLatin1Char(' '));
    if (pieces.size() < 3)
        return false;
    *name = BtProtocol::cut(pieces.at(2));
    return true;
}

// Unlike replyValue, this accepts a fractional volume such as "-12.5", and a mute is on for "1"
// where the other switches need "ON". These are the texts presetText writes.
bool presetValue(const Model &model, Param p, const QString &text, double *value)
{
    bool ok = true;
    if (p == Param::Gain || p == Param::Select) {
        *value = choice(model, p, text);
    } else if (p == Param::Volume) {
        // "nan" reads as a double but is no volume: taken, it would reach the device as an
        // arbitrary whole dB.
        const double v = text.toDouble(&ok);
        ok = ok && !std::isnan(v);
        if (ok)
            *value = v;
    } else {
        *value = text == QLatin1String(p == Param::Mute ? "1" : "ON") ? 1 : 0;
    }
    return ok;
}

// The state arrives as a double for every kind: gains are cut to an index, volumes rounded to
// whole dB. A gain index outside the table gives an empty string.
QString presetText(const Model &model, Param p, double state)
{
    switch (p) {
    case Param::Gain: {
        const int i = int(state);
        return i >= 0 && i < model.gains.size() ? model.gains.at(i) : QString();
    }
    case Param::Select:
        return state == 0 ? QStringLiteral("A")
            : state == 1  ? QStringLiteral("B")
                          : QStringLiteral("A+B");
    case Param::Volume:
        return QString::number(roundHalfUp(state));
    case Param::Mute:
        return state != 0 ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return state != 0 ? QStringLiteral("ON") : QStringLiteral("OFF");
    }
}

namespace {
// The query keys decide which controls exist, so a key missing there also disables its command.
bool has(const Model &model, Param p, int channel)
{
    return model.queryKeys.contains(Key { p, channel });
}
} // namespace

// The index is checked before it reaches the table. Dessar input 2 with index 0 gives "IG 2 -18.0"
// and a carriage return.
QByteArray inputGainCommand(const Model &model, int input, int index)
{
    if (!has(model, Param::Gain, input) || index < 0 || index >= model.gains.size())
        return QByteArray();
    return QStringLiteral("IG %1 %2\r").arg(input).arg(model.gains.at(index)).toLatin1();
}

// The command carries 1 or 0, whereas a query reply reports the same switch as "ON" or another
// text.
QByteArray phantomCommand(const Model &model, int input, bool on)
{
    if (!has(model, Param::Phantom, input))
        return QByteArray();
    return QStringLiteral("PP %1 %2\r").arg(input).arg(on ? 1 : 0).toLatin1();
}

QByteArray padCommand(const Model &model, int input, bool on)
{
    if (!has(model, Param::Pad, input))
        return QByteArray();
    return QStringLiteral("IP %1 %2\r").arg(input).arg(on ? 1 : 0).toLatin1();
}

Levels readLevels(const Model &model, const QByteArray &d)
{
    Levels l;
    // The cast matters where char is signed: there the byte 0x81 would read as -127 and never
    // match.
    if (d.size() < 4 || quint8(d.at(0)) != 0x81)
        return l;
    // Bytes 2 and 3 hold the output and input counts, and the signed levels start at byte 4.
    // Inputs are found from the reported output count, not the model's: with 4 and 4 on Dessar,
    // outputs are bytes 4 and 5, inputs bytes 8 to 11. A short datagram gives shorter lists.
    const int a = quint8(d.at(2));
    const int b = quint8(d.at(3));
    for (int i = 0; i < a && i < model.outputs && 4 + i < d.size(); ++i)
        l.outputs.append(qint8(d.at(4 + i)));
    // Fasker reads no input block.
    for (int j = 0; j < b && j < model.inputs && 4 + a + j < d.size(); ++j)
        l.inputs.append(qint8(d.at(4 + a + j)));
    return l;
}

} // namespace Aes67Analog
