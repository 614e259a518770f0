// The wall controller's replies as the controller takes them (text rules, QUERY tokens, menu
// read-back and target records, menu-sync results), each with a 16-bit big-endian length in
// front, on the real menu builder page.
#include "DataModel.h"
#include "HALDERController.h"
#include "HalderDevList.h"
#include "MenuBuilderForm.h"
#include "MenuBuilderHost.h"
#include "MenuEntry.h"
#include "RecordingPlugin.h"
#include "taDevice.h"

#include "../FuzzJsonKeys.h"
#include "../FuzzWidgets.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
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

// The page, its host and the device are built once: building the page is what an input would
// otherwise spend its time on. Each input starts from an empty menu and no target, with a
// model and a controller of its own.
struct Page
{
    Host host;
    taDevice device;
    MenuBuilderForm form { &host };
    // A menu-error box closes itself.
    QTimer closer;

    Page()
    {
        device.setName(QStringLiteral("Halder-1"));
        host.plugin.setDevice(&device);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        closer.start(0);
    }
};

Page &page()
{
    // Never torn down, like the application under it.
    static Page *p = new Page;
    return *p;
}

// Back to what a new page shows: no read-back pending, no target, the bare root menu of an
// unset mode, no menu id.
void restart(Page &p)
{
    MenuBuilderForm &f = p.form;
    f.recvGMIID(QByteArrayLiteral("ACK GMIID 0\r"));
    f.recvGND(QByteArrayLiteral("ACK GND 0\r"));
    f.rootEntry()->onMenuMode(MENU_MODE_UNSET);
    f.onHalderMenu(0);
    f.clearMenu(true);
    MenuEntry *root = f.rootEntry();
    root->onDisplayText(QStringLiteral("Halder Config"));
    root->onEntryType(MenuEntry::ENTRY_ROOT);
    root->setModified(false);
    f.menuChanged(root);
    f.setDeviceMenuId(QString());
}

void feed(Page &p, const uint8_t *data, size_t size)
{
    restart(p);
    DataModel model(&p.host.plugin, &p.form);
    for (const char *key : { "ID", "GDR", "CM", "LBB", "LP" })
        model.addItem(QLatin1String(key), QVariant(), true);
    HALDERController controller(&p.host.plugin, &model, &p.form, nullptr);
    QObject::connect(&p.form, &MenuBuilderForm::sendUdpMessageNoDev, &controller, &HALDERController::sendUdpMessageNoDev);
    for (size_t at = 0; at + 2 <= size;) {
        const size_t n = std::min<size_t>(size_t(data[at]) << 8 | data[at + 1], size - at - 2);
        const QByteArray reply(reinterpret_cast<const char *>(data + at + 2), int(n));
        at += 2 + n;
        // A menu-sync result goes through Qt's JSON reader, which leaks the earlier value of a
        // repeated key: such a text goes without the leak check, as the full stacks that would
        // tell that leak apart (FuzzJson.h) make every input take many times as long.
        std::optional<__lsan::ScopedDisabler> qtParser;
        if (fuzzqt::mayRepeatAKey(reply))
            qtParser.emplace();
        controller.ReceiveData(QStringLiteral("Halder-1"), reply);
    }
    p.host.plugin.clearVelmarAsciiPendingRequest();
    p.host.plugin.log.clear();
}

// What an input left queued (the request engine's start timers, deferred deletes) runs out here,
// so none of it fires inside the next input's message box.
void drainEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureWidgetApplication();
    feed(page(), data, size);
    drainEvents();
    return 0;
}
