// A preset file's header as the preset loader reads it.
#include "PresloHeader.h"

#include "../FuzzQt.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    Preslo::readProductName(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
