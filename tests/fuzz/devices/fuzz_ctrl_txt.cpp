// TXT records of control devices and of compromised devices ("key=value" lines), through the
// record, the value readers and the device lists that key on what the record left.
#include "TxtValues.h"
#include "VCTRLDevice.h"
#include "VCTRLDevices.h"
#include "VCompromisedDevice.h"
#include "VCompromisedDevices.h"
#include "taDevices.h"

#include "../FuzzQt.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QMap>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QMap<QByteArray, QByteArray> txt = fuzzqt::txtFrom(bytes);

    // The lists take the announced record and delete it later; announcing twice takes the
    // path of a known device.
    VCTRLDevices ctrlList;
    for (int i = 0; i < 2; ++i) {
        auto *ctrl = new VCTRLDevice;
        ctrl->parseTxtRecord(txt);
        ctrl->setName(QString::fromUtf8(txt.value("name")));
        ctrl->setStatusData(txt.value("status"));
        VCTRLDevice ctrlCopy(*ctrl, nullptr);
        ctrlCopy.statusData();
        ctrlList.addDevice(ctrl);
    }
    ctrlList.findByName(QString::fromUtf8(txt.value("name")));
    for (auto it = txt.cbegin(); it != txt.cend(); ++it) {
        const QString text = QString::fromUtf8(it.value());
        TxtValues::productId(text);
        TxtValues::capabilities(text);
        taDevices::threePartVersion(text);
        ctrlList.shortVersionToString(ctrlList.shortVersionFromString(text));
    }
    ctrlList.removeDevice(QString::fromUtf8(txt.value("name")),
                          QString::fromUtf8(txt.value("mac_addr")));

    VCompromisedDevices compromisedList;
    for (int i = 0; i < 2; ++i) {
        auto *bad = new VCompromisedDevice;
        bad->setDevType(taDevice::DEV_TYPE_COMPROMISED);
        bad->setTxtRecord(txt);
        for (auto it = txt.cbegin(); it != txt.cend(); ++it)
            TxtValues::applyIdentity(*bad, it.key(), QString::fromUtf8(it.value()));
        bad->setName(QString::fromUtf8(txt.value("name")));
        VCompromisedDevice badCopy(*bad, nullptr);
        badCopy.txtRecord();
        compromisedList.addDevice(bad);
    }
    compromisedList.findByName(QString::fromUtf8(txt.value("name")));
    compromisedList.removeDevice(QString::fromUtf8(txt.value("name")),
                                 QString::fromUtf8(txt.value("mac_addr")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
