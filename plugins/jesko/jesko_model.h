/*
 * Sets the compile-time traits of this model's plug-in. Names declared here hide the same names in
 * TavroModelDefaults; anything left out keeps its inherited value. TavroModel must stay above the
 * include of VelmarSamplePlugin.h to be defined when that header is read.
 */
#pragma once

#include "TavroModelDefaults.h"

class jesko_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = jesko_MainWindow;
    static constexpr const char *pluginName = "jesko_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *manufacturerId = "Merrowin";
    static constexpr const char *manufacturerName = "Merrowin";
    static constexpr const char *productId = "1";
    static constexpr const char *modelIds = "Jesko";
    static constexpr const char *modelNames = "Jesko";
    static constexpr const char *pluginImage = ":/images/TVRP_Harlo_img.png";
    static constexpr bool hasPresets = false;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "0.1";
    static constexpr bool capabilityFlag = false;
};

#include "VelmarSamplePlugin.h"
#include "jesko_MainWindow.h"
