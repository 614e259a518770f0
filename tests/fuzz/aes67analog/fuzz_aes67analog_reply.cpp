// A reply or a status datagram of an analog unit, as each of the five windows reads it.
#include "AnalogModel.h"
#include "BtProtocol.h"
#include "FuzzQt.h"

#include <cstddef>
#include <cstdint>

// Decodes the input once and gives the same text to the classifier, the name and network parsers
// and each model's query parser, while the level reader takes the raw bytes. Each model fills its
// own fresh DataModel, so nothing carries over between them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString text = Aes67Analog::decodeReply(bytes);
    qint64 sum = int(Aes67Analog::classify(text));
    QString name;
    sum += Aes67Analog::parseDeviceName(text, &name) + name.size();
    sum += BtProtocol::parseNetworkConfig(text).mode.size();
    for (const Aes67Analog::Model *m : Aes67Analog::allModels()) {
        Aes67Analog::DataModel model(*m);
        Aes67Analog::parseQuery(*m, text, model);
        for (const Aes67Analog::Key &k : model.keys())
            sum += model.member(k)->value;
        // Fewer levels than the model has channels is accepted; one more than m->outputs or
        // m->inputs ends the run.
        const Aes67Analog::Levels levels = Aes67Analog::readLevels(*m, bytes);
        if (levels.outputs.size() > m->outputs || levels.inputs.size() > m->inputs)
            __builtin_trap();
        for (int l : levels.outputs + levels.inputs)
            sum += l;
    }
    return sum == -1;
}
