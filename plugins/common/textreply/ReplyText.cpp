/*
 * Turns raw reply bytes into text that ends at the first NUL, line feed or carriage return.
 * decode() stops at the NUL, cut() at the line end, and line() chains them; lineBytes() makes the
 * same cut without decoding.
 */
#include "ReplyText.h"

#include <QTextCodec>

namespace ReplyText {

QString decode(const QByteArray &bytes, Decoding decoding)
{
    const int nul = bytes.indexOf('\0');
    const int size = nul < 0 ? bytes.size() : nul;
    switch (decoding) {
    case Decoding::Utf8:
        return QString::fromUtf8(bytes.constData(), size);
    case Decoding::Latin1:
        return QString::fromLatin1(bytes.constData(), size);
    case Decoding::Utf8OrLatin1:
        break;
    }
    QTextCodec::ConverterState state;
    const QString text
        = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), size, &state);
    // One invalid or unfinished sequence turns the whole text to Latin-1, not just the bytes
    // concerned.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return QString::fromLatin1(bytes.constData(), size);
    return text;
}

QString cut(const QString &text)
{
    QString out = text;
    // The second search runs on the shortened text, so the earlier stop wins whatever their order.
    for (const QChar stop : { QLatin1Char('\n'), QLatin1Char('\r') }) {
        const int at = out.indexOf(stop);
        if (at >= 0)
            out.truncate(at);
    }
    return out;
}

QString line(const QByteArray &bytes, Decoding decoding)
{
    return cut(decode(bytes, decoding));
}

QByteArray lineBytes(const QByteArray &bytes)
{
    int end = bytes.size();
    for (const char stop : { '\0', '\n', '\r' }) {
        const int at = bytes.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    return bytes.left(end);
}

bool acknowledges(const QString &text)
{
    // The first word must match whole: "ACK QUERY" passes, "ACKED" does not.
    return text.section(QLatin1Char(' '), 0, 0) == QLatin1String("ACK");
}

} // namespace ReplyText
