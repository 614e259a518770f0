#pragma once

#include <QStringList>

class taDevice;
class TavroPluginFactory;

// What the trees need from the window that hosts them and from the plug-in interface. The
// main window implements it; a model or proxy whose Qt parent implements it uses that parent.
class DevTreeHost
{
public:
    virtual ~DevTreeHost() = default;
    // The device of the control window that is open at the moment; null when none is open.
    virtual taDevice *openPluginDevice() const = 0;
    // The model names the factory serves (its modelNames()).
    virtual QStringList pluginModelNames(TavroPluginFactory *factory) const = 0;
};
