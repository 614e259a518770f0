// A device reply as each of the three microphone windows reads it.
#include "FuzzQt.h"
#include "MicProtocol.h"

#include <cstddef>
#include <cstdint>

// Runs the same bytes through the reply handler for three variants on transports 1 and 2, six runs
// in all.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QByteArray reply(reinterpret_cast<const char *>(data), int(size));
    int sum = 0;
    for (Mic::Variant v : { Mic::Variant::HarloMkII, Mic::Variant::Harlo, Mic::Variant::Jesko }) {
        for (int transport : { 1, 2 }) {
            // A new model for each run keeps one variant's or transport's stored values out of the
            // next.
            Mic::DataModel m;
            const Mic::ReplyEffects fx = Mic::handleReply(v, reply, transport, m);
            sum += fx.schedulePoll + fx.refresh + fx.setLock + m.levelRed[0].value + m.asyncIp.value.size();
        }
    }
    return sum == -1;
}
