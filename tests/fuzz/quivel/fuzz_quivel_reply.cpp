// The Quivel panel's reply reader: text replies, the status block after the first CR and the
// route lists, read into one model reply after reply, as a unit's replies arrive.
#include "DataModel.h"
#include "QuivelProtocol.h"
#include "StatusData.h"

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
    Quivel::DataModel model;
    Quivel::StatusData status;
    // Bit 0 of the first byte: several replies in one input, split at a separator byte 0x1E.
    const QList<QByteArray> replies
        = (data[0] & 1) ? bytes.split('\x1e') : QList<QByteArray> { bytes };
    for (const QByteArray &reply : replies) {
        const Quivel::Reply r = Quivel::parseReply(reply, model, status);
        // An acknowledged route names an output of the grid; its input may lie outside it,
        // which clears the row.
        if (r.routeSet && (r.routeSet->first < 1 || r.routeSet->first > 32))
            abort();
        if (model.routesChanged) {
            model.routesChanged = false;
            for (const Quivel::Route &route : Quivel::parseRouteList(model.routeString))
                if (route.first < 1 || route.first > 32 || route.second < 1 || route.second > 32)
                    abort();
        }
    }
    return 0;
}
