/*
 * Gives the plug-in its identity and limits as compile-time constants, on top of the inherited
 * defaults.
 */
#pragma once

#include "TavroModelDefaults.h"

class Ruvek_BT_MainWindow;

/* Other plug-ins define a struct of this same name, so a source file can include only one model
   header. */
struct TavroModel : TavroModelDefaults
{
    using Window = Ruvek_BT_MainWindow;
    static constexpr const char *pluginName = "Ruvek_BT_Plugin";
    static constexpr const char *pluginVersion = "1.3";
    static constexpr const char *productId = "16";
    static constexpr const char *modelIds = "Ruvek-BT";
    static constexpr const char *modelNames = "Ruvek-BT";
    static constexpr const char *pluginImage = ":/images/Ruvek.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
    static constexpr const char *minFeatureVersion = "4.5.0";
};

#include "Ruvek_BT_MainWindow.h"
