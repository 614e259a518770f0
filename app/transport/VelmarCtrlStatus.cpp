/*
 * Handles replies and status multicasts of the control devices for the VCTRLModule hub. A status
 * datagram is matched to a device by sender address and stored under the list lock, then presence
 * and alive time are updated in a call queued to the device's thread. Its bytes travel on through
 * DeviceStatusResponse and StatusResponse to the hub, without being decoded here.
 */
#include "VelmarCtrlStatus.h"

#include "VCTRLDevices.h"
#include "VCTRLModule.h"

#include <QUdpSocket>

// The hub must be a VCTRLModule, as the cast is not checked at run time.
VelmarCtrlStatus::VelmarCtrlStatus(int networkIndex, QObject *hub)
    : VelmarUdpWorker(networkIndex, hub)
    , m_hub(static_cast<VCTRLModule *>(hub))
{
    m_statusPort = StatusPort;
}

taDevices *VelmarCtrlStatus::deviceList() const
{
    return m_hub->getVCTRLDevices();
}

void VelmarCtrlStatus::log(const QString &text)
{
    emit m_hub->logData(text);
}

void VelmarCtrlStatus::connectResults()
{
    // Queued, so the hub raises its signals on its own thread. disconnectResults() has to name the
    // same three pairs.
    connect(this, &VelmarCtrlStatus::commandControlResponse, m_hub,
        &VCTRLModule::commandControlResponse, Qt::QueuedConnection);
    connect(this, &VelmarCtrlStatus::commandConfigResponse, m_hub,
        &VCTRLModule::commandConfigResponse, Qt::QueuedConnection);
    connect(this, &VelmarCtrlStatus::StatusResponse, m_hub, &VCTRLModule::StatusResponse,
        Qt::QueuedConnection);
}

void VelmarCtrlStatus::disconnectResults()
{
    disconnect(this, &VelmarCtrlStatus::commandControlResponse, m_hub,
        &VCTRLModule::commandControlResponse);
    disconnect(
        this, &VelmarCtrlStatus::commandConfigResponse, m_hub, &VCTRLModule::commandConfigResponse);
    disconnect(this, &VelmarCtrlStatus::StatusResponse, m_hub, &VCTRLModule::StatusResponse);
}

void VelmarCtrlStatus::noteSent(taDevice *device, Channel channel, const QByteArray &)
{
    // The empty action means that a send is counted and nothing more; no pending state is kept.
    countSent(static_cast<VCTRLDevice *>(device), channel, [] {});
}

void VelmarCtrlStatus::openStatusSocket()
{
    // Bind and join results are not reported for the control devices.
    m_statusSocket = openMulticastSocket(m_statusPort, QString(), QString());
    // Unique because this object is both sender and receiver and may open a socket more than once;
    // a second connection would double each status.
    connect(this, &VelmarCtrlStatus::DeviceStatusResponse, this,
        &VelmarCtrlStatus::handleStatusDataGram, Qt::UniqueConnection);
    connect(
        m_statusSocket, &QUdpSocket::readyRead, this, &VelmarCtrlStatus::readPendingStatusDataGram);
    connect(m_statusSocket, &QUdpSocket::errorOccurred, this,
        &VelmarCtrlStatus::handleStatusSocketError);
}

void VelmarCtrlStatus::closeStatusSocket()
{
    closeMulticastSocket(m_statusSocket);
}

void VelmarCtrlStatus::handleControlDataGram(QString dev_name, QByteArray bytes)
{
    log(QString::fromUtf8(bytes));
    emit commandControlResponse(dev_name, bytes);
}

void VelmarCtrlStatus::readPendingStatusDataGram()
{
    readSocket(m_statusSocket,
        [this](const QByteArray &bytes, const QHostAddress &sender) { takeStatus(sender, bytes); });
}

void VelmarCtrlStatus::takeStatus(const QHostAddress &sender, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    VCTRLDevices *list = m_hub->getVCTRLDevices();
    // Stays locked until the function returns, including while DeviceStatusResponse is emitted.
    QMutexLocker listLocker(list->listLock());
    VCTRLDevice *dev = list->findByAddress(sender);
    if (!dev)
        return;
    // Has to be compared before the new bytes overwrite the old ones.
    const bool bytesChanged = bytes != dev->statusData();
    if (bytesChanged)
        dev->setStatusData(bytes);
    // Bound to the device, so the call is discarded if the device is deleted before it runs.
    QMetaObject::invokeMethod(
        dev,
        [dev, list, bytesChanged] {
            // A local copy, because the captured value cannot be changed inside the lambda.
            bool changed = bytesChanged;
            if (!dev->isPresent()) {
                dev->setPresent(true);
                // A device that comes back with the same bytes still counts as changed, and one
                // that returns with new bytes is announced once, not twice.
                changed = true;
            }
            if (changed)
                emit list->VCTRLDevicesDataChanged(dev);
            // Outside the change test, so an identical status also renews the alive time.
            dev->setAliveTimeout(AliveMs);
        },
        Qt::QueuedConnection);
    emit DeviceStatusResponse(dev->name(), bytes);
}

void VelmarCtrlStatus::handleStatusDataGram(QString dev_name, QByteArray bytes)
{
    emit StatusResponse(dev_name, bytes);
}

void VelmarCtrlStatus::handleStatusSocketError(QAbstractSocket::SocketError err)
{
    // Tolerates a socket pointer that is already null.
    log(QStringLiteral("Status socket had error(%1) : %2")
            .arg(int(err))
            .arg(m_statusSocket ? m_statusSocket->errorString() : QString()));
}
