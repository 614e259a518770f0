/*
 * Describes the Borsk build through the struct name TavroModel, which the other model headers
 * define too, so a source file can include only one of them.
 */
#pragma once

#include "TavroModelDefaults.h"

class Borsk_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Borsk_MainWindow;
    static constexpr const char *pluginName = "Borsk_Plugin";
    static constexpr const char *pluginVersion = "1.2";
    static constexpr const char *productId = "18";
    static constexpr const char *modelIds = "Veyra Borsk";
    static constexpr const char *modelNames = "Veyra Borsk";
    static constexpr const char *pluginImage = ":/images/Caldor - 300DPI.jpg";
    /* Goes with the presetCount of 0 below; change the two together. */
    static constexpr bool hasPresets = false;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
};

#include "Borsk_MainWindow.h"
#include "VelmarSamplePlugin.h"
