// Dante devices of the chosen interface, from their conmon adverts ("_netaudio-cmc._udp").
#ifndef TAVRO_DANTESERVICES_DEVICEDIRECTORY_H
#define TAVRO_DANTESERVICES_DEVICEDIRECTORY_H

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>

namespace QMdnsEngine {
class Browser;
class Cache;
class Server;
class Service;
} // namespace QMdnsEngine

struct DanteDevice {
    QString name;
    QByteArray host;
    quint16 port = 0;
    QByteArray deviceId; // 8 bytes
    quint16 process = 0;
    QHostAddress address; // null until the host name is resolved
};

class DeviceDirectory : public QObject
{
    Q_OBJECT
public:
    explicit DeviceDirectory(QObject *parent = nullptr);
    ~DeviceDirectory() override;

    // Browses on this interface only; an invalid one stops browsing.
    void setInterface(const QNetworkInterface &iface);
    // Null when no advert names the device (compared ignoring case).
    const DanteDevice *find(const QString &name) const;
    // The device that owns this address, null for a stranger.
    const DanteDevice *findByAddress(const QHostAddress &address) const;

private:
    void onService(const QMdnsEngine::Service &service);
    void onRemoved(const QMdnsEngine::Service &service);
    void resolve(const QString &key, const QByteArray &host);

    QMdnsEngine::Server *m_server = nullptr;
    QMdnsEngine::Cache *m_cache = nullptr;
    QMdnsEngine::Browser *m_browser = nullptr;
    QHash<QString, DanteDevice> m_devices; // key: lower-case name
};

#endif
