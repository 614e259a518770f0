// A preset file for a key/value panel: the first byte picks the device list whose version
// packing the header check uses (two-part or three-part), the rest is the file; the header is
// checked, then the data applied to a model with a controller joined (a damaged document not at
// all), then written again.
#include "BaseController.h"
#include "DanteDevices.h"
#include "KeyValueDataModel.h"
#include "SnapshotFile.h"
#include "VCTRLDevices.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

class Controller : public BaseController
{
public:
    using BaseController::BaseController;
    int ReceiveData(QString, QByteArray) override { return 0; }
    void onUiDataChanged(QString key, QVariant data) override { seen += key.size() + data.toString().size(); }
    qint64 seen = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static DanteDevices &dante = *new DanteDevices;
    static VCTRLDevices &ctrl = *new VCTRLDevices;
    if (size == 0)
        return 0;
    taDevices *list = data[0] & 1 ? static_cast<taDevices *>(&ctrl) : &dante;
    const QByteArray file(reinterpret_cast<const char *>(data + 1), int(size - 1));

    TavroSnapshot::PackedRequirements req;
    req.fileVersion = QStringLiteral("1.0");
    req.productNames = QStringList { QStringLiteral("Zephan") };
    req.minMcuVersion = QStringLiteral("1.0");
    req.toVersion = [list](const QString &text) { return list->shortVersionFromString(text); };
    TavroSnapshot::checkPackedInfo(file, req);

    KeyValue::DataModel model(nullptr);
    for (const char *key : { "ID", "OMV", "OM1", "FAN", "A" })
        model.addItem(QString::fromLatin1(key), 0, true);
    Controller controller(nullptr, &model);
    if (!model.applySnapshotData(file) && controller.seen != 0)
        __builtin_trap(); // half-applied
    QByteArray out;
    model.saveSnapshot(out);
    return 0;
}
