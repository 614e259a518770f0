#include "VelmarMdnsClient.h"

#include <qmdnsengine/abstractserver.h>
#include <qmdnsengine/browser.h>
#include <qmdnsengine/message.h>
#include <qmdnsengine/resolver.h>

namespace {
const QByteArray FamilyKey("ProductFamily");
}

VelmarMdnsClient::VelmarMdnsClient(int networkIndex, QMdnsEngine::AbstractServer *server,
    int typeLength, const char *serviceType, QObject *parent)
    : QObject(parent)
    , m_networkIndex(networkIndex)
    , m_typeLength(typeLength)
    , m_serviceType(serviceType, typeLength)
    , m_server(server)
    , m_browser(new QMdnsEngine::Browser(server, m_serviceType, &m_cache, this))
{
    qRegisterMetaType<QMdnsEngine::Message>("Message");
    qRegisterMetaType<QMdnsEngine::Service>("Service");
    qRegisterMetaType<QMdnsEngine::Service>("QMdnsEngine::Service");
    qRegisterMetaType<QHostAddress>("QHostAddress");
    connect(m_browser, &QMdnsEngine::Browser::serviceAdded, this,
        &VelmarMdnsClient::handleServiceAdded);
    connect(m_browser, &QMdnsEngine::Browser::serviceUpdated, this,
        &VelmarMdnsClient::handleServiceUpdated);
    connect(m_browser, &QMdnsEngine::Browser::serviceRemoved, this,
        &VelmarMdnsClient::handleServiceRemoved);
    connect(
        &m_cache, &QMdnsEngine::Cache::shouldQuery, this, &VelmarMdnsClient::handleServiceRequery);
}

VelmarMdnsClient::~VelmarMdnsClient()
{
    m_browser->disconnect(this);
    m_cache.disconnect(this);
    for (auto it = m_resolvers.begin(); it != m_resolvers.end(); ++it) {
        it.key()->disconnect(this);
        delete it.key();
    }
    m_resolvers.clear();
    for (const Followed &f : qAsConst(m_followed)) {
        f.resolver->disconnect(this);
        delete f.resolver;
    }
    m_followed.clear();
    m_followedBy.clear();
    delete m_browser;
    m_browser = nullptr;
}

bool VelmarMdnsClient::qualifies(const QMdnsEngine::Service &service)
{
    return service.attributes().contains(FamilyKey);
}

void VelmarMdnsClient::resolve(const QMdnsEngine::Service &service, const char *logText)
{
    emit logData(QString::fromLatin1(logText).arg(QString::fromUtf8(service.name())));
    auto *resolver = new QMdnsEngine::Resolver(m_server, service.hostname(), nullptr, this);
    m_resolvers.insert(resolver, service);
    // The resolver is bound here: sender() walks every connection made to this client.
    connect(resolver, &QMdnsEngine::Resolver::resolved, this,
        [this, resolver](const QHostAddress &addr) { resolved(resolver, addr); });
}

void VelmarMdnsClient::handleServiceAdded(const QMdnsEngine::Service &service)
{
    if (qualifies(service))
        resolve(service, "MDNS: issue service added for %1");
}

void VelmarMdnsClient::handleServiceUpdated(const QMdnsEngine::Service &service)
{
    if (!qualifies(service))
        return;
    // Resolved again from the new data (its host may be another one). The look-ups of the old
    // data go, also those still pending, so an added service updated before it resolved is
    // reported once, with the new data: a pending one would report the replaced host and TXT
    // record when it resolved, over the new ones, and under updates of a host that never
    // resolves they would pile up.
    dropResolvers(service.name());
    resolve(service, "MDNS: issue service updated for %1");
}

// The service's resolvers go: the one that follows its host, and those not resolved yet.
void VelmarMdnsClient::dropResolvers(const QByteArray &serviceName)
{
    stopFollowing(serviceName);
    for (auto it = m_resolvers.begin(); it != m_resolvers.end();) {
        if (it.value().name() == serviceName) {
            it.key()->disconnect(this);
            it.key()->deleteLater();
            it = m_resolvers.erase(it);
        } else {
            ++it;
        }
    }
}

void VelmarMdnsClient::stopFollowing(const QByteArray &serviceName)
{
    const auto it = m_followed.find(serviceName);
    if (it == m_followed.end())
        return;
    m_followedBy.remove(it->resolver);
    it->resolver->disconnect(this);
    it->resolver->deleteLater();
    m_followed.erase(it);
}

void VelmarMdnsClient::handleServiceResolved(const QHostAddress &addr)
{
    resolved(qobject_cast<QMdnsEngine::Resolver *>(sender()), addr);
}

void VelmarMdnsClient::resolved(QMdnsEngine::Resolver *resolver, const QHostAddress &addr)
{
    // Only an IPv4 address can be placed in the interface's subnets; wait for one.
    if (!resolver || addr.protocol() != QAbstractSocket::IPv4Protocol)
        return;
    const auto followed = m_followedBy.constFind(resolver);
    if (followed != m_followedBy.constEnd()) {
        Followed &f = m_followed[followed.value()];
        if (f.address == addr)
            return;
        f.address = addr;
        emit serviceAddressChanged(f.service, addr);
        return;
    }
    const auto pending = m_resolvers.find(resolver);
    if (pending == m_resolvers.end())
        return;
    const QMdnsEngine::Service service = pending.value();
    m_resolvers.erase(pending);
    emit serviceAdded(service, addr);
    // The resolver stays, without queries, and follows the host's address: a device renumbered,
    // or back after a restart on a new lease, reports the service again at its new address once
    // the old one has left the cache. Without it the list row, and every command of an open
    // panel, would stay on the address first reported.
    stopFollowing(service.name());
    resolver->follow();
    m_followed.insert(service.name(), Followed { resolver, service, addr });
    m_followedBy.insert(resolver, service.name());
}

void VelmarMdnsClient::handleServiceRemoved(const QMdnsEngine::Service &service)
{
    if (!qualifies(service))
        return;
    emit logData(QStringLiteral("MDNS: issue service removed for %1")
                     .arg(QString::fromUtf8(service.name())));
    // Resolvers of the service that never resolved go with it: kept, they would pile up under
    // devices that come and go without publishing an address.
    dropResolvers(service.name());
    emit serviceRemoved(service);
}

void VelmarMdnsClient::handleServiceRequery(const QMdnsEngine::Record &) { }
