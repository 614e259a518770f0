/*
 * Supplies the window type, identity and preset limits as compile-time constants. The window is
 * declared ahead because the alias needs just its name; the full class follows the struct.
 */
#pragma once

#include "TavroModelDefaults.h"

class Yarvel_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Yarvel_MainWindow;
    static constexpr const char *pluginName = "Yarvel_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "2";
    static constexpr const char *modelIds = "Yarvel";
    static constexpr const char *modelNames = "Yarvel";
    static constexpr const char *pluginImage = ":/images/Yarvel_trans.png";
    static constexpr bool hasPresets = true;
    /* Has meaning together with hasPresets above, so keep the two consistent. */
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
};

#include "Yarvel_MainWindow.h"
