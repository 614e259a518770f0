/*
 * Forwards route and router queries to installed function pointers, giving a null string when the
 * argument or the reader is missing.
 */
#include "DanteRoutingAccess.h"

namespace {
// Shared by the whole process and unlocked, so install readers before other threads query.
DanteRoutingReaders g_readers;
}

void DanteRoutingAccess::setReaders(const DanteRoutingReaders &readers)
{
    g_readers = readers;
}

bool DanteRoutingAccess::hasRouteReaders()
{
    return g_readers.routeTxDevice && g_readers.routeTxChannel;
}

QString DanteRoutingAccess::txDevice(const DanteDeviceRoute *route)
{
    return route && g_readers.routeTxDevice ? g_readers.routeTxDevice(route) : QString();
}

QString DanteRoutingAccess::txChannel(const DanteDeviceRoute *route)
{
    return route && g_readers.routeTxChannel ? g_readers.routeTxChannel(route) : QString();
}

QString DanteRoutingAccess::routerDeviceName(const RouterModel *router)
{
    return router && g_readers.routerDeviceName ? g_readers.routerDeviceName(router) : QString();
}
