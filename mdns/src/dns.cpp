/*
 * Converts between DNS datagrams and Message objects, and between names on the wire and the
 * dotted, escaped text used elsewhere. Reading goes through helpers that check bounds, advance a
 * common offset and return false at a malformed field, which ends the parse. PacketWriter works
 * the other way: it appends queries and records one by one, replaces repeated name endings by
 * pointers, and takes back an entry that exceeds the size limit. nameKey and nameTypeKey give the
 * case-folded forms used for comparing and look-up.
 */
#include "qmdnsengine/dns.h"
#include "qmdnsengine/message.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace QMdnsEngine {

const QByteArray MdnsIpv4Address("224.0.0.251");

namespace {

// Counts the length bytes and the final zero: "host.local." takes 1 + 4 + 1 + 5 + 1 = 12.
constexpr int MaxNameWire = 255;
constexpr int MaxLabel = 63;

// Reads big-endian and moves offset only on success.
bool readU16(const QByteArray &p, int &offset, quint16 &v)
{
    if (offset < 0 || offset + 2 > p.size())
        return false;
    v = quint16(quint8(p.at(offset)) << 8 | quint8(p.at(offset + 1)));
    offset += 2;
    return true;
}

bool readU32(const QByteArray &p, int &offset, quint32 &v)
{
    // If only the first half can be read, offset has moved by 2 although the result is false; the
    // callers abandon the packet then.
    quint16 hi, lo;
    if (!readU16(p, offset, hi) || !readU16(p, offset, lo))
        return false;
    v = quint32(hi) << 16 | lo;
    return true;
}

void writeU16(QByteArray &p, quint16 v)
{
    p.append(char(v >> 8));
    p.append(char(v & 0xff));
}

void writeU32(QByteArray &p, quint32 v)
{
    writeU16(p, quint16(v >> 16));
    writeU16(p, quint16(v & 0xffff));
}

// The names read from one datagram, by where they start: a name read again, or a compression
// pointer to the start of one, gives the same (shared) bytes without reading it again.
class NameTable
{
public:
    bool read(const QByteArray &p, int &offset, QByteArray &name)
    {
        int target = -1;
        // The lower 14 bits of a pointer are an offset from the start of the packet: C0 0C means
        // 12.
        if (offset >= 0 && offset + 1 < p.size() && (quint8(p.at(offset)) & 0xc0) == 0xc0)
            target = (quint8(p.at(offset)) & 0x3f) << 8 | quint8(p.at(offset + 1));
        // A name read before at the same place is met when fromPacket filters: it reads PTR and
        // SRV targets first, and parseData reads them again for the records it keeps.
        for (const Entry &e : m_names) {
            if (e.start == offset) {
                name = e.name;
                offset = e.end;
                return true;
            }
            if (e.start == target && target < offset) { // pointers go backwards only
                name = e.name;
                offset += 2;
                return true;
            }
        }
        // A pointer into the middle of an earlier name also ends up here, since only the starts of
        // names are recorded.
        const int start = offset;
        if (!parseName(p, offset, name))
            return false;
        // The limit bounds the linear search for packets with many names; further names are simply
        // parsed each time.
        if (m_names.size() < 64)
            m_names.append(Entry{start, offset, name});
        return true;
    }

private:
    struct Entry {
        int start, end;
        QByteArray name;
    };
    QVarLengthArray<Entry, 16> m_names;
};

// A name inside RDATA must end inside the RDATA.
bool parseNameWithin(const QByteArray &p, int &offset, int end, QByteArray &name, NameTable &names)
{
    // Pointers may lead anywhere earlier in the packet; only the bytes the name occupies at its
    // own place have to fit.
    return names.read(p, offset, name) && offset <= end;
}

struct RecordHeader {
    QByteArray name;
    quint16 type, cls, rdlen;
    quint32 ttl;
};

// The owner name and the fixed fields; offset moves to the RDATA.
bool parseHeader(const QByteArray &p, int &offset, RecordHeader &h, NameTable &names)
{
    // The last test makes sure that the whole RDATA lies inside the packet. parseData relies on it
    // where it copies bytes without a check of its own.
    return names.read(p, offset, h.name) && readU16(p, offset, h.type) && readU16(p, offset, h.cls)
        && readU32(p, offset, h.ttl) && readU16(p, offset, h.rdlen) && offset + h.rdlen <= p.size();
}

// The RDATA at offset, for the header read before it; offset moves past it.
bool parseData(const QByteArray &p, int &offset, const RecordHeader &h, Record &record, NameTable &names)
{
    const quint16 type = h.type, rdlen = h.rdlen;
    const int start = offset;
    const int end = offset + rdlen;
    record.setName(h.name);
    record.setType(type);
    // In a record the top bit of the class is the mDNS cache-flush bit; in a question the same bit
    // asks for a unicast response.
    record.setFlushCache(h.cls & 0x8000);
    record.setTtl(h.ttl);
    switch (type) {
    case A:
        if (rdlen != 4)
            return false;
        record.setIpv4Address(qFromBigEndian<quint32>(p.constData() + start));
        break;
    case AAAA: {
        if (rdlen != 16)
            return false;
        Q_IPV6ADDR v;
        memcpy(v.c, p.constData() + start, 16);
        record.setIpv6Address(v);
        break;
    }
    case PTR: {
        QByteArray target;
        int o = start;
        // The name has to fill the RDATA exactly; bytes left over make the record malformed.
        if (!parseNameWithin(p, o, end, target, names) || o != end)
            return false;
        record.setTarget(target);
        break;
    }
    case SRV: {
        quint16 prio, weight, port;
        int o = start;
        QByteArray target;
        // Three fields of two bytes and the shortest name, the single zero of the root, make 7.
        if (rdlen < 7 || !readU16(p, o, prio) || !readU16(p, o, weight) || !readU16(p, o, port)
            || !parseNameWithin(p, o, end, target, names) || o != end)
            return false;
        record.setPriority(prio);
        record.setWeight(weight);
        record.setPort(port);
        record.setTarget(target);
        break;
    }
    case TXT: {
        int o = start;
        // Walks the length-prefixed strings to see that they end exactly with the RDATA. The bytes
        // 03 "a=b" pass, since 1 + 3 = 4; with a first byte of 04 the string would reach past the
        // end. Empty RDATA passes too.
        while (o < end) {
            const int len = quint8(p.at(o));
            if (o + 1 + len > end)
                return false;
            o += 1 + len;
        }
        record.setTxtData(QByteArray(p.constData() + start, rdlen)); // p may be a raw view
        break;
    }
    case NSEC: {
        int o = start;
        QByteArray next;
        if (!parseNameWithin(p, o, end, next, names))
            return false;
        record.setNextDomainName(next);
        // The bitmap is what follows the name; parseNameWithin has ensured that o is not past end,
        // so its size is not negative.
        record.setTypeBitmap(QByteArray(p.constData() + o, end - o));
        break;
    }
    default:
        record.setRawData(QByteArray(p.constData() + start, rdlen));
        break;
    }
    offset = end;
    return true;
}

// Writes labels until the rest of the name has been written before, then a pointer to it. With
// "host.local." at offset 12, "local." is recorded at 17, so "printer.local." becomes its first
// label followed by C0 11.
void writeName(QByteArray &p, const QByteArray &name, QHash<QByteArray, int> &offsets)
{
    QList<QByteArray> labels;
    // A name that cannot be split is written as the root, so that the packet stays well formed.
    if (!splitName(name, labels)) {
        p.append('\0');
        return;
    }
    for (int i = 0; i < labels.size(); ++i) {
        // exact bytes: a pointer to a name that differs in case would change the name
        const QByteArray key = joinLabels(labels.mid(i));
        const auto it = offsets.constFind(key);
        if (it != offsets.constEnd()) {
            writeU16(p, quint16(0xc000 | it.value()));
            return;
        }
        // A pointer has only 14 bits, so names further back than that cannot be referred to and
        // are not recorded.
        if (p.size() < 0x3fff)
            offsets.insert(key, p.size());
        p.append(char(labels.at(i).size()));
        p.append(labels.at(i));
    }
    p.append('\0');
}

void writeRecord(QByteArray &p, const Record &r, QHash<QByteArray, int> &offsets)
{
    writeName(p, r.name(), offsets);
    writeU16(p, r.type());
    writeU16(p, quint16((r.flushCache() ? 0x8000 : 0) | 1));
    writeU32(p, r.ttl());
    const int lenPos = p.size();
    // The length is known only after the names in the data have been compressed. Two zero bytes
    // hold its place until the end.
    writeU16(p, 0);
    const int start = p.size();
    // PTR and SRV targets are written field by field instead of from rdata(), so that they can
    // share name endings with the rest of the packet.
    switch (r.type()) {
    case PTR:
        writeName(p, r.target(), offsets);
        break;
    case SRV:
        writeU16(p, r.priority());
        writeU16(p, r.weight());
        writeU16(p, r.port());
        writeName(p, r.target(), offsets);
        break;
    default:
        p.append(r.rdata());
        break;
    }
    const int len = p.size() - start;
    p[lenPos] = char(len >> 8);
    p[lenPos + 1] = char(len & 0xff);
}

} // namespace

