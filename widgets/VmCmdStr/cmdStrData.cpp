/*
 * Converts a command between the text shown in an editor and the bytes stored for it, in a
 * plain-text and a hex form. setBytes() decodes the bytes and remembers them; bytes() returns
 * those while flag and text still match, and otherwise calls encode(). A marker is a single byte,
 * E2 to E4, in both forms. Only the hex form can escape a literal byte of the same value, by
 * putting E0 in front. The plain setters are silent; onBinary() and onBytes() emit dataChanged().
 */
#include "cmdStrData.h"

// Each marker is one character in the text. encode() looks for these before any UTF-8 conversion,
// so they go out as one byte instead of three.
const QChar cmdStrData::WildChar(0x272A);
const QChar cmdStrData::Param1Char(0x2776);
const QChar cmdStrData::Param2Char(0x2777);

namespace {

constexpr char WildByte = char(0xE2);
constexpr char Param1Byte = char(0xE3);
constexpr char Param2Byte = char(0xE4);
constexpr char EscapeByte = char(0xE0);

bool isMarkerByte(uchar b)
{
    return b >= 0xE2 && b <= 0xE4;
}

// Length of the well-formed multi-byte UTF-8 sequence at i, else 0.
int utf8Length(const QByteArray &bytes, int i)
{
    const uchar lead = uchar(bytes.at(i));
    int length = 0;
    uchar low = 0x80, high = 0xBF; // range of the second byte
    // C0 and C1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    // A sequence cut off by the end of the data counts as malformed, so decode() then handles its
    // lead byte alone.
    if (length == 0 || i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const uchar b = uchar(bytes.at(i + k));
        // Only the second byte has a narrowed range: E0 80 80 fails here because 80 is below A0.
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

} // namespace

cmdStrData::cmdStrData(QObject *parent)
    : QObject(parent)
{
}

bool cmdStrData::flag() const
{
    return m_hex;
}

void cmdStrData::setFlag(bool hex)
{
    m_hex = hex;
}

QString cmdStrData::text() const
{
    return m_text;
}

void cmdStrData::setText(const QString &text)
{
    m_text = text;
}

// Emits nothing; a caller whose listeners must know has to emit afterwards, as onBytes() does.
void cmdStrData::setBytes(bool hex, const QByteArray &bytes)
{
    m_hex = hex;
    m_text = decode(hex, bytes);
    m_loadedHex = hex;
    m_loadedText = m_text;
    m_loadedBytes = bytes;
}

QByteArray cmdStrData::bytes() const
{
    // Loaded bytes go back as they came while the text is unchanged: a byte above 0x7F
    // that is no part of a UTF-8 sequence shows as its Latin-1 character, which would
    // otherwise be sent as two.
    if (m_hex == m_loadedHex && m_text == m_loadedText && !m_loadedBytes.isEmpty())
        return m_loadedBytes;
    return encode(m_hex, m_text);
}

bool cmdStrData::isHexByte(const QString &piece)
{
    if (piece.isEmpty() || piece.size() > 2)
        return false;
    for (QChar c : piece)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
              || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    return true;
}

bool cmdStrData::hasMarker(const QString &piece)
{
    return piece.contains(WildChar) || piece.contains(Param1Char) || piece.contains(Param2Char);
}

QByteArray cmdStrData::encode(bool hex, const QString &text)
{
    QByteArray out;
    if (!hex) {
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == WildChar) {
                out.append(WildByte);
            } else if (c == Param1Char) {
                out.append(Param1Byte);
            } else if (c == Param2Char) {
                out.append(Param2Byte);
            } else if (c.isHighSurrogate() && i + 1 < text.size()
                       && text.at(i + 1).isLowSurrogate()) {
                // Both halves of a surrogate pair are converted together, since neither has a
                // UTF-8 form of its own.
                out.append(text.mid(i, 2).toUtf8());
                ++i;
            } else {
                out.append(QString(c).toUtf8());
            }
        }
        return out;
    }
    const QStringList pieces = text.split(QLatin1Char(' '));
    for (const QString &piece : pieces) {
        // A marker claims its whole piece, so digits typed next to it without a space are dropped.
        if (piece.contains(WildChar)) {
            out.append(WildByte);
        } else if (piece.contains(Param1Char)) {
            out.append(Param1Byte);
        } else if (piece.contains(Param2Char)) {
            out.append(Param2Byte);
        } else {
            // Trailing CR and LF count as white space.
            const QString digits = piece.trimmed();
            // Pieces that are no byte, such as 123 or the empty one between two spaces, are
            // skipped and the rest still converts.
            if (!isHexByte(digits))
                continue;
            const uchar v = uchar(digits.toUInt(nullptr, 16));
            // E0 is the escape itself, so e0 goes out as E0 E1, while e3 goes out as E0 E3.
            if (v == 0xE0) {
                out.append(EscapeByte);
                out.append(char(0xE1));
            } else if (isMarkerByte(v)) {
                out.append(EscapeByte);
                out.append(char(v));
            } else {
                out.append(char(v));
            }
        }
    }
    return out;
}

QString cmdStrData::decode(bool hex, const QByteArray &bytes)
{
    auto marker = [](uchar b) {
        return b == 0xE2 ? WildChar : (b == 0xE3 ? Param1Char : Param2Char);
    };
    QString out;
    if (!hex) {
        for (int i = 0; i < bytes.size(); ++i) {
            // A whole UTF-8 sequence is the character typed; the markers are single bytes.
            const int length = utf8Length(bytes, i);
            // E2 82 AC is one character here, while E2 followed by 41 is the wildcard marker and
            // then the letter A.
            if (length > 1) {
                out.append(QString::fromUtf8(bytes.constData() + i, length));
                i += length - 1;
                continue;
            }
            const uchar b = uchar(bytes.at(i));
            out.append(isMarkerByte(b) ? marker(b) : QChar(b));
        }
        return out;
    }
    QStringList items;
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        if (b == 0xE0) {
            // After a final E0 there is no next byte; 0 matches no escape code, so it is shown as
            // a plain e0.
            const uchar next = i + 1 < bytes.size() ? uchar(bytes.at(i + 1)) : 0;
            if (next == 0xE1 || isMarkerByte(next)) {
                items.append(next == 0xE1 ? QStringLiteral("e0")
                                          : QStringLiteral("%1").arg(next, 2, 16));
                ++i;
            } else {
                items.append(QStringLiteral("e0"));
            }
        } else if (isMarkerByte(b)) {
            items.append(QString(marker(b)));
        } else {
            items.append(QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')));
        }
    }
    return items.join(QLatin1Char(' '));
}

// Changes how the text is read without rewriting it: the text 41 is the one byte 41 in hex form,
// but the two bytes 34 31 as plain text.
void cmdStrData::onBinary(bool en)
{
    if (en == m_hex)
        return;
    m_hex = en;
    emit dataChanged();
}

void cmdStrData::onBytes(const QByteArray &bytes)
{
    // Equal bytes end the call here, so a listener that hands the same bytes back starts no loop.
    if (this->bytes() == bytes)
        return;
    setBytes(m_hex, bytes);
    emit dataChanged();
}
