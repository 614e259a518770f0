// One device reply for the Zephan controller: the text forms, the GSTAT block taken from the
// raw bytes and the GSM meter bytes; the items are then read the way the window reads them.
#include "DataItem.h"
#include "FuzzQt.h"
#include "KeyValueDataModel.h"
#include "ZephanController.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    KeyValue::DataModel model(nullptr);
    ZephanController controller(nullptr, &model, nullptr);
    controller.createDataItems();
    controller.ReceiveData(QString(), QByteArray(reinterpret_cast<const char *>(data), int(size)));
    qint64 sum = 0;
    for (const QString &key : model.keys()) {
        const QVariant v = model.item(key)->value();
        sum += v.toInt() + v.toBool() + v.toByteArray().size();
    }
    return sum == -1;
}
