/*
 * Turns the XML of a stream drag into channel texts, splits a text into stream and channel, and
 * builds the receive URI. The functions share no state; the caller runs them in that order and
 * looks up the stream's address in between.
 */
#include "OxlenStreamDrop.h"

#include <QXmlStreamReader>

namespace OxlenStreamDrop {

QStringList channelTexts(const QByteArray &xml)
{
    QStringList out;
    QXmlStreamReader reader(xml);
    bool inside = false;
    QString text;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (reader.name() == QLatin1String("MIME_DATA"))
                inside = true;
            // Cleared at each start tag, so an element without characters gives an empty text and
            // not the previous one.
            text.clear();
        } else if (token == QXmlStreamReader::Characters) {
            text = reader.text().toString();
        } else if (token == QXmlStreamReader::EndElement && inside
            && reader.name() == QLatin1String("AES67Stream_Channel")) {
            out << text;
        }
    }
    return out;
}

bool splitChannelText(const QString &text, Channel *out)
{
    // "Hall@3@x" gives stream "Hall" and channel "3"; "@3" is accepted with an empty stream name.
    const int at = text.indexOf(QLatin1Char('@'));
    if (at < 0)
        return false;
    out->stream = text.left(at);
    // The part after the first "@", up to a further one.
    out->channel = text.mid(at + 1).section(QLatin1Char('@'), 0, 0);
    return true;
}

QString receiveUri(const QString &address, const QString &stream, const QString &channel)
{
    return QStringLiteral("mcast://%1/%2#%3").arg(address, stream, channel);
}

} // namespace OxlenStreamDrop
