#pragma once

// The preset loader bound to a plug-in: the outcome goes out as its presetLoadFinished.

#include "LoadReport.h"
#include "PresetLoader.h"
#include "TavroPlugin.h"

namespace TavroSnapshot {

// calls.finished is replaced by the plug-in's report (LoadReport).
inline PresetLoad loadPluginPreset(TavroPlugin *plugin, const QByteArray &file, PresetCalls calls)
{
    const LoadReport report(plugin);
    calls.finished = [report](bool ok) { report.finished(ok); };
    return loadPreset(file, calls);
}

} // namespace TavroSnapshot
