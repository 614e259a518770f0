#pragma once

#include "CorvanDataModel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPair>
#include <QString>
#include <QVector>

namespace corvan {

// One section of a preset file: the compact JSON of a stored reply, or (MIXER) the mixer block
// in Base64.
struct SnapshotSection
{
    const char *name;
    QJsonObject DataModel::*reply; // null for the mixer
    const char *path;
    const char *otherPath; // a second path the reply may name (the USB mode's older place)
    bool newerModelOnly; // only with a data-model version above 2.0
};

extern const SnapshotSection SnapshotSections[20];

// The sections a store writes, in file order, with their texts.
QVector<QPair<QString, QString>> snapshotSections(const DataModel &model);

enum class SectionResult
{
    Unknown, // no section of that name
    Stored, // the stored reply replaced; entry is what goes to the device
    Mixer, // the mixer block replaced
    Skipped // nothing stored, nothing sent; reason tells why (empty: nothing to tell)
};

struct SectionOutcome
{
    SectionResult result = SectionResult::Unknown;
    QJsonObject entry;
    QString reason;
};

// Applies one section's text to the store. A section that is no JSON object, that names
// another path than its own or has no "value", a mixer block that is not 4060 bytes, and the
// newer model's sections on an older model are skipped. Without PoE pass-through the daisy
// chain power is stored (and sent) off.
SectionOutcome applySnapshotSection(DataModel &model, const QString &name, const QString &text,
    bool poePassthroughEnabled);

// The set that re-creates a stored reply on the device: compact {"set": param, "value": value}.
QByteArray storedSetCommand(const QJsonObject &entry);

} // namespace corvan
