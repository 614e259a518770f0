/*
 * Turns the stored replies into named text sections and applies such sections back to the store,
 * one per call. Both directions run off one table that ties a section name to a model member and
 * to the path its reply must name; the row with a null member stands for the mixer block. Applying
 * checks a section completely before writing, so a skipped one leaves the model as it was. The
 * entry handed back for a stored section is what storedSetCommand turns into the device command.
 */
#include "CorvanSnapshot.h"

#include "JsonRequests.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstring>

namespace corvan {

using M = DataModel;

// Row order is the order of the sections in the file. The count is repeated in the header's
// declaration, so a new row means changing both.
const SnapshotSection SnapshotSections[20] = {
    { "NETWORK_MODE", &M::networkModeReply, "/system/network_mode", nullptr, false },
    { "FLEX_IO", &M::flexIoModesReply, "/system/flex_io_modes", nullptr, false },
    { "PRESET_USB", &M::usbReply, "/system/usb", "/preset/usb", false },
    { "DAISY_PW", &M::daisyPowerReply, "/system/daisy_power", nullptr, false },
    { "LOGIC_IN", &M::logicInReply, "/preset/logic_in", nullptr, false },
    { "LOGIC_OUT_PORTS", &M::logicOutPortReply, "/preset/logic_out_port", nullptr, true },
    { "AUDIO_QOS", &M::audioQosReply, "/system/aes67/qos/audio", nullptr, false },
    { "PTP_QOS", &M::ptpQosReply, "/system/aes67/qos/ptp", nullptr, false },
    { "PTP", &M::ptpReply, "/system/aes67/ptp", nullptr, false },
    { "ANALOG_IN", &M::inputsReply, "/preset/inputs", nullptr, false },
    { "ANALOG_OUT", &M::outputsReply, "/preset/outputs", nullptr, false },
    { "DSP_ANALOG_IN", &M::dspAnalogInReply, "/preset/dsp/analog_in", nullptr, false },
    { "DSP_AES67_IN", &M::dspAes67InReply, "/preset/dsp/aes67_in", nullptr, false },
    { "DSP_USB_IN", &M::dspUsbInReply, "/preset/dsp/usb_in", nullptr, false },
    { "DSP_ANALOG_OUT", &M::dspAnalogOutReply, "/preset/dsp/analog_out", nullptr, false },
    { "DSP_AES67_OUT", &M::dspAes67OutReply, "/preset/dsp/aes67_out", nullptr, false },
    { "DSP_USB_OUT", &M::dspUsbOutReply, "/preset/dsp/usb_out", nullptr, false },
    { "EVENTS", &M::eventsReply, "/preset/events", nullptr, true },
    { "FUNC_GEN", &M::functionGenReply, "/system/function_gen", nullptr, false },
    { "MIXER", nullptr, nullptr, nullptr, false },
};

namespace {

// Strictly above, so a 2.0 model counts as older.
bool newerModel(const DataModel &model)
{
    return model.version() > 2.0;
}

const SnapshotSection *sectionNamed(const QString &name)
{
    for (const SnapshotSection &s : SnapshotSections) {
        if (name == QLatin1String(s.name))
            return &s;
    }
    return nullptr;
}

SectionOutcome skipped(const QString &reason)
{
    SectionOutcome out;
    out.result = SectionResult::Skipped;
    out.reason = reason;
    return out;
}

} // namespace

QVector<QPair<QString, QString>> snapshotSections(const DataModel &model)
{
    QVector<QPair<QString, QString>> out;
    const bool newer = newerModel(model);
    for (const SnapshotSection &s : SnapshotSections) {
        if (s.newerModelOnly && !newer)
            continue;
        const QString name = QLatin1String(s.name);
        if (!s.reply) {
            // Reads past the gains into the mutes on purpose, which relies on the header's asserts
            // that the two arrays are adjacent. The 4060 bytes become 5416 Base64 characters.
            const QByteArray block(model.mixer.mixerGains, DataModel::MixerBytes);
            out.append({ name, QString::fromLatin1(block.toBase64()) });
        } else {
            // The whole reply is written, with its "param", because applySnapshotSection compares
            // that path when the section is loaded.
            out.append({ name, QString::fromUtf8(jsonToBytes(model.*s.reply)) });
        }
    }
    return out;
}

SectionOutcome applySnapshotSection(DataModel &model, const QString &name, const QString &text,
    bool poePassthroughEnabled)
{
    const SnapshotSection *s = sectionNamed(name);
    // The default outcome has the result Unknown.
    if (!s)
        return {};
    // An older model has no such setting: passed over without a word.
    if (s->newerModelOnly && !newerModel(model))
        return skipped(QString());

    if (!s->reply) {
        // This decoding passes over invalid characters, so the size check that follows is what
        // rejects damaged text before the copy into the fixed-size block.
        const QByteArray block = QByteArray::fromBase64(text.toLatin1());
        if (block.size() != DataModel::MixerBytes)
            return skipped(QStringLiteral("%1 holds %2 bytes, not %3").arg(name).arg(block.size()).arg(DataModel::MixerBytes));
        std::memcpy(model.mixerBlock(), block.constData(), DataModel::MixerBytes);
        SectionOutcome out;
        out.result = SectionResult::Mixer;
        return out;
    }

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return skipped(QStringLiteral("%1 is no JSON object").arg(name));
    QJsonObject entry = doc.object();
    const QString param = entry.value(QLatin1String("param")).toString();
    // The USB section has a second accepted path; in the other rows otherPath is null and the
    // row's own path must match exactly.
    if (param != QLatin1String(s->path) && !(s->otherPath && param == QLatin1String(s->otherPath)))
        return skipped(QStringLiteral("%1 names \"%2\", not its own path").arg(name, param));
    // Tests for the key, not its content: a JSON null passes.
    if (!entry.contains(QLatin1String("value")))
        return skipped(QStringLiteral("%1 has no value").arg(name));
    // Changed before the entry is stored and handed back, so the model and the command sent to the
    // device agree.
    if (s->reply == &M::daisyPowerReply && !poePassthroughEnabled)
        entry.insert(QStringLiteral("value"), false);
    model.*s->reply = entry;
    SectionOutcome out;
    out.result = SectionResult::Stored;
    out.entry = entry;
    return out;
}

// Picks two keys from the reply and leaves the others out. The entry needs both;
// applySnapshotSection has checked them for the entries it returns.
QByteArray storedSetCommand(const QJsonObject &entry)
{
    return jsonToBytes({ { QStringLiteral("set"), entry.value(QLatin1String("param")) },
        { QStringLiteral("value"), entry.value(QLatin1String("value")) } });
}

} // namespace corvan
