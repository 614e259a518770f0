#ifndef QMDNSENGINE_RECORD_H
#define QMDNSENGINE_RECORD_H

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QMetaType>

namespace QMdnsEngine {

// A resource record. Names are in presentation form with a trailing dot; a dot or
// backslash inside a label is escaped with a backslash, other unprintable bytes as \DDD.
class Record
{
public:
    Record();

    QByteArray name() const { return m_name; }
    void setName(const QByteArray &name) { m_name = name; }
    quint16 type() const { return m_type; }
    void setType(quint16 type) { m_type = type; }
    bool flushCache() const { return m_flushCache; }
    void setFlushCache(bool flush) { m_flushCache = flush; }
    quint32 ttl() const { return m_ttl; }
    void setTtl(quint32 ttl) { m_ttl = ttl; }

    // A and AAAA
    QHostAddress address() const { return m_address; }
    void setAddress(const QHostAddress &address) { m_address = address; }
    // PTR and SRV
    QByteArray target() const { return m_target; }
    void setTarget(const QByteArray &target) { m_target = target; }
    // SRV
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    quint16 priority() const { return m_priority; }
    void setPriority(quint16 priority) { m_priority = priority; }
    quint16 weight() const { return m_weight; }
    void setWeight(quint16 weight) { m_weight = weight; }
    // TXT: the raw strings and the key/value view of them (first occurrence of a key wins)
    QMap<QByteArray, QByteArray> attributes() const;
    void setAttributes(const QMap<QByteArray, QByteArray> &attributes);
    void addAttribute(const QByteArray &key, const QByteArray &value);
    QByteArray txtData() const { return m_txt; }
    void setTxtData(const QByteArray &txt) { m_txt = txt; }
    // NSEC
    QByteArray nextDomainName() const { return m_target; }
    void setNextDomainName(const QByteArray &name) { m_target = name; }
    QByteArray typeBitmap() const { return m_bitmap; }
    void setTypeBitmap(const QByteArray &bitmap) { m_bitmap = bitmap; }
    bool nsecCovers(quint16 type) const;
    // any other type: its RDATA as received
    QByteArray rawData() const { return m_raw; }
    void setRawData(const QByteArray &data) { m_raw = data; }

    // RDATA in wire form with every name written out uncompressed.
    QByteArray rdata() const;

    // Same owner name (ignoring case), type and data; TTL and cache-flush bit do not count.
    bool sameAs(const Record &other) const;

private:
    QByteArray m_name;
    quint16 m_type;
    bool m_flushCache;
    quint32 m_ttl;
    QHostAddress m_address;
    QByteArray m_target;
    quint16 m_port;
    quint16 m_priority;
    quint16 m_weight;
    QByteArray m_txt;
    QByteArray m_bitmap;
    QByteArray m_raw;
};

} // namespace QMdnsEngine

Q_DECLARE_METATYPE(QMdnsEngine::Record)

#endif
