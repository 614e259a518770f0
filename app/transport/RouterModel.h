#pragma once

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QObject>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <dante/dr_routing.h>

#include <array>

class DanteDeviceRoute;

// One routing request in flight: its id (null when the slot is free) and what it was for.
struct RouterRequests
{
    dr_request_id_t id = nullptr;
    char label[64] = {};
};

struct RouterOptions
{
    QString deviceName;
    int queryOnResolve = 1;
};

// What one followed Dante device reports through the routing client. Written on the Dante
// thread under the router's lock; readers on other threads copy under the same lock.
class RouterModel : public QObject
{
    Q_OBJECT
public:
    // The lock is shared with the router, so a retired model still has it.
    explicit RouterModel(QSharedPointer<QRecursiveMutex> lock, QObject *parent = nullptr);
    ~RouterModel() override;

    QRecursiveMutex *lock() const { return m_lock.data(); }

    static constexpr int kRequestSlots = 512;
    std::array<RouterRequests, kRequestSlots> requests;
    int queryOnResolve = 1;
    dr_device_t *device = nullptr;
    uint16_t txCount = 0;
    uint16_t rxCount = 0;
    dr_txchannel_t **txChannels = nullptr;
    dr_rxchannel_t **rxChannels = nullptr;
    QString deviceName;
    QHostAddress address;
    QVector<QString> txNames;
    QVector<QString> rxNames;
    QVector<quint32> txRates;
    QVector<quint32> rxRates;
    QVector<DanteDeviceRoute *> routes;
    QVector<int> txFlowCounts;
    bool closed = true;
    QDeadlineTimer restartDeadline;
    int rxLatency = 0;
    bool stalePending = false;
    // The next component of a paced stale update under way, -1 when none is.
    int staleNext = -1;
    int staleRun = 0;

    // Updates (or appends) the route of receive channel index; true when it changed.
    bool setRoute(int index, const QString &txDevice, const QString &txChannel, quint8 status);

    // A closed router hands its models to the thread that receives their signals; that side
    // deletes them (takeRetired) once no record points into them any more.
    void retire(QThread *receiverThread);
    static QVector<RouterModel *> takeRetired();

private:
    QSharedPointer<QRecursiveMutex> m_lock;
};
