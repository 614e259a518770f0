// One device reply through the readers of every adapter model, the way the window dispatches it.
#include "SimpleIoProtocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace SimpleIo;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    qint64 sum = 0;
    for (const ModelSpec *spec : allModels()) {
        // The form comes from the text alone, so each model reads the same reply against its own
        // tables.
        switch (classify(text)) {
        case ReplyKind::Query:
            for (const Stored &s : parseQuery(*spec, text)) {
                // Checked first because the slot indexes queryKeys just below.
                if (s.slot < 0 || s.slot >= spec->queryKeys.size())
                    __builtin_trap();
                const Param &p = spec->queryKeys.at(s.slot);
                // For both gain kinds the value is a position in the model's table: with four
                // gains, 0 to 3 pass.
                if (p.kind == Kind::Gain && (s.value < 0 || s.value >= spec->gains.size()))
                    __builtin_trap();
                if (p.kind == Kind::OutputGain
                    && (s.value < 0 || s.value >= spec->outputGains.size()))
                    __builtin_trap();
                // Turns the value read back into a command, so the writer meets values that came
                // from a reply.
                sum += command(*spec, p, s.value).size();
            }
            break;
        case ReplyKind::Lock: {
            bool locked = false;
            sum += parseLock(text, &locked) + locked;
            break;
        }
        case ReplyKind::Levels:
            for (const Level &l : parseLevels(*spec, text)) {
                // The index counts outputs or inputs, depending on l.output, and each side has its
                // own limit.
                if (l.index < 0 || l.index >= (l.output ? spec->outputs : spec->inputs))
                    __builtin_trap();
                sum += l.state;
            }
            break;
        default:
            break;
        }
    }
    return sum == -1;
}
