/*
 * Turns a dropped stream channel into values for an RX row. channelReferences pulls the texts out
 * of the XML, parseChannelReference splits one into stream and channel, and readSdpFormat reads
 * address and format from that stream's description. Bad input is reported through the valid and
 * has flags of the results, so the caller must test them before using the values.
 */
#include "Aes67DropReader.h"

#include <QXmlStreamReader>

namespace Aes67Config {

QStringList channelReferences(const QByteArray &xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    bool inside = false;
    QString text;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        if (t == QXmlStreamReader::Invalid)
            break;
        // Skips everything up to the MIME_DATA start; the flag is not reset at its end tag.
        if (!inside) {
            inside = t == QXmlStreamReader::StartElement && r.name() == QLatin1String("MIME_DATA");
            continue;
        }
        if (t == QXmlStreamReader::Characters)
            text = r.text().toString();
        else if (t == QXmlStreamReader::EndElement
            && r.name() == QLatin1String("AES67Stream_Channel"))
            out.append(text);
    }
    return out;
}

// Splits at the first "@" and ignores whatever follows a second: "Hall@3@x" gives stream "Hall",
// channel 3. An index of 256 or more falls back to 0 with valid still true.
ChannelReference parseChannelReference(const QString &text)
{
    ChannelReference ref;
    const int at = text.indexOf(QLatin1Char('@'));
    if (at < 0)
        return ref;
    ref.valid = true;
    ref.stream = text.left(at);
    const QString index = text.mid(at + 1);
    const int end = index.indexOf(QLatin1Char('@'));
    bool ok = false;
    const uint v = (end < 0 ? index : index.left(end)).toUInt(&ok);
    ref.channel = ok && v < 256 ? int(v) : 0;
    return ref;
}

namespace {

quint8 leadingNumber(const QString &text)
{
    int end = 0;
    // isDigit also accepts digits of other scripts, hence the extra ASCII limit.
    while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128)
        ++end;
    return quint8(text.left(end).toUInt());
}

} // namespace

SdpFormat readSdpFormat(const QMap<char, QStringList> &sdp)
{
    SdpFormat f;
    const QStringList c = sdp.value('c');
    if (c.isEmpty())
        return f;
    const QStringList words = c.first().split(QLatin1Char(' '));
    if (words.size() < 3)
        return f;
    // The address is the third word; a suffix such as "/32" is cut off before parsing.
    f.address = QHostAddress(words.at(2).section(QLatin1Char('/'), 0, 0));
    if (f.address.protocol() != QAbstractSocket::IPv4Protocol)
        return f;
    f.valid = true;
    for (const QString &line : sdp.value('a')) {
        const QStringList parts = line.split(QLatin1Char(':'));
        if (parts.first() != QLatin1String("rtpmap"))
            continue;
        // The first rtpmap line decides, usable or not.
        const QStringList fields = parts.value(1).split(QLatin1Char('/'));
        // For "rtpmap:98 L24/48000/2" the payload type is 98, the width 24 and the channel count
        // 2; the rate is not read.
        const QStringList head = fields.first().split(QLatin1Char(' '));
        if (fields.size() < 3 || head.size() < 2)
            return f;
        f.payloadType = quint8(head.at(0).toUInt());
        const QString encoding = head.at(1);
        for (int i = 0; i < encoding.size(); ++i) {
            if (encoding.at(i) >= QLatin1Char('0') && encoding.at(i) <= QLatin1Char('9')) {
                f.hasBitDepth = true;
                f.bitDepth = leadingNumber(encoding.mid(i));
                break;
            }
        }
        f.channelCount = quint8(fields.at(2).toUInt());
        f.hasFormat = true;
        return f;
    }
    return f;
}

} // namespace Aes67Config
