/*
 * Names the Saffin's window and plug-in classes and its fixed plug-in values in one type, on top
 * of the defaults it inherits.
 */
#pragma once

#include "TavroModelDefaults.h"

/* Forward declarations are enough for the two aliases, so the full headers can wait until
   TavroModel is complete. */
class Saffin_MainWindow;
class SaffinPlugin;

struct TavroModel : TavroModelDefaults
{
    using Window = Saffin_MainWindow;
    using Plugin = SaffinPlugin;
    static constexpr const char *pluginName = "Saffin Configuration";
    static constexpr const char *pluginVersion = "1.2";
    static constexpr const char *productId = "NA";
    static constexpr const char *modelIds = "Saffin";
    static constexpr const char *modelNames = "";
    static constexpr const char *pluginImage = ":/images/images/saffin.png";
    static constexpr bool hasPresets = false;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
    static constexpr int pluginKind = 1;
    static constexpr const char *productPicture = ":/images/images/saffin.png";
};

#include "SaffinPlugin.h"
#include "Saffin_MainWindow.h"
