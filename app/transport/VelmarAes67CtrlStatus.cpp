/*
 * Handles the replies and status multicasts of the AES67 devices on behalf of the hub. A status
 * datagram is matched to a listed device by its sender address and stored under the list lock;
 * presence, alive time and refresh signals are then queued to the device's own thread. The
 * datagram goes on through DeviceStatusResponse to handleStatusDataGram(), which extracts the
 * clock master and passes the bytes to the hub. Control and config replies take a shorter path,
 * straight to the response signals that connectResults() ties to the hub.
 */
#include "VelmarAes67CtrlStatus.h"

#include "AES67Devices.h"
#include "AES67Module.h"
#include "AES67Streams.h"

#include <QTimer>
#include <QUdpSocket>

namespace {
constexpr char StatusKind = char(0x80);
constexpr char ExtendedStatusKind = char(0x81);
constexpr char ConfigRead = 0x02;
constexpr int ConfigRequestClearMs = 100;
// Block-1 name indexes for the map values 8 to 15.
constexpr int MapNameIndex[8] = { 8, 9, 10, 11, 16, 17, 18, 19 };
} // namespace

// The hub must be an AES67Module: the cast is not checked at run time, and the device list, the
// log and the results all go through it.
VelmarAes67CtrlStatus::VelmarAes67CtrlStatus(int networkIndex, QObject *hub)
    : VelmarUdpWorker(networkIndex, hub)
    , m_hub(static_cast<AES67Module *>(hub))
{
    m_statusPort = StatusPort;
}

taDevices *VelmarAes67CtrlStatus::deviceList() const
{
    return m_hub->getAES67Devices();
}

void VelmarAes67CtrlStatus::log(const QString &text)
{
    emit m_hub->logData(text);
}

void VelmarAes67CtrlStatus::connectResults()
{
    // Queued, so the hub's signals are raised on the hub's thread and not in the middle of the
    // socket handling.
    connect(this, &VelmarAes67CtrlStatus::commandControlResponse, m_hub,
        &AES67Module::commandControlResponse, Qt::QueuedConnection);
    connect(this, &VelmarAes67CtrlStatus::commandConfigResponse, m_hub,
        &AES67Module::commandConfigResponse, Qt::QueuedConnection);
    connect(this, &VelmarAes67CtrlStatus::StatusResponse, m_hub, &AES67Module::StatusResponse,
        Qt::QueuedConnection);
}

void VelmarAes67CtrlStatus::disconnectResults()
{
    disconnect(this, &VelmarAes67CtrlStatus::commandControlResponse, m_hub,
        &AES67Module::commandControlResponse);
    disconnect(this, &VelmarAes67CtrlStatus::commandConfigResponse, m_hub,
        &AES67Module::commandConfigResponse);
    disconnect(this, &VelmarAes67CtrlStatus::StatusResponse, m_hub, &AES67Module::StatusResponse);
}

void VelmarAes67CtrlStatus::noteSent(taDevice *device, Channel channel, const QByteArray &payload)
{
    auto *dev = static_cast<AES67Device *>(device);
    // A config payload that begins with 0x02 is a read and leaves the pending flag alone; other
    // config payloads, even an empty one, set it.
    const bool markPending = channel == Channel::Config && !payload.startsWith(ConfigRead);
    countSent(dev, channel, [dev, markPending] {
        if (!markPending)
            return;
        dev->setConfigRequestPending(true);
        // The device is the timer's receiver, so a device deleted within these 100 ms is not
        // called.
        QTimer::singleShot(ConfigRequestClearMs, dev, &AES67Device::clearConfigRequest);
    });
}

void VelmarAes67CtrlStatus::openStatusSocket()
{
    m_statusSocket = openMulticastSocket(m_statusPort,
        QStringLiteral("Error binding AES Status multicast port (%1) : %2"),
        QStringLiteral("Error join AES Status multicast port: %1"));
    // Both ends are this object, which can outlive a socket. Without the unique flag, opening the
    // socket again would deliver each datagram twice.
    connect(this, &VelmarAes67CtrlStatus::DeviceStatusResponse, this,
        &VelmarAes67CtrlStatus::handleStatusDataGram, Qt::UniqueConnection);
    connect(m_statusSocket, &QUdpSocket::readyRead, this,
        &VelmarAes67CtrlStatus::readPendingStatusDataGram);
    connect(m_statusSocket, &QUdpSocket::errorOccurred, this,
        &VelmarAes67CtrlStatus::handleStatusSocketError);
}

void VelmarAes67CtrlStatus::closeStatusSocket()
{
    closeMulticastSocket(m_statusSocket);
}

void VelmarAes67CtrlStatus::handleControlDataGram(QString dev_name, QByteArray bytes)
{
    const QString text = QString::fromUtf8(bytes);
    // Acknowledgements stay out of the log but are still forwarded below.
    if (!text.startsWith(QLatin1String("ACK")))
        log(text);
    emit commandControlResponse(dev_name, bytes);
}

void VelmarAes67CtrlStatus::handleConfigDataGram(QString dev_name, QByteArray bytes)
{
    // A block datagram carries at least its marker, format, kind and block number.
    if (bytes.size() >= 4 && bytes.at(0) == 0x00 && bytes.at(2) == 0x02) {
        if (AES67Device *dev = m_hub->getAES67Devices()->findByName(dev_name))
            dev->handleConfigData(bytes);
    }
    // Forwarded whether or not a listed device took the block.
    emit commandConfigResponse(dev_name, bytes);
}

