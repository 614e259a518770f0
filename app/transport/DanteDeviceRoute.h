#pragma once

#include <QObject>
#include <QString>

// Where one receive channel takes its audio from.
class DanteDeviceRoute : public QObject
{
    Q_OBJECT
public:
    explicit DanteDeviceRoute(QObject *parent = nullptr);

    int rxChannel() const { return m_rxChannel; }
    void setRxChannel(int channel) { m_rxChannel = channel; }
    QString txDevice() const { return m_txDevice; }
    void setTxDevice(const QString &device) { m_txDevice = device; }
    QString txChannel() const { return m_txChannel; }
    void setTxChannel(const QString &channel) { m_txChannel = channel; }
    quint8 status() const { return m_status; }
    void setStatus(quint8 status) { m_status = status; }

    // Rewrites all three when any differs; true when something changed.
    bool update(const QString &txDevice, const QString &txChannel, quint8 status);

private:
    int m_rxChannel = 0;
    QString m_txDevice = QStringLiteral("");
    QString m_txChannel = QStringLiteral("");
    quint8 m_status = 0;
};
