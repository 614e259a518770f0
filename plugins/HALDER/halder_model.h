/*
 * Describes the plugin at compile time by hiding inherited defaults with its own constants and
 * aliases. The window and plugin headers come last, so TavroModel is already complete when they
 * are read.
 */
#pragma once

#include "TavroModelDefaults.h"

class HALDER_MainWindow;
class HalderPlugin;

struct TavroModel : TavroModelDefaults
{
    using Window = HALDER_MainWindow;
    using Plugin = HalderPlugin;
    static constexpr const char *pluginName = "HALDER";
    static constexpr const char *pluginVersion = "1.4";
    static constexpr const char *productId = "NA";
    static constexpr const char *modelIds = "Halder";
    static constexpr const char *modelNames = "";
    static constexpr const char *pluginImage = "";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.4.0";
};

#include "HALDER_MainWindow.h"
#include "HalderPlugin.h"
