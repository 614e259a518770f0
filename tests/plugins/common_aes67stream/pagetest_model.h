/*
 * Gives the sample plug-in its compile-time settings: PageWindow as its window, no presets, and
 * the channel and stream counts that the simulated device in the stream test matches with eight
 * receive URIs and two transmit streams.
 */
#pragma once

#include "PageWindow.h"
#include "TavroModelDefaults.h"

struct TavroModel : TavroModelDefaults
{
    using Window = PageWindow;
    static constexpr const char *pluginName = "PageTest_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "NA";
    static constexpr const char *modelIds = "PAGETEST";
    static constexpr const char *modelNames = "PageTest";
    static constexpr const char *pluginImage = "";
    static constexpr bool hasPresets = false;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0.0";
    static constexpr int aes67RxChannelCount = 8;
    static constexpr int aes67TxChannelCount = 8;
    static constexpr int aes67TxStreamCount = 2;
};
