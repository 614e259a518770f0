// A preset file through the analog panels' header check and the loader's data reading.
#include "../../plugins/common_aes67config/Aes67PageDoubles.h"
#include "AES67Devices.h"
#include "Aes67AnalogWindow.h"
#include "SnapshotFile.h"

#include "../FuzzWidgets.h"

#include <cstddef>
#include <cstdint>

// Checks a preset file against a fake plugin holding one AES67 device, then reads its data even if
// the check refused it. The factory, list and plugin are built on the first input and reused
// afterwards.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureWidgetApplication();
    static FakeFactory *factory = new FakeFactory;
    static AES67Devices *list = new AES67Devices;
    static FakePlugin *plugin = [] {
        auto *d = new AES67Device(list);
        d->setName("Bt-1");
        d->setModel("Fakemodel");
        list->addDeviceByName(d, taDevice::DEV_TYPE_AES67);
        auto *p = new FakePlugin;
        p->setFactory(factory);
        p->setDevice(d);
        return p;
    }();
    const QByteArray file(reinterpret_cast<const char *>(data), int(size));
    // One direction only: an accepted file must contain the tag, but a file with the tag may still
    // be refused.
    const bool ok = Aes67Analog::checkSnapshotInfo(file, plugin);
    if (ok && !file.contains("SNAPSHOT_INFO"))
        __builtin_trap();
    bool found = false;
    TavroSnapshot::readData(file, &found);
    return 0;
}
