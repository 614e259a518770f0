/*
 * Describes the plugin as compile-time constants and names its window type. The forward
 * declaration is enough for the Window alias; the full class arrives with the includes that follow
 * the struct.
 */
#pragma once

#include "TavroModelDefaults.h"

class Pirra_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Pirra_MainWindow;
    static constexpr const char *pluginName = "Pirra_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "2";
    static constexpr const char *modelIds = "Pirra";
    static constexpr const char *modelNames = "Pirra";
    static constexpr const char *pluginImage = ":/images/Plugin_TVRP_Pirra.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
};

#include "Pirra_MainWindow.h"
#include "VelmarSamplePlugin.h"
