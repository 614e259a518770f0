// The wall controller's replies as the controller takes them (text rules, QUERY tokens, menu
// read-back and target records, menu-sync results), each with a 16-bit big-endian length in
// front, on the real menu builder page.
#include "DataModel.h"
#include "HALDERController.h"
#include "HalderDevList.h"
#include "MenuBuilderForm.h"
#include "MenuBuilderHost.h"
#include "RecordingPlugin.h"
#include "taDevice.h"

#include "../FuzzWidgets.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

struct Host : MenuBuilderHost
{
    Halder::DevList targets;
    RecordingPlugin plugin;
    Halder::DevList *targetList() const override { return const_cast<Halder::DevList *>(&targets); }
    TavroPlugin *hostPlugin() const override { return const_cast<RecordingPlugin *>(&plugin); }
    bool thirdPartyAllowed() const override { return true; }
    void setDeviceData(const QString &, const QVariant &) override { }
};

void feed(const uint8_t *data, size_t size)
{
    // A menu-error box closes itself.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    closer.start(0);
    Host host;
    taDevice device;
    device.setName(QStringLiteral("Halder-1"));
    host.plugin.setDevice(&device);
    MenuBuilderForm form(&host);
    DataModel model(&host.plugin, &form);
    for (const char *key : { "ID", "GDR", "CM", "LBB", "LP" })
        model.addItem(QLatin1String(key), QVariant(), true);
    HALDERController controller(&host.plugin, &model, &form, nullptr);
    QObject::connect(&form, &MenuBuilderForm::sendUdpMessageNoDev, &controller, &HALDERController::sendUdpMessageNoDev);
    for (size_t at = 0; at + 2 <= size;) {
        const size_t n = std::min<size_t>(size_t(data[at]) << 8 | data[at + 1], size - at - 2);
        const QByteArray reply(reinterpret_cast<const char *>(data + at + 2), int(n));
        at += 2 + n;
        // A menu-sync result goes through Qt's JSON reader, which leaks the earlier value of a
        // repeated key; the full stacks that would tell that leak apart (FuzzJson.h) make every
        // input, window and all, take seconds.
        std::optional<__lsan::ScopedDisabler> qtParser;
        if (reply.startsWith('{'))
            qtParser.emplace();
        controller.ReceiveData(QStringLiteral("Halder-1"), reply);
    }
    host.plugin.clearVelmarAsciiPendingRequest();
}

// What an input left queued (the request engine's start timers, deferred deletes) runs out here,
// so none of it fires inside the next input's message box.
void drainEvents()
{
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureWidgetApplication();
    feed(data, size);
    drainEvents();
    return 0;
}
