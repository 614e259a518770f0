// A preset file through the shared loader into every adapter model's preset readers, and the
// texts they give written back.
#include "PresetLoader.h"
#include "SimpleIoProtocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace SimpleIo;
    const QByteArray file(reinterpret_cast<const char *>(data), int(size));
    qint64 sum = 0;
    for (const ModelSpec *spec : allModels()) {
        TavroSnapshot::applyPreset(file, true, [&](const QString &key, const QString &value) {
            const Param *p = findPreset(*spec, key);
            int state = 0;
            if (!p || !presetState(*spec, *p, value, &state))
                return;
            if (p->kind == Kind::Gain && (state < 0 || state >= spec->gains.size()))
                __builtin_trap();
            if (p->kind == Kind::OutputGain && (state < 0 || state >= spec->outputGains.size()))
                __builtin_trap();
            sum += presetText(*spec, *p, state).size() + command(*spec, *p, state).size();
        });
    }
    return sum == -1;
}
