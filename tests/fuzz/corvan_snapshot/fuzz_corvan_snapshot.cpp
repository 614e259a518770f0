// Preset file data as the Corvan's section loader takes it: a whole document (input starting
// with '<'), read element by element, or one section (first byte: the section, the rest: its
// text). What is stored must be a JSON reply of the section's own path, and the store must
// write a file again.
#include "CorvanSnapshot.h"
#include "SnapshotFile.h"

#include "../FuzzJson.h"

#include <QJsonObject>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Applies preset sections to a DataModel and checks each outcome against what it claims to have
// done. ownPath gives the path a stored entry must carry: the section's alternative path if the
// entry names that one, otherwise its main path. applyOne uses it for each section, and afterwards
// the whole model is written out once, whatever the sections did to it.
QString ownPath(const QString &name, const QString &param)
{
    for (const corvan::SnapshotSection &s : corvan::SnapshotSections) {
        if (name == QLatin1String(s.name)) {
            if (s.otherPath && param == QLatin1String(s.otherPath))
                return param;
            return s.path ? QString::fromLatin1(s.path) : QString();
        }
    }
    return QString();
}

void applyOne(corvan::DataModel &model, const QString &name, const QString &text, bool poe)
{
    char before[corvan::DataModel::MixerBytes];
    // Kept so that an outcome which is neither Stored nor Mixer can be shown to have left the
    // mixer block unchanged.
    std::memcpy(before, model.mixerBlock(), sizeof before);
    const corvan::SectionOutcome out = corvan::applySnapshotSection(model, name, text, poe);
    switch (out.result) {
    case corvan::SectionResult::Stored: {
        const QString param = out.entry.value(QLatin1String("param")).toString();
        if (param != ownPath(name, param) || !out.entry.contains(QLatin1String("value")))
            __builtin_trap();
        const QByteArray set = corvan::storedSetCommand(out.entry);
        if (!set.startsWith("{\"set\":\"/"))
            __builtin_trap();
        break;
    }
    case corvan::SectionResult::Mixer:
        // Mixer may only be reported for text that decodes to exactly one full block; a shorter or
        // longer one must be refused.
        if (QByteArray::fromBase64(text.toLatin1()).size() != corvan::DataModel::MixerBytes)
            __builtin_trap();
        break;
    default:
        if (std::memcmp(before, model.mixerBlock(), sizeof before) != 0)
            __builtin_trap();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    corvan::DataModel model;
    // The data model name is set before any section is applied, so the sections meet a store that
    // already has device information.
    model.infoReply = { { QStringLiteral("value"),
        QJsonObject { { QStringLiteral("data_model"), QStringLiteral("corvan_data_model_2.1.json") } } } };
    // '<' is 0x3C, an even value, so whole documents are applied with poe false; only single
    // sections can have it true.
    const bool poe = (data[0] & 1) != 0;
    if (bytes.at(0) == '<') {
        bool found = false;
        for (const TavroSnapshot::Element &e : TavroSnapshot::readData(bytes, &found))
            applyOne(model, e.first, e.second, poe);
    } else {
        const int count = int(sizeof corvan::SnapshotSections / sizeof corvan::SnapshotSections[0]);
        // The remainder keeps any first byte within the table.
        const QString name = QLatin1String(corvan::SnapshotSections[data[0] % count].name);
        applyOne(model, name, QString::fromUtf8(bytes.mid(1)), poe);
    }
    const QVector<QPair<QString, QString>> written = corvan::snapshotSections(model);
    // The writer must give 20 sections, the last decoding to 4060 bytes, even when nothing was
    // stored.
    if (written.size() != 20 || QByteArray::fromBase64(written.last().second.toLatin1()).size() != 4060)
        __builtin_trap();
    return 0;
}
