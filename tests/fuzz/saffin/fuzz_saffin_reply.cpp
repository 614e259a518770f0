// One Saffin reply line through the reply parser and the version check.
#include "SaffinProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), int(size));
    const Saffin::Reply r = Saffin::parse(line);
    // Only the long signal row and the short state row exclude each other.
    if (r.signal && r.btState)
        abort();
    if (r.firmware)
        Saffin::offersPairingPriority(*r.firmware, nullptr);
    if (r.name)
        Saffin::nameCommand(*r.name);
    return 0;
}
