/*
 * Sets this plug-in's compile-time traits; constants here hide inherited ones of the same name.
 * Window needs only the forward declaration, and the struct is complete before
 * VelmarSamplePlugin.h is read, so keep that order.
 */
#pragma once

#include "TavroModelDefaults.h"

class Gorvik_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Gorvik_MainWindow;
    static constexpr const char *pluginName = "Gorvik_Plugin";
    static constexpr const char *pluginVersion = "1.1";
    static constexpr const char *productId = "18";
    static constexpr const char *modelIds = "Veyra Gorvik";
    static constexpr const char *modelNames = "Veyra Gorvik";
    static constexpr const char *pluginImage = ":/images/Caldor - 300DPI.jpg";
    static constexpr bool hasPresets = false;
    static constexpr int presetCount = 0;
    static constexpr const char *minMcuVersion = "1.0";
};

#include "Gorvik_MainWindow.h"
#include "VelmarSamplePlugin.h"
