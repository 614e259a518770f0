// A preset file: the data elements as the loader reads them, each read as the window applies it.
#include "FuzzQt.h"
#include "OlvicProtocol.h"
#include "SnapshotFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QByteArray file(reinterpret_cast<const char *>(data), int(size));
    TavroSnapshot::Requirements req;
    req.fileVersion = QStringLiteral("1.0");
    req.productName = QStringLiteral("Olvic");
    req.minMcuVersion = QStringLiteral("1.0");
    // Packs both parts into one number that orders correctly: "1.9" gives 0x10009 and "1.10" gives
    // 0x1000A, where a text comparison would put "1.10" first. A missing or non-numeric part
    // counts as 0.
    req.toVersion = [](const QString &t) {
        const QStringList parts = t.split(QLatin1Char('.'));
        return (parts.value(0).toUInt() << 16) | (parts.value(1).toUInt() & 0xFFFF);
    };
    qint64 sum = TavroSnapshot::checkInfo(file, req);
    bool found = false;
    for (const TavroSnapshot::Element &e : TavroSnapshot::readData(file, &found)) {
        const Olvic::PresetValue v = Olvic::presetValue(e.first, e.second);
        // Takes in all four fields, so each one is read whatever the kind.
        sum += int(v.kind) + v.index + v.number + v.flag;
    }
    return sum == -1 && found;
}
