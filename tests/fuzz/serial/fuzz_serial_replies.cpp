// A loader's reply stream in pieces through the 4-byte reply cutter.
#include "SerialWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SerialReplyCutter cut;
    int total = 0;
    size_t at = 0;
    while (at < size) {
        const size_t n = 1 + data[at] % 7;
        const QByteArray piece(reinterpret_cast<const char *>(data + at), int(qMin(n, size - at)));
        total += cut.feed(piece).size() * 4;
        at += n;
    }
    if (total + cut.pending() != int(size) || cut.pending() >= 4)
        abort();
    return 0;
}
