/*
 * Stores what is known about one Dante device and tells listeners about updates. The descriptive
 * setters store first and then emit DataChanged, so a slot reads the new value; they emit even
 * when the value is equal. The discovery machine, discovery state, owning list and pending command
 * count are set without a signal. Router updates arrive through two slots that share takeRouter.
 */
#include "DanteDevice.h"

#include "DanteDevices.h"
#include "DanteRoutingAccess.h"

namespace {
// Replaces the stored vector unless it already shares the argument's data.
template <typename T> void replaceVector(QVector<T> &stored, const QVector<T> &given)
{
    // Compares storage, not contents: an equal but separate vector is still assigned.
    if (!stored.isSharedWith(given))
        stored = given;
}
} // namespace

DanteDevice::DanteDevice(QObject *parent)
    : taDevice(parent)
{
    // DanteDevices lists and casts records by this type.
    setDevType(DEV_TYPE_DANTE);
}

taDevices *DanteDevice::danteList() const
{
    // Defined here because the header only forward-declares DanteDevices, and the conversion to
    // its base needs the full class.
    return m_danteDevices;
}

void DanteDevice::setDiscoveryMachine(DevDisco *machine)
{
    m_discoveryMachine = machine;
}

void DanteDevice::setDiscoveryState(int state)
{
    m_discoveryState = state;
}

void DanteDevice::setDanteDevices(DanteDevices *list)
{
    m_danteDevices = list;
}

void DanteDevice::setVendorId(const QString &id)
{
    m_vendorId = id;
    emit DataChanged();
}

void DanteDevice::setDanteModel(const QString &model)
{
    // Keeps at most the first 8 characters.
    m_danteModel = model.left(8);
    emit DataChanged();
}

void DanteDevice::setCommandTransport(int transport)
{
    m_commandTransport = transport;
    emit DataChanged();
}

void DanteDevice::setDefaultName(const QString &name)
{
    m_defaultName = name;
    emit DataChanged();
}

void DanteDevice::setDanteSoftwareVersion(quint32 version)
{
    m_danteSoftwareVersion = version;
    emit DataChanged();
}

void DanteDevice::setDanteFirmwareVersion(quint32 version)
{
    m_danteFirmwareVersion = version;
    emit DataChanged();
}

void DanteDevice::setTxChannelNames(const QVector<QString> &names)
{
    replaceVector(m_txChannelNames, names);
    emit DataChanged();
}

void DanteDevice::setRxChannelNames(const QVector<QString> &names)
{
    replaceVector(m_rxChannelNames, names);
    emit DataChanged();
}

void DanteDevice::setRxChannelRoutes(const QVector<DanteDeviceRoute *> &routes)
{
    replaceVector(m_rxChannelRoutes, routes);
    emit DataChanged();
}

void DanteDevice::setTxFlows(const QVector<int> &flows)
{
    replaceVector(m_txFlows, flows);
    emit DataChanged();
}

void DanteDevice::setTxSampleRates(const QVector<quint32> &rates)
{
    replaceVector(m_txSampleRates, rates);
    emit DataChanged();
}

void DanteDevice::setRxSampleRates(const QVector<quint32> &rates)
{
    replaceVector(m_rxSampleRates, rates);
    emit DataChanged();
}

void DanteDevice::setPendingUdpCommands(quint8 count)
{
    m_pendingUdpCommands = count;
}

void DanteDevice::setCapabilities(quint32 caps)
{
    m_capabilities = caps;
    emit DataChanged();
}

void DanteDevice::setDanteCapabilities(quint32 caps)
{
    m_danteCapabilities = caps;
    emit DataChanged();
}

void DanteDevice::setRxLatency(int latency)
{
    m_rxLatency = latency;
    emit DataChanged();
}

void DanteDevice::setUpgradeType(int type)
{
    m_upgradeType = type;
    emit DataChanged();
}

void DanteDevice::setDanteLocked(bool locked)
{
    m_danteLocked = locked;
    emit DataChanged();
}

// Adopts the router model if it names this device; another device's router, or null, leaves the
// stored pointer alone. DataChanged goes out in each case.
void DanteDevice::takeRouter(RouterModel *router)
{
    const QString routerName = DanteRoutingAccess::routerDeviceName(router);
    // The null test matters because Qt treats a null and an empty string as equal: without it, a
    // missing reader would match a record with no name.
    if (!routerName.isNull() && routerName == name())
        m_routerModel = router;
    emit DataChanged();
}

void DanteDevice::rxChannelsChanged(RouterModel *router)
{
    takeRouter(router);
}

void DanteDevice::txChannelsChanged(RouterModel *router)
{
    takeRouter(router);
}
