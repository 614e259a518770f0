// The Borsk panel's reply reader: text replies and the status block after the first CR, read
// into one model reply after reply, as a unit's replies arrive.
#include "BorskProtocol.h"
#include "DataModel.h"
#include "QueryReply.h"
#include "StatusData.h"

#include "../FuzzQt.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    Borsk::DataModel model;
    Borsk::StatusData status;
    // Bit 0 of the first byte: several replies in one input, split at a separator byte 0x1E.
    const QList<QByteArray> replies
        = (data[0] & 1) ? bytes.split('\x1e') : QList<QByteArray> { bytes };
    for (const QByteArray &reply : replies) {
        const MultiChannel::ReplyEffects e = Borsk::parseReply(reply, model, status);
        if (e.postError != 0)
            QueryReply::postErrorDetail(e.postError);
    }
    return 0;
}
