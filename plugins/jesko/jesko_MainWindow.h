#pragma once

#include "MicWindow.h"

class jesko_MainWindow : public MicWindow
{
    Q_OBJECT
public:
    explicit jesko_MainWindow(VelmarSamplePlugin *plugin)
        : MicWindow(plugin, Mic::Variant::Jesko, "jesko_MainWindow")
    {
    }
};
