/*
 * Feeds one input from libFuzzer through the text, status block, read reply and packet readers,
 * and aborts when a row's channel lies outside 0 to channelCount - 1 or a whole packet changes on
 * being encoded and decoded again.
 */
#include <cstdint>
#include <cstdlib>

#include "ReplyText.h"
#include "TolmProtocol.h"

using namespace Tolm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString text = ReplyText::line(bytes);
    const QStringList t = tokens(text);
    number(token(t, 2));
    StatusBlock status;
    if (decodeStatusBlock(bytes, &status)) {
        // Volatile, so that the reads for 1 to 4 stay in the build though nothing checks the sum.
        volatile int sink = 0;
        for (int n = 1; n <= 4; ++n)
            sink = sink + status.mute(n) + status.volume(n);
    }
    const ReadReply r = parseReadReply(bytes, text);
    for (const auto &row : r.rows) {
        if (row.first < 0 || row.first >= channelCount)
            abort();
    }
    // A packet that decodes whole encodes back to what decodes the same.
    const Packet p = decodePacket(bytes);
    // Input that decodes only in part is passed over, as it has no round trip to hold to.
    if (p.complete) {
        const Packet again = decodePacket(encodePacket(p));
        if (!again.complete || again.index != p.index || again.count != p.count)
            abort();
        for (int n = 0; n < packetSlots; ++n) {
            if (again.groups[n].channelId != p.groups[n].channelId || again.groups[n].enabled != p.groups[n].enabled)
                abort();
        }
    }
    return 0;
}
