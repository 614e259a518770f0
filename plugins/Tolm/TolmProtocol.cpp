/*
 * Converts between the unit's wire bytes and plain structs. Reply text is cut into tokens, and a
 * status reply becomes a StatusBlock. Channel rows travel as protobuf packets of up to six slots,
 * so tableRequests() lays down how 128 rows are split, and reading and writing both follow it.
 * Exchange then counts the replies in the order in which the requests were asked.
 */
#include "TolmProtocol.h"

#include <cmath>
#include <string>

#include "extended.pb.h"

namespace Tolm {

QStringList tokens(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

QString token(const QStringList &tokens, int i)
{
    return i >= 0 && i < tokens.size() ? tokens.at(i) : QString();
}

int number(const QString &token)
{
    bool ok = false;
    const int v = token.toInt(&ok, 10);
    // toInt() leaves ok false for empty, malformed or out-of-range text, so "12" gives 12 while
    // "ON" and "" both give 0.
    return ok ? v : 0;
}

bool isOn(const QString &token)
{
    return token == QLatin1String("ON");
}

double meterDb(quint8 byte)
{
    if (byte == 0)
        return 1.0;
    if (byte >= 254)
        return -70.0;
    // The byte is promoted to int before the subtraction, so the result can go negative: 1 gives 0
    // dB, 21 gives -10 dB.
    return -(byte - 1) * 0.5;
}

int roundedGain(double dB)
{
    // -2.5 goes to ceil(-3.0), which is -3, and 2.5 goes to floor(3.0), which is 3; a bare cast
    // would cut both towards zero.
    return int(dB < 0 ? std::ceil(dB - 0.5) : std::floor(dB + 0.5));
}

bool decodeStatusBlock(const QByteArray &reply, StatusBlock *block)
{
    const int cr = reply.indexOf('\r');
    const QByteArray b = cr < 0 ? reply : reply.mid(cr + 1);
    if (b.size() < statusBlockSize)
        return false;
    *block = StatusBlock();
    block->statusHead = b.mid(0, 2);
    block->muteBytes = b.mid(2, 4);
    block->volumeBytes = b.mid(6, 4);
    block->padByte = quint8(b.at(10));
    block->identifyByte = quint8(b.at(11));
    block->panelLockByte = quint8(b.at(12));
    block->spareByte = quint8(b.at(13));
    return true;
}

namespace {

using google::protobuf::FieldDescriptor;

// Field numbers of group n (1 to 6): device, display name, channel id, enabled.
const FieldDescriptor *groupField(int n, int which)
{
    // Each group takes four consecutive field numbers: group 1 has 3 to 6 and group 6 has 23 to
    // 26.
    return DanteDeviceChannelPacket::descriptor()->FindFieldByNumber(4 * n - 1 + which);
}

std::string utf8(const QString &s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

QString fromUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), int(s.size()));
}

} // namespace

QByteArray encodePacket(const Packet &packet)
{
    DanteDeviceChannelPacket msg;
    const auto *refl = msg.GetReflection();
    msg.set_m_index(packet.index);
    msg.set_m_count(packet.count);
    for (int n = 1; n <= packetSlots; ++n) {
        const Slot &s = packet.groups[n - 1];
        refl->SetString(&msg, groupField(n, 0), utf8(s.device));
        refl->SetString(&msg, groupField(n, 1), utf8(s.displayName));
        // Leaving the field unset keeps "no id" distinct from id 0; decodePacket() tells them
        // apart with HasField().
        if (s.hasChannelId)
            refl->SetUInt32(&msg, groupField(n, 2), s.channelId);
        refl->SetUInt32(&msg, groupField(n, 3), s.enabled);
    }
    QByteArray out(int(msg.ByteSizeLong()), Qt::Uninitialized);
    // The partial form skips the check for required fields, so a packet without a channel id can
    // still be encoded.
    msg.SerializePartialToArray(out.data(), out.size());
    return out;
}

