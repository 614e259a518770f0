#include "VelmarDanteRouter.h"

#include "RouterModel.h"
#include "VelmarDanteThread.h"

#include <QCoreApplication>

namespace {
constexpr int kRestartMs = 7000;
}

VelmarDanteRouter::VelmarDanteRouter(VelmarDanteThread *thread)
    : QObject(thread)
    , m_thread(thread)
    , m_mutex(new QRecursiveMutex)
{
    if (m_thread)
        emit m_thread->logData(QStringLiteral("VelmarDanteRouter Constructor"));
    connect(this, &VelmarDanteRouter::sendStopRouting, this,
            &VelmarDanteRouter::stopDeviceRouting, Qt::DirectConnection);
    connect(this, &VelmarDanteRouter::sendStartRouting, this,
            &VelmarDanteRouter::startDeviceRouting, Qt::DirectConnection);
}

VelmarDanteRouter::~VelmarDanteRouter()
{
    disconnect(this, &VelmarDanteRouter::sendStopRouting, this,
               &VelmarDanteRouter::stopDeviceRouting);
    disconnect(this, &VelmarDanteRouter::sendStartRouting, this,
               &VelmarDanteRouter::startDeviceRouting);
    QThread *receiver = QCoreApplication::instance() ? QCoreApplication::instance()->thread()
                                                     : nullptr;
    {
        QMutexLocker lock(m_mutex.data());
        for (RouterModel *model : qAsConst(m_models)) {
            stopDeviceRouting(model->deviceName);
            model->retire(receiver);
        }
        m_models.clear();
    }
    if (m_thread)
        emit m_thread->logData(QStringLiteral("VelmarDanteRouter De-Constructor"));
}

aud_error_t VelmarDanteRouter::open()
{
    return m_dcl ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE;
}

QVector<RouterModel *> VelmarDanteRouter::models() const
{
    QMutexLocker lock(m_mutex.data());
    return m_models;
}

RouterModel *VelmarDanteRouter::findModel(const QString &name) const
{
    for (RouterModel *model : m_models) {
        if (model->deviceName == name)
            return model;
    }
    return nullptr;
}

aud_error_t VelmarDanteRouter::startDeviceRouting(QString name)
{
    QMutexLocker lock(m_mutex.data());
    RouterModel *model = findModel(name);
    if (!model) {
        model = new RouterModel(m_mutex);
        model->deviceName = name;
        model->closed = true;
        m_models.append(model);
    }
    if (!model->closed)
        return static_cast<aud_error_t>(-1);
    model->restartDeadline.setRemainingTime(kRestartMs);
    // Opening a routed device needs the routing client, which the library lacks so far.
    return AUD_ERR_NOTSUPPORTED;
}

aud_error_t VelmarDanteRouter::stopDeviceRouting(QString name)
{
    QMutexLocker lock(m_mutex.data());
    if (RouterModel *model = findModel(name))
        model->closed = true;
    return AUD_SUCCESS;
}

void VelmarDanteRouter::markStale(QString name)
{
    QMutexLocker lock(m_mutex.data());
    RouterModel *model = findModel(name);
    if (model && !model->closed)
        model->stalePending = true;
}

void VelmarDanteRouter::m_poll_changes()
{
    QStringList restart;
    {
        QMutexLocker lock(m_mutex.data());
        for (RouterModel *model : qAsConst(m_models)) {
            if (!model->closed && model->restartDeadline.hasExpired())
                restart << model->deviceName;
        }
    }
    for (const QString &name : qAsConst(restart)) {
        emit sendStopRouting(name);
        emit sendStartRouting(name);
    }
}

void VelmarDanteRouter::rxSubscribe(QString rxDevName, int rxIdx, QString, QString)
{
    QMutexLocker lock(m_mutex.data());
    RouterModel *model = findModel(rxDevName);
    if (!model || rxIdx < 0 || rxIdx >= model->rxNames.size())
        return;
}

void VelmarDanteRouter::renameRxChan(QString devName, int rxIdx, QString name)
{
    QMutexLocker lock(m_mutex.data());
    RouterModel *model = findModel(devName);
    if (name.isEmpty() || !model || rxIdx < 0 || rxIdx >= model->rxNames.size())
        return;
}

void VelmarDanteRouter::renameTxChan(QString devName, int txIdx, QString name)
{
    QMutexLocker lock(m_mutex.data());
    RouterModel *model = findModel(devName);
    if (name.isEmpty() || !model || txIdx < 0 || txIdx >= model->txNames.size())
        return;
}
