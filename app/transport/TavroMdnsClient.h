#pragma once

#include <qmdnsengine/service.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QNetworkAddressEntry>
#include <QThread>

class QSemaphore;
class QTimer;
class VelmarMdnsClient;
class taDevice;
namespace QMdnsEngine {
class Server;
}

// The discovery thread of "_velmar-ad._udp.local." on the chosen interface: sorts each
// resolved service into an AES67, control or compromised device record.
class TavroMdnsClient : public QThread
{
    Q_OBJECT
public:
    static constexpr int RefreshMs = 1000;

    TavroMdnsClient(
        int networkIndex, int typeLength, const char *serviceType, QObject *parent = nullptr);

    virtual void setStartGate(QSemaphore *gate);
    virtual bool isStarted() const { return m_started; }

    // A fresh AES67 or control record of the TXT record's family, null for any other family.
    static taDevice *recordFor(
        const QMap<QByteArray, QByteArray> &txt, const QString &name, const QHostAddress &address);
    static bool inSubnets(const QHostAddress &address, const QList<QNetworkAddressEntry> &entries);

signals:
    void runSignal();
    void stopSignal();
    void logData(QString text);
    void refreshDevices();
    void addAesDevice(taDevice *device);
    void addVCTRLDevice(taDevice *device);
    void addVCompromisedDevice(taDevice *device);
    void removeAesDevice(QString dev_name, QString mac_address);
    void removeVCTRLDevice(QString dev_name, QString mac_address);
    void removeVCompromisedDevice(QString dev_name, QString mac_address);
    void removeAesCompromisedDev(QString dev_name, QString mac_address);
    void removeVCTRLCompromisedDev(QString dev_name, QString mac_address);

public slots:
    virtual void startup();
    virtual void stopping();
    virtual void onServiceAdded(QMdnsEngine::Service service, QHostAddress addr);
    virtual void onServiceUpdated(QMdnsEngine::Service service);
    virtual void onServiceRemoved(QMdnsEngine::Service service);
    // A listed device's host took a new address: listed again there, as on first sight.
    virtual void onServiceAddressChanged(QMdnsEngine::Service service, QHostAddress addr);
    virtual void refreshTimerHandler();

protected:
    void run() override;

private:
    const QList<QNetworkAddressEntry> &interfaceEntries();
    // Hands the record of the service at addr to its list; whether it went to the AES67 or
    // control list (false: the compromised list, or none), with its MAC address in *mac.
    bool list(const QMdnsEngine::Service &service, const QHostAddress &addr, QString *mac = nullptr);

    bool m_started = false;
    int m_networkIndex;
    QSemaphore *m_startGate = nullptr;
    VelmarMdnsClient *m_client = nullptr;
    int m_typeLength;
    QByteArray m_serviceType;
    QMdnsEngine::Server *m_server = nullptr;
    QTimer *m_refreshTimer = nullptr;
    // The lists' thread: records are handed over to it with the add signals.
    QThread *m_homeThread;
    // The chosen interface's addresses, read again when older than RefreshMs: reading them
    // asks the kernel for every interface, too slow for each of a burst of services.
    QList<QNetworkAddressEntry> m_entries;
    QElapsedTimer m_entriesRead;
};
