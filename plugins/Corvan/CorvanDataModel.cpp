/*
 * Keeps the device replies stored in DataModel current as parameters change. applySetReply() looks
 * up a reply's path in the Rules table, converts the value to the rule's kind and writes it into
 * the "value" member of the stored reply. Array elements are changed but never created, so the
 * full array must have been stored before a patch for it can take effect. applyPollReply()
 * replaces whole values instead. The remaining functions read the data-model version and copy the
 * binary part of a reply.
 */
#include "CorvanDataModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace corvan {

namespace {

// The type a value is converted to before it is stored. A value of another type isn't refused but
// becomes that type's default, such as 0 or an empty string.
enum class Kind
{
    Bool,
    Int,
    String,
    Object
};

// Where inside the stored reply the value goes; applySetReply() has one branch for each.
enum class Family
{
    ChannelField,  // one field of channel n
    LimiterField,  // one field of channel n's "limiter"
    PeqBand,       // band `fixed` of channel n's "peq"
    Element,       // element n replaced
    FixedElement,  // element `fixed` replaced
    ValueField,    // one field of the object value
    WholeValue,    // the whole value
    QosPair        // "audio" and "ptp" into the two QoS replies
};

// One settable path and how its value is stored. A new parameter that fits an existing family
// needs only a new row.
struct Rule
{
    const char *pattern;  // "%1" stands for the index
    Family family;
    Kind kind;
    // Null for QosPair, which writes two replies by name; every other family dereferences it.
    QJsonObject DataModel::*entry;
    // Null where the family replaces a whole element or value and so needs no key.
    const char *field;
    // Element or band number for FixedElement and PeqBand; the other families ignore it.
    int fixed;
    // What applySetReply() returns once the value is written.
    Patched result;
};

using M = DataModel;
constexpr Patched S = Patched::Stored;

// Searched from the top, and the first match wins, so a literal path that a "%1" row would also
// fit has to stand above that row. For example, "/preset/inputs/2/gain" with value 30 sets "gain"
// to 30 in element 2 of inputsReply.
const Rule Rules[] = {
    { "/preset/inputs/%1/phantom_power", Family::ChannelField, Kind::Bool, &M::inputsReply, "phantom_power", 0, S },
    { "/preset/inputs/%1/pad", Family::ChannelField, Kind::String, &M::inputsReply, "pad", 0, S },
    { "/preset/inputs/%1/gain", Family::ChannelField, Kind::Int, &M::inputsReply, "gain", 0, S },
    { "/preset/outputs/%1/pad", Family::ChannelField, Kind::String, &M::outputsReply, "pad", 0, S },
    { "/preset/dsp/analog_in/%1/mute", Family::ChannelField, Kind::Bool, &M::dspAnalogInReply, "mute", 0, S },
    { "/preset/dsp/analog_in/%1/invert", Family::ChannelField, Kind::Bool, &M::dspAnalogInReply, "invert", 0, S },
    { "/preset/dsp/analog_in/%1/gain", Family::ChannelField, Kind::Int, &M::dspAnalogInReply, "gain", 0, S },
    { "/preset/dsp/aes67_in/%1/mute", Family::ChannelField, Kind::Bool, &M::dspAes67InReply, "mute", 0, S },
    { "/preset/dsp/aes67_in/%1/invert", Family::ChannelField, Kind::Bool, &M::dspAes67InReply, "invert", 0, S },
    { "/preset/dsp/aes67_in/%1/gain", Family::ChannelField, Kind::Int, &M::dspAes67InReply, "gain", 0, S },
    { "/preset/dsp/usb_in/%1/mute", Family::ChannelField, Kind::Bool, &M::dspUsbInReply, "mute", 0, S },
    { "/preset/dsp/usb_in/%1/invert", Family::ChannelField, Kind::Bool, &M::dspUsbInReply, "invert", 0, S },
    { "/preset/dsp/usb_in/%1/gain", Family::ChannelField, Kind::Int, &M::dspUsbInReply, "gain", 0, S },
    { "/preset/dsp/analog_out/%1/mute", Family::ChannelField, Kind::Bool, &M::dspAnalogOutReply, "mute", 0, S },
    { "/preset/dsp/analog_out/%1/gain", Family::ChannelField, Kind::Int, &M::dspAnalogOutReply, "gain", 0, S },
    { "/preset/dsp/usb_out/%1/mute", Family::ChannelField, Kind::Bool, &M::dspUsbOutReply, "mute", 0, S },
    { "/preset/dsp/usb_out/%1/gain", Family::ChannelField, Kind::Int, &M::dspUsbOutReply, "gain", 0, S },
    { "/preset/logic_out_port/%1/mode", Family::ChannelField, Kind::String, &M::logicOutPortReply, "mode", 0, S },

    { "/preset/dsp/analog_out/%1/limiter/enable", Family::LimiterField, Kind::Bool, &M::dspAnalogOutReply, "enable", 0, S },
    { "/preset/dsp/analog_out/%1/limiter/threshold", Family::LimiterField, Kind::Int, &M::dspAnalogOutReply, "threshold", 0, S },
    { "/preset/dsp/aes67_out/%1/limiter/enable", Family::LimiterField, Kind::Bool, &M::dspAes67OutReply, "enable", 0, S },
    { "/preset/dsp/aes67_out/%1/limiter/threshold", Family::LimiterField, Kind::Int, &M::dspAes67OutReply, "threshold", 0, S },
    { "/preset/dsp/usb_out/%1/limiter/enable", Family::LimiterField, Kind::Bool, &M::dspUsbOutReply, "enable", 0, S },
    { "/preset/dsp/usb_out/%1/limiter/threshold", Family::LimiterField, Kind::Int, &M::dspUsbOutReply, "threshold", 0, S },

    { "/preset/dsp/analog_in/%1/hpf", Family::ChannelField, Kind::Object, &M::dspAnalogInReply, "hpf", 0, S },
    { "/preset/dsp/analog_in/%1/lpf", Family::ChannelField, Kind::Object, &M::dspAnalogInReply, "lpf", 0, S },
    { "/preset/dsp/analog_out/%1/hpf", Family::ChannelField, Kind::Object, &M::dspAnalogOutReply, "hpf", 0, S },
    { "/preset/dsp/analog_out/%1/lpf", Family::ChannelField, Kind::Object, &M::dspAnalogOutReply, "lpf", 0, S },

    { "/preset/dsp/analog_in/%1/peq/0", Family::PeqBand, Kind::Object, &M::dspAnalogInReply, "peq", 0, S },
    { "/preset/dsp/analog_in/%1/peq/1", Family::PeqBand, Kind::Object, &M::dspAnalogInReply, "peq", 1, S },
    { "/preset/dsp/analog_in/%1/peq/2", Family::PeqBand, Kind::Object, &M::dspAnalogInReply, "peq", 2, S },
    { "/preset/dsp/analog_out/%1/peq/0", Family::PeqBand, Kind::Object, &M::dspAnalogOutReply, "peq", 0, S },
    { "/preset/dsp/analog_out/%1/peq/1", Family::PeqBand, Kind::Object, &M::dspAnalogOutReply, "peq", 1, S },
    { "/preset/dsp/analog_out/%1/peq/2", Family::PeqBand, Kind::Object, &M::dspAnalogOutReply, "peq", 2, S },

    { "/preset/logic_in/%1", Family::Element, Kind::Object, &M::logicInReply, nullptr, 0, S },
    { "/preset/logic_out_port/%1", Family::Element, Kind::Object, &M::logicOutPortReply, nullptr, 0, S },
    { "/preset/events/%1", Family::Element, Kind::Object, &M::eventsReply, nullptr, 0, S },
    { "/preset/logic_out/%1", Family::Element, Kind::Bool, &M::logicOutReply, nullptr, 0, S },

    { "/system/flex_io_modes/0", Family::FixedElement, Kind::String, &M::flexIoModesReply, nullptr, 0, Patched::FlexIo },
    { "/system/flex_io_modes/1", Family::FixedElement, Kind::String, &M::flexIoModesReply, nullptr, 1, Patched::FlexIo },

    { "/system/function_gen/enable", Family::ValueField, Kind::Bool, &M::functionGenReply, "enable", 0, S },
    { "/system/function_gen/frequency", Family::ValueField, Kind::Int, &M::functionGenReply, "frequency", 0, S },
    { "/system/function_gen/amplitude", Family::ValueField, Kind::Int, &M::functionGenReply, "amplitude", 0, S },
    { "/system/aes67/ptp/domain", Family::ValueField, Kind::Int, &M::ptpReply, "domain", 0, S },
    { "/system/usb/mode", Family::ValueField, Kind::String, &M::usbReply, "mode", 0, Patched::UsbMode },
    { "/preset/usb/mode", Family::ValueField, Kind::String, &M::usbReply, "mode", 0, Patched::UsbMode },

    { "/system/daisy_power", Family::WholeValue, Kind::Bool, &M::daisyPowerReply, nullptr, 0, S },
    { "/system/aes67/qos", Family::QosPair, Kind::Object, nullptr, nullptr, 0, S },
};

QJsonValue read(const QJsonValue &value, Kind kind)
{
    switch (kind) {
    case Kind::Bool:
        return readBool(value);
    case Kind::Int:
        // Gives 0 for a number with a fraction as well as for a value that is no number.
        return value.toInt();
    case Kind::String:
        return value.toString();
    case Kind::Object:
        return value.toObject();
    }
    return QJsonValue();
}

// The rule of a path and the index its "%1" part holds (-1 when the part is no number).
const Rule *match(const QString &path, int *index)
{
    // The leading slash yields an empty first part in path and pattern alike, so the two still
    // line up; a trailing slash adds a part and prevents the match.
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const Rule &rule : Rules) {
        const QStringList want = QString::fromLatin1(rule.pattern).split(QLatin1Char('/'));
        // Equal lengths also keep parts.at(i) within range in the loop below.
        if (want.size() != parts.size())
            continue;
        bool same = true;
        // Stays 0 for a pattern without "%1".
        int n = 0;
        for (int i = 0; i < want.size() && same; ++i) {
            if (want.at(i) == QLatin1String("%1")) {
                bool ok = false;
                n = parts.at(i).toInt(&ok, 10);
                // A bad index doesn't reject the row: the rule is still returned, and
                // patchElement() then refuses the -1.
                if (!ok || n < 0)
                    n = -1;
            } else {
                same = want.at(i) == parts.at(i);
            }
        }
        if (same) {
            *index = n;
            return &rule;
        }
    }
    return nullptr;
}

