#pragma once

#include <taDevice.h>

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <functional>

class DanteDevices;
class taDevices;

// Where one plug-in command goes: which hub and, for datagrams, which address and port.
struct PluginCommandRoute
{
    enum Kind
    {
        Drop,
        DanteConmon,
        DanteUdp,
        AES67Control,
        AES67Config,
        VCTRLControl
    };
    Kind kind = Drop;
    QString name;
    QHostAddress address;
    int port = 0;
};

namespace PluginRouting {

const int commandPort = 49494;
const int aes67ConfigPort = 49495;

// An ASCII command of a plug-in: looked up by name and type in the host's device list.
PluginCommandRoute routeCommand(const taDevices *all, const DanteDevices *dante,
    const QString &devName, taDevice::e_dev_type type);
// An AES67 configuration message: only AES67 devices take one.
PluginCommandRoute routeAES67Command(
    const taDevices *all, const QString &devName, taDevice::e_dev_type type);

// When set, takes every routed command instead of the hubs (a test stands in for a device).
extern std::function<void(const PluginCommandRoute &route, const QByteArray &bytes)> sendHook;

} // namespace PluginRouting
