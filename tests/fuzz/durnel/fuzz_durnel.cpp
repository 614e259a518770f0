// The Durnel panel's reply reader: bank masks, channel mute replies, pads and the common
// replies, read into one model and one pair of bank reply masks, reply after reply.
#include "DataModel.h"
#include "DurnelProtocol.h"

#include "../FuzzQt.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    Durnel::DataModel model;
    Durnel::BankReplies replies;
    // Bit 0 of the first byte: several replies in one input, split at a separator byte 0x1E.
    const QList<QByteArray> all = (data[0] & 1) ? bytes.split('\x1e') : QList<QByteArray> { bytes };
    for (const QByteArray &reply : all) {
        const Durnel::ReplyEffects e = Durnel::parseReply(reply, model, replies);
        for (const Durnel::Entry *entry : model.chanMutes)
            if (entry->value != 0 && entry->value != 1)
                std::abort();
        (void)e;
    }
    return 0;
}
