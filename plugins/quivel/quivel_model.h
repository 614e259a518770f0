/*
 * Supplies the compile-time traits of this model; a name declared in the struct hides the same
 * name in TavroModelDefaults, and the rest is inherited. The closing includes follow the struct so
 * that TavroModel is complete before this header pulls them in.
 */
#pragma once

#include "TavroModelDefaults.h"

class Quivel_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Quivel_MainWindow;
    static constexpr const char *pluginName = "Quivel_Plugin";
    static constexpr const char *pluginVersion = "1.2";
    static constexpr const char *productId = "22";
    static constexpr const char *modelIds = "Veyra Quivel";
    static constexpr const char *modelNames = "Veyra Quivel";
    static constexpr const char *pluginImage = ":/images/Caldor - 300DPI.jpg";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
};

#include "Quivel_MainWindow.h"
#include "VelmarSamplePlugin.h"
