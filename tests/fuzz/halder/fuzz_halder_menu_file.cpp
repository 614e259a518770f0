// A menu document ("menu" and "dev_list") read into a fresh tree, then sent and saved again.
#include "HalderDevList.h"
#include "MenuJson.h"
#include "PacketBuilder.h"

#include "../FuzzQt.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    if (size < 1)
        return 0;
    const QByteArray doc(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QJsonObject object;
    {
        // Qt's own parser leaks the earlier value of a repeated key; what is fuzzed here is
        // the reader of the parsed document.
        __lsan::ScopedDisabler qtParser;
        object = QJsonDocument::fromJson(doc).object();
    }
    Halder::DevList targets;
    std::unique_ptr<MenuEntry> root(loadMenuDocument(object, MENU_MODE(data[0] % 3), &targets));
    if (!root)
        return 0;
    root->unassignedCount();
    root->isFull();
    menuIdsValid(root.get());
    PacketBuilder b;
    PacketBuilder::menuHash(b.buildPackets(root->menuMode() == MENU_MODE_QSC, &targets, nullptr, root.get()));
    menuDocumentJson(root.get(), &targets);
    return 0;
}