Packet decodePacket(const QByteArray &bytes)
{
    DanteDeviceChannelPacket msg;
    // Partial parse and a separate check: the same result as a full parse, without its log line.
    const bool ok = msg.ParsePartialFromArray(bytes.constData(), bytes.size()) && msg.IsInitialized();
    const auto *refl = msg.GetReflection();
    Packet p;
    p.complete = ok;
    p.index = msg.m_index();
    p.count = msg.m_count();
    for (int n = 1; n <= packetSlots; ++n) {
        Slot &s = p.groups[n - 1];
        s.device = fromUtf8(refl->GetString(msg, groupField(n, 0)));
        s.displayName = fromUtf8(refl->GetString(msg, groupField(n, 1)));
        s.hasChannelId = refl->HasField(msg, groupField(n, 2));
        s.channelId = refl->GetUInt32(msg, groupField(n, 2));
        s.enabled = refl->GetUInt32(msg, groupField(n, 3));
    }
    return p;
}

QByteArray setPacketCommand(const QByteArray &encoded)
{
    return "SPPKT " + QByteArray::number(encoded.size()) + ' ' + encoded;
}

QByteArray getPacketCommand(int first, int count)
{
    return "GPPKT " + QByteArray::number(first) + ' ' + QByteArray::number(count) + '\r';
}

QVector<QPair<int, int>> tableRequests()
{
    QVector<QPair<int, int>> r;
    for (int first = 0; first + packetSlots <= channelCount; first += packetSlots)
        r.append({ first, packetSlots });
    // The loop stops after first = 120, since 126 + 6 would pass 128; this pair adds the last two
    // rows.
    r.append({ channelCount - 2, 2 });
    return r;
}

QVector<Packet> tablePackets(const QVector<Slot> &rows)
{
    QVector<Packet> out;
    for (const auto &req : tableRequests()) {
        Packet p;
        p.index = req.first;
        p.count = req.second;
        for (int n = 0; n < req.second; ++n) {
            const int row = req.first + n;
            if (row < rows.size())
                p.groups[n] = rows.at(row);
        }
        out.append(p);
    }
    return out;
}

ReadReply parseReadReply(const QByteArray &raw, const QString &text)
{
    ReadReply r;
    const QStringList t = tokens(text);
    if (text.contains(QLatin1String("NACK"))) {
        r.refused = true;
        return r;
    }
    if (t.size() < 3)
        return r;
    // The offset is counted in bytes because the packet is binary: "ACK GPPKT 57 " is 3 + 5 + 2
    // characters and 3 blanks, so the packet starts at byte 13.
    const int start = (t.at(0) + t.at(1) + t.at(2)).toUtf8().size() + 3;
    r.hasPacket = true;
    r.packet = decodePacket(start < raw.size() ? raw.mid(start) : QByteArray());
    if (r.packet.count < 1 || r.packet.count > packetSlots)
        return r;
    for (int n = r.packet.count; n >= 1; --n) {
        // Widened to 64 bits so that a huge index from the unit can't overflow before the range
        // check. Index 126 with count 2 gives rows 127 and 126.
        const qint64 row = qint64(r.packet.index) + n - 1;
        if (row < 0 || row >= channelCount)
            continue;
        r.rows.append({ int(row), r.packet.groups[n - 1] });
    }
    return r;
}

void Exchange::start(Kind kind)
{
    m_kind = kind;
    m_requested = 0;
    m_done = 0;
    m_open.clear();
}

void Exchange::ask(int rows)
{
    m_requested += rows;
    m_open.append(rows);
}

bool Exchange::answer(Kind kind)
{
    if (!running() || kind != m_kind || m_open.isEmpty())
        return false;
    m_done += m_open.takeFirst();
    if (!m_open.isEmpty())
        return false;
    // Only the kind is reset, so done() still gives the final count to the caller after the last
    // reply.
    m_kind = None;
    return true;
}

void Exchange::abort()
{
    start(None);
}

} // namespace Tolm
