/*
 * Sets the compile-time constants of the MIREL plug-in; a name declared here hides the one
 * inherited from TavroModelDefaults.
 */
#pragma once

#include "TavroModelDefaults.h"

class Mirel_MainWindow;

/* mirel_bt_model.h defines a struct of the same name, so a translation unit can include only one. */
struct TavroModel : TavroModelDefaults
{
    using Window = Mirel_MainWindow;
    static constexpr const char *pluginName = "MIREL_Plugin";
    static constexpr const char *pluginVersion = "1.2";
    static constexpr const char *productId = "12";
    static constexpr const char *modelIds = "MIREL";
    static constexpr const char *modelNames = "MIREL";
    static constexpr const char *pluginImage = ":/images/MIREL.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "2.0";
};

#include "Mirel_MainWindow.h"