int VelmarAes67CtrlStatus::statusMinimumSize(const QByteArray &status)
{
    // The format byte at index 1 is missing. Returning 2 makes the callers' size test fail for
    // zero or one byte.
    if (status.size() < 2)
        return 2;
    // The clock master takes eight bytes, from offset 4 in formats below 3 and from offset 8
    // otherwise, hence 4 + 8 = 12 and 8 + 8 = 16.
    return quint8(status.at(1)) < 3 ? 12 : 16;
}

QString VelmarAes67CtrlStatus::clockMasterText(const QByteArray &status)
{
    // The null string tells handleStatusDataGram() that there is no master to announce.
    if (status.isEmpty() || status.at(0) != StatusKind || status.size() < statusMinimumSize(status))
        return QString();
    const int at = quint8(status.at(1)) < 3 ? 4 : 8;
    QStringList parts;
    // Each byte becomes two lower-case hex digits, so 0x0A is written as 0a.
    for (int i = 0; i < 8; ++i)
        parts << QStringLiteral("%1").arg(quint8(status.at(at + i)), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(':'));
}

QStringList VelmarAes67CtrlStatus::streamChannelNames(
    const QStringList &names, const QVector<QVector<qint8>> &maps)
{
    QStringList out;
    if (maps.isEmpty())
        return out;
    const QVector<qint8> &first = maps.first();
    for (int i = 0; i < 8 && i < first.size(); ++i) {
        const int v = first.at(i);
        // Values outside 8 to 15 have no entry in MapNameIndex. They are skipped, so the result
        // can be shorter than the map.
        if (v < 8 || v > 15)
            continue;
        // Map value 13 reads entry 5, which is name index 17. The size test that follows drops it
        // when block 1 has brought fewer than 18 names.
        const int idx = MapNameIndex[v - 8];
        if (idx < names.size())
            out << names.at(idx);
    }
    return out;
}

void VelmarAes67CtrlStatus::readPendingStatusDataGram()
{
    readSocket(m_statusSocket,
        [this](const QByteArray &bytes, const QHostAddress &sender) { takeStatus(sender, bytes); });
}

void VelmarAes67CtrlStatus::takeStatus(const QHostAddress &sender, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    AES67Devices *list = m_hub->getAES67Devices();
    // Held until the function returns, so a slot connected directly to DeviceStatusResponse runs
    // with the list locked.
    QMutexLocker listLocker(list->listLock());
    AES67Device *dev = list->findByAddress(sender);
    if (!dev)
        return;
    if (bytes.at(0) == StatusKind) {
        // A truncated status is dropped whole: it is not stored, does not renew the alive time and
        // is not forwarded.
        if (bytes.size() < statusMinimumSize(bytes))
            return;
        AES67Streams *streams = m_hub->getAES67Streams();
        // Names are worked out only if this sender also has a stream.
        if (streams->findByAddress(sender)) {
            const QStringList names = streamChannelNames(
                dev->configSection1().names(), dev->configSection4().channelMaps());
            // Looked up again on the list's thread, where streams are deleted.
            if (!names.isEmpty())
                QMetaObject::invokeMethod(
                    streams,
                    [streams, sender, names] {
                        if (AES67Stream *stream = streams->findByAddress(sender))
                            stream->setChannelNames(names);
                    },
                    Qt::QueuedConnection);
        }
        // Compared before storing, since afterwards the two would be equal. The result travels
        // into the queued call.
        const bool changed = bytes != dev->statusData();
        if (changed)
            dev->setStatusData(bytes);
        // With the device as context, the call runs on the device's thread and is discarded if the
        // device is deleted first.
        QMetaObject::invokeMethod(
            dev,
            [dev, list, changed] {
                if (!dev->isPresent()) {
                    dev->setPresent(true);
                    emit list->AES67DevicesDataChanged(dev);
                }
                if (changed)
                    emit dev->discoRefresh();
                // Renewed by unchanged datagrams too, so a device that keeps repeating the same
                // status stays alive.
                dev->setAliveTimeout(AliveMs);
            },
            Qt::QueuedConnection);
    } else if (bytes.at(0) == ExtendedStatusKind) {
        // Extended status is only stored; presence and alive time depend on the 0x80 kind.
        dev->setExtendedStatusData(bytes);
    }
    // Reached by kinds other than these two as well, which are forwarded without being stored.
    emit DeviceStatusResponse(dev->name(), bytes);
}

void VelmarAes67CtrlStatus::handleStatusDataGram(QString dev_name, QByteArray bytes)
{
    const QString master = clockMasterText(bytes);
    if (!master.isNull())
        emit AesClkMaster(master);
    emit StatusResponse(dev_name, bytes);
}

void VelmarAes67CtrlStatus::handleStatusSocketError(QAbstractSocket::SocketError err)
{
    // The error text is left empty if the socket pointer is already null.
    log(QStringLiteral("Status socket had error(%1) : %2")
            .arg(int(err))
            .arg(m_statusSocket ? m_statusSocket->errorString() : QString()));
}
