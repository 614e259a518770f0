#pragma once

// The preset loader bound to a plug-in: the outcome goes out as its presetLoadFinished.

#include <QPointer>

#include "PresetLoader.h"
#include "TavroPlugin.h"

namespace TavroSnapshot {

// calls.finished is replaced by the plug-in's signal (not emitted once the plug-in is gone).
inline PresetLoad loadPluginPreset(TavroPlugin *plugin, const QByteArray &file, PresetCalls calls)
{
    QPointer<TavroPlugin> p(plugin);
    calls.finished = [p](bool ok) {
        if (p)
            emit p->presetLoadFinished(ok);
    };
    return loadPreset(file, calls);
}

} // namespace TavroSnapshot
