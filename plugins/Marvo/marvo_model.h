/*
 * Gives shared code this plug-in's types and constants at compile time; members named here hide
 * those of the same name in TavroModelDefaults.
 */
#pragma once

#include "TavroModelDefaults.h"

/* The headers that complete these types are included last, after TavroModel is defined, so they
   can already use it. */
class Marvo_MainWindow;
class MarvoPlugin;

struct TavroModel : TavroModelDefaults
{
    using Window = Marvo_MainWindow;
    using Plugin = MarvoPlugin;
    static constexpr const char *pluginName = "Marvo_Plugin";
    static constexpr const char *pluginVersion = "2.1";
    static constexpr const char *productId = "7";
    static constexpr const char *modelIds = "Marvo";
    static constexpr const char *modelNames = "Marvo";
    static constexpr const char *pluginImage = ":/images/Marvo_trans.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "3.5";
    static constexpr int replyTimeout = 5000;
};

#include "MarvoPlugin.h"
#include "Marvo_MainWindow.h"
