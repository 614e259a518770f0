/*
 * Rewrites a one-piece legacy configuration datagram as the five blocks that the section parsers
 * accept. toBlocks checks the length against the receive-stream count, then copies each field from
 * its packed legacy offset to its block offset. Block bytes with no source stay 0 from blockHead,
 * which is also why the serials read 0.
 */
#include "AESDevLegacyConfig.h"

#include <QStringList>

namespace {

constexpr int RxBase = 128;
constexpr int RxRecordSize = 48;

// Copies the first three bytes so that the format number reaches the block 2 and 3 parser, which
// picks byte82 by it; byte 3 becomes the block number.
QByteArray blockHead(const QByteArray &s, int block, int size)
{
    QByteArray b(size, '\0');
    b[0] = s[0];
    b[1] = s[1];
    b[2] = s[2];
    b[3] = char(block);
    return b;
}

void copyBytes(QByteArray &to, int at, const QByteArray &from, int from_at, int count)
{
    for (int i = 0; i < count; ++i)
        to[at + i] = from[from_at + i];
}

QStringList defaultChannelNames()
{
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names << QStringLiteral("Output %1").arg(i);
    for (int i = 1; i <= 8; ++i)
        names << QStringLiteral("Input %1").arg(i);
    names << QStringLiteral("Tone Generator") << QStringLiteral("Mix 1+2")
          << QStringLiteral("Mix 3+4") << QStringLiteral("Mix 1+2+3+4");
    // 20 names so far; 12 fillers make up the 32 that block 1 holds.
    while (names.size() < 32)
        names << QStringLiteral("Reserved");
    return names;
}

} // namespace

int AESDevLegacyConfig::requiredSize(int n)
{
    // Covers the last byte read. With one stream the highest index is 128 + 41 = 169, so 170
    // bytes; with none the transmit port ends at 117, so 118.
    return n > 0 ? 122 + RxRecordSize * n : 118;
}

QVector<QByteArray> AESDevLegacyConfig::toBlocks(const QByteArray &s)
{
    if (s.size() < 4)
        return {};
    // Unsigned, or a count above 127 could turn negative.
    const int n = quint8(s[3]);
    if (s.size() < requiredSize(n))
        return {};

    QByteArray b0 = blockHead(s, 0, 96);
    b0[8] = s[3];
    // Matches the single transmit record in b2.
    b0[9] = 1;
    copyBytes(b0, 10, s, 4, 6);
    copyBytes(b0, 17, s, 10, 2);
    b0[19] = s[12];
    copyBytes(b0, 32, s, 16, 32);
    copyBytes(b0, 64, s, 48, 4);
    copyBytes(b0, 68, s, 52, 2);
    copyBytes(b0, 71, s, 54, 4);
    copyBytes(b0, 80, s, 64, 4);
    copyBytes(b0, 84, s, 68, 2);
    copyBytes(b0, 87, s, 70, 4);
    copyBytes(b0, 92, s, 74, 4);

    QByteArray b1 = blockHead(s, 1, 8 + 32 * 32);
    const QStringList names = defaultChannelNames();
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray utf8 = names.at(i).toUtf8();
        copyBytes(b1, 8 + 32 * i, utf8, 0, qMin(utf8.size(), 32));
    }

    QByteArray b2 = blockHead(s, 2, 8 + 96);
    copyBytes(b2, 8, s, 80, 32);
    copyBytes(b2, 8 + 68, s, 112, 4);
    copyBytes(b2, 8 + 72, s, 116, 2);

    // With n = 0 this is a bare header, which parses to an empty stream list.
    QByteArray b3 = blockHead(s, 3, 8 + 96 * n);
    for (int k = 0; k < n; ++k) {
        const int b = RxBase + RxRecordSize * k;
        const int r = 8 + 96 * k;
        copyBytes(b3, r, s, b, 32);
        copyBytes(b3, r + 68, s, b + 32, 4);
        copyBytes(b3, r + 72, s, b + 36, 2);
        b3[r + 74] = s[b + 38];
        b3[r + 75] = s[b + 39];
        b3[r + 80] = s[b + 40];
        b3[r + 82] = s[b + 41];
    }

    const QByteArray b4 = blockHead(s, 4, 8 + 160);
    return { b0, b1, b2, b3, b4 };
}
