/*
 * Sets the compile-time constants of the MIREL-BT plug-in; a name declared here hides the one
 * inherited from TavroModelDefaults.
 */
#pragma once

#include "TavroModelDefaults.h"

/* Enough for the alias below; the full class comes with the include at the end. */
class Mirel_BT_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Mirel_BT_MainWindow;
    static constexpr const char *pluginName = "MIREL_BT_Plugin";
    static constexpr const char *pluginVersion = "1.3";
    static constexpr const char *productId = "17";
    static constexpr const char *modelIds = "MIREL-BT";
    static constexpr const char *modelNames = "MIREL-BT";
    static constexpr const char *pluginImage = ":/images/MIREL.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "0.2";
};

#include "Mirel_BT_MainWindow.h"
