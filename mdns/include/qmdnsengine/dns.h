#ifndef QMDNSENGINE_DNS_H
#define QMDNSENGINE_DNS_H

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>

namespace QMdnsEngine {

class Message;
class Record;

enum : quint16 {
    A = 1,
    PTR = 12,
    TXT = 16,
    AAAA = 28,
    SRV = 33,
    NSEC = 47,
    ANY = 255
};

extern const QByteArray MdnsIpv4Address;
constexpr quint16 MdnsPort = 5353;

class Query;

// Builds one datagram record by record, with name compression, so a caller can stop at a size.
class PacketWriter
{
public:
    explicit PacketWriter(bool response = false);
    // false (and nothing added) when the datagram would grow beyond limit bytes
    bool addQuery(const Query &query, int limit = 65535);
    bool addRecord(const Record &record, int limit = 65535);
    int size() const { return m_packet.size(); }
    QByteArray packet(quint16 transactionId = 0, bool truncated = false) const;

private:
    bool rollbackIfOver(int before, int limit);
    QByteArray m_packet;
    QHash<QByteArray, int> m_offsets;
    bool m_response;
    int m_queries = 0;
    int m_records = 0;
};

// Says whether records owned by a name (presentation form) are wanted.
using NameFilter = std::function<bool(const QByteArray &name)>;

// Decodes a datagram; false (and a partly filled message) for anything malformed. With a
// filter, records of unwanted names are left out (see dns.cpp).
bool fromPacket(const QByteArray &packet, Message &message, const NameFilter &wanted = NameFilter());
// Encodes with name compression.
void toPacket(const Message &message, QByteArray &packet);

// Reads the name at offset (following compression pointers, which must point backwards)
// into presentation form; offset moves past the name as it stands in place.
bool parseName(const QByteArray &packet, int &offset, QByteArray &name);

// Presentation form <-> labels. splitName fails on an empty label, a label over 63 bytes,
// a name over 255 bytes in wire form or a bad escape.
bool splitName(const QByteArray &name, QList<QByteArray> &labels);
QByteArray escapeLabel(const QByteArray &label);
QByteArray joinLabels(const QList<QByteArray> &labels);
// Lower-case form used to compare names.
QByteArray nameKey(const QByteArray &name);
// nameKey(name) with the type appended: the key of a record set or a question.
QByteArray nameTypeKey(const QByteArray &name, quint16 type);
// Uncompressed wire form of a name; empty when the name is invalid.
QByteArray nameToWire(const QByteArray &name);

} // namespace QMdnsEngine

#endif
