#pragma once

#include <dante/dr_routing.h>

#include <QHash>
#include <QObject>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QVector>

class RouterModel;
class VelmarDanteThread;

// The program's routing client: one model per followed Dante device, kept current from what
// the device reports, with renames and subscriptions on request. Lives on the Dante thread.
class VelmarDanteRouter : public QObject
{
    Q_OBJECT
public:
    explicit VelmarDanteRouter(VelmarDanteThread *thread);
    ~VelmarDanteRouter() override;

    void setLibrary(dcl_t *dcl) { m_dcl = dcl; }
    aud_error_t open();
    QVector<RouterModel *> models() const;

signals:
    void deviceNetworkInfo(RouterModel *router);
    void txChannelNamesChanged(RouterModel *router);
    void rxChannelNamesChanged(RouterModel *router);
    void rxChannelRoutesChanged(RouterModel *router);
    void txChannelSampleRatesChanged(RouterModel *router);
    void rxChannelSampleRatesChanged(RouterModel *router);
    void devRxLatencyChanged(RouterModel *router);
    void devTxFlowsChanged(RouterModel *router);
    void deviceRemoved(QString dev_name);
    void sendStopRouting(QString dev_name);
    void sendStartRouting(QString dev_name);
    void deviceIsAlive(QString dev_name);

public slots:
    void m_poll_changes();
    void rxSubscribe(QString rxDevName, int rxIdx, QString txDevName, QString txChannelName);
    void renameRxChan(QString devName, int rxIdx, QString name);
    void renameTxChan(QString devName, int txIdx, QString name);
    aud_error_t startDeviceRouting(QString name);
    aud_error_t stopDeviceRouting(QString name);
    void markStale(QString name);

private:
    static void onChanged(dr_device_t *device, uint32_t changes);
    static void onRequestDone(dr_device_t *device, dr_request_id_t id, aud_error_t result);
    RouterModel *findModel(const QString &name) const;
    RouterModel *modelOf(const dr_device_t *device) const;
    void log(const QString &text);
    void stateChanged(RouterModel *model);
    void changed(RouterModel *model, uint32_t changes);
    void updateStale(RouterModel *model);
    void updateStaleFrom(RouterModel *model, int first);
    void updateTxNames(RouterModel *model);
    void updateRxNames(RouterModel *model);
    void updateTxRates(RouterModel *model);
    void updateRxRates(RouterModel *model);
    void updateRoutes(RouterModel *model);
    void updateTxFlows(RouterModel *model);
    bool isActive(const RouterModel *model) const;
    // Takes a free request slot for call(&slot id); the slot is freed again when refused.
    template <typename Call> aud_error_t request(RouterModel *model, const char *label, Call call);

    VelmarDanteThread *m_thread;
    QSharedPointer<QRecursiveMutex> m_mutex;
    dcl_t *m_dcl = nullptr;
    dr_devices_t *m_client = nullptr;
    QVector<RouterModel *> m_models;
    // The models by device name and by open device, so that a device's report or request finds
    // its model at once however many devices are followed.
    QHash<QString, RouterModel *> m_byName;
    QHash<const dr_device_t *, RouterModel *> m_byDevice;
};
