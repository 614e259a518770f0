// A preset file: the header check of each model and the data elements the loader reads.
#include "FuzzQt.h"
#include "MicProtocol.h"
#include "SnapshotFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QByteArray file(reinterpret_cast<const char *>(data), int(size));
    int sum = Mic::checkHeader(Mic::Variant::HarloMkII, file, QStringLiteral("Harlo"), QStringLiteral("1.0"))
        + Mic::checkHeader(Mic::Variant::Jesko, file, QStringLiteral("Jesko"), QStringLiteral("0.1"));
    bool found = false;
    const QStringList keys = Mic::presetKeys(Mic::Variant::HarloMkII);
    for (const TavroSnapshot::Element &e : TavroSnapshot::readData(file, &found))
        sum += keys.contains(e.first) ? Mic::readNumber(e.second) : 0;
    return sum == -1 && found;
}
