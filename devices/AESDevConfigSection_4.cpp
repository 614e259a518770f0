/*
 * Decodes block 4 into a 32-entry table, eight maps of eight signed bytes and four extra bytes.
 * The lists are cleared only after the header and length checks, so a failed parse keeps the old
 * ones and a good one does not append to them.
 */
#include "AESDevConfigSection_4.h"

#include "AESDevConfigBytes.h"

using namespace AESDevConfigBytes;

AESDevConfigSection_4::AESDevConfigSection_4(QObject *parent)
    : QObject(parent)
{ }

AESDevConfigSection_4::AESDevConfigSection_4(const AESDevConfigSection_4 &other, QObject *parent)
    : QObject(parent)
{
    *this = other;
}

AESDevConfigSection_4 &AESDevConfigSection_4::operator=(const AESDevConfigSection_4 &o)
{
    m_unset = o.m_unset;
    m_serial = o.m_serial;
    m_channelTable = o.m_channelTable;
    m_channelMaps = o.m_channelMaps;
    m_extraBytes = o.m_extraBytes;
    return *this;
}

bool AESDevConfigSection_4::parse(const QByteArray &d)
{
    if (d.size() < Size || u8(d, 0) != 0x00 || u8(d, 2) != 0x02 || u8(d, 3) != 4)
        return false;
    m_unset = false;
    m_serial = u32(d, 4);
    m_channelTable.clear();
    m_channelMaps.clear();
    m_extraBytes.clear();
    for (int i = 0; i < 32; ++i)
        m_channelTable.append(u16(d, 8 + 2 * i));
    for (int j = 0; j < 8; ++j) {
        QVector<qint8> map;
        // Map 2, entry 3 is byte 72 + 16 + 3 = 91; the cast turns 0xFF into -1.
        for (int k = 0; k < 8; ++k)
            map.append(qint8(u8(d, 72 + 8 * j + k)));
        m_channelMaps.append(map);
    }
    for (int i = 0; i < 4; ++i)
        m_extraBytes.append(u8(d, 136 + i));
    return true;
}
