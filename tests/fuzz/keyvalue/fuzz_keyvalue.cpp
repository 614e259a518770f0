// A preset file for a key/value panel: the first byte picks the bound device's list (two-part
// or three-part versions), the rest is the file; the header is checked, then the data applied.
#include "BaseController.h"
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DataItem.h"
#include "KeyValueDataModel.h"
#include "RecordingPlugin.h"
#include "VCTRLDevice.h"
#include "VCTRLDevices.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>

namespace {

class Model : public KeyValue::DataModel
{
public:
    using KeyValue::DataModel::DataModel;
    using KeyValue::DataModel::snapshotRequirements;
};

class Controller : public BaseController
{
public:
    using BaseController::BaseController;
    int ReceiveData(QString, QByteArray) override { return 0; }
    void onUiDataChanged(QString key, QVariant data) override
    {
        plugin->queueAsciiSet(QString(), (key + data.toString()).toUtf8(), false);
    }
};

struct Bench
{
    Bench()
    {
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = { name, nullptr };
        static QApplication app(argc, argv);
        auto *d = new DanteDevice;
        d->setName(QStringLiteral("Zephan-d"));
        d->setModel(QStringLiteral("Zephan"));
        dante.addDeviceByName(d, taDevice::DEV_TYPE_DANTE);
        auto *c = new VCTRLDevice;
        c->setName(QStringLiteral("Zephan-c"));
        c->setModel(QStringLiteral("Zephan"));
        ctrl.addDeviceByName(c, taDevice::DEV_TYPE_CTRL);
        factory.models = QStringList { QStringLiteral("Zephan") };
        plugin.setFactory(&factory);
    }
    DanteDevices dante;
    VCTRLDevices ctrl;
    RecordingFactory factory;
    RecordingPlugin plugin;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Bench bench;
    if (size == 0)
        return 0;
    taDevices &list = data[0] & 1 ? static_cast<taDevices &>(bench.ctrl) : bench.dante;
    bench.plugin.setDeviceNoConnect(list.devices().value(0));
    const QByteArray file(reinterpret_cast<const char *>(data + 1), int(size - 1));

    Model model(&bench.plugin);
    for (const char *key : { "ID", "OMV", "OM1", "FAN", "A" })
        model.addItem(QString::fromLatin1(key), 0, true);
    Controller controller(&bench.plugin, &model);
    TavroSnapshot::checkPackedInfo(file, model.snapshotRequirements());
    model.applySnapshotData(file);
    QByteArray out;
    model.saveSnapshot(out);
    // No event loop runs here: drop what the engine queued for this input.
    bench.plugin.clearVelmarAsciiPendingRequest();
    bench.plugin.log.clear();
    return 0;
}
