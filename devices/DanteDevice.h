/*
 * Declares the record for one Dante device: identity, channel names, routes, flows, rates,
 * versions and lock state on top of taDevice. Getters read members directly and setters replace
 * whole values. DanteDevices links itself in when it adds a new record, and the channel slots fill
 * in the router model once its device name matches.
 */
#pragma once

#include "taDevice.h"

#include <QVector>

/* Held by pointer only, so the full types are not needed; route and router details are read
   through DanteRoutingAccess. */
class DanteDevices;
class DanteDeviceRoute;
class DevDisco;
class RouterModel;

class DanteDevice : public taDevice
{
    Q_OBJECT
public:
    explicit DanteDevice(QObject *parent = nullptr);

    DevDisco *discoveryMachine() const { return m_discoveryMachine; }
    int discoveryState() const { return m_discoveryState; }
    DanteDevices *danteDevices() const { return m_danteDevices; }
    DanteDevices *danteDeviceList() const { return m_danteDevices; }
    taDevices *danteList() const;
    QString vendorId() const { return m_vendorId; }
    QString danteModel() const { return m_danteModel; }
    int commandTransport() const { return m_commandTransport; }
    QString defaultName() const { return m_defaultName; }
    quint32 danteSoftwareVersion() const { return m_danteSoftwareVersion; }
    quint32 danteFirmwareVersion() const { return m_danteFirmwareVersion; }
    /* The vector getters return implicitly shared copies, so a caller's copy stays unchanged when
       a setter later replaces the member. */
    QVector<QString> txChannelNames() const { return m_txChannelNames; }
    QVector<QString> rxChannelNames() const { return m_rxChannelNames; }
    QVector<DanteDeviceRoute *> rxChannelRoutes() const { return m_rxChannelRoutes; }
    QVector<int> txFlows() const { return m_txFlows; }
    QVector<quint32> txSampleRates() const { return m_txSampleRates; }
    QVector<quint32> rxSampleRates() const { return m_rxSampleRates; }
    RouterModel *routerModel() const { return m_routerModel; }
    quint8 pendingUdpCommands() const { return m_pendingUdpCommands; }
    quint32 capabilities() const { return m_capabilities; }
    quint32 danteCapabilities() const { return m_danteCapabilities; }
    int rxLatency() const { return m_rxLatency; }
    int upgradeType() const { return m_upgradeType; }
    bool isDanteLocked() const { return m_danteLocked; }

    void setDiscoveryMachine(DevDisco *machine);
    void setDiscoveryState(int state);
    void setDanteDevices(DanteDevices *list);
    void setVendorId(const QString &id);
    void setDanteModel(const QString &model);
    void setCommandTransport(int transport);
    void setDefaultName(const QString &name);
    void setDanteSoftwareVersion(quint32 version);
    void setDanteFirmwareVersion(quint32 version);
    void setTxChannelNames(const QVector<QString> &names);
    void setRxChannelNames(const QVector<QString> &names);
    void setRxChannelRoutes(const QVector<DanteDeviceRoute *> &routes);
    void setTxFlows(const QVector<int> &flows);
    void setTxSampleRates(const QVector<quint32> &rates);
    void setRxSampleRates(const QVector<quint32> &rates);
    void setPendingUdpCommands(quint8 count);
    void setCapabilities(quint32 caps);
    void setDanteCapabilities(quint32 caps);
    void setRxLatency(int latency);
    void setUpgradeType(int type);
    void setDanteLocked(bool locked);

public slots:
    /* Both slots run the same takeRouter and do not read the channels from the model. */
    void rxChannelsChanged(RouterModel *router);
    void txChannelsChanged(RouterModel *router);

private:
    void takeRouter(RouterModel *router);

    DevDisco *m_discoveryMachine = nullptr;
    int m_discoveryState = 0;
    /* Null until setDanteDevices is called, as DanteDevices does for a new record. */
    DanteDevices *m_danteDevices = nullptr;
    QString m_vendorId;
    QString m_danteModel;
    int m_commandTransport = 0;
    QString m_defaultName;
    quint32 m_danteSoftwareVersion = 0;
    quint32 m_danteFirmwareVersion = 0;
    QVector<QString> m_txChannelNames;
    QVector<QString> m_rxChannelNames;
    /* Copying this vector copies pointers, not routes, and the record does not delete them. */
    QVector<DanteDeviceRoute *> m_rxChannelRoutes;
    QVector<int> m_txFlows;
    QVector<quint32> m_txSampleRates;
    QVector<quint32> m_rxSampleRates;
    /* Not owned here; a router without a matching name does not replace it. */
    RouterModel *m_routerModel = nullptr;
    /* Eight bits wide, so a count above 255 wraps on conversion. */
    quint8 m_pendingUdpCommands = 0;
    quint32 m_capabilities = 0;
    quint32 m_danteCapabilities = 0;
    int m_rxLatency = 0;
    int m_upgradeType = 0;
    bool m_danteLocked = false;
};
