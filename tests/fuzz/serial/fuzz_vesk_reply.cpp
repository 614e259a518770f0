// One Vesk reply line through the reply parser.
#include "VeskProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Vesk::Reply r = Vesk::parse(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (r.refused && (r.firmware || r.query || r.name))
        abort();
    return 0;
}
