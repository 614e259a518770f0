/*
 * Describes this plug-in to the shared frame at compile time, through class aliases and constants
 * that hide same-named members of TavroModelDefaults. Forward declarations suffice for the
 * aliases, so both class headers come last, with TavroModel already defined.
 */
#pragma once

#include "TavroModelDefaults.h"

class Preslo_MainWindow;
class PresloPlugin;

struct TavroModel : TavroModelDefaults
{
    using Window = Preslo_MainWindow;
    using Plugin = PresloPlugin;
    static constexpr const char *pluginName = "Multi-Device Preset Load";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "NA";
    static constexpr const char *modelIds = "Preslo";
    static constexpr const char *modelNames = "";
    static constexpr const char *pluginImage = "";
    static constexpr bool hasPresets = false;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
    static constexpr int pluginKind = 1;
};

#include "PresloPlugin.h"
#include "Preslo_MainWindow.h"