// Element n of the stored array changed by f; false (nothing written) when n is not in it.
template <typename F> bool patchElement(QJsonObject &stored, int n, F &&f)
{
    // This is a copy, so the changed array has to be stored back below. A missing or non-array
    // "value" gives an empty array, which fails the range check for every n.
    QJsonArray array = stored.value(QLatin1String("value")).toArray();
    if (n < 0 || n >= array.size())
        return false;
    QJsonValue element = array.at(n);
    // f can refuse the change, in which case the stored reply stays as it was.
    if (!f(element))
        return false;
    array[n] = element;
    stored[QStringLiteral("value")] = array;
    return true;
}

} // namespace

// Takes the version from the fourth "_"-separated part of a file name: "a_b_c_1.4.json" gives 1.4.
// Returns 0 when there are fewer parts or the fourth is no number; parts after the fourth are
// ignored.
double versionFromString(const QString &text)
{
    // The extension has to go first, or the last part would read "1.4.json" and fail to convert.
    const int json = text.indexOf(QLatin1String(".json"));
    const QString name = json >= 0 ? text.left(json) : text;
    const QStringList parts = name.split(QLatin1Char('_'));
    if (parts.size() < 4)
        return 0;
    bool ok = false;
    const double v = parts.at(3).toDouble(&ok);
    return ok ? v : 0;
}

