/*
 * Supplies one plugin model's compile-time constants on top of the shared defaults; nothing here
 * runs. The two headers at the end are included after the struct, so their code sees it complete.
 */
#pragma once

#include "TavroModelDefaults.h"

// The alias in the struct needs the name alone.
class Olvic_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Olvic_MainWindow;
    static constexpr const char *pluginName = "Olvic_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "20";
    static constexpr const char *modelIds = "Olvic";
    static constexpr const char *modelNames = "Olvic";
    // The picture as the resources hold it.
    static constexpr const char *pluginImage = ":/images/images/Caldor - 300DPI.jpg";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
};

#include "VelmarSamplePlugin.h"
#include "Olvic_MainWindow.h"
