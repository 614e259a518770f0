/*
 * Describes the Lunet plug-in through the same set of constants as the Kerro header, under the
 * same struct name.
 */
#pragma once

#include "TavroModelDefaults.h"

class Lunet_MainWindow;

/* A member here hides one of the same name in TavroModelDefaults; whatever is not named keeps the
   inherited value. */
struct TavroModel : TavroModelDefaults
{
    using Window = Lunet_MainWindow;
    static constexpr const char *pluginName = "Lunet_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "6";
    static constexpr const char *modelIds = "Lunet";
    static constexpr const char *modelNames = "Lunet";
    static constexpr const char *pluginImage = ":/images/Lunet_trans.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "0.9";
};

#include "Lunet_MainWindow.h"
