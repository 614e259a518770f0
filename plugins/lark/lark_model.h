/*
 * Compile-time description of the Lark plugin: its window and plugin classes, names, images and
 * version limits.
 */
#pragma once

#include "TavroModelDefaults.h"

/* Forward declarations are enough for the aliases. The full headers follow the struct, so
   TavroModel is already complete when they are read. */
class lark_MainWindow;
class LarkPlugin;

struct TavroModel : TavroModelDefaults
{
    using Window = lark_MainWindow;
    using Plugin = LarkPlugin;
    static constexpr const char *pluginName = "Pelko Lark Config";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "NA";
    static constexpr const char *modelIds = "Lark";
    static constexpr const char *modelNames = "";
    static constexpr const char *pluginImage = ":/images/images/lark.png";
    static constexpr bool hasPresets = false;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
    static constexpr int pluginKind = 1;
    static constexpr const char *productPicture = ":/images/images/lark.png";
};

#include "LarkPlugin.h"
#include "lark_MainWindow.h"
