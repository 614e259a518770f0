// The package walker on any bytes: it finds members by name and never reads past the package.
#include "RdkFile.h"

#include "../FuzzQt.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QByteArray package(reinterpret_cast<const char *>(data), int(size));
    RdkFile file(package, nullptr);
    // The names of the seeds, and whatever the first header calls itself.
    for (const char *name : { "update.json", "dnt.bin", "mcu.bin", "" })
        file.extract(QString::fromLatin1(name));
    const QByteArray first = package.left(100);
    const QByteArray got = file.extract(QString::fromUtf8(first.left(first.indexOf('\0'))));
    if (got.size() > package.size())
        __builtin_trap();
    return 0;
}
