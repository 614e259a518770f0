/*
 * Decides where a plug-in's command goes and returns the decision as a value; nothing is sent from
 * here. Both functions begin with the same lookup by name and type, and a route keeps its default
 * kind Drop unless a later case fills it in. A null list or an unknown name therefore comes back
 * as Drop, not as an error.
 */
#include "PluginRouting.h"

#include <DanteDevice.h>
#include <DanteDevices.h>
#include <taDevices.h>

namespace PluginRouting {

// Empty until something sets it; calling an empty std::function throws, so test it first.
std::function<void(const PluginCommandRoute &, const QByteArray &)> sendHook;

PluginCommandRoute routeCommand(const taDevices *all, const DanteDevices *dante,
    const QString &devName, taDevice::e_dev_type type)
{
    PluginCommandRoute route;
    taDevice *record = all ? all->findByName(devName, type) : nullptr;
    if (!record)
        return route;
    switch (record->devType()) {
    case taDevice::DEV_TYPE_DANTE: {
        DanteDevice *device = dante ? dante->findByName(devName) : nullptr;
        if (!device)
            return route;
        // Transport 2 needs an address, so a device without one yields Drop; otherwise the name
        // alone is the route, with address and port left at their defaults.
        if (device->commandTransport() == 2) {
            if (device->address().isNull())
                return route;
            route.kind = PluginCommandRoute::DanteUdp;
            route.name = device->name();
            route.address = device->address();
            route.port = commandPort;
        } else {
            route.kind = PluginCommandRoute::DanteConmon;
            route.name = devName;
        }
        return route;
    }
    case taDevice::DEV_TYPE_AES67:
    case taDevice::DEV_TYPE_CTRL:
        route.kind = record->devType() == taDevice::DEV_TYPE_AES67
            ? PluginCommandRoute::AES67Control
            : PluginCommandRoute::VCTRLControl;
        route.name = record->name();
        route.address = record->address();
        route.port = commandPort;
        return route;
    default:
        return route;
    }
}

PluginCommandRoute routeAES67Command(
    const taDevices *all, const QString &devName, taDevice::e_dev_type type)
{
    PluginCommandRoute route;
    taDevice *record = all ? all->findByName(devName, type) : nullptr;
    if (!record || record->devType() != taDevice::DEV_TYPE_AES67)
        return route;
    // Same device, other port: its commands go to 49494, its configuration to 49495.
    route.kind = PluginCommandRoute::AES67Config;
    route.name = record->name();
    route.address = record->address();
    route.port = aes67ConfigPort;
    return route;
}

} // namespace PluginRouting
