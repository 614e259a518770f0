/*
 * Describes the application plug-in through its window type and constants, without presets.
 */
#pragma once

#include "ShellToolWindow.h"
#include "TavroModelDefaults.h"

struct TavroModel : TavroModelDefaults
{
    using Window = ShellToolWindow;
    static constexpr const char *pluginName = "Shell Tool";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "NA";
    static constexpr const char *modelIds = "SHTOOL";
    static constexpr const char *modelNames = "ShellTool";
    static constexpr const char *pluginImage = "";
    static constexpr bool hasPresets = false;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
    /* Kind 1 puts it among the applications, which findFactory matches by their first model id
       only. */
    static constexpr int pluginKind = 1;
};
