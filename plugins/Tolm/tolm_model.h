/*
 * Describes this model to the shared plug-in code as compile-time constants, on top of the
 * inherited defaults.
 */
#pragma once

#include "TavroModelDefaults.h"

class veyra_Tolm_MainWindow;

/* Defined ahead of the two includes at the end, so those headers see a complete type; the Window
   alias needs only the forward declaration. */
struct TavroModel : TavroModelDefaults
{
    using Window = veyra_Tolm_MainWindow;
    static constexpr const char *pluginName = "veyra_Tolm_Plugin";
    static constexpr const char *pluginVersion = "1.3";
    static constexpr const char *productId = "12";
    static constexpr const char *modelIds = "Veyra Tolm";
    static constexpr const char *modelNames = "Veyra Tolm";
    static constexpr const char *pluginImage = ":/images/images/Plugin_TVRP_Tolm.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
};

#include "VelmarSamplePlugin.h"
#include "veyra_Tolm_MainWindow.h"
