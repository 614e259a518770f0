// Stored logic input, event, port and status values (one JSON object with the keys "logic_in",
// "events", "ports", "status" and "version") through the rules that show them.
#include "CorvanLogic.h"

#include "../FuzzJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

// Parses the input once and passes each stored part to the function that interprets it for
// display. The results are checked against the ranges their users depend on, and a value outside
// them traps. The event list comes first because the lookup, placement and decoding checks all
// work on it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Text that is not a JSON object gives an empty one, so the version becomes 0 and the lists
    // are empty, and the checks below must still hold.
    const QJsonObject in
        = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), int(size))).object();
    const double version = in.value(QLatin1String("version")).toDouble();
    for (const QJsonValue &e : in.value(QLatin1String("logic_in")).toArray()) {
        const corvan::LogicInView v = corvan::logicInView(e.toObject(), version);
        if (v.mode < 0 || v.mode > 2 || v.trigger < -1 || v.trigger > 2)
            __builtin_trap();
    }
    // eventList expects the shape of a device reply, so the bare value is wrapped under "value"
    // again.
    const QJsonArray events = corvan::eventList({ { QStringLiteral("value"), in.value(QLatin1String("events")) } });
    if (events.size() > 127)
        __builtin_trap();
    for (const char *t : { "usb_connect", "usb_disconnect", "phone_off_hook", "phone_on_hook", "privacy_mute", "none" }) {
        const int i = corvan::eventIndex(events, QLatin1String(t));
        // -1 stands for not found; any other result must be usable as an index.
        if (i < -1 || i >= events.size())
            __builtin_trap();
    }
    // placeEvent gets a copy, as the original is still needed for comparison and for the loop
    // below. It must keep the entry count, and a "-1" in the command would be a failed lookup used
    // as an index.
    QJsonArray working = events;
    const QJsonObject set = corvan::placeEvent(working, QStringLiteral("usb_connect"), QJsonObject());
    if (set.value(QLatin1String("set")).toString().contains(QLatin1String("-1")) || working.size() != events.size())
        __builtin_trap();
    for (const QJsonValue &e : events) {
        const QJsonObject entry = e.toObject();
        const corvan::UriView u = corvan::uriView(entry.value(QLatin1String("uri")).toString());
        (void)u;
        int output = 0;
        int value = 0;
        // The output number is checked only when parsing succeeded.
        if (corvan::parseLocalLogicOutCommand(entry.value(QLatin1String("data")).toString(), &output, &value)
            && output < 0)
            __builtin_trap();
        corvan::decodeActionData(entry.value(QLatin1String("trigger")).toString(),
            entry.value(QLatin1String("data")).toString());
    }
    const int p = corvan::telephonyPortIndex(in.value(QLatin1String("ports")).toArray());
    if (p < -1 || p > 127)
        __builtin_trap();
    bool poe = false;
    const QString power = corvan::powerSourceText(in.value(QLatin1String("status")).toObject(), &poe);
    if (power != QLatin1String("PoE+") && power != QLatin1String("PoE") && power != QLatin1String("Aux"))
        __builtin_trap();
    corvan::gainText(in.value(QLatin1String("status")).toObject().value(QLatin1String("gain")).toDouble());
    return 0;
}
