// The device's read-back replies (id list, items, levels, macro steps, targets) in any order,
// each with a 16-bit big-endian length in front; the first byte picks the tree's mode.
#include "HalderDevList.h"
#include "MenuJson.h"
#include "PacketBuilder.h"
#include "PacketProcessor.h"

#include "../FuzzQt.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

// Builds a menu tree and plays the replies into one packet processor. The first reply is taken as
// the id list, from which the skeleton is built; each later one goes to a parser chosen by its
// command word. The tree and targets that result are then built into packets and written as JSON.
// The processor's request signals are only counted, so replies come from the input alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    if (size < 1)
        return 0;
    std::unique_ptr<MenuEntry> root(buildMenuRoot(MENU_MODE(data[0] % 3)));
    PacketProcessor p;
    Halder::DevList targets;
    int requests = 0;
    QObject::connect(&p, &PacketProcessor::GMBA, [&](const QByteArray &) { ++requests; });
    QObject::connect(&p, &PacketProcessor::GLI, [&](const QByteArray &) { ++requests; });
    bool first = true;
    for (size_t at = 1; at + 2 <= size;) {
        // A length beyond the input is cut to what is left: bytes 01 00 ask for 256, but with 10
        // remaining n is 10 and the loop ends after this reply.
        const size_t n = std::min<size_t>(size_t(data[at]) << 8 | data[at + 1], size - at - 2);
        const QByteArray reply(reinterpret_cast<const char *>(data + at + 2), int(n));
        at += 2 + n;
        const bool nack = reply.startsWith("NACK");
        // Skips "NACK " or "ACK ", so "ACK GLI 3" and "NACK GLI 3" both give a word starting with
        // GLI.
        const QByteArray word = reply.mid(nack ? 5 : 4, 4);
        if (first) {
            p.parseMenuIds(reply);
            p.buildMenuSkeleton(root.get());
            p.pendingIdTexts();
            first = false;
        } else if (word.startsWith("GMBA")) {
            p.parseMacroAction(reply, nack);
        } else if (word.startsWith("GLI")) {
            p.parseLevel(reply, nack);
        } else if (word.startsWith("GDI")) {
            Halder::applyTargetRecord(&targets, Halder::decodeTargetRecord(reply));
        } else {
            p.parseMenuItem(reply, nack);
        }
        p.isIdle();
    }
    PacketBuilder b;
    b.buildPackets(root->menuMode() == MENU_MODE_QSC, &targets, nullptr, root.get());
    menuDocumentJson(root.get(), &targets);
    return 0;
}
