// Preset files as a panel opens them: the SNAPSHOT_INFO check, then the SNAPSHOT_DATA elements.
#include "SnapshotFile.h"
#include "taDevices.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built on the first input and kept. The fields are filled by position, so their order in
    // Requirements matters here.
    static const TavroSnapshot::Requirements req { QStringLiteral("2.0"), QStringLiteral("Marvo"),
        QStringLiteral("3.5"), [](const QString &t) { return taDevices::twoPartVersion(t); } };
    const QByteArray file(reinterpret_cast<const char *>(data), int(size));
    // The result is dropped, so the elements are read even from a file that fails this check.
    TavroSnapshot::checkInfo(file, req);
    bool found = false;
    const QVector<TavroSnapshot::Element> elements = TavroSnapshot::readData(file, &found);
    for (const TavroSnapshot::Element &e : elements)
        (void)e.first.size();
    return 0;
}
