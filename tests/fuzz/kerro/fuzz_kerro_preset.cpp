// A preset file: the header check the window makes, then every data element as it is applied,
// the field texts through their checks.
#include "FuzzQt.h"
#include "KerroLink.h"
#include "SnapshotFile.h"

#include <cstddef>
#include <cstdint>

// Checks the header, then converts each data element to a preset value and adds its fields to a
// sum, whatever the header check returned. A control-server value also has its address and port
// texts parsed, and the address is tested for multicast and formatted again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Kerro;
    fuzzqt::ensureApplication();
    const QByteArray file(reinterpret_cast<const char *>(data), int(size));
    TavroSnapshot::Requirements req;
    req.fileVersion = QStringLiteral("1.0");
    req.productName = QStringLiteral("Kerro Paging Station");
    req.minMcuVersion = QStringLiteral("1.0");
    req.toVersion = [](const QString &t) {
        const QStringList parts = t.split(QLatin1Char('.'));
        // Packs the first two parts into one number: "1.2" gives 0x10002. A missing or non-numeric
        // part counts as 0 and a third part is ignored.
        return (parts.value(0).toUInt() << 16) | (parts.value(1).toUInt() & 0xFFFF);
    };
    qint64 sum = TavroSnapshot::checkInfo(file, req);
    bool found = false;
    for (const TavroSnapshot::Element &e : TavroSnapshot::readData(file, &found)) {
        const PresetValue v = presetValue(e.first, e.second);
        sum += int(v.kind) + v.number + v.numbers[0] + v.numbers[1] + v.numbers[2];
        if (v.kind == PresetValue::Kind::ControlServer) {
            // Zeroed first, so the sum reads defined values even when a text is refused.
            quint32 address = 0;
            quint16 port = 0;
            sum += parseIpText(v.text, &address) + parsePortText(v.text2, &port) + address + port;
            sum += isMulticast(address) + dottedText(address).size();
        }
    }
    return sum == -1 && found;
}
