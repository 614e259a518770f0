/*
 * Supplies this build's constants and window type as static members that take precedence over any
 * inherited default of the same name.
 */
#pragma once

#include "TavroModelDefaults.h"

/* The Window alias needs only a declared name; the full class arrives with the include below the
   struct. */
class Pontar_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Pontar_MainWindow;
    static constexpr const char *pluginName = "Pontar_Plugin";
    static constexpr const char *pluginVersion = "1.1";
    static constexpr const char *productId = "5";
    static constexpr const char *modelIds = "Pontar";
    static constexpr const char *modelNames = "Pontar";
    static constexpr const char *pluginImage = ":/images/Velmar Dude_Pontar_190410_Rear View.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0.0";
    static constexpr int aes67RxChannelCount = 8;
    static constexpr int aes67TxChannelCount = 8;
    static constexpr int aes67TxStreamCount = 1;
};

#include "Pontar_MainWindow.h"