namespace {
void appendEscapedLabel(QByteArray &out, const char *label, int len)
{
    int plain = 0; // most labels need no escape: taken whole
    while (plain < len) {
        const quint8 u = quint8(label[plain]);
        if (u == '.' || u == '\\' || u < 0x20 || u == 0x7f)
            break;
        ++plain;
    }
    out.append(label, plain);
    for (int i = plain; i < len; ++i) {
        const char c = label[i];
        const quint8 u = quint8(c);
        if (c == '.' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            out += '\\';
            // Exactly three digits, as splitName expects: byte 31 becomes \031. Bytes from 0x80 up
            // are copied unchanged, which keeps UTF-8 labels readable.
            out += char('0' + u / 100);
            out += char('0' + u / 10 % 10);
            out += char('0' + u % 10);
        } else {
            out += c;
        }
    }
}
} // namespace

// Gives the name as escaped text with a final dot, or "." for the root. On success offset stands
// behind the name at its original place, so after the first pointer and not where that pointer
// led. On failure neither name nor offset is meant for use.
bool parseName(const QByteArray &p, int &offset, QByteArray &name)
{
    name.clear();
    name.reserve(64);
    int pos = offset;
    int lowest = offset; // every pointer must go below this, so no chain can loop
    bool jumped = false;
    // Starts at 1 for the final zero byte, so that the comparison with MaxNameWire covers the
    // whole name.
    int wire = 1;
    while (true) {
        if (pos < 0 || pos >= p.size())
            return false;
        const int len = quint8(p.at(pos));
        if ((len & 0xc0) == 0xc0) {
            if (pos + 1 >= p.size())
                return false;
            const int target = (len & 0x3f) << 8 | quint8(p.at(pos + 1));
            if (target >= lowest)
                return false;
            if (!jumped)
                offset = pos + 2;
            jumped = true;
            lowest = target;
            pos = target;
            continue;
        }
        // The two remaining bit patterns are no ordinary labels. Past this test len is at most 63,
        // so MaxLabel needs no check here.
        if (len & 0xc0)
            return false;
        if (len == 0) {
            if (!jumped)
                offset = pos + 1;
            break;
        }
        if (pos + 1 + len > p.size())
            return false;
        wire += 1 + len;
        if (wire > MaxNameWire)
            return false;
        appendEscapedLabel(name, p.constData() + pos + 1, len);
        name += '.';
        pos += 1 + len;
    }
    if (name.isEmpty())
        name = ".";
    return true;
}


