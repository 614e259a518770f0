/*
 * Describes the Ruvek plug-in at compile time: constants set here take the place of inherited
 * defaults of the same name, and the window class is only declared ahead, since its header comes
 * after the struct.
 */
#pragma once

#include "TavroModelDefaults.h"

class Ruvek_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Ruvek_MainWindow;
    static constexpr const char *pluginName = "Ruvek_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "13";
    static constexpr const char *modelIds = "Ruvek";
    static constexpr const char *modelNames = "Ruvek";
    static constexpr const char *pluginImage = ":/images/Ruvek.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
    static constexpr const char *minFeatureVersion = "4.5.0";
};

#include "Ruvek_MainWindow.h"
