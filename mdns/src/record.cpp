/*
 * Holds a DNS record's data and turns it into the bytes that go on the wire. The setters here
 * change typed fields and clear m_rdata; rdata() rebuilds those bytes on demand and keeps them
 * there, and sameAs() compares records through them. TXT attributes and NSEC type bitmaps stay in
 * wire form and are parsed at each lookup. Service equality is defined here too and compares plain
 * fields.
 */
#include "qmdnsengine/record.h"
#include "qmdnsengine/dns.h"
#include "qmdnsengine/service.h"

#include <cstring>

namespace QMdnsEngine {

namespace {
// High byte first, as DNS wants it: 5353 (0x14e9) becomes 14 e9.
void putU16(QByteArray &out, quint16 v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xff));
}
} // namespace

Record::Record() : m_type(0), m_flushCache(false), m_ttl(0), m_port(0), m_priority(0), m_weight(0)
{
    memset(m_ipv6.c, 0, sizeof m_ipv6.c);
}

QHostAddress Record::address() const
{
    switch (m_family) {
    case 4:
        return QHostAddress(m_ipv4);
    case 6:
        return QHostAddress(m_ipv6);
    default:
        return QHostAddress();
    }
}

void Record::setAddress(const QHostAddress &address)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        setIpv4Address(address.toIPv4Address());
        break;
    case QAbstractSocket::IPv6Protocol:
        setIpv6Address(address.toIPv6Address());
        break;
    default:
        // Family 0 makes address() return a null QHostAddress.
        m_family = 0;
        m_ipv4 = 0;
        memset(m_ipv6.c, 0, sizeof m_ipv6.c);
        m_rdata.clear();
        break;
    }
}

// Each form is kept beside the other as QHostAddress keeps them: an IPv4 address as its
// IPv4-mapped IPv6 address and back.
void Record::setIpv4Address(quint32 address)
{
    m_family = 4;
    m_ipv4 = address;
    memset(m_ipv6.c, 0, sizeof m_ipv6.c);
    // Address 0 leaves the IPv6 form all zero instead of ::ffff:0.0.0.0.
    if (address) {
        m_ipv6.c[10] = m_ipv6.c[11] = 0xff;
        for (int i = 0; i < 4; ++i)
            m_ipv6.c[12 + i] = quint8(address >> (24 - 8 * i));
    }
    m_rdata.clear();
}

void Record::setIpv6Address(const Q_IPV6ADDR &address)
{
    m_family = 6;
    m_ipv6 = address;
    m_ipv4 = 0;
    static const quint8 mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (memcmp(address.c, mapped, sizeof mapped) == 0) {
        for (int i = 0; i < 4; ++i)
            m_ipv4 = m_ipv4 << 8 | address.c[12 + i];
    }
    m_rdata.clear();
}

QMap<QByteArray, QByteArray> Record::attributes() const
{
    QMap<QByteArray, QByteArray> map;
    int pos = 0;
    while (pos < m_txt.size()) {
        const int len = quint8(m_txt.at(pos));
        // If the length byte claims more than is left, mid() returns the rest and the loop ends.
        const QByteArray entry = m_txt.mid(pos + 1, len);
        pos += 1 + len;
        if (entry.isEmpty() || entry.startsWith('='))
            continue;
        const int eq = entry.indexOf('=');
        const QByteArray key = eq < 0 ? entry : entry.left(eq);
        // The first entry of a repeated key wins.
        if (map.contains(key))
            continue;
        map.insert(key, eq < 0 ? QByteArray() : entry.mid(eq + 1));
    }
    return map;
}

void Record::setAttributes(const QMap<QByteArray, QByteArray> &attributes)
{
    m_txt.clear();
    m_rdata.clear();
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        addAttribute(it.key(), it.value());
}

// A null value writes the bare key, an empty one writes "key=". attributes() likewise gives a null
// value for an entry without '='.
void Record::addAttribute(const QByteArray &key, const QByteArray &value)
{
    QByteArray entry = key;
    if (!value.isNull())
        entry += '=' + value;
    // The length prefix is one byte, so a longer entry is cut to 255.
    entry.truncate(255);
    m_txt.append(char(entry.size()));
    m_txt.append(entry);
    m_rdata.clear();
}

// The bitmap is a run of blocks: window number, length, then that many bytes, highest bit first.
// Type 33 is in window 0, byte 4, mask 0x40.
bool Record::nsecCovers(quint16 type) const
{
    int pos = 0;
    while (pos + 2 <= m_bitmap.size()) {
        const int window = quint8(m_bitmap.at(pos));
        const int len = quint8(m_bitmap.at(pos + 1));
        if (pos + 2 + len > m_bitmap.size())
            return false;
        if (window == type >> 8) {
            const int lo = type & 0xff;
            // Types past the end of a block's bytes count as absent.
            if (lo / 8 < len)
                return quint8(m_bitmap.at(pos + 2 + lo / 8)) & (0x80 >> (lo % 8));
            return false;
        }
        pos += 2 + len;
    }
    return false;
}

// The type picks the form, not the address family. Any setter of a field read here must clear
// m_rdata, or the old bytes are returned.
QByteArray Record::rdata() const
{
    if (!m_rdata.isEmpty())
        return m_rdata;
    QByteArray out;
    switch (m_type) {
    case A:
        putU16(out, quint16(m_ipv4 >> 16));
        putU16(out, quint16(m_ipv4 & 0xffff));
        break;
    case AAAA:
        out.append(reinterpret_cast<const char *>(m_ipv6.c), 16);
        break;
    case PTR:
        out = nameToWire(m_target);
        break;
    case SRV:
        putU16(out, m_priority);
        putU16(out, m_weight);
        putU16(out, m_port);
        out.append(nameToWire(m_target));
        break;
    case TXT:
        // Empty TXT data is written as one zero-length string.
        out = m_txt.isEmpty() ? QByteArray(1, '\0') : m_txt;
        break;
    case NSEC:
        out = nameToWire(m_target) + m_bitmap;
        break;
    default:
        out = m_raw;
        break;
    }
    m_rdata = out;
    return out;
}

// TTL and the cache-flush bit don't count.
bool Record::sameAs(const Record &other) const
{
    return m_type == other.m_type && nameKey(m_name) == nameKey(other.m_name) && rdata() == other.rdata();
}

bool Service::operator==(const Service &other) const
{
    return m_type == other.m_type && m_name == other.m_name && m_hostname == other.m_hostname
        && m_port == other.m_port && m_attributes == other.m_attributes;
}

} // namespace QMdnsEngine