QByteArray escapeLabel(const QByteArray &label)
{
    QByteArray out;
    out.reserve(label.size());
    appendEscapedLabel(out, label.constData(), label.size());
    return out;
}

// Undoes the escapes and gives the raw labels: "a\.b.local." yields "a.b" and "local". A missing
// final dot is accepted and the root gives an empty list. False means a bad escape, an empty or
// overlong label, or an overlong name; labels may then be partly filled.
bool splitName(const QByteArray &name, QList<QByteArray> &labels)
{
    labels.clear();
    if (name == "." || name.isEmpty())
        return true;
    QByteArray label;
    int wire = 1;
    const int n = name.size();
    for (int i = 0; i < n; ++i) {
        const char c = name.at(i);
        if (c == '\\') {
            if (i + 1 >= n)
                return false;
            const char d = name.at(i + 1);
            if (d >= '0' && d <= '9') {
                // mid returns fewer than three characters at the end of the name, hence the size
                // test. A value such as \300 is refused below, as it does not fit a byte.
                const QByteArray digits = name.mid(i + 1, 3);
                if (digits.size() != 3 || !std::all_of(digits.begin(), digits.end(),
                                                       [](char x) { return x >= '0' && x <= '9'; }))
                    return false;
                const int v = digits.toInt();
                if (v > 255)
                    return false;
                label += char(v);
                i += 3;
            } else {
                label += d;
                i += 1;
            }
        } else if (c == '.') {
            if (label.isEmpty() || label.size() > MaxLabel)
                return false;
            wire += 1 + label.size();
            labels.append(label);
            label.clear();
        } else {
            label += c;
        }
    }
    if (!label.isEmpty()) {
        if (label.size() > MaxLabel)
            return false;
        wire += 1 + label.size();
        labels.append(label);
    }
    return wire <= MaxNameWire;
}

