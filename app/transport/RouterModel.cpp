/*
 * Keeps a device's routes, one object per receive channel, and parks closed models in a list
 * shared between threads. The destructor frees the routes; takeRetired() empties the shared list
 * and passes ownership of its models to the caller.
 */
#include "RouterModel.h"

#include "DanteDeviceRoute.h"

#include <QMutex>
#include <QThread>

namespace {
QMutex g_retiredLock;
QVector<RouterModel *> g_retired;
} // namespace

RouterModel::RouterModel(QSharedPointer<QRecursiveMutex> lock, QObject *parent)
    : QObject(parent)
    , m_lock(lock)
{ }

RouterModel::~RouterModel()
{
    qDeleteAll(routes);
}

bool RouterModel::setRoute(
    int index, const QString &txDevice, const QString &txChannel, quint8 status)
{
    for (DanteDeviceRoute *route : qAsConst(routes)) {
        if (route->rxChannel() == index)
            return route->update(txDevice, txChannel, status);
    }
    auto *route = new DanteDeviceRoute;
    route->setRxChannel(index);
    route->update(txDevice, txChannel, status);
    routes.append(route);
    return true;
}

void RouterModel::retire(QThread *receiverThread)
{
    // A QObject with a parent cannot change threads, so the parent is dropped before the move,
    // which must be made from the model's current thread.
    setParent(nullptr);
    if (receiverThread && receiverThread != thread())
        moveToThread(receiverThread);
    QMutexLocker lock(&g_retiredLock);
    g_retired.append(this);
}

QVector<RouterModel *> RouterModel::takeRetired()
{
    QMutexLocker lock(&g_retiredLock);
    QVector<RouterModel *> out;
    out.swap(g_retired);
    return out;
}
