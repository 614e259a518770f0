// One Lark reply line through the reply parser and into the data model.
#include "LarkProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), int(size));
    const lark::Reply r = lark::parse(line);
    if (r.refused && (r.firmware || r.query || r.friendlyName || r.btState || r.rssi || r.refresh))
        abort();
    lark::DataModel model;
    lark::store(r, model);
    if (r.btState && model.btState.value != *r.btState)
        abort();
    lark::nameCommand(model.friendlyName.value);
    lark::pollCommands(model.btState.value);
    return 0;
}
