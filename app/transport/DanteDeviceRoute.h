#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QString>

// Where one receive channel takes its audio from. The Dante thread rewrites a route while the
// device records that point to it are read on other threads: its texts are read and written
// under a lock of its own.
class DanteDeviceRoute : public QObject
{
    Q_OBJECT
public:
    explicit DanteDeviceRoute(QObject *parent = nullptr);

    int rxChannel() const { return m_rxChannel; }
    void setRxChannel(int channel) { m_rxChannel = channel; }
    QString txDevice() const
    {
        QMutexLocker lock(&m_lock);
        return m_txDevice;
    }
    void setTxDevice(const QString &device)
    {
        QMutexLocker lock(&m_lock);
        m_txDevice = device;
    }
    QString txChannel() const
    {
        QMutexLocker lock(&m_lock);
        return m_txChannel;
    }
    void setTxChannel(const QString &channel)
    {
        QMutexLocker lock(&m_lock);
        m_txChannel = channel;
    }
    quint8 status() const
    {
        QMutexLocker lock(&m_lock);
        return m_status;
    }
    void setStatus(quint8 status)
    {
        QMutexLocker lock(&m_lock);
        m_status = status;
    }

    // Rewrites all three when any differs; true when something changed.
    bool update(const QString &txDevice, const QString &txChannel, quint8 status);

private:
    mutable QMutex m_lock;
    int m_rxChannel = 0;
    QString m_txDevice = QStringLiteral("");
    QString m_txChannel = QStringLiteral("");
    quint8 m_status = 0;
};
