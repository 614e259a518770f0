// A reply through the dispatcher with handlers on the paths it names, the way a window has them.
#include "JsonReplyDispatcher.h"

#include "../FuzzJson.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Puts object, action and binary handlers for get and set on the path parsed from the input, then
// dispatches the same bytes. An input that does not parse gets no handler but is still dispatched,
// and that call must return false.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const JsonReply parsed = JsonReply::parse(bytes);
    JsonReplyDispatcher d;
    int seen = 0;
    auto onObject = [&](const QJsonObject &o) { seen += o.value(QLatin1String("value")).isArray(); };
    auto onBytes = [&](const QByteArray &b) { seen += b.indexOf('\0') >= 0; };
    if (parsed.isValid()) {
        d.setGetHandler(parsed.param, onObject);
        d.setSetHandler(parsed.param, onObject);
        d.setSetAction(parsed.param, [&] { ++seen; });
        d.setGetBinHandler(parsed.param, onBytes);
        d.setSetBinHandler(parsed.param, onBytes);
    }
    d.afterGet = [&](const JsonReply &r) { seen += r.param.size(); };
    // Both hooks run the same lambda, which holds seen by reference, so they add to one count.
    d.afterGetBin = d.afterGet;
    if (d.dispatch(bytes) != parsed.isValid())
        __builtin_trap();
    return seen < 0;
}
