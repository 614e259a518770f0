/*
 * Decodes block 1, a table of fixed-width names, and copies it between objects; a rejected
 * datagram leaves the earlier names in place.
 */
#include "AESDevConfigSection_1.h"

#include "AESDevConfigBytes.h"

using namespace AESDevConfigBytes;

AESDevConfigSection_1::AESDevConfigSection_1(QObject *parent)
    : QObject(parent)
{ }

AESDevConfigSection_1::AESDevConfigSection_1(const AESDevConfigSection_1 &other, QObject *parent)
    : QObject(parent)
{
    *this = other;
}

AESDevConfigSection_1 &AESDevConfigSection_1::operator=(const AESDevConfigSection_1 &o)
{
    m_unset = o.m_unset;
    m_serial = o.m_serial;
    m_names = o.m_names;
    return *this;
}

bool AESDevConfigSection_1::parse(const QByteArray &d)
{
    if (d.size() < Size || u8(d, 0) != 0x00 || u8(d, 2) != 0x02 || u8(d, 3) != 1)
        return false;
    m_unset = false;
    m_serial = u32(d, 4);
    m_names.clear();
    // Name i starts at 8 + 32 * i, so name 2 fills bytes 72 to 103. A blank field still gives an
    // entry, which keeps positions fixed.
    for (int i = 0; i < NameCount; ++i)
        m_names.append(text(d, 8 + i * NameSize, NameSize));
    return true;
}
