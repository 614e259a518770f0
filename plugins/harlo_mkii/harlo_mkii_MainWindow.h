#pragma once

#include "MicWindow.h"

class harlo_mkii_MainWindow : public MicWindow
{
    Q_OBJECT
public:
    explicit harlo_mkii_MainWindow(VelmarSamplePlugin *plugin)
        : MicWindow(plugin, Mic::Variant::HarloMkII, "harlo_mkii_MainWindow")
    {
    }
};
