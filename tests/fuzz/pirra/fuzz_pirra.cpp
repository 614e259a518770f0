// The first byte picks the road: a command reply, a control response, a gateway datagram or a
// metering datagram; the rest is the payload. The items are then read as the window reads them.
#include "DanteDevice.h"
#include "DanteDevices.h"
#include "DataItem.h"
#include "KeyValueDataModel.h"
#include "PirraController.h"
#include "StubPlugin.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>

namespace {

// The plug-in base is a widget.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_pirra";
    static char *argv[] = { name, nullptr };
    // Kept to the end: the offscreen platform does not tear down cleanly.
    static QApplication *app = new QApplication(argc, argv);
    Q_UNUSED(app)
}

StubPlugin *plugin()
{
    static DanteDevices list;
    static StubPlugin *p = [] {
        auto *stub = new StubPlugin;
        auto *d = new DanteDevice;
        d->setName(QStringLiteral("Pirra-1"));
        list.addDeviceByName(d, taDevice::DEV_TYPE_DANTE);
        stub->setDevice(d);
        return stub;
    }();
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    ensureApplication();
    KeyValue::DataModel model(nullptr);
    PirraController controller(plugin(), &model, nullptr);
    controller.createDataItems();
    const QByteArray payload(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    switch (data[0] % 4) {
    case 0:
        controller.ReceiveData(QStringLiteral("Pirra-1"), payload);
        break;
    case 1:
        controller.handleMulticastControlResponse(payload);
        break;
    case 2:
        controller.handleMulticastGateway(payload);
        break;
    default:
        controller.handleMulticastMetering(payload);
        break;
    }
    qint64 sum = 0;
    for (const QString &key : model.keys()) {
        const QVariant v = model.item(key)->value();
        sum += v.toInt() + v.toBool() + v.toString().size();
    }
    const QStringList mix = model.item(QStringLiteral("MIX"))->value().toString().split(QLatin1Char(' '));
    for (const QString &f : mix)
        sum += qint8(f.toUInt(nullptr, 16) & 0xFF);
    return sum == -1;
}

// The font library keeps its caches to the end of the process.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
