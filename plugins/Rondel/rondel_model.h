/*
 * Describes the Rondel plug-in at compile time: TavroModel hides inherited defaults of the same
 * name and aliases the window and plug-in classes, which are only declared ahead because their
 * full headers are included after the struct.
 */
#pragma once

#include "TavroModelDefaults.h"

class Rondel_MainWindow;
class RondelPlugin;

struct TavroModel : TavroModelDefaults
{
    using Window = Rondel_MainWindow;
    using Plugin = RondelPlugin;
    static constexpr const char *pluginName = "Rondel";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "NA";
    static constexpr const char *modelIds = "Rondel";
    static constexpr const char *modelNames = "";
    static constexpr const char *pluginImage = "";
    static constexpr bool hasPresets = false;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
    static constexpr int pluginKind = 1;
};

#include "RondelPlugin.h"
#include "Rondel_MainWindow.h"
