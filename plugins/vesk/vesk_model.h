/*
 * Describes one plug-in at compile time, as type aliases and constants in TavroModel. Forward
 * declarations are enough for the aliases; the two full headers come last, so TavroModel is
 * already complete when they are read and they may use it.
 */
#pragma once

#include "TavroModelDefaults.h"

class vesk_MainWindow;
class VeskPlugin;

struct TavroModel : TavroModelDefaults
{
    using Window = vesk_MainWindow;
    using Plugin = VeskPlugin;
    static constexpr const char *pluginName = "Pelko Vesk Config";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "NA";
    static constexpr const char *modelIds = "Vesk";
    static constexpr const char *modelNames = "";
    static constexpr const char *pluginImage = ":/images/images/vesk.png";
    static constexpr bool hasPresets = false;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
    static constexpr int pluginKind = 1;
    static constexpr const char *productPicture = ":/images/images/vesk.png";
};

#include "VeskPlugin.h"
#include "vesk_MainWindow.h"