QByteArray joinLabels(const QList<QByteArray> &labels)
{
    if (labels.isEmpty())
        return ".";
    QByteArray out;
    // Escaping keeps different splits apart: the single label "a.b" becomes "a\.b." and not
    // "a.b.", which would be two labels. writeName depends on this for its table.
    for (const QByteArray &l : labels)
        out += escapeLabel(l) + '.';
    return out;
}

QByteArray nameKey(const QByteArray &name)
{
    // most names are in lower case with their dot already: shared, not copied
    const char *s = name.constData();
    const int n = name.size();
    if (n > 0 && s[n - 1] == '.' && std::none_of(s, s + n, [](char c) { return c >= 'A' && c <= 'Z'; }))
        return name;
    // DNS names compare ASCII letters without case and every other byte exactly
    QByteArray key = name;
    for (char &c : key) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    // An empty name therefore gets the same key as the root, ".".
    if (!key.endsWith('.'))
        key += '.';
    return key;
}

QByteArray nameTypeKey(const QByteArray &name, quint16 type)
{
    // one allocation: this runs for every record received
    const int n = name.size();
    QByteArray key(n + 4, Qt::Uninitialized);
    char *out = key.data();
    const char *in = name.constData();
    for (int i = 0; i < n; ++i)
        out[i] = in[i] >= 'A' && in[i] <= 'Z' ? char(in[i] - 'A' + 'a') : in[i];
    int len = n;
    if (n == 0 || in[n - 1] != '.')
        out[len++] = '.';
    // The zero separates name and type; parseName writes a zero byte inside a label as \000, so it
    // cannot be confused with this one. "Host.local" with type 1 gives "host.local." followed by
    // 00 00 01.
    out[len++] = '\0';
    out[len++] = char(type >> 8);
    out[len++] = char(type & 0xff);
    key.resize(len);
    return key;
}

