/*
 * Runs a preset load in a fixed order: header check, reading, applying, sending, outcome.
 * applyPreset() reads and applies without showing anything; loadPreset() wraps it with the
 * window's calls and decides about the refusal box.
 */
#include "PresetLoader.h"

#include "SnapshotFile.h"

#include <QVector>

namespace TavroSnapshot {

PresetLoad applyPreset(const QByteArray &file, bool headerAccepted,
    const std::function<void(const QString &, const QString &)> &apply)
{
    if (!headerAccepted)
        return PresetLoad::Refused;
    // Collected first: a file that breaks off later is refused whole, never half-applied.
    bool found = false;
    bool complete = false;
    const QVector<Element> elements = readData(file, &found, &complete);
    if (!found)
        return PresetLoad::NoData;
    if (!complete)
        return PresetLoad::Malformed;
    if (apply) {
        for (const Element &e : elements)
            apply(e.first, e.second);
    }
    return PresetLoad::Loaded;
}

PresetLoad loadPreset(const QByteArray &file, const PresetCalls &calls)
{
    // Without a checkHeader call the file is refused.
    const bool accepted = calls.checkHeader && calls.checkHeader(file);
    const PresetLoad result = applyPreset(file, accepted, calls.apply);
    // NoData brings up no box here; the caller learns of it from finished(false) and the returned
    // value.
    if (result == PresetLoad::Refused || result == PresetLoad::Malformed) {
        if (calls.refused)
            calls.refused();
        else
            showRefusal(file);
    } else if (result == PresetLoad::Loaded && calls.sendAll) {
        calls.sendAll();
    }
    if (calls.finished)
        calls.finished(result == PresetLoad::Loaded);
    return result;
}

} // namespace TavroSnapshot
