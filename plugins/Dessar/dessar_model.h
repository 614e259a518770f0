/*
 * Supplies the Dessar's constants and window type as TavroModel, the name that code written for
 * either model refers to.
 */
#pragma once

#include "TavroModelDefaults.h"

class Dessar_MainWindow;

/* A constant declared here hides one of the same name in TavroModelDefaults; it does not override
   it, so code naming the base directly still sees the base's value. */
struct TavroModel : TavroModelDefaults
{
    using Window = Dessar_MainWindow;
    static constexpr const char *pluginName = "Dessar_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "11";
    static constexpr const char *modelIds = "Dessar";
    static constexpr const char *modelNames = "Dessar";
    static constexpr const char *pluginImage = ":/images/images/Caldor - 300DPI.jpg";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
    static constexpr int pluginKind = 0;
    static constexpr int aes67RxChannelCount = 2;
    static constexpr int aes67TxChannelCount = 4;
    static constexpr int aes67TxStreamCount = 0;
    static constexpr const char *minFeatureVersion = "NA";
    static constexpr bool capabilityFlag = true;
    static constexpr const char *productPicture = "";
};

#include "Dessar_MainWindow.h"
