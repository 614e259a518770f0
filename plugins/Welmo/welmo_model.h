/*
 * Gives the plugin its window type, identity strings and preset limits as compile-time constants.
 * Other models define a struct of the same name, so one translation unit can include just one such
 * header.
 */
#pragma once

#include "TavroModelDefaults.h"

class Welmo_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Welmo_MainWindow;
    static constexpr const char *pluginName = "Welmo_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "1";
    static constexpr const char *modelIds = "Welmo";
    static constexpr const char *modelNames = "Welmo";
    static constexpr const char *pluginImage = ":/images/images/Welmo_TVRP_LOGO.png";
    /* Goes with the zero presetCount below; change both together. */
    static constexpr bool hasPresets = false;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
};

#include "VelmarSamplePlugin.h"
#include "Welmo_MainWindow.h"
