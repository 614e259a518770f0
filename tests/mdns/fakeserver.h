/*
 * Takes the network's place under the mDNS engine. Messages going out pass through the codec and
 * are kept in sent; records coming in are packed into a datagram, decoded and emitted as
 * messageReceived. The querier reads its clock from now, so a test moves time with advance and
 * then inspects sent or calls receive. The rec helpers build the records to feed in.
 */
#ifndef TESTS_MDNS_FAKESERVER_H
#define TESTS_MDNS_FAKESERVER_H

#include "qmdnsengine/abstractserver.h"
#include "qmdnsengine/dns.h"
#include "linksocket.h"
#include "querier.h"

// A server that keeps what is sent and is fed responses by the test; time is the test's.
class FakeServer : public QMdnsEngine::AbstractServer
{
public:
    FakeServer()
    {
        QMdnsEngine::Querier::of(this)->setClock([this] { return now; });
    }
    void sendMessage(const QMdnsEngine::Message &m) override { sent.append(roundTrip(m)); }
    void sendMessageToAll(const QMdnsEngine::Message &m) override { sent.append(roundTrip(m)); }

    // Sends what went out through the codec, as a peer would see it.
    static QMdnsEngine::Message roundTrip(const QMdnsEngine::Message &m)
    {
        QByteArray packet;
        QMdnsEngine::toPacket(m, packet);
        QMdnsEngine::Message back;
        QMdnsEngine::fromPacket(packet, back);
        // Copied by hand, so that the kept message has the sender's flag whatever the decoder made
        // of it.
        back.setTruncated(m.isTruncated());
        sizes.append(packet.size());
        return back;
    }
    // Arrives as a datagram would: decoded with the querier's filter.
    void receive(const QList<QMdnsEngine::Record> &records)
    {
        QMdnsEngine::Message in;
        QMdnsEngine::fromPacket(responsePacket(records), in, nameFilter());
        // The source port is not part of the packet's bytes, so it is set after decoding.
        in.setPort(5353);
        Q_EMIT messageReceived(in);
    }
    // Runs the due timers at time t.
    void advance(qint64 t)
    {
        // Set before the two process calls, since the querier's clock returns this value.
        now = t;
        QMdnsEngine::Querier::of(this)->cache()->process();
        QMdnsEngine::Querier::of(this)->process();
    }
    int questionsFor(const QByteArray &name, quint16 type) const
    {
        // Counts questions, not messages: each comparison adds 0 or 1.
        int n = 0;
        for (const auto &m : sent)
            for (const auto &q : m.queries())
                n += QMdnsEngine::nameKey(q.name()) == QMdnsEngine::nameKey(name) && q.type() == type;
        return n;
    }

    qint64 now = 100000;
    QList<QMdnsEngine::Message> sent;
    // Static because roundTrip is; it outlives each server, so clear it before measuring.
    static inline QList<int> sizes;
};

namespace rec {
using namespace QMdnsEngine;
// Leaves cache-flush unset, unlike the helpers below: several responders share a PTR name. A ttl
// of 0 makes a goodbye.
inline Record ptr(const QByteArray &type, const QByteArray &instance, quint32 ttl = 4500)
{
    Record r;
    r.setName(type);
    r.setType(PTR);
    r.setTarget(instance);
    r.setTtl(ttl);
    return r;
}
inline Record srv(const QByteArray &name, const QByteArray &host, quint16 port, quint32 ttl = 120)
{
    Record r;
    r.setName(name);
    r.setType(SRV);
    r.setTarget(host);
    r.setPort(port);
    r.setTtl(ttl);
    r.setFlushCache(true);
    return r;
}
inline Record txt(const QByteArray &name, const QMap<QByteArray, QByteArray> &attrs, quint32 ttl = 120)
{
    Record r;
    r.setName(name);
    r.setType(TXT);
    r.setAttributes(attrs);
    r.setTtl(ttl);
    r.setFlushCache(true);
    return r;
}
inline Record a(const QByteArray &name, const char *addr, quint32 ttl = 120)
{
    Record r;
    r.setName(name);
    r.setType(A);
    r.setAddress(QHostAddress(QString::fromLatin1(addr)));
    r.setTtl(ttl);
    r.setFlushCache(true);
    return r;
}
} // namespace rec

#endif
