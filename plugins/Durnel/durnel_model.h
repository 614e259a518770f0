/*
 * Gives shared plug-in code its compile-time settings for this product under the fixed name
 * TavroModel.
 */
#pragma once

#include "TavroModelDefaults.h"

class Durnel_MainWindow;

/* Members declared here hide base members of the same name; anything not redeclared keeps its
   TavroModelDefaults value. */
struct TavroModel : TavroModelDefaults
{
    using Window = Durnel_MainWindow;
    static constexpr const char *pluginName = "Durnel_Plugin";
    static constexpr const char *pluginVersion = "1.1";
    static constexpr const char *productId = "18";
    static constexpr const char *modelIds = "Veyra Durnel";
    static constexpr const char *modelNames = "Veyra Durnel";
    static constexpr const char *pluginImage = ":/images/Caldor - 300DPI.jpg";
    static constexpr bool hasPresets = false;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.2";
};

#include "Durnel_MainWindow.h"
#include "VelmarSamplePlugin.h"
