/*
 * Describes the Brevik build as TavroModel; a constant declared here hides a TavroModelDefaults
 * member of the same name.
 */
#pragma once

#include "TavroModelDefaults.h"

class Brevik_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Brevik_MainWindow;
    static constexpr const char *pluginName = "Brevik_Plugin";
    static constexpr const char *pluginVersion = "1.1";
    static constexpr const char *productId = "5";
    static constexpr const char *modelIds = "Brevik";
    static constexpr const char *modelNames = "Brevik";
    static constexpr const char *pluginImage = ":/images/Velmar Dude_Brevik_Rear View.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0.0";
    /* The receive and transmit counts equal the 4 that Brevik_MainWindow passes to its base class. */
    static constexpr int aes67RxChannelCount = 4;
    static constexpr int aes67TxChannelCount = 4;
    static constexpr int aes67TxStreamCount = 1;
};

#include "Brevik_MainWindow.h"
