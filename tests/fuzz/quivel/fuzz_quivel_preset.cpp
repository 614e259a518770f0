// The Quivel preset loader: the elements after SNAPSHOT_DATA and the setting each one names.
#include "QuivelProtocol.h"
#include "SnapshotFile.h"

#include "../FuzzQt.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QByteArray file(reinterpret_cast<const char *>(data), int(size));
    bool found = false;
    for (const TavroSnapshot::Element &e : TavroSnapshot::readData(file, &found)) {
        const std::optional<Quivel::PresetSetting> s = Quivel::presetSetting(e.first, e.second);
        // A per-output setting always names an output the window has.
        if (s && s->kind >= Quivel::PresetSetting::Mute && (s->output < 1 || s->output > 32))
            abort();
    }
    return 0;
}
