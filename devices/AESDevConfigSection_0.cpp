/*
 * Decodes the 96-byte block-0 datagram into plain members and copies such a block between objects.
 * parse checks length and header before it writes, so a rejected datagram keeps the values of the
 * last accepted one. The copy constructor goes through operator=, which keeps the field list in
 * one place.
 */
#include "AESDevConfigSection_0.h"

#include "AESDevConfigBytes.h"

using namespace AESDevConfigBytes;

AESDevConfigSection_0::AESDevConfigSection_0(QObject *parent)
    : QObject(parent)
{ }

AESDevConfigSection_0::AESDevConfigSection_0(const AESDevConfigSection_0 &other, QObject *parent)
    : QObject(parent)
{
    *this = other;
}

// Copies the values and the unset mark only; QObject itself cannot be copied, so parent and
// connections stay those of this object. A new member must be added here too, or copies lose it.
AESDevConfigSection_0 &AESDevConfigSection_0::operator=(const AESDevConfigSection_0 &o)
{
    m_unset = o.m_unset;
    m_serial = o.m_serial;
    m_rxStreamCount = o.m_rxStreamCount;
    m_txStreamCount = o.m_txStreamCount;
    m_ptpSetting = o.m_ptpSetting;
    m_ptpDomain = o.m_ptpDomain;
    m_ptpPriority1 = o.m_ptpPriority1;
    m_ptpPriority2 = o.m_ptpPriority2;
    m_audioDscp = o.m_audioDscp;
    m_clockDscp = o.m_clockDscp;
    m_byte16 = o.m_byte16;
    m_toneSetting = o.m_toneSetting;
    m_toneLevel = o.m_toneLevel;
    m_word64 = o.m_word64;
    m_short68 = o.m_short68;
    m_byte70 = o.m_byte70;
    m_word71 = o.m_word71;
    m_meterAddress = o.m_meterAddress;
    m_meterPort = o.m_meterPort;
    m_byte86 = o.m_byte86;
    m_word87 = o.m_word87;
    m_byte91 = o.m_byte91;
    m_meterSetting = o.m_meterSetting;
    return *this;
}

bool AESDevConfigSection_0::parse(const QByteArray &d)
{
    if (d.size() < Size || u8(d, 0) != 0x00 || u8(d, 2) != 0x02 || u8(d, 3) != 0)
        return false;
    m_unset = false;
    m_serial = u32(d, 4);
    m_rxStreamCount = u8(d, 8);
    m_txStreamCount = u8(d, 9);
    m_ptpSetting = u8(d, 10);
    m_ptpDomain = u8(d, 11);
    m_ptpPriority1 = u8(d, 12);
    m_ptpPriority2 = u8(d, 13);
    m_audioDscp = u8(d, 14);
    m_clockDscp = u8(d, 15);
    m_byte16 = u8(d, 16);
    m_toneSetting = u16(d, 17);
    // Signed level: byte 0xEC becomes -20.
    m_toneLevel = qint8(u8(d, 19));
    m_word64 = u32(d, 64);
    m_short68 = u16(d, 68);
    m_byte70 = u8(d, 70);
    m_word71 = u32(d, 71);
    m_meterAddress = u32(d, 80);
    // Big-endian: bytes 0x13 0x88 give 5000.
    m_meterPort = u16(d, 84);
    m_byte86 = u8(d, 86);
    m_word87 = u32(d, 87);
    m_byte91 = u8(d, 91);
    m_meterSetting = u32(d, 92);
    return true;
}
