#ifndef QMDNSENGINE_RECORD_H
#define QMDNSENGINE_RECORD_H

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QMetaType>

namespace QMdnsEngine {

// A resource record. Names are in presentation form with a trailing dot; a dot or
// backslash inside a label is escaped with a backslash, other unprintable bytes as \DDD.
// The wire form of the data is worked out once and kept (a copy shares it); every setter of
// the data drops it.
class Record
{
public:
    Record();

    QByteArray name() const { return m_name; }
    void setName(const QByteArray &name) { m_name = name; }
    quint16 type() const { return m_type; }
    void setType(quint16 type)
    {
        m_type = type;
        m_rdata.clear();
    }
    bool flushCache() const { return m_flushCache; }
    void setFlushCache(bool flush) { m_flushCache = flush; }
    quint32 ttl() const { return m_ttl; }
    void setTtl(quint32 ttl) { m_ttl = ttl; }

    // A and AAAA (kept as plain bytes: a QHostAddress costs an allocation per record)
    QHostAddress address() const;
    void setAddress(const QHostAddress &address);
    void setIpv4Address(quint32 address);
    void setIpv6Address(const Q_IPV6ADDR &address);
    // as QHostAddress::toIPv4Address, without building one
    quint32 ipv4Address() const { return m_ipv4; }
    // PTR and SRV
    QByteArray target() const { return m_target; }
    void setTarget(const QByteArray &target)
    {
        m_target = target;
        m_rdata.clear();
    }
    // SRV
    quint16 port() const { return m_port; }
    void setPort(quint16 port)
    {
        m_port = port;
        m_rdata.clear();
    }
    quint16 priority() const { return m_priority; }
    void setPriority(quint16 priority)
    {
        m_priority = priority;
        m_rdata.clear();
    }
    quint16 weight() const { return m_weight; }
    void setWeight(quint16 weight)
    {
        m_weight = weight;
        m_rdata.clear();
    }
    // TXT: the raw strings and the key/value view of them (first occurrence of a key wins)
    QMap<QByteArray, QByteArray> attributes() const;
    void setAttributes(const QMap<QByteArray, QByteArray> &attributes);
    void addAttribute(const QByteArray &key, const QByteArray &value);
    QByteArray txtData() const { return m_txt; }
    void setTxtData(const QByteArray &txt)
    {
        m_txt = txt;
        m_rdata.clear();
    }
    // NSEC
    QByteArray nextDomainName() const { return m_target; }
    void setNextDomainName(const QByteArray &name) { setTarget(name); }
    QByteArray typeBitmap() const { return m_bitmap; }
    void setTypeBitmap(const QByteArray &bitmap)
    {
        m_bitmap = bitmap;
        m_rdata.clear();
    }
    bool nsecCovers(quint16 type) const;
    // any other type: its RDATA as received
    QByteArray rawData() const { return m_raw; }
    void setRawData(const QByteArray &data)
    {
        m_raw = data;
        m_rdata.clear();
    }

    // RDATA in wire form with every name written out uncompressed.
    QByteArray rdata() const;

    // Same owner name (ignoring case), type and data; TTL and cache-flush bit do not count.
    bool sameAs(const Record &other) const;

private:
    QByteArray m_name;
    quint16 m_type;
    bool m_flushCache;
    quint32 m_ttl;
    quint8 m_family = 0; // 4, 6 or 0 (no address)
    quint32 m_ipv4 = 0;
    Q_IPV6ADDR m_ipv6;
    QByteArray m_target;
    quint16 m_port;
    quint16 m_priority;
    quint16 m_weight;
    QByteArray m_txt;
    QByteArray m_bitmap;
    QByteArray m_raw;
    mutable QByteArray m_rdata; // rdata(), once worked out
};

} // namespace QMdnsEngine

Q_DECLARE_METATYPE(QMdnsEngine::Record)

#endif
