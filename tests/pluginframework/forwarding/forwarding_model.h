/*
 * Describes, in compile-time constants, a plug-in model whose window is ForwardingWindow; a member
 * set here hides one of the same name in TavroModelDefaults, and the rest are inherited unchanged.
 */
#pragma once

#include "ForwardingWindow.h"
#include "TavroModelDefaults.h"

struct TavroModel : TavroModelDefaults
{
    using Window = ForwardingWindow;
    static constexpr const char *pluginName = "Forwarding_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "NA";
    static constexpr const char *modelIds = "FWD";
    static constexpr const char *modelNames = "Forwarding";
    static constexpr const char *pluginImage = "";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
};