// Returns 0 until an info reply with a usable "data_model" name is stored, since each missing
// level of the JSON ends up as an empty string.
double DataModel::version() const
{
    return versionFromString(
        infoReply.value(QLatin1String("value")).toObject().value(QLatin1String("data_model")).toString());
}

// Accepts booleans sent as numbers, where 0 is false and anything else true. Other types, the
// string "true" included, read as false.
bool readBool(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble() != 0;
    return value.toBool(false);
}

// Copies the bytes that follow a reply's JSON head and its terminating zero byte, and returns how
// many were copied. A return of 0 means that block was left untouched.
int copyBinBlock(const QByteArray &reply, char *block, int blockSize)
{
    // Only the first zero byte separates head from data; later ones belong to the data.
    const int zero = reply.indexOf('\0');
    if (zero < 0 || blockSize <= 0)
        return 0;
    const QJsonObject head = QJsonDocument::fromJson(reply.left(zero)).object();
    const int size = head.value(QLatin1String("size")).toInt();
    const int present = reply.size() - zero - 1;
    // Bounded by the announced size, the bytes that arrived and the room in block: 100 announced,
    // 80 present and room for 64 copies 64.
    const int n = std::min({ size, present, blockSize });
    // Covers a head without a usable "size", which reads as 0, and keeps a negative size from
    // becoming a huge size_t.
    if (n <= 0)
        return 0;
    std::memcpy(block, reply.constData() + zero + 1, size_t(n));
    return n;
}

