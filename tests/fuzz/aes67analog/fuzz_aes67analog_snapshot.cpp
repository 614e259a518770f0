// A preset file through the analog panels' load: the header check, then every element as each
// of the five models reads it; a file is applied whole or not at all.
#include "AnalogModel.h"
#include "FuzzQt.h"
#include "PresetLoader.h"
#include "SnapshotFile.h"
#include "taDevices.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QByteArray file(reinterpret_cast<const char *>(data), int(size));
    qint64 sum = 0;
    for (const Aes67Analog::Model *m : Aes67Analog::allModels()) {
        TavroSnapshot::Requirements req;
        req.fileVersion = QStringLiteral("1.0");
        req.productName = m->name;
        req.minMcuVersion = QStringLiteral("1.0");
        req.toVersion = [](const QString &t) { return taDevices::threePartVersion(t); };
        const bool header = TavroSnapshot::checkInfo(file, req);
        int applied = 0;
        const TavroSnapshot::PresetLoad result = TavroSnapshot::applyPreset(
            file, header, [&](const QString &key, const QString &value) {
                ++applied;
                for (const Aes67Analog::Key &k : m->presetKeys) {
                    double v = 0;
                    // Only a control's own range comes back as text; any double may come in.
                    if (k.name() == key && Aes67Analog::presetValue(*m, k.param, value, &v)
                        && std::fabs(v) < 1e6)
                        sum += qint64(v) + Aes67Analog::presetText(*m, k.param, v).size();
                }
            });
        if (result != TavroSnapshot::PresetLoad::Loaded && applied != 0)
            __builtin_trap(); // half-applied
        sum += int(result);
    }
    return sum == -1;
}
