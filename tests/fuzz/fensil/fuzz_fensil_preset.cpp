// A preset file as the Fensil loader reads it: the header check (findings before an XML
// error kept), every data element parsed as a section and turned into its sets; and the same
// bytes as a datagram arriving on the voice-cue upload port.
#include "FensilProtocol.h"
#include "JsonRequests.h"
#include "SnapshotFile.h"
#include "VmTftp.h"

#include "../FuzzJson.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Fensil;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    TavroSnapshot::Requirements req;
    req.fileVersion = QStringLiteral("1.0");
    req.productName = QStringLiteral("Fensil");
    req.minMcuVersion = QStringLiteral("1.0.0");
    req.toVersion = [](const QString &text) {
        const QStringList parts = text.split(QLatin1Char('.'));
        return (parts.value(0).toUInt() << 16) | (parts.value(1).toUInt() & 0xFFFF);
    };
    req.keepFindingsOnError = true;
    int seen = TavroSnapshot::checkInfo(bytes, req);
    bool found = false;
    for (const TavroSnapshot::Element &e : TavroSnapshot::readData(bytes, &found)) {
        const Section s = presetSection(e.first);
        QString skipped;
        const QVector<PresetSet> sets = presetSets(s, bytesToJson(e.second.toUtf8()), QHostAddress(QStringLiteral("192.0.2.61")), &skipped);
        // Every set goes to the element's own path: one, or seven mixer rows.
        if (sets.size() > mixerRows)
            __builtin_trap();
        for (const PresetSet &set : sets) {
            if (!set.first.startsWith(sectionPath(s)))
                __builtin_trap();
            seen += JsonRequests::setBuilt(set.first, set.second).size();
        }
        seen += skipped.size();
    }
    if (bytes.size() >= 4)
        seen += VmTftp::parseHeader(bytes).opcode == VmTftp::ReadRequest;
    return seen < 0;
}
