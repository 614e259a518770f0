// Byte access for the two local protocols: every read is checked against the bytes received.
#ifndef TAVRO_DANTESERVICES_WIRE_H
#define TAVRO_DANTESERVICES_WIRE_H

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace wire {

inline bool has(const QByteArray &b, int at, int n)
{
    return at >= 0 && n >= 0 && at <= b.size() - n;
}

inline uint16_t le16(const QByteArray &b, int at)
{
    if (!has(b, at, 2))
        return 0;
    return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

inline uint16_t be16(const QByteArray &b, int at)
{
    if (!has(b, at, 2))
        return 0;
    return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]));
}

inline void putLe16(QByteArray &b, int at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

inline void putLe32(QByteArray &b, int at, uint32_t v)
{
    putLe16(b, at, uint16_t(v));
    putLe16(b, at + 2, uint16_t(v >> 16));
}

inline void putBe16(QByteArray &b, int at, uint16_t v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}

inline void putBytes(QByteArray &b, int at, const QByteArray &data, int max)
{
    const int n = qMin(max, data.size());
    for (int i = 0; i < n; ++i)
        b[at + i] = data[i];
}

// The text at `at` when it ends in a NUL within `limit` bytes and inside the data; ok false
// otherwise.
inline QByteArray terminated(const QByteArray &b, int at, int limit, bool *ok)
{
    *ok = false;
    if (at < 0 || at >= b.size())
        return QByteArray();
    const int end = b.indexOf('\0', at);
    if (end < 0 || end - at >= limit)
        return QByteArray();
    *ok = true;
    return b.mid(at, end - at);
}

// A fixed field of `size` bytes: at most size - 1 bytes of text, the rest zero.
inline QByteArray fixedText(const QByteArray &text, int size)
{
    QByteArray out = text.left(size - 1);
    out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

} // namespace wire

#endif
