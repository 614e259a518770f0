#include "DanteDeviceRoute.h"

DanteDeviceRoute::DanteDeviceRoute(QObject *parent)
    : QObject(parent)
{ }

bool DanteDeviceRoute::update(const QString &txDevice, const QString &txChannel, quint8 status)
{
    // The routing client gives no text for an unsubscribed channel: keep it empty, not null.
    const QString device = txDevice.isNull() ? QStringLiteral("") : txDevice;
    const QString channel = txChannel.isNull() ? QStringLiteral("") : txChannel;
    QMutexLocker lock(&m_lock);
    if (device == m_txDevice && channel == m_txChannel && status == m_status)
        return false;
    m_txDevice = device;
    m_txChannel = channel;
    m_status = status;
    return true;
}
