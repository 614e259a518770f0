/*
 * Describes the Brisol build as TavroModel, on top of the shared defaults.
 */
#pragma once

#include "TavroModelDefaults.h"

/* Enough for the Window alias; the full class comes from the include at the end, after TavroModel
   is defined. */
class Brisol_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Brisol_MainWindow;
    static constexpr const char *pluginName = "Brisol_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "5";
    static constexpr const char *modelIds = "Brisol";
    static constexpr const char *modelNames = "Brisol";
    static constexpr const char *pluginImage = ":/images/prodnav-dante-brisol.jpg";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
};

#include "Brisol_MainWindow.h"
