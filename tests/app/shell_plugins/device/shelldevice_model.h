/*
 * Describes the device plug-in through its window type and constants.
 */
#pragma once

#include "ShellDeviceWindow.h"
#include "TavroModelDefaults.h"

struct TavroModel : TavroModelDefaults
{
    using Window = ShellDeviceWindow;
    static constexpr const char *pluginName = "ShellDevice_Plugin";
    static constexpr const char *pluginVersion = "2.1";
    static constexpr const char *productId = "90";
    /* Separated by a semicolon: the tests expect the two ids SHDEV and SHDEV_X. */
    static constexpr const char *modelIds = "SHDEV;SHDEV_X";
    static constexpr const char *modelNames = "ShellDev ShellDevMk2";
    static constexpr const char *pluginImage = "";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    /* A device at 1.2 is refused, one at 1.3 opens. */
    static constexpr const char *minMcuVersion = "1.3";
};
