/*
 * Translates between the device's JSON messages and the sections the window stores. Paths for
 * queries come from queryStepPaths(); replies are read by tolerant readers and merged into a
 * section by the store and set functions, which mostly refuse a reply whose result is not OK.
 * Edits travel the other way: stripSet() and toneGenSet() build a request along with the section
 * and member it belongs to, and presetSets() turns a saved section into sets. The last functions
 * check level datagrams and metering targets. Nothing here keeps state; the sections belong to the
 * caller.
 */
#include "FensilProtocol.h"

#include "JsonRequests.h"

#include <QHostAddress>
#include <QJsonDocument>

#include <cmath>

namespace Fensil {

namespace {

// Indexed by Section, so the order must match that enum. It is not the order of the queries, which
// queryStepPaths() holds.
const char *const paths[SectionCount] = { "/info", "/status/voice_cue", "/status/usb", "/status/bluetooth",
    "/system/network", "/system/notifications", "/system/metering", "/system/function_gen", "/system/usb",
    "/system/bluetooth", "/system/voice_cue", "/preset/dsp/dante_rx", "/preset/dsp/dante_tx",
    "/preset/dsp/usb_playback", "/preset/dsp/usb_record", "/preset/dsp/bt_sink", "/preset/dsp/bt_source",
    "/preset/dsp/voice_cue", "/preset/dsp/mixer" };

const char *const connectionWords[] = { "basic", "reconnect", "exclusive" };
const char *const profileWords[] = { "both", "media", "hfp" };
// The order carries meaning: usbModeFor() computes an index into it, and usbModeView() reads the
// flags back from fixed positions.
const char *const usbWords[] = { "2x2", "speakerphone_no_ec", "speakerphone_ec", "speakerphone_telephony_no_ec",
    "speakerphone_telephony_ec" };

const QString valueKey = QStringLiteral("value");

} // namespace

// The counts must equal the array lengths, as WordTable has no other way to know where its words
// end.
const WordTable connectionModes { connectionWords, 3 };
const WordTable profiles { profileWords, 3 };
const WordTable usbModes { usbWords, 5 };

QString sectionPath(Section section)
{
    return section >= 0 && section < SectionCount ? QString::fromLatin1(paths[section]) : QString();
}

QStringList queryStepPaths(int step)
{
    // The steps follow the sections, except that the USB and Bluetooth settings are asked
    // right after the status, ahead of the network settings.
    static const Section order[queryStepCount] = { Info, StatusVoiceCue, StatusUsb, StatusBluetooth, SystemUsb,
        SystemBluetooth, SystemNetwork, SystemNotifications, SystemFunctionGen, SystemMetering, SystemVoiceCue,
        PresetDanteRx, PresetDanteTx, PresetUsbPlayback, PresetUsbRecord, PresetBtSink, PresetBtSource,
        PresetVoiceCue, PresetMixer };
    // A step out of range gives an empty list, so the caller asks nothing.
    if (step < 0 || step >= queryStepCount)
        return {};
    const Section s = order[step];
    QStringList out;
    // This status is asked in parts, one path per list entry, and mergeBtStatus() puts the replies
    // together again.
    if (s == StatusBluetooth) {
        out << QStringLiteral("/status/bluetooth/state") << QStringLiteral("/status/bluetooth/list_size");
        for (int i = 0; i < btListRequests; ++i)
            out << QStringLiteral("/status/bluetooth/list/%1").arg(i);
        out << QStringLiteral("/status/bluetooth/device");
    } else if (s == PresetMixer) {
        // One get per output row; storeMixerRow() collects them.
        for (int r = 0; r < mixerRows; ++r)
            out << QStringLiteral("/preset/dsp/mixer/%1").arg(r);
    } else {
        out << sectionPath(s);
    }
    return out;
}

int readInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. Writing the test as a negation also catches NaN. 3.0 gives 3, while 3.5 and 1e12
    // give 0.
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != double(int(d)))
        return 0;
    return int(d);
}

bool readBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    // Numbers count as flags too: 0 is false and any other number true. Strings, null and a
    // missing value are false.
    if (value.isDouble())
        return value.toDouble() != 0;
    return false;
}

