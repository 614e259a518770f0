#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The drag format of the host's AES67 stream tree: an XML document whose MIME_DATA element
// holds one AES67Stream_Channel element ("stream@channel") per dragged channel, or an
// AES67Stream_dev element for a whole stream.
namespace OxlenStreamDrop {

constexpr const char *MimeType = "application/xml";

// The texts of the AES67Stream_Channel elements after the start of MIME_DATA, in order;
// reading stops at the first XML error, keeping what came before.
QStringList channelTexts(const QByteArray &xml);

struct Channel
{
    QString stream;
    QString channel;
};
// "name@channel" split at the first "@"; false when there is no "@".
bool splitChannelText(const QString &text, Channel *out);

// "mcast://address/stream#channel"
QString receiveUri(const QString &address, const QString &stream, const QString &channel);

} // namespace OxlenStreamDrop
