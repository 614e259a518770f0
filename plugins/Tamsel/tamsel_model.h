/*
 * Supplies the constants and window type for one adapter plug-in; a member declared here hides an
 * inherited one of the same name.
 */
#pragma once

#include "TavroModelDefaults.h"

/* The alias below needs only this declaration; the full class follows at the end. */
class Tamsel_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Tamsel_MainWindow;
    static constexpr const char *pluginName = "Tamsel_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "3";
    static constexpr const char *modelIds = "Tamsel";
    static constexpr const char *modelNames = "Tamsel";
    static constexpr const char *pluginImage = ":/images/Nimbro_trans.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
};

#include "Tamsel_MainWindow.h"
