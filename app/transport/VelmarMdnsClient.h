#pragma once

#include <qmdnsengine/cache.h>
#include <qmdnsengine/record.h>
#include <qmdnsengine/service.h>

#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>

namespace QMdnsEngine {
class AbstractServer;
class Browser;
class Resolver;
} // namespace QMdnsEngine

// Browses one service type and reports the services carrying "ProductFamily" with the IPv4
// address their host name resolves to, and again with another address once the host no longer
// holds the one reported (Resolver::follow).
class VelmarMdnsClient : public QObject
{
    Q_OBJECT
public:
    VelmarMdnsClient(int networkIndex, QMdnsEngine::AbstractServer *server, int typeLength,
        const char *serviceType, QObject *parent);
    ~VelmarMdnsClient() override;

    static bool qualifies(const QMdnsEngine::Service &service);

signals:
    void logData(QString text);
    void serviceAdded(QMdnsEngine::Service service, QHostAddress addr);
    void serviceUpdated(QMdnsEngine::Service service);
    void serviceRemoved(QMdnsEngine::Service service);
    // A reported service whose host took a new address.
    void serviceAddressChanged(QMdnsEngine::Service service, QHostAddress addr);

public slots:
    virtual void handleServiceAdded(const QMdnsEngine::Service &service);
    virtual void handleServiceUpdated(const QMdnsEngine::Service &service);
    virtual void handleServiceRemoved(const QMdnsEngine::Service &service);
    virtual void handleServiceResolved(const QHostAddress &addr);
    virtual void handleServiceRequery(const QMdnsEngine::Record &record);

private:
    void resolve(const QMdnsEngine::Service &service, const char *logText);
    void resolved(QMdnsEngine::Resolver *resolver, const QHostAddress &addr);
    void stopFollowing(const QByteArray &serviceName);
    void dropResolvers(const QByteArray &serviceName);

    int m_networkIndex;
    int m_typeLength;
    QByteArray m_serviceType;
    QMdnsEngine::AbstractServer *m_server;
    QMdnsEngine::Cache m_cache;
    QMdnsEngine::Browser *m_browser;
    QMap<QMdnsEngine::Resolver *, QMdnsEngine::Service> m_resolvers;
    // The resolver of each reported service's host, kept to hear of its later addresses (by
    // service name, and back from the resolver).
    struct Followed
    {
        QMdnsEngine::Resolver *resolver;
        QMdnsEngine::Service service;
        QHostAddress address;
    };
    QHash<QByteArray, Followed> m_followed;
    QHash<QMdnsEngine::Resolver *, QByteArray> m_followedBy;
};
