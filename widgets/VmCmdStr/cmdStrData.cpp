#include "cmdStrData.h"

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

QByteArray cmdStrData::bytes() const
{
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
            } else if (c.unicode() < 0x100 && !isMarkerByte(uchar(c.unicode()))) {
                // Latin-1, the same as decode, so every loaded byte survives an edit.
                out.append(char(c.unicode()));
            } else if (c.isHighSurrogate() && i + 1 < text.size()
                       && text.at(i + 1).isLowSurrogate()) {
                out.append(text.mid(i, 2).toUtf8());
                ++i;
            } else {
                // Typed characters with no byte of their own (â, ã, ä stand for the
                // markers) go out as UTF-8.
                out.append(QString(c).toUtf8());
            }
        }
        return out;
    }
    const QStringList pieces = text.split(QLatin1Char(' '));
    for (const QString &piece : pieces) {
        if (piece.contains(WildChar)) {
            out.append(WildByte);
        } else if (piece.contains(Param1Char)) {
            out.append(Param1Byte);
        } else if (piece.contains(Param2Char)) {
            out.append(Param2Byte);
        } else {
            // Trailing CR and LF count as white space.
            const QString digits = piece.trimmed();
            if (!isHexByte(digits))
                continue;
            const uchar v = uchar(digits.toUInt(nullptr, 16));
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
        for (char ch : bytes) {
            const uchar b = uchar(ch);
            out.append(isMarkerByte(b) ? marker(b) : QChar(b));
        }
        return out;
    }
    QStringList items;
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        if (b == 0xE0) {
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

void cmdStrData::onBinary(bool en)
{
    if (en == m_hex)
        return;
    m_hex = en;
    emit dataChanged();
}

void cmdStrData::onBytes(const QByteArray &bytes)
{
    if (encode(m_hex, m_text) == bytes)
        return;
    m_text = decode(m_hex, bytes);
    emit dataChanged();
}
