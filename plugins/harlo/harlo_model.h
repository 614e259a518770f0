/*
 * Sets the plug-in's compile-time traits for this model. Constants declared here hide those of the
 * same name in TavroModelDefaults, and the rest are inherited. The struct comes before the include
 * of VelmarSamplePlugin.h so that it is already defined there.
 */
#pragma once

#include "TavroModelDefaults.h"

class harlo_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = harlo_MainWindow;
    static constexpr const char *pluginName = "harlo_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *manufacturerId = "Merrowin";
    static constexpr const char *manufacturerName = "Merrowin";
    static constexpr const char *productId = "1";
    static constexpr const char *modelIds = "Harlo";
    static constexpr const char *modelNames = "Harlo";
    static constexpr const char *pluginImage = ":/images/TVRP_Harlo_img.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
    static constexpr bool capabilityFlag = true;
};

#include "VelmarSamplePlugin.h"
#include "harlo_MainWindow.h"
