// A device record a panel can be opened on: present, its model and plug-in factory known, and a
// Dante device also fully discovered (so its parameter lock is known).
#pragma once

#include <DanteDevice.h>
#include <DevDisco.h>
#include <taDevice.h>

inline bool readyForPanel(taDevice *dev)
{
    if (!dev || !dev->isPresent() || dev->model().isEmpty() || !dev->pluginFactory())
        return false;
    auto *dante = qobject_cast<DanteDevice *>(dev);
    return !dante || (dante->discoveryMachine() && dante->discoveryMachine()->state() == DevDisco::StateDone);
}
