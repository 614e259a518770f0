// Device replies of the Bluetooth AES67 analog panel through every reader the window uses.
#include "TessikBtProtocol.h"

#include "../FuzzQt.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzqt::ensureApplication();
    const QString text = TessikBt::decodeReply(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    const TessikBt::Reply r = TessikBt::classify(text);
    // The readers run whatever classify() found, so each also meets replies of other forms.
    const TessikBt::QueryValues q = TessikBt::parseQuery(text);
    // The value may be absent, but one that is present must be 0, 1 or 2.
    if (q.inputSelect3 && (*q.inputSelect3 < 0 || *q.inputSelect3 > 2))
        __builtin_trap();
    TessikBt::parseNetworkConfig(text);
    TessikBt::quotedText(text);
    // The number is passed on unchecked, so btStatusText() has to take whatever the text yields.
    const int status = TessikBt::number(TessikBt::cut(TessikBt::word(text, 3)));
    TessikBt::btStatusText(status);
    TessikBt::signalLed(TessikBt::number(TessikBt::word(text, 4)));
    if (r.kind == TessikBt::ReplyKind::Status && !text.startsWith(QLatin1String("ACK BTS")))
        __builtin_trap();
    return 0;
}
