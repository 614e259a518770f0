/*
 * Describes one product to the shared plug-in code through constants that are fixed at compile
 * time, with the window class named by an alias.
 */
#pragma once

#include "TavroModelDefaults.h"

class Gavrel_Plus_MainWindow;

/* The constants hide base members by name, without virtual lookup, so code must read them through
   TavroModel and not through TavroModelDefaults. */
struct TavroModel : TavroModelDefaults
{
    using Window = Gavrel_Plus_MainWindow;
    static constexpr const char *pluginName = "Gavrel+_Plugin";
    static constexpr const char *pluginVersion = "1.0";
    /* The id is text, so compare it as a string and not as a number. */
    static constexpr const char *productId = "23";
    static constexpr const char *modelIds = "Gavrel+";
    static constexpr const char *modelNames = "Gavrel+";
    static constexpr const char *pluginImage = ":/images/images/Yarvel+_trans.png";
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

#include "Gavrel_Plus_MainWindow.h"
