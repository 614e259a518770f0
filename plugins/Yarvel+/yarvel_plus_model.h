/*
 * Describes the model at compile time: its window type, identity, ten presets and minimum
 * versions. Members set here hide inherited ones of the same name from TavroModelDefaults.
 */
#pragma once

#include "TavroModelDefaults.h"

class Yarvel_Plus_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Yarvel_Plus_MainWindow;
    static constexpr const char *pluginName = "Yarvel+_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "21";
    static constexpr const char *modelIds = "Yarvel+";
    static constexpr const char *modelNames = "Yarvel+";
    static constexpr const char *pluginImage = ":/images/Caldor - 300DPI.jpg";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
    /* The Yarvel and Welmo models set no such value themselves. */
    static constexpr const char *minFeatureVersion = "1.0.0";
};

#include "Yarvel_Plus_MainWindow.h"
