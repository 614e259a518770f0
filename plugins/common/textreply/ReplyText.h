#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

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

// The same line as bytes, for readers whose tokens stay bytes: up to the first NUL, LF or CR.
QByteArray lineBytes(const QByteArray &bytes);

// Word 0 (up to the first blank) is exactly "ACK". A refusal ("NACK <command> ...") holds
// the text of its acknowledgement, so a key such as "ACK LOCKP" is found in both.
bool acknowledges(const QString &text);

// One case of a parser: the key its replies contain; a row that is off is passed over.
template <typename Kind> struct KeyRow
{
    const char *key;
    Kind kind;
    bool on = true;
};

// The case of the first row, in the table's order, whose key the text contains anywhere
// (case-sensitive); `none` when there is none.
template <typename Kind, std::size_t N>
Kind firstKey(const QString &text, const KeyRow<Kind> (&rows)[N], Kind none)
{
    for (const KeyRow<Kind> &row : rows) {
        if (row.on && text.contains(QLatin1String(row.key)))
            return row.kind;
    }
    return none;
}

} // namespace ReplyText
