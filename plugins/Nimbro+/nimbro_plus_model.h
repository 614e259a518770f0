/*
 * Sets the compile-time constants and the window class of the Nimbro+ plug-in; a name declared
 * here hides the one inherited from TavroModelDefaults.
 */
#pragma once

#include "TavroModelDefaults.h"

/* Enough for the alias below; the full class comes with the include at the end. */
class Nimbro_Plus_MainWindow;

/* Other model headers also define TavroModel, so a translation unit can include only one. */
struct TavroModel : TavroModelDefaults
{
    using Window = Nimbro_Plus_MainWindow;
    static constexpr const char *pluginName = "Nimbro+_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "15";
    static constexpr const char *modelIds = "Nimbro+";
    static constexpr const char *modelNames = "Nimbro+";
    static constexpr const char *pluginImage = ":/images/images/Nimbro_trans.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
    static constexpr int pluginKind = 0;
    static constexpr int aes67RxChannelCount = 2;
    static constexpr int aes67TxChannelCount = 2;
    static constexpr int aes67TxStreamCount = 0;
    static constexpr const char *minFeatureVersion = "NA";
    static constexpr bool capabilityFlag = true;
    static constexpr const char *productPicture = "";
};

#include "Nimbro_Plus_MainWindow.h"
