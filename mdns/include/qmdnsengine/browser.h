#ifndef QMDNSENGINE_BROWSER_H
#define QMDNSENGINE_BROWSER_H

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include "service.h"

namespace QMdnsEngine {

class AbstractServer;
class Cache;
class Querier;
class Record;

// Browses one service type ("_x._udp.local."). A service is reported once its SRV and TXT
// records are known; serviceUpdated follows a change of either; serviceRemoved carries the
// service as last reported, when its PTR or SRV record goes (goodbye or TTL).
class Browser : public QObject
{
    Q_OBJECT

public:
    Browser(AbstractServer *server, const QByteArray &type, Cache *cache = nullptr, QObject *parent = nullptr);
    ~Browser() override;

Q_SIGNALS:
    void serviceAdded(const QMdnsEngine::Service &service);
    void serviceUpdated(const QMdnsEngine::Service &service);
    void serviceRemoved(const QMdnsEngine::Service &service);

private:
    struct Instance {
        QByteArray fullName;
        Service service;
        bool reported = false;
        QByteArray srvData, txtData; // what service was built from

    };
    void onRecord(const Record &record, bool changed);
    void onExpired(const Record &record);
    void track(const QByteArray &fullName);
    void forget(const QByteArray &key);
    void evaluate(const QByteArray &key);
    void evaluateDirty();

    QPointer<Querier> m_querier;
    QPointer<Cache> m_cache;
    QByteArray m_type;
    QByteArray m_typeKey;
    QHash<QByteArray, Instance> m_instances;
    QSet<QByteArray> m_dirty;
};

} // namespace QMdnsEngine

#endif
