#pragma once

#include <QByteArray>
#include <QString>

// Big-endian reads of configuration and status datagrams. Callers check the length first;
// a read past the end still gives 0 rather than touching memory outside the datagram.
namespace AESDevConfigBytes {

inline quint8 u8(const QByteArray &d, int at)
{
    return at >= 0 && at < d.size() ? quint8(d.at(at)) : 0;
}

inline quint16 u16(const QByteArray &d, int at)
{
    return quint16((u8(d, at) << 8) | u8(d, at + 1));
}

inline quint32 u32(const QByteArray &d, int at)
{
    return (quint32(u8(d, at)) << 24) | (quint32(u8(d, at + 1)) << 16)
        | (quint32(u8(d, at + 2)) << 8) | quint32(u8(d, at + 3));
}

// A NUL-padded UTF-8 text field; it ends at its first NUL or at the end of the field.
inline QString text(const QByteArray &d, int at, int width)
{
    if (at < 0 || at >= d.size())
        return QString();
    const QByteArray field = d.mid(at, width);
    const int nul = field.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? field : field.left(nul));
}

} // namespace AESDevConfigBytes
