/*
 * Describes the paging station plug-in to the shared code as compile-time constants and a window
 * type. The Lunet header defines a TavroModel too, so a source file can include only one of them.
 */
#pragma once

#include "TavroModelDefaults.h"

class Kerro_MainWindow;

struct TavroModel : TavroModelDefaults
{
    using Window = Kerro_MainWindow;
    static constexpr const char *pluginName = "Kerro_Plugin";
    static constexpr const char *pluginVersion = "1.2";
    // Shared with other families: the host picks this plug-in by the model ids.
    static constexpr const char *productId = "5";
    // Two ids separated by a semicolon. Kerro_Ptt_Buttons compares the device model with the
    // second one exactly, so change both together.
    static constexpr const char *modelIds = "Kerro Paging Station;Serrel Paging Station";
    static constexpr const char *modelNames = "Kerro";
    static constexpr const char *pluginImage = ":/images/kerro_image.png";
    static constexpr bool hasPresets = true;
    static constexpr int presetCount = 10;
    static constexpr const char *minMcuVersion = "1.0";
};

#include "VelmarSamplePlugin.h"
#include "Kerro_MainWindow.h"
