/*
 * Describes the Caldor build as TavroModel, with its window type, identity strings and preset
 * count.
 */
#pragma once

#include "TavroModelDefaults.h"

class Caldor_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Caldor_MainWindow;
    static constexpr const char *pluginName = "Caldor_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "11";
    static constexpr const char *modelIds = "Caldor";
    static constexpr const char *modelNames = "Caldor";
    static constexpr const char *pluginImage = ":/images/Caldor - 300DPI.jpg";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
    /* The Borsk, Brevik and Brisol headers declare no such constant; here it hides any default of
       that name. */
    static constexpr const char *minFeatureVersion = "4.5.0";
};

#include "Caldor_MainWindow.h"
