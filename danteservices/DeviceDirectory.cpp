/*
 * Browses mDNS for conmon adverts on one interface and keeps a table of the devices found, keyed
 * by lower-case name. An added or updated advert fills an entry, then a resolver supplies its IPv4
 * address later, so a lookup can return a device whose address is still null. Changing the
 * interface empties the table, and pointers from earlier lookups die with it.
 */
#include "DeviceDirectory.h"

#include <qmdnsengine/browser.h>
#include <qmdnsengine/cache.h>
#include <qmdnsengine/resolver.h>
#include <qmdnsengine/server.h>
#include <qmdnsengine/service.h>

namespace {

const QByteArray conmonType = "_netaudio-cmc._udp.local.";

// Yields exactly 8 bytes: "001dc1" becomes 00 1d c1 and five zeros, a missing attribute eight
// zeros, and digits past the sixteenth are dropped.
QByteArray deviceIdFromText(const QByteArray &hex)
{
    QByteArray id = QByteArray::fromHex(hex.left(16));
    id = id.left(8);
    id.append(QByteArray(8 - id.size(), '\0'));
    return id;
}

} // namespace

DeviceDirectory::DeviceDirectory(QObject *parent) : QObject(parent) {}

DeviceDirectory::~DeviceDirectory() = default;

void DeviceDirectory::setInterface(const QNetworkInterface &iface)
{
    // The browser goes first because it was built on the cache and the server.
    delete m_browser;
    delete m_cache;
    delete m_server;
    m_browser = nullptr;
    m_cache = nullptr;
    m_server = nullptr;
    m_devices.clear();
    if (!iface.isValid() || !QMdnsEngine::Server::canServe(iface))
        return;
    m_server = new QMdnsEngine::Server(this);
    m_server->setInterface(iface);
    m_cache = new QMdnsEngine::Cache(this);
    m_browser = new QMdnsEngine::Browser(m_server, conmonType, m_cache, this);
    connect(m_browser, &QMdnsEngine::Browser::serviceAdded, this, &DeviceDirectory::onService);
    connect(m_browser, &QMdnsEngine::Browser::serviceUpdated, this, &DeviceDirectory::onService);
    connect(m_browser, &QMdnsEngine::Browser::serviceRemoved, this, &DeviceDirectory::onRemoved);
}

const DanteDevice *DeviceDirectory::find(const QString &name) const
{
    auto it = m_devices.constFind(name.toLower());
    return it == m_devices.constEnd() ? nullptr : &it.value();
}

const DanteDevice *DeviceDirectory::findByAddress(const QHostAddress &address) const
{
    for (const DanteDevice &d : m_devices) {
        // Unresolved devices are skipped; the conversion lets an IPv4-mapped IPv6 sender match a
        // stored IPv4 address.
        if (!d.address.isNull() && d.address.isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
            return &d;
    }
    return nullptr;
}

void DeviceDirectory::onService(const QMdnsEngine::Service &service)
{
    const QString name = QString::fromUtf8(service.name());
    if (name.isEmpty() || name.size() > 31)
        return;
    const QString key = name.toLower();
    DanteDevice &d = m_devices[key];
    // Must be compared before the host is overwritten below.
    const bool newHost = d.host != service.hostname();
    d.name = name;
    d.host = service.hostname();
    d.port = service.port();
    const auto txt = service.attributes();
    d.deviceId = deviceIdFromText(txt.value("id"));
    d.process = quint16(txt.value("process").toUInt());
    // While the address is null, each further advert starts another attempt.
    if (newHost || d.address.isNull()) {
        d.address = QHostAddress();
        resolve(key, d.host);
    }
}

void DeviceDirectory::onRemoved(const QMdnsEngine::Service &service)
{
    m_devices.remove(QString::fromUtf8(service.name()).toLower());
}

void DeviceDirectory::resolve(const QString &key, const QByteArray &host)
{
    if (!m_server || host.isEmpty())
        return;
    auto *resolver = new QMdnsEngine::Resolver(m_server, host, m_cache, this);
    connect(resolver, &QMdnsEngine::Resolver::resolved, this,
            [this, key, host, resolver](const QHostAddress &address) {
                // Looked up again by key, since the entry may have gone or moved; an answer for a
                // former host is ignored.
                auto it = m_devices.find(key);
                if (it != m_devices.end() && it->host == host
                    && address.protocol() == QAbstractSocket::IPv4Protocol) {
                    it->address = address;
                    resolver->deleteLater();
                }
            });
    // A resolver of a host that never answers goes with the server it queries.
    connect(m_server, &QObject::destroyed, resolver, &QObject::deleteLater);
}
