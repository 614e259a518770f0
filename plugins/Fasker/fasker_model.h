/*
 * Supplies the compile-time settings of one product under the common name TavroModel, so a program
 * can hold only one such definition.
 */
#pragma once

#include "TavroModelDefaults.h"

/* The alias in TavroModel needs no more than this declaration; the full class comes from the
   include after the struct. */
class Fasker_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Fasker_MainWindow;
    static constexpr const char *pluginName = "Fasker_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    static constexpr const char *productId = "15";
    static constexpr const char *modelIds = "Fasker";
    static constexpr const char *modelNames = "Fasker";
    static constexpr const char *pluginImage = ":/images/images/Fasker_trans.png";
    /* Keep this in step with presetCount: true goes with a count above zero. */
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
    static constexpr int pluginKind = 0;
    static constexpr int aes67RxChannelCount = 4;
    static constexpr int aes67TxChannelCount = 0;
    static constexpr int aes67TxStreamCount = 0;
    static constexpr const char *minFeatureVersion = "NA";
    static constexpr bool capabilityFlag = true;
    static constexpr const char *productPicture = "";
};

#include "Fasker_MainWindow.h"
