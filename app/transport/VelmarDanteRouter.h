#pragma once

#include <dante/aud_error.h>
#include <dante/dante_runtime.h>

#include <QObject>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QVector>

class RouterModel;
class VelmarDanteThread;

// Follows the routing of the Dante devices the module asks for, one model per device.
// The routing client itself is not in the library yet: models are kept and requests checked,
// but no device is opened.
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
    RouterModel *findModel(const QString &name) const;

    VelmarDanteThread *m_thread;
    QSharedPointer<QRecursiveMutex> m_mutex;
    dcl_t *m_dcl = nullptr;
    QVector<RouterModel *> m_models;
};
