// One device reply through every reader of its form, the way the window dispatches it.
#include "OlvicProtocol.h"
#include "ReplyText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Olvic;
    const QString text = ReplyText::line(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    DataModel model;
    // Start values, so the sums below stay defined when a reader writes nothing.
    int value = 0;
    bool flag = false;
    int gains[busInputs] = {};
    qint64 sum = 0;
    switch (replyForm(text)) {
    case ReplyForm::Query:
        readQueryKeys(text, model);
        break;
    case ReplyForm::Edid:
        sum += readEdid(text, &value);
        break;
    case ReplyForm::HdmiAudioOut:
        sum += readHdmiAudioOut(text, &flag);
        break;
    case ReplyForm::ParamLock:
        sum += readParamLock(text, &flag);
        break;
    case ReplyForm::AudioLevel:
        for (const Level &l : readLevels(text))
            sum += l.index + l.level;
        break;
    // Every form without its own case lands here, so readBusGains also meets text of other forms.
    default:
        sum += readBusGains(text, gains);
        break;
    }
    // Only readQueryKeys is handed the model; for other forms this adds the values a new model
    // starts with.
    for (const ParamValue *p : model.mixParams)
        sum += p->value;
    // Using the results here keeps the reads from being dropped as unused.
    return sum == -1 && value == -1;
}