// An empty result means that the name is invalid; the root gives one zero byte, so the two can be
// told apart.
QByteArray nameToWire(const QByteArray &name)
{
    // splitName's rules in one pass, without building the labels
    QByteArray out;
    out.reserve(name.size() + 2);
    // A length byte is reserved ahead of each label and filled in at the label's end; the last one
    // stays zero and ends the name. "ab.c." grows from 00 to 02 "ab" 00 and then to 02 "ab" 01 "c"
    // 00.
    out.append('\0');
    if (name == "." || name.isEmpty())
        return out;
    int lengthAt = 0, length = 0;
    const int n = name.size();
    const char *s = name.constData();
    for (int i = 0; i < n; ++i) {
        const char c = s[i];
        if (c == '\\') {
            if (i + 1 >= n)
                return QByteArray();
            const char d = s[i + 1];
            if (d >= '0' && d <= '9') {
                // The digits stand at i + 1 to i + 3, so the last of them must still be inside the
                // name.
                if (i + 3 >= n)
                    return QByteArray();
                int v = 0;
                for (int k = 1; k <= 3; ++k) {
                    if (s[i + k] < '0' || s[i + k] > '9')
                        return QByteArray();
                    v = v * 10 + (s[i + k] - '0');
                }
                if (v > 255)
                    return QByteArray();
                out.append(char(v));
                i += 3;
            } else {
                out.append(d);
                i += 1;
            }
            ++length;
        } else if (c == '.') {
            if (length == 0 || length > MaxLabel)
                return QByteArray();
            out[lengthAt] = char(length);
            lengthAt = out.size();
            out.append('\0');
            length = 0;
        } else {
            out.append(c);
            ++length;
        }
    }
    // Without a final dot the last label is still open: its length is filled in and the closing
    // zero added.
    if (length > 0) {
        if (length > MaxLabel)
            return QByteArray();
        out[lengthAt] = char(length);
        out.append('\0');
    }
    return out.size() <= MaxNameWire ? out : QByteArray();
}

// On false the message may already hold queries and records read before the error, so the caller
// has to discard it. Without a filter the records are taken in order; with one, they are read in
// several passes.
bool fromPacket(const QByteArray &packet, Message &message, const NameFilter &wanted)
{
    int offset = 0;
    quint16 id, flags, qd, an, ns, ar;
    if (!readU16(packet, offset, id) || !readU16(packet, offset, flags) || !readU16(packet, offset, qd)
        || !readU16(packet, offset, an) || !readU16(packet, offset, ns) || !readU16(packet, offset, ar))
        return false;
    message.setTransactionId(id);
    message.setResponse(flags & 0x8000);
    message.setTruncated(flags & 0x0200);
    NameTable names;
    for (int i = 0; i < qd; ++i) {
        QByteArray name;
        quint16 type, cls;
        if (!names.read(packet, offset, name) || !readU16(packet, offset, type) || !readU16(packet, offset, cls))
            return false;
        Query q(name, type);
        q.setUnicastResponse(cls & 0x8000);
        message.addQuery(q);
    }
    // Authority and additional records are treated like answers. The sum of three 16-bit counts
    // fits an int, and a count larger than the packet's contents ends at the first read past its
    // end.
    const int records = an + ns + ar;
    if (!wanted) {
        for (int i = 0; i < records; ++i) {
            RecordHeader h;
            Record r;
            if (!parseHeader(packet, offset, h, names) || !parseData(packet, offset, h, r, names))
                return false;
            message.addRecord(r);
        }
        return true;
    }
    // With a filter, a PTR record of a name it does not want (a service type nobody browses)
    // is left out, and with it the records of what it points to, the instance and the
    // instance's host, where the filter does not want them either. Those are passed over
    // unbuilt; every other record is taken as before.
    struct Seen {
        int data; // offset of the RDATA
        RecordHeader h;
        QByteArray target; // PTR and SRV
        bool wanted;
    };
    QVarLengthArray<Seen, 16> seen;
    QVarLengthArray<QByteArray, 8> foreign; // name keys
    for (int i = 0; i < records; ++i) {
        Seen s;
        if (!parseHeader(packet, offset, s.h, names))
            return false;
        s.data = offset;
        s.wanted = wanted(s.h.name);
        if (s.h.type == PTR || s.h.type == SRV) {
            // The target of an SRV record follows six bytes of priority, weight and port; that of
            // a PTR record starts at once.
            int o = offset + (s.h.type == SRV ? 6 : 0);
            if (!names.read(packet, o, s.target) || o > offset + s.h.rdlen)
                return false;
            if (s.h.type == PTR && !s.wanted && !wanted(s.target))
                foreign.append(nameKey(s.target));
        }
        offset += s.h.rdlen;
        seen.append(s);
    }
    const auto isForeign = [&foreign](const QByteArray &name) {
        return !foreign.isEmpty() && std::find(foreign.begin(), foreign.end(), nameKey(name)) != foreign.end();
    };
    // Up to here foreign holds instances only. The loop appends hosts behind them, and the search
    // stops at this count so that a host is not taken for an instance, whatever the order of the
    // SRV records.
    const int instances = foreign.size();
    for (const Seen &s : seen) {
        if (s.h.type == SRV && !s.wanted && std::find(foreign.begin(), foreign.begin() + instances, nameKey(s.h.name))
                != foreign.begin() + instances && !wanted(s.target))
            foreign.append(nameKey(s.target));
    }
    for (const Seen &s : seen) {
        // For an unwanted "_b._tcp.local." pointing to "x._b._tcp.local.", this drops the pointer,
        // the SRV and TXT records of x, and the addresses of its host, provided the filter wants
        // none of these names. If the filter does want the target, only the pointer is dropped.
        if ((s.h.type == PTR && !s.wanted) || isForeign(s.h.name))
            continue;
        Record r;
        // Parsed from a copy of the stored position, as offset already stands behind the last
        // record.
        int o = s.data;
        if (!parseData(packet, o, s.h, r, names))
            return false;
        message.addRecord(r);
    }
    return true;
}

