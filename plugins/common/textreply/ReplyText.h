#pragma once

#include <QByteArray>
#include <QString>

// The text of a device's ASCII reply.
namespace ReplyText {

enum class Decoding
{
    Utf8,
    Latin1,
    // UTF-8 when the bytes are whole, valid UTF-8; else Latin-1, so a name a device sends in
    // Latin-1 (the middle dot as 0xB7) keeps its letters.
    Utf8OrLatin1,
};

// The bytes up to the first NUL (a reply may be padded with zero bytes), decoded.
QString decode(const QByteArray &bytes, Decoding decoding = Decoding::Utf8);

// Up to the first line feed, then up to the first carriage return.
QString cut(const QString &text);

// The reply's first line: decode, then cut.
QString line(const QByteArray &bytes, Decoding decoding = Decoding::Utf8);

} // namespace ReplyText
