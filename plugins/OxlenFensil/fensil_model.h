/*
 * Gives the shared plugin code its constants for this model, with names here hiding those
 * inherited from TavroModelDefaults. The window's header comes last, so TavroModel is already
 * complete when it is read.
 */
#pragma once

#include "TavroModelDefaults.h"

class OxlenFensil_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = OxlenFensil_MainWindow;
    static constexpr const char *pluginName = "OxlenFensil_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "5";
    static constexpr const char *modelIds = "Fensil";
    static constexpr const char *modelNames = "Fensil";
    static constexpr const char *pluginImage = ":/images/Fensil_Image.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 1;
    static constexpr const char *minMcuVersion = "1.0.0";
};

#include "OxlenFensil_MainWindow.h"
