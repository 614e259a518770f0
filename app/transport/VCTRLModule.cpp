/*
 * Holds the control device list, runs a status thread, and reports how many devices there are and
 * how many are absent. init() starts the worker and waits on the start gate; refresh() and
 * changeNetwork() stop it and go through readyForRefresh(), which empties the list and starts a
 * new worker once the old pointer is null. List changes update the counts, while commands are
 * passed on to the worker.
 */
#include "VCTRLModule.h"

#include "VelmarCtrlStatus.h"
#include "VelmarHubSupport.h"

#include <QMutexLocker>

VCTRLModule::VCTRLModule(int networkIndex, QWidget *parent)
    : QWidget(parent)
    , m_networkIndex(networkIndex)
{
    m_devices.clear();
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(RetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &VCTRLModule::readyForRefresh);
    connect(&m_devices, &VCTRLDevices::VCTRLDevicesDataChanged, this,
        &VCTRLModule::handleDeviceDataChanged);
}

VCTRLModule::~VCTRLModule()
{
    {
        QMutexLocker locker(&m_hubLock);
        if (m_worker) {
            m_worker->quit();
            m_worker->wait();
        }
    }
    m_retryTimer.stop();
    // Deleted explicitly, though it is a child of this widget: children are otherwise destroyed
    // after the members, including m_startGate, whose address the worker was given.
    delete m_worker;
    m_worker = nullptr;
}

void VCTRLModule::init()
{
    m_initialised = true;
    if (m_networkIndex <= 0)
        return;
    QMutexLocker locker(&m_hubLock);
    if (m_worker)
        return;
    m_worker = new VelmarCtrlStatus(m_networkIndex, this);
    m_worker->setStartGate(&m_startGate);
    connect(m_worker, &QThread::finished, this, &VCTRLModule::handleVCTRLStatusFinished,
        Qt::QueuedConnection);
    m_worker->start(QThread::InheritPriority);
    m_startGate.acquire();
}

void VCTRLModule::clean()
{
    {
        QMutexLocker locker(&m_hubLock);
        if (m_worker) {
            m_worker->quit();
            m_worker->wait();
        }
    }
    readyForRefresh();
}

void VCTRLModule::refresh()
{
    // Marked first, so a hub with nothing to stop restarts at once.
    m_refreshPending = true;
    clean();
}

void VCTRLModule::changeNetwork(int idx)
{
    m_networkIndex = idx;
    refresh();
}

void VCTRLModule::handleVCTRLStatusFinished()
{
    finishWorker(this, sender(), m_worker, &VCTRLModule::handleVCTRLStatusFinished);
}

void VCTRLModule::readyForRefresh()
{
    if (m_worker) {
        m_retryTimer.start();
        return;
    }
    m_retryTimer.stop();
    // Counts down so that taking out a row leaves the lower indices valid: three records give 2,
    // 1, 0. The signals go out before the list is emptied and without its lock being taken here.
    for (int i = m_devices.devices().size() - 1; i >= 0; --i) {
        emit m_devices.VCTRLDevicesDevRemoved(i);
        emit m_devices.VCTRLDevicesDevDeleted(i);
    }
    {
        QMutexLocker listLocker(m_devices.listLock());
        m_devices.clear();
    }
    if (m_refreshPending) {
        m_refreshPending = false;
        emit VCTRLModuleRefreshed();
        m_devices.emitDevicesChanged();
        init();
    }
}

void VCTRLModule::sendControlCommand(
    QString deviceName, QByteArray bytes, QHostAddress address, int port)
{
    // Without a worker the command is dropped.
    if (m_worker)
        m_worker->queueControlDatagram(deviceName, bytes, address, port);
}

// As the AES67 hub: every presence change comes with the list's notice for that record.
void VCTRLModule::handleDeviceDataChanged(VCTRLDevice *dev)
{
    // Noted before counting, since count() returns the running tally when the number of records is
    // unchanged: with one of three absent, a second going absent makes 2.
    m_absent.note(dev);
    const QVector<taDevice *> all = m_devices.devices();
    const int absent = m_absent.count(all);
    emit VCTRLThreadsDevCnt(all.size());
    emit VCTRLThreadsDevErrCnt(absent);
}

void VCTRLModule::actionDeleteDevice()
{
    VCTRLDevice *dev = recordOfAction(sender(), m_devices.ctrlDeviceList(), m_devices);
    if (!dev)
        return;
    const QString name = dev->name();
    emit logData(QStringLiteral("Removed VCTRL Device [") + name + QStringLiteral("]."));
    int index = -1;
    bool found = false;
    {
        QMutexLocker locker(&m_hubLock);
        // The signal carries a row index, so the record is looked up again by name; if it is gone,
        // nothing is emitted.
        found = m_devices.findByName(name, &index) != nullptr;
    }
    // Emitted after the lock, as the AES67 hub does.
    if (found)
        emit m_devices.VCTRLDevicesDevDeleted(index);
}
