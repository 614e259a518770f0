/*
 * Supplies the Corvan's constants and window type under the name TavroModel. The Dessar's header
 * defines the same name, so one translation unit can include just one of them. The alias needs no
 * more than the forward declaration; the full window class follows at the end.
 */
#pragma once

#include "TavroModelDefaults.h"

class Corvan_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Corvan_MainWindow;
    static constexpr const char *pluginName = "Corvan_Plugin";
    static constexpr const char *pluginVersion = "1.3";
    static constexpr const char *productId = "5";
    static constexpr const char *modelIds = "CORVAN";
    static constexpr const char *modelNames = "Corvan";
    static constexpr const char *pluginImage = ":/images/Corvan_img.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0.0";
    static constexpr int aes67RxChannelCount = 8;
    static constexpr int aes67TxChannelCount = 8;
    static constexpr int aes67TxStreamCount = 1;
};

#include "Corvan_MainWindow.h"
