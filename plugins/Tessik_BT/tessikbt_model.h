/*
 * Describes the Bluetooth AES67 plug-in through constants that add to or hide the inherited
 * defaults.
 */
#pragma once

#include "TavroModelDefaults.h"

class Tessik_BT_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Tessik_BT_MainWindow;
    static constexpr const char *pluginName = "Tessik_BT_Plugin";
    static constexpr const char *pluginVersion = "1.1";
    /* The Ruvek-BT model has the same product id, so this number alone does not tell the two
       apart; modelIds does. */
    static constexpr const char *productId = "16";
    static constexpr const char *modelIds = "TessikBT";
    static constexpr const char *modelNames = "TessikBT";
    static constexpr const char *pluginImage = ":/images/Ruvek.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
    /* Two plus four channels make up the six of this interface. */
    static constexpr int aes67RxChannelCount = 2;
    static constexpr int aes67TxChannelCount = 4;
    static constexpr int aes67TxStreamCount = 0;
    /* This is text without a version number, so code that parses it has to expect that. */
    static constexpr const char *minFeatureVersion = "NA";
    static constexpr bool capabilityFlag = true;
    static constexpr const char *productPicture = "";
};

#include "Tessik_BT_MainWindow.h"
