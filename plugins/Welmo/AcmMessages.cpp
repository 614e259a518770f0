/*
 * Builds and reads the attenuator's messages. For sending, a message object is filled, serialise()
 * returns a new buffer and Req_Data::assign takes it over. For receiving, AcmFramer cuts the
 * stream into messages and acmDecode reads each through its class. The constructors that take
 * bytes read fixed offsets without knowing the buffer size, so the checks in acmDecode must come
 * before them.
 */
#include "AcmMessages.h"

#include <QtEndian>

#include <cstring>

namespace {

quint32 floatBits(float v)
{
    // Copying the bytes keeps the exact bit pattern without breaking aliasing rules; -60.0f
    // becomes 0xC2700000.
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

float bitsFloat(quint32 bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

quint32 be32(const quint8 *p)
{
    // The pointer form accepts unaligned addresses, which matters because payloads start at offset
    // 5.
    return qFromBigEndian<quint32>(p);
}

// Stored wire-order words are kept as their bytes in memory order.
quint32 wire32(quint32 host)
{
    return qToBigEndian(host);
}

quint32 host32(quint32 wire)
{
    return qFromBigEndian(wire);
}

// Goes out in an attenuation request whose fill step sets no value.
constexpr float defaultAtten = -60.0f;

} // namespace

AcmMsgHeader::AcmMsgHeader()
    : AcmMsgHeader(quint16(0), quint16(0))
{ }

AcmMsgHeader::AcmMsgHeader(quint16 type, quint16 length)
    : m_type(qToBigEndian(type))
    , m_flag(0)
    , m_length(qToBigEndian(length))
{ }

// The casts to quint16 select the two-number constructor; plain zeros would match this pointer
// overload and make it delegate to itself.
AcmMsgHeader::AcmMsgHeader(const quint8 *bytes, int size)
    : AcmMsgHeader(quint16(0), quint16(0))
{
    quint8 h[headerSize] = {};
    if (bytes && size > 0)
        std::memcpy(h, bytes, size_t(qMin(size, headerSize)));
    // Fields are copied one by one because the object's layout, with its vtable pointer and
    // padding, differs from the 5 wire bytes.
    std::memcpy(&m_type, h, 2);
    m_flag = h[2];
    std::memcpy(&m_length, h + 3, 2);
}

AcmMsgHeader::~AcmMsgHeader() = default;

quint8 *AcmMsgHeader::serialise() const
{
    return nullptr;
}

quint16 AcmMsgHeader::type() const
{
    return qFromBigEndian(m_type);
}

quint16 AcmMsgHeader::length() const
{
    return qFromBigEndian(m_length);
}

quint8 *AcmMsgHeader::serialiseWith(const void *payload) const
{
    // The copy count comes from the header, so payload must hold length() bytes. Release the
    // result with delete[].
    auto *out = new quint8[size_t(size())];
    std::memcpy(out, &m_type, 2);
    out[2] = m_flag;
    std::memcpy(out + 3, &m_length, 2);
    std::memcpy(out + headerSize, payload, length());
    return out;
}

int acmPayloadLength(quint16 type)
{
    // Indexed by message type, so the order must follow the msgType values and each entry the
    // length its constructor sets. Type 4 gives 2; types 0 and 6 give -1.
    static const int lengths[] = {-1, 4, 1, 5, 2, 8};
    return type < sizeof lengths / sizeof *lengths ? lengths[type] : -1;
}

Acm_Master_Atten::Acm_Master_Atten()
    : AcmMsgHeader(msgType, 4)
    , m_atten(wire32(floatBits(defaultAtten)))
{ }

// Needs 9 readable bytes: 5 of header and 4 of attenuation.
Acm_Master_Atten::Acm_Master_Atten(const quint8 *bytes)
    : AcmMsgHeader(bytes)
    , m_atten(wire32(be32(bytes + headerSize)))
{ }

quint8 *Acm_Master_Atten::serialise() const
{
    return serialiseWith(&m_atten);
}

float Acm_Master_Atten::atten() const
{
    return bitsFloat(host32(m_atten));
}

void Acm_Master_Atten::setAtten(float dB)
{
    m_atten = wire32(floatBits(dB));
}

Acm_Master_Mute::Acm_Master_Mute()
    : AcmMsgHeader(msgType, 1)
    , m_mute(0)
{ }

Acm_Master_Mute::Acm_Master_Mute(const quint8 *bytes)
    : AcmMsgHeader(bytes)
    , m_mute(bytes[headerSize])
{ }

quint8 *Acm_Master_Mute::serialise() const
{
    return serialiseWith(&m_mute);
}

// The default channel 0 lies outside the range acmDecode accepts, so set a channel before sending.
Acm_Channel_Atten::Acm_Channel_Atten(quint8 channel)
    : AcmMsgHeader(msgType, 5)
    , m_channel(channel)
    , m_atten(wire32(floatBits(defaultAtten)))
{ }

Acm_Channel_Atten::Acm_Channel_Atten(const quint8 *bytes)
    : AcmMsgHeader(bytes)
    , m_channel(bytes[headerSize])
    , m_atten(wire32(be32(bytes + headerSize + 1)))
{ }

quint8 *Acm_Channel_Atten::serialise() const
{
    // Packed by hand because the compiler may pad between the two members. Channel 3 at -60 dB
    // gives 03 C2 70 00 00.
    quint8 p[5];
    p[0] = m_channel;
    std::memcpy(p + 1, &m_atten, 4);
    return serialiseWith(p);
}

float Acm_Channel_Atten::atten() const
{
    return bitsFloat(host32(m_atten));
}

void Acm_Channel_Atten::setAtten(float dB)
{
    m_atten = wire32(floatBits(dB));
}

Acm_Channel_Mute::Acm_Channel_Mute()
    : AcmMsgHeader(msgType, 2)
    , m_channel(0)
    , m_mute(0)
{ }

Acm_Channel_Mute::Acm_Channel_Mute(const quint8 *bytes)
    : AcmMsgHeader(bytes)
    , m_channel(bytes[headerSize])
    , m_mute(bytes[headerSize + 1])
{ }

quint8 *Acm_Channel_Mute::serialise() const
{
    const quint8 p[2] = {m_channel, m_mute};
    return serialiseWith(p);
}

// Ports travel as 32-bit values, so 57007 is sent as 00 00 DE AF.
Acm_Cmd_Ports::Acm_Cmd_Ports()
    : AcmMsgHeader(msgType, 8)
    , m_reqPort(wire32(57007))
    , m_respPort(wire32(57008))
{ }

Acm_Cmd_Ports::Acm_Cmd_Ports(const quint8 *bytes)
    : AcmMsgHeader(bytes)
    , m_reqPort(wire32(be32(bytes + headerSize)))
    , m_respPort(wire32(be32(bytes + headerSize + 4)))
{ }

quint8 *Acm_Cmd_Ports::serialise() const
{
    quint8 p[8];
    std::memcpy(p, &m_reqPort, 4);
    std::memcpy(p + 4, &m_respPort, 4);
    return serialiseWith(p);
}

quint32 Acm_Cmd_Ports::reqPort() const
{
    return host32(m_reqPort);
}

void Acm_Cmd_Ports::setReqPort(quint32 port)
{
    m_reqPort = wire32(port);
}

quint32 Acm_Cmd_Ports::respPort() const
{
    return host32(m_respPort);
}

void Acm_Cmd_Ports::setRespPort(quint32 port)
{
    m_respPort = wire32(port);
}

Req_Data::~Req_Data()
{
    delete[] data;
}

// Takes ownership of serialised, which must not be this record's own data, since that is freed
// first.
void Req_Data::assign(quint8 *serialised, quint16 size)
{
    delete[] data;
    data = nullptr;
    length = 0;
    if (serialised && size > 0) {
        data = new quint8[size];
        std::memcpy(data, serialised, size);
        length = size;
    }
    delete[] serialised;
    // Cleared for an empty record too, so sent alone does not show that there are bytes.
    sent = 0;
}

Req_Data *Req_Data::clone() const
{
    auto *copy = new Req_Data;
    if (data && length > 0) {
        // assign frees the buffer it is given, so it gets a temporary copy; passing data itself
        // would free the source's bytes. A non-empty clone starts unsent whatever the source's
        // flag; an empty one keeps sent at 1.
        auto *bytes = new quint8[length];
        std::memcpy(bytes, data, length);
        copy->assign(bytes, length);
    }
    return copy;
}

QByteArray Req_Data::bytes() const
{
    return data ? QByteArray(reinterpret_cast<const char *>(data), length) : QByteArray();
}

AcmDecoded acmDecode(const QByteArray &message)
{
    AcmDecoded out;
    if (message.size() < AcmMsgHeader::headerSize)
        return out;
    const auto *p = reinterpret_cast<const quint8 *>(message.constData());
    const AcmMsgHeader header(p);
    const int want = acmPayloadLength(header.type());
    // Type 3 needs length 5 and at least 10 bytes in all; extra bytes after that are ignored. A
    // rejected message leaves out at its defaults.
    if (want < 0 || header.length() != want || message.size() < header.size())
        return out;
    out.type = header.type();
    out.flag = header.flag();
    switch (out.type) {
    case Acm_Master_Atten::msgType:
        out.atten = Acm_Master_Atten(p).atten();
        break;
    case Acm_Master_Mute::msgType:
        out.mute = Acm_Master_Mute(p).mute();
        break;
    case Acm_Channel_Atten::msgType: {
        const Acm_Channel_Atten m(p);
        out.channel = m.channel();
        out.atten = m.atten();
        break;
    }
    case Acm_Channel_Mute::msgType: {
        const Acm_Channel_Mute m(p);
        out.channel = m.channel();
        out.mute = m.mute();
        break;
    }
    case Acm_Cmd_Ports::msgType: {
        const Acm_Cmd_Ports m(p);
        out.reqPort = m.reqPort();
        out.respPort = m.respPort();
        break;
    }
    }
    // Channels 0 and 33 fail here with the other fields already filled in, so callers must check
    // valid first. Types without a channel skip the range test.
    const bool channelType
        = out.type == Acm_Channel_Atten::msgType || out.type == Acm_Channel_Mute::msgType;
    out.valid = !channelType || (out.channel >= 1 && out.channel <= 32);
    return out;
}

// One append may bring several messages, so call this until it returns false.
bool AcmFramer::next(QByteArray *message)
{
    if (m_buffer.size() < AcmMsgHeader::headerSize)
        return false;
    const auto *p = reinterpret_cast<const quint8 *>(m_buffer.constData());
    // The length field counts payload alone: a value of 4 makes a 9-byte message.
    const int total = AcmMsgHeader::headerSize + qFromBigEndian<quint16>(p + 3);
    if (m_buffer.size() < total)
        return false;
    *message = m_buffer.left(total);
    // Removed only after the copy is taken; p must not be used past this point.
    m_buffer.remove(0, total);
    return true;
}
