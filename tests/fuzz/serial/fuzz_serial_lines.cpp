// Bytes from a serial panel's port, cut in two reads, through the line cutter and the probe.
#include "SerialWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const int cut = size ? data[0] % (int(size) + 1) : 0;
    SerialLineCutter lines;
    for (const QByteArray &l : lines.feed(bytes.left(cut)) + lines.feed(bytes.mid(cut)))
        if (l.contains('\r'))
            abort();
    if (lines.pending().size() > SerialLineCutter::MaxPending)
        abort();
    SerialLineCutter probe;
    probe.probe(bytes.left(cut));
    probe.probe(bytes.mid(cut));
    if (probe.pending().size() > SerialLineCutter::MaxProbe)
        abort();
    return 0;
}
