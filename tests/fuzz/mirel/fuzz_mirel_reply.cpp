/*
 * Runs one input through the Mirel reply readers for both variants, then through the channel
 * reader, and stores what decodes in a model. A value outside the ranges checked here aborts.
 */
#include <cstdint>
#include <cstdlib>

#include "DataModel.h"
#include "MirelProtocol.h"

using namespace Mirel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    // Static, so settings and channels stored by one input are still there for the next.
    static DataModel model;
    for (const Variant *v : { &mirel, &mirelBt }) {
        replyKind(bytes);
        const TextReply t = readTextReply(*v, bytes);
        if (t.hasValue && t.key == TextKey::None)
            abort();
        for (bool withTimeout : { false, true }) {
            Settings s;
            if (decodeSettings(*v, bytes, withTimeout, &s)) {
                model.storeSettings(s, withTimeout);
                // Two mode bytes allow up to 0xFFFF, otherwise the limit is 0xFF.
                if (s.mode < 0 || s.mode > (v->modeBytes == 2 ? 0xFFFF : 0xFF))
                    abort();
            }
        }
    }
    for (const ChannelRecord &r : decodeChannelReply(bytes)) {
        if (r.row < 0 || r.row >= channelCount)
            abort();
        for (const QString &text : { r.config.device, r.config.channel, r.config.display }) {
            if (text.size() > textSize)
                abort();
        }
        model.storeChannel(r.row, r.config);
    }
    return 0;
}
