// A drag payload as the receive table reads it: the channel texts, the first split at "@",
// and the receive URI built from it.
#include "OxlenStreamDrop.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), int(size));
    const QStringList texts = OxlenStreamDrop::channelTexts(xml);
    if (texts.isEmpty())
        return 0;
    OxlenStreamDrop::Channel channel;
    if (!OxlenStreamDrop::splitChannelText(texts.first(), &channel))
        return 0;
    if (channel.stream.contains(QLatin1Char('@')))
        __builtin_trap();
    const QString uri = OxlenStreamDrop::receiveUri(QStringLiteral("239.1.2.3"), channel.stream, channel.channel);
    return uri.isEmpty();
}