QString readString(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

QJsonObject readObject(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

int pathElement(const QString &path, int index)
{
    // The leading slash makes part 0 empty, so in "/preset/dsp/dante_rx/2/gain" the channel 2 is
    // part 4. A part that is absent, negative or not a number gives -1.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (index < 0 || index >= parts.size())
        return -1;
    bool ok = false;
    const int n = parts.at(index).toInt(&ok, 10);
    return ok && n >= 0 ? n : -1;
}

bool isOk(const QJsonObject &reply)
{
    const QJsonValue result = reply.value(QLatin1String("result"));
    return result.isString() && result.toString() == QLatin1String("OK");
}

QString refusedParam(const QByteArray &bytes, QString *cmd)
{
    QByteArray json = bytes;
    // Whatever follows a zero byte is cut off, as the JSON parser would reject the text with it.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        json = bytes.left(zero);
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return {};
    const QJsonObject o = doc.object();
    // An accepted reply, or text that is no JSON object, gives an empty string and leaves cmd
    // untouched.
    if (isOk(o))
        return {};
    if (cmd)
        *cmd = readString(o.value(QLatin1String("cmd")));
    return readString(o.value(QLatin1String("param")));
}

void storeWhole(QJsonObject &section, const QJsonObject &reply)
{
    // Takes the reply whole, including its cmd, param and result, without testing the result.
    section = reply;
}

bool mergeBtStatus(QJsonObject &section, const QJsonObject &reply)
{
    if (!isOk(reply))
        return false;
    const QString param = readString(reply.value(QLatin1String("param")));
    const QJsonValue v = reply.value(valueKey);
    // Starts from what is stored, so each partial reply changes its own member and keeps the
    // others.
    QJsonObject status = section.value(valueKey).toObject();
    if (param == QLatin1String("/status/bluetooth/state")) {
        status.insert(QStringLiteral("state"), readString(v));
    } else if (param == QLatin1String("/status/bluetooth/list_size")) {
        status.insert(QStringLiteral("list_size"), readInt(v));
    } else if (param == QLatin1String("/status/bluetooth/device")) {
        status.insert(QStringLiteral("device"), readObject(v));
    } else if (param.startsWith(QLatin1String("/status/bluetooth/list/"))) {
        // In "/status/bluetooth/list/2" the entry number is part 4. The limit also bounds the
        // padding below.
        const int i = pathElement(param, 4);
        if (i < 0 || i >= btListRequests)
            return false;
        QJsonArray list = status.value(QLatin1String("list")).toArray();
        // Entries may arrive in any order: entry 2 into an empty list first adds three empty
        // objects and then replaces the last.
        while (list.size() < i + 1)
            list.append(QJsonObject());
        list.replace(i, readObject(v));
        status.insert(QStringLiteral("list"), list);
    } else {
        return false;
    }
    // Qt's JSON containers are values, so the edited copy has to be put back into the section.
    section.insert(valueKey, status);
    return true;
}

bool storeMixerRow(QJsonObject &section, const QJsonObject &reply)
{
    if (!isOk(reply))
        return false;
    const int r = pathElement(readString(reply.value(QLatin1String("param"))), 4);
    if (r < 0 || r >= mixerRows)
        return false;
    QJsonArray rows = section.value(valueKey).toArray();
    // If row 3 comes first, rows 0 to 2 are filled with empty arrays. Such a matrix fails
    // isFullMatrix() until the real rows have arrived.
    while (rows.size() < r + 1)
        rows.append(QJsonArray());
    rows.replace(r, reply.value(valueKey).toArray());
    section.insert(valueKey, rows);
    return true;
}

namespace {

QJsonValue reading(const QJsonObject &reply, bool flag)
{
    const QJsonValue v = reply.value(valueKey);
    return flag ? QJsonValue(readBool(v)) : QJsonValue(readInt(v));
}

bool setArrayMember(QJsonObject &section, int index, const QString &member, const QJsonValue &value)
{
    QJsonArray array = section.value(valueKey).toArray();
    // The array is not extended here: an edit for a channel that has not been loaded is refused,
    // so no half-filled channel object appears.
    if (index < 0 || index >= array.size())
        return false;
    // The element, the array and the section are nested copies, so the change is written back from
    // the inside out.
    QJsonObject element = array.at(index).toObject();
    element.insert(member, value);
    array.replace(index, element);
    section.insert(valueKey, array);
    return true;
}

} // namespace

bool setChannelMember(QJsonObject &section, const QJsonObject &reply, const QString &member, bool flag)
{
    if (!isOk(reply))
        return false;
    // For "/preset/dsp/usb_record/1/mute" this gives channel 1. A bad number gives -1, which
    // setArrayMember() refuses.
    const int channel = pathElement(readString(reply.value(QLatin1String("param"))), 4);
    return setArrayMember(section, channel, member, reading(reply, flag));
}

bool setFieldMember(QJsonObject &section, const QJsonObject &reply, const QString &member, bool flag)
{
    if (!isOk(reply))
        return false;
    QJsonObject value = section.value(valueKey).toObject();
    // Without the flag the value is stored as a string; setFieldNumber() is the counterpart for
    // whole numbers.
    value.insert(member, flag ? QJsonValue(readBool(reply.value(valueKey))) : QJsonValue(readString(reply.value(valueKey))));
    section.insert(valueKey, value);
    return true;
}

bool setWholeObject(QJsonObject &section, const QJsonObject &reply)
{
    if (!isOk(reply))
        return false;
    // A value that is not an object empties the stored one.
    section.insert(valueKey, readObject(reply.value(valueKey)));
    return true;
}

bool setVoiceCueEnable(QJsonObject &section, const QJsonObject &reply)
{
    if (!isOk(reply))
        return false;
    // Voice cue paths are one part shorter than the strip paths: in "/system/voice_cue/2/enable"
    // the index is part 3.
    const int cue = pathElement(readString(reply.value(QLatin1String("param"))), 3);
    return setArrayMember(section, cue, QStringLiteral("enable"), readBool(reply.value(valueKey)));
}

bool setFieldNumber(QJsonObject &section, const QJsonObject &reply, const QString &member)
{
    if (!isOk(reply))
        return false;
    QJsonObject value = section.value(valueKey).toObject();
    value.insert(member, readInt(reply.value(valueKey)));
    section.insert(valueKey, value);
    return true;
}

namespace {

// Ties a strip block to its name in the path and to its section. gainParam is the strip parameter
// number that carries the gain, 2 for the input blocks and 1 for the outputs.
struct StripBlock
{
    const char *name;
    Section section;
    int gainParam;
};
// Indexed by DspBlock, so the entries must keep that enum's order from BtSinkBlock to
// UsbRecordBlock.
const StripBlock stripBlocks[] = { { "bt_sink", PresetBtSink, 2 }, { "dante_rx", PresetDanteRx, 2 },
    { "usb_playback", PresetUsbPlayback, 2 }, { "bt_source", PresetBtSource, 1 }, { "dante_tx", PresetDanteTx, 1 },
    { "usb_record", PresetUsbRecord, 1 } };

int boundedDb(double dB)
{
    // NaN has no place in the bounds and must not reach the cast, so it becomes 0. Infinities end
    // at the int limits.
    if (std::isnan(dB))
        return 0;
    return int(qBound(-2147483648.0, dB, 2147483647.0));
}

} // namespace

int truncatedDb(double dB)
{
    // Cuts towards zero: -6.7 becomes -6.
    return boundedDb(std::trunc(dB));
}

int roundedDb(double dB)
{
    // Halves go up: -6.5 becomes -6, -6.6 becomes -7 and 2.5 becomes 3.
    return boundedDb(std::floor(dB + 0.5));
}

DspSet stripSet(DspBlock block, int channel, int param, const QVariant &value)
{
    DspSet set;
    // Guards the table lookup; the set returned has no path or request.
    if (block < BtSinkBlock || block > UsbRecordBlock)
        return set;
    const StripBlock &b = stripBlocks[block];
    const QString base = QStringLiteral("/preset/dsp/%1/%2/").arg(QLatin1String(b.name)).arg(channel);
    // Channel 2 of dante_rx with parameter 0 gives "/preset/dsp/dante_rx/2/mute". Parameter 0 is
    // the mute in all six blocks.
    if (param == 0) {
        set.path = base + QLatin1String("mute");
        set.request = JsonRequests::setRawBool(set.path, value.toBool());
        set.member = QStringLiteral("mute");
        set.flag = true;
    } else if (param == b.gainParam) {
        set.path = base + QLatin1String("gain");
        set.request = JsonRequests::setRaw(set.path, qint64(truncatedDb(value.toDouble())));
        set.member = QStringLiteral("gain");
    } else {
        // Any other parameter, such as 1 on an input block, has no request here. The section is
        // filled in only after this point, so the set goes back untouched.
        return set;
    }
    set.section = b.section;
    return set;
}

DspSet toneGenSet(int param, const QVariant &value)
{
    DspSet set;
    set.section = SystemFunctionGen;
    switch (param) {
    case 100:
        set.member = QStringLiteral("enable");
        set.flag = true;
        break;
    case 101:
        set.member = QStringLiteral("frequency");
        break;
    case 102:
        set.member = QStringLiteral("amplitude");
        break;
    default:
        // A fresh set, because the section of the one above is already filled in.
        return DspSet();
    }
    set.path = QStringLiteral("/system/function_gen/") + set.member;
    // The flag set in the switch decides between a bool and a whole number in the request.
    set.request = set.flag ? JsonRequests::setRawBool(set.path, value.toBool())
                           : JsonRequests::setRaw(set.path, qint64(value.toInt()));
    return set;
}

bool isFullMatrix(const QJsonValue &value)
{
    const QJsonArray rows = value.toArray();
    if (!value.isArray() || rows.size() != mixerRows)
        return false;
    for (const QJsonValue &row : rows) {
        const QJsonArray gains = row.toArray();
        if (!row.isArray() || gains.size() != mixerInputs)
            return false;
        for (const QJsonValue &g : gains) {
            // Comparing with readInt() rejects fractions and numbers beyond int: -6.5 reads as 0
            // and differs, while -6.0 passes.
            if (!g.isDouble() || g.toDouble() != double(readInt(g)))
                return false;
        }
    }
    return true;
}

bool setMixerGain(QJsonObject &section, int input, int output, int gain)
{
    QJsonArray rows = section.value(valueKey).toArray();
    // Changes an existing crosspoint only. A row or gain that is not there is refused and the
    // section stays as it was, where storeMixerRow() would pad.
    if (output < 0 || output >= rows.size())
        return false;
    QJsonArray row = rows.at(output).toArray();
    if (input < 0 || input >= row.size())
        return false;
    row.replace(input, gain);
    rows.replace(output, row);
    section.insert(valueKey, rows);
    return true;
}

QString WordTable::word(int comboIndex) const
{
    // The last word serves as the default and is left out of the loop: in connectionModes both
    // index 2 and index -1 give "exclusive". The table must therefore hold at least one word.
    for (int i = 0; i + 1 < count; ++i)
        if (comboIndex == i)
            return QString::fromLatin1(words[i]);
    return QString::fromLatin1(words[count - 1]);
}

int WordTable::index(const QString &word) const
{
    for (int i = 0; i + 1 < count; ++i)
        if (word == QLatin1String(words[i]))
            return i;
    // An unknown or empty word lands on the last entry, matching word().
    return count - 1;
}

QString usbModeFor(int comboIndex, bool aec, bool telephony)
{
    if (comboIndex == 0)
        return QString::fromLatin1(usbWords[0]);
    // Echo cancelling adds 1 and telephony adds 2 to the first speakerphone word. Both together
    // give index 4, "speakerphone_telephony_ec". Combo index 0 ignores both flags.
    return QString::fromLatin1(usbWords[1 + (aec ? 1 : 0) + (telephony ? 2 : 0)]);
}

UsbModeView usbModeView(const QString &mode)
{
    UsbModeView view;
    if (mode == QLatin1String(usbWords[0])) {
        view.comboIndex = 0;
        return view;
    }
    // The reverse of the sum in usbModeFor(): indices 2 and 4 carry aec, 3 and 4 telephony. An
    // unknown mode leaves both false and keeps the view's default combo index.
    view.aec = mode == QLatin1String(usbWords[2]) || mode == QLatin1String(usbWords[4]);
    view.telephony = mode == QLatin1String(usbWords[3]) || mode == QLatin1String(usbWords[4]);
    return view;
}

bool btConnected(const QString &state)
{
    // Every state but these two counts as connected, an empty string included.
    return state != QLatin1String("idle") && state != QLatin1String("discoverable");
}

// Maps the element names of a saved preset to sections. Info and the three status sections have no
// entry, which leaves 15 of the 19.
const PresetElement presetElements[15] = { { "SYSTEM_NETWORK", SystemNetwork },
    { "SYSTEM_NOTIFICATIONS", SystemNotifications }, { "SYSTEM_METERING", SystemMetering },
    { "SYSTEM_FUNC_GEN", SystemFunctionGen }, { "SYSTEM_USB", SystemUsb }, { "SYSTEM_BLUETOOTH", SystemBluetooth },
    { "SYSTEM_VOICE_CUE", SystemVoiceCue }, { "PRESET_RX", PresetDanteRx }, { "PRESET_TX", PresetDanteTx },
    { "PRESET_USB_PLAYBACK", PresetUsbPlayback }, { "PRESET_USB_RECORD", PresetUsbRecord },
    { "PRESET_BT_SINK", PresetBtSink }, { "PRESET_BT_SOURCE", PresetBtSource }, { "PRESET_VOICE_CUE", PresetVoiceCue },
    { "PRESET_MIXER", PresetMixer } };

Section presetSection(const QString &element)
{
    for (const PresetElement &e : presetElements)
        if (element == QLatin1String(e.element))
            return e.section;
    // SectionCount means no such element; presetSets() answers it with an empty list.
    return SectionCount;
}

QVector<PresetSet> presetSets(Section section, const QJsonObject &object, const QHostAddress &deviceAddress,
    QString *skipped)
{
    QVector<PresetSet> out;
    if (section < 0 || section >= SectionCount || object.isEmpty())
        return out;
    const QJsonValue value = object.value(valueKey);
    // The mixer goes out as one set per row, the same division as in its queries; other sections
    // go out as a single set.
    if (section == PresetMixer) {
        const QJsonArray rows = value.toArray();
        for (int r = 0; r < mixerRows; ++r)
            out << PresetSet(QStringLiteral("/preset/dsp/mixer/%1").arg(r), rows.at(r).toArray());
        return out;
    }
    if (section == SystemNetwork) {
        // Another unit's fixed address would take this one off the network.
        const QJsonObject net = value.toObject();
        const QString ip = net.value(QLatin1String("static_ip")).toString();
        if (net.value(QLatin1String("ip_mode")).toString() == QLatin1String("static")
            && !QHostAddress(ip).isEqual(deviceAddress, QHostAddress::ConvertV4MappedToIPv4)) {
            if (skipped)
                *skipped = QStringLiteral("Preset network settings not sent: static address %1 is not the device's").arg(ip);
            return out;
        }
    }
    out << PresetSet(sectionPath(section), value);
    return out;
}

bool isLevelDatagram(const QByteArray &bytes)
{
    // The cast is needed because char may be signed, and the byte 0x81 would then compare as -127.
    // Testing for empty first keeps at(0) within bounds.
    return !bytes.isEmpty() && quint8(bytes.at(0)) == 0x81;
}

bool isUsableMeteringTarget(const QString &group, const QString &port)
{
    bool ok = false;
    const uint p = port.toUInt(&ok, 10);
    // The port comes as text: "0", "65536" and "abc" are all refused.
    if (!ok || p < 1 || p > 65535)
        return false;
    const QHostAddress address(group);
    // Text that is no address leaves a QHostAddress without the IPv4 protocol, so it fails here
    // along with IPv6 and unicast addresses.
    return address.protocol() == QAbstractSocket::IPv4Protocol && address.isMulticast();
}

} // namespace Fensil
