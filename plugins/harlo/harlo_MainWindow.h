#pragma once

#include "MicWindow.h"

class harlo_MainWindow : public MicWindow
{
    Q_OBJECT
public:
    explicit harlo_MainWindow(VelmarSamplePlugin *plugin)
        : MicWindow(plugin, Mic::Variant::Harlo, "harlo_MainWindow")
    {
    }
};
