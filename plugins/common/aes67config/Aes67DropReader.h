#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QStringList>

// Reading of what the stream tree drops on the RX table: the channel references of its XML
// payload and the format of the chosen stream's SDP description.
namespace Aes67Config {

// Texts of every "AES67Stream_Channel" element after the "MIME_DATA" start, in order.
// Malformed XML ends the reading; references read before the error are kept.
QStringList channelReferences(const QByteArray &xml);

// One reference: stream name, "@", channel index from 0.
struct ChannelReference
{
    bool valid = false; // false without an "@"
    QString stream;
    int channel = 0; // 0 when the index is not a number
};
ChannelReference parseChannelReference(const QString &text);

// What a row takes from the stream's SDP description.
struct SdpFormat
{
    bool valid = false; // a usable "c" line
    QHostAddress address;
    bool hasFormat = false; // a full first rtpmap line: the three values below
    quint8 payloadType = 0;
    bool hasBitDepth = false; // the encoding name holds a digit
    quint8 bitDepth = 0;
    quint8 channelCount = 0;
};
SdpFormat readSdpFormat(const QMap<char, QStringList> &sdp);

} // namespace Aes67Config