// Twelve zero bytes stand in for the header, so that name offsets count from the start of the
// packet from the first entry on.
PacketWriter::PacketWriter(bool response) : m_packet(12, '\0'), m_response(response) {}

bool PacketWriter::rollbackIfOver(int before, int limit)
{
    if (m_packet.size() <= limit)
        return true;
    // Names recorded inside the part cut off must go from the table too, or later pointers would
    // lead to bytes that are missing or belong to another entry. Earlier names stay valid.
    m_packet.truncate(before);
    for (auto it = m_offsets.begin(); it != m_offsets.end();) {
        if (it.value() >= before)
            it = m_offsets.erase(it);
        else
            ++it;
    }
    return false;
}

// False leaves the packet and its counts as they were, so the caller can send it and put this
// query into another. Queries have to come before the first record, since entries are written in
// call order and a reader expects the questions first.
bool PacketWriter::addQuery(const Query &q, int limit)
{
    const int before = m_packet.size();
    writeName(m_packet, q.name(), m_offsets);
    writeU16(m_packet, q.type());
    writeU16(m_packet, quint16((q.unicastResponse() ? 0x8000 : 0) | 1));
    if (!rollbackIfOver(before, limit))
        return false;
    ++m_queries;
    return true;
}

bool PacketWriter::addRecord(const Record &r, int limit)
{
    const int before = m_packet.size();
    writeRecord(m_packet, r, m_offsets);
    if (!rollbackIfOver(before, limit))
        return false;
    ++m_records;
    return true;
}

QByteArray PacketWriter::packet(quint16 transactionId, bool truncated) const
{
    // The header goes into a copy, so the writer can take more entries afterwards.
    QByteArray p = m_packet;
    QByteArray header;
    writeU16(header, transactionId);
    quint16 flags = 0;
    if (m_response)
        flags |= 0x8400; // response, authoritative
    if (truncated)
        flags |= 0x0200;
    writeU16(header, flags);
    writeU16(header, quint16(m_queries));
    // Every record is counted as an answer; the authority and additional counts that follow stay
    // zero.
    writeU16(header, quint16(m_records));
    writeU16(header, 0);
    writeU16(header, 0);
    p.replace(0, 12, header);
    return p;
}

void toPacket(const Message &message, QByteArray &packet)
{
    PacketWriter writer(message.isResponse());
    // Queries go first, in the order the packet format needs.
    for (const Query &q : message.queries())
        writer.addQuery(q);
    for (const Record &r : message.records())
        writer.addRecord(r);
    packet = writer.packet(message.transactionId(), message.isTruncated());
}

} // namespace QMdnsEngine
