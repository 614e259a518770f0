// Device replies of the Bluetooth AES67 analog panel through every reader the window uses.
#include "BtProtocol.h"

#include "../FuzzQt.h"

#include <cstddef>
#include <cstdint>

// Gives one decoded text to each reader in turn, whatever kind classify() found, so readers also
// meet replies of other kinds. Most results are dropped, as the calls only have to survive the
// text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QString text
        = BtProtocol::decodeReply(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    const BtProtocol::Reply r = BtProtocol::classify(text);
    const BtProtocol::QueryValues q = BtProtocol::parseQuery(text);
    // An absent inputSelect3 passes; a present one must be 0, 1 or 2.
    if (q.inputSelect3 && (*q.inputSelect3 < 0 || *q.inputSelect3 > 2))
        __builtin_trap();
    BtProtocol::parseNetworkConfig(text);
    BtProtocol::quotedText(text);
    const int status = BtProtocol::number(BtProtocol::cut(BtProtocol::word(text, 3)));
    BtProtocol::btStatusText(status);
    BtProtocol::signalLed(BtProtocol::number(BtProtocol::word(text, 4)));
    // Text with this prefix may still be classed as another kind; only the reverse is checked.
    if (r.kind == BtProtocol::ReplyKind::Status && !text.startsWith(QLatin1String("ACK BTS")))
        __builtin_trap();
    return 0;
}
