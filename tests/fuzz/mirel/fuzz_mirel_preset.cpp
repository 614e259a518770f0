/*
 * Reads any bytes as a Mirel preset and aborts if a complete one has no data or its rows run
 * backwards.
 */
#include <cstdint>
#include <cstdlib>

#include "MirelProtocol.h"

using namespace Mirel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const PresetData p = readPreset(bytes);
    if (p.complete && !p.hasData)
        abort();
    // Equal rows may follow each other; a negative first row fails.
    int last = 0;
    for (const PresetEntry &e : p.entries) {
        if (e.row < last)
            abort();
        last = e.row;
        wordNumber(e.value);
    }
    return 0;
}
