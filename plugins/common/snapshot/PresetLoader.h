#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Loading a preset file into a panel whose controls are set element by element and then sent
// to the device as one batch. The window's own calls are passed in, so panels of any family
// share the load sequence.
namespace TavroSnapshot {

struct PresetCalls
{
    // The window's header check; false refuses the file.
    std::function<bool(const QByteArray &file)> checkHeader;
    // Shown when the header is refused or the document is damaged; left empty, the box of
    // showRefusal (SnapshotFile.h).
    std::function<void()> refused;
    // Puts one element of SNAPSHOT_DATA into its control, sending nothing.
    std::function<void(const QString &key, const QString &value)> apply;
    // Queues every setting once all elements are applied.
    std::function<void()> sendAll;
    // The outcome, once per load (the plug-in's presetLoadFinished).
    std::function<void(bool ok)> finished;
};

enum class PresetLoad
{
    Loaded,
    Refused, // the header check said no
    NoData, // no SNAPSHOT_DATA
    Malformed, // the document breaks off or is not well-formed
};

// Reads the elements of SNAPSHOT_DATA, in file order, each with its own text (empty for an
// empty element; the end tags of SNAPSHOT_DATA and SNAPSHOT_FILE pass too). Nothing is
// applied unless the whole document reads cleanly. No box, no sending.
PresetLoad applyPreset(const QByteArray &file, bool headerAccepted,
    const std::function<void(const QString &, const QString &)> &apply);

// The whole load: header check, then applyPreset (refused or damaged: the refusal box), then
// sendAll on success; finished(true) only when the file was applied and sent.
PresetLoad loadPreset(const QByteArray &file, const PresetCalls &calls);

} // namespace TavroSnapshot
