/*
 * Decodes block 2 or 3, a header followed by 96-byte stream records, into a list whose length
 * follows from the datagram size. A header alone is accepted and empties the list, while a
 * rejected datagram leaves it as it was.
 */
#include "AESDevConfigSection_2_3.h"

#include "AESDevConfigBytes.h"

using namespace AESDevConfigBytes;

AESDevConfigSection_2_3::AESDevConfigSection_2_3(QObject *parent)
    : QObject(parent)
{ }

AESDevConfigSection_2_3::AESDevConfigSection_2_3(
    const AESDevConfigSection_2_3 &other, QObject *parent)
    : QObject(parent)
{
    *this = other;
}

AESDevConfigSection_2_3 &AESDevConfigSection_2_3::operator=(const AESDevConfigSection_2_3 &o)
{
    m_unset = o.m_unset;
    m_serial = o.m_serial;
    m_streams = o.m_streams;
    return *this;
}

bool AESDevConfigSection_2_3::parse(const QByteArray &d)
{
    // May be read ahead of the length check, as u8 gives 0 past the end and 0 is neither 2 nor 3.
    const quint8 block = u8(d, 3);
    if (d.size() < 8 || u8(d, 0) != 0x00 || u8(d, 2) != 0x02 || (block != 2 && block != 3))
        return false;
    m_unset = false;
    m_serial = u32(d, 4);
    m_streams.clear();
    const bool legacyFormat = u8(d, 1) <= 2;
    // With 250 bytes, records start at 8 and 104; the next would need 296.
    for (int at = 8; at + RecordSize <= d.size(); at += RecordSize) {
        AESDevStreamConfig s;
        s.name = text(d, at, 32);
        s.name2 = text(d, at + 32, 32);
        s.word64 = u32(d, at + 64);
        s.address = u32(d, at + 68);
        s.port = u16(d, at + 72);
        s.byte74 = u8(d, at + 74);
        s.byte75 = u8(d, at + 75);
        s.word76 = u32(d, at + 76);
        s.byte80 = u8(d, at + 80);
        s.byte81 = u8(d, at + 81);
        // Formats above 2 get the fixed 255 instead of the byte.
        s.byte82 = legacyFormat ? u8(d, at + 82) : 255;
        m_streams.append(s);
    }
    return true;
}
