#pragma once

#include <QString>

class DanteDeviceRoute;
class RouterModel;

// The routing types belong to the transport; records and trees read them only through these
// readers, which the transport installs once at start-up. Without them a route shows no text
// and no router model matches a record.
struct DanteRoutingReaders
{
    QString (*routeTxDevice)(const DanteDeviceRoute *route) = nullptr;
    QString (*routeTxChannel)(const DanteDeviceRoute *route) = nullptr;
    QString (*routerDeviceName)(const RouterModel *router) = nullptr;
};

namespace DanteRoutingAccess {

void setReaders(const DanteRoutingReaders &readers);
bool hasRouteReaders();
QString txDevice(const DanteDeviceRoute *route);
QString txChannel(const DanteDeviceRoute *route);
// Empty for a null router or when no reader is installed.
QString routerDeviceName(const RouterModel *router);

} // namespace DanteRoutingAccess
