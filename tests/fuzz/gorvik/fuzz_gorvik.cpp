// The Gorvik panel's reply reader: text replies, the status block after the first CR and the
// mute answers, read into one channel state reply after reply, as a unit's replies arrive.
#include "DataModel.h"
#include "GorvikProtocol.h"
#include "StatusData.h"

#include "../FuzzQt.h"

#include <QByteArray>
#include <QJsonArray>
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
    Gorvik::DataModel model;
    Gorvik::StatusData status;
    QJsonObject state = Gorvik::initialChannelState();
    quint32 pending = 0xFFFF;
    // Bit 0 of the first byte: several replies in one input, split at a separator byte 0x1E.
    const QList<QByteArray> replies
        = (data[0] & 1) ? bytes.split('\x1e') : QList<QByteArray> { bytes };
    for (const QByteArray &reply : replies) {
        Gorvik::parseReply(reply, model, state, status, pending);
        if (state.value(QStringLiteral("value")).toArray().size() != 32)
            abort();
    }
    return 0;
}