// Judges the path alone. An index beyond the stored array, or one that is no number, still gives
// true here, although applySetReply() then writes nothing.
bool isPatchPath(const QString &path)
{
    int n = 0;
    return match(path, &n) != nullptr;
}

// Applies one set reply and returns the rule's result, or Nothing when the reply isn't "OK", its
// path has no rule or its target element doesn't exist.
Patched applySetReply(DataModel &model, const QJsonObject &reply)
{
    if (reply.value(QLatin1String("result")).toString() != QLatin1String("OK"))
        return Patched::Nothing;
    int n = 0;
    const Rule *rule = match(reply.value(QLatin1String("param")).toString(), &n);
    if (!rule)
        return Patched::Nothing;
    const QJsonValue value = read(reply.value(QLatin1String("value")), rule->kind);
    // A null field becomes a null QString, which the families without a key never use.
    const QString field = QString::fromLatin1(rule->field);
    bool written = false;
    switch (rule->family) {
    case Family::ChannelField:
        // The lambda runs before patchElement() returns, so capturing the locals by reference
        // holds.
        written = patchElement(model.*rule->entry, n, [&](QJsonValue &e) {
            QJsonObject o = e.toObject();
            // Replaces the field or adds it if absent, leaving the channel's other fields alone.
            o[field] = value;
            e = o;
            return true;
        });
        break;
    case Family::LimiterField:
        written = patchElement(model.*rule->entry, n, [&](QJsonValue &e) {
            QJsonObject o = e.toObject();
            // Each level is a copy, so the change is put back from the inside out: limiter into
            // channel, channel into element.
            QJsonObject limiter = o.value(QLatin1String("limiter")).toObject();
            limiter[field] = value;
            o[QStringLiteral("limiter")] = limiter;
            e = o;
            return true;
        });
        break;
    case Family::PeqBand:
        written = patchElement(model.*rule->entry, n, [&](QJsonValue &e) {
            QJsonObject o = e.toObject();
            QJsonArray peq = o.value(field).toArray();
            // Band 2 needs at least three stored bands; with fewer, the channel stays unchanged.
            if (rule->fixed >= peq.size())
                return false;
            peq[rule->fixed] = value;
            o[field] = peq;
            e = o;
            return true;
        });
        break;
    case Family::Element:
        written = patchElement(model.*rule->entry, n, [&](QJsonValue &e) {
            // The element is replaced as a whole, so keys the reply leaves out are lost.
            e = value;
            return true;
        });
        break;
    case Family::FixedElement:
        // The element number comes from the rule, since these patterns spell it out and n is 0 for
        // both.
        written = patchElement(model.*rule->entry, rule->fixed, [&](QJsonValue &e) {
            e = value;
            return true;
        });
        break;
    case Family::ValueField: {
        QJsonObject &stored = model.*rule->entry;
        // Needs no earlier reply: without a stored object this starts from an empty one, so the
        // write always counts as done.
        QJsonObject o = stored.value(QLatin1String("value")).toObject();
        o[field] = value;
        stored[QStringLiteral("value")] = o;
        written = true;
        break;
    }
    case Family::WholeValue:
        (model.*rule->entry)[QStringLiteral("value")] = value;
        written = true;
        break;
    case Family::QosPair: {
        const QJsonObject o = value.toObject();
        // One object feeds two stored replies; a key it lacks is stored as 0.
        model.audioQosReply[QStringLiteral("value")] = o.value(QLatin1String("audio")).toInt();
        model.ptpQosReply[QStringLiteral("value")] = o.value(QLatin1String("ptp")).toInt();
        written = true;
        break;
    }
    }
    // A refused patch reports Nothing, whatever the rule's own result is.
    return written ? rule->result : Patched::Nothing;
}

// Takes over the two polled values, "/status" and "/preset/logic_out", and ignores other paths and
// replies that aren't "OK".
void applyPollReply(DataModel &model, const QJsonObject &reply)
{
    if (reply.value(QLatin1String("result")).toString() != QLatin1String("OK"))
        return;
    const QString param = reply.value(QLatin1String("param")).toString();
    // Stored without read(), so logic_out elements keep the type the device sent, whereas a set
    // reply for one element stores a boolean. A value of the wrong type replaces the old one with
    // an empty object or array.
    const QJsonValue value = reply.value(QLatin1String("value"));
    if (param == QLatin1String("/status"))
        model.statusReply[QStringLiteral("value")] = value.toObject();
    else if (param == QLatin1String("/preset/logic_out"))
        model.logicOutReply[QStringLiteral("value")] = value.toArray();
}

} // namespace corvan
