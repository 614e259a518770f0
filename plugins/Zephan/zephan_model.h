/*
 * Describes the Zephan plug-in in compile-time constants on top of TavroModelDefaults; the window
 * class is only named in the struct, and its full definition comes with the includes at the end.
 */
#pragma once

#include "TavroModelDefaults.h"

class Zephan_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Zephan_MainWindow;
    static constexpr const char *pluginName = "Zephan_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "0";
    static constexpr const char *modelIds = "Zephan";
    static constexpr const char *modelNames = "Zephan";
    static constexpr const char *pluginImage = ":/images/Plugin_TVRP_Zephan.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
};

#include "VelmarSamplePlugin.h"
#include "Zephan_MainWindow.h"
