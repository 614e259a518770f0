// One Fensil reply through the dispatcher, with every reader of the stored sections registered
// on the path it names, and through the refused-reply reader.
#include "FensilProtocol.h"
#include "JsonReplyDispatcher.h"

#include "../FuzzJson.h"

#include <cstddef>
#include <cstdint>

// Parses the bytes as a reply and, if that succeeds, registers a get and a set handler on the path
// the reply itself names, so the section readers run whatever that path is. Both handlers write
// into one section store, whose array sizes are checked after dispatch. The datagram and
// refused-reply readers get the raw bytes in any case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Fensil;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    Sections s;
    // The transmit section starts with two channel entries, and the check after dispatch traps
    // unless it still has exactly 2: the member setters may alter an entry but not add or drop
    // one.
    s[PresetDanteTx] = QJsonObject { { "value", QJsonArray { QJsonObject(), QJsonObject() } } };
    s[SystemVoiceCue] = QJsonObject { { "value", QJsonArray { QJsonObject(), QJsonObject(), QJsonObject(), QJsonObject() } } };
    JsonReplyDispatcher d;
    const JsonReply parsed = JsonReply::parse(bytes);
    int changed = 0;
    if (parsed.isValid()) {
        d.setGetHandler(parsed.param, [&](const QJsonObject &reply) {
            storeWhole(s[Info], reply);
            changed += mergeBtStatus(s[StatusBluetooth], reply);
            changed += storeMixerRow(s[PresetMixer], reply);
        });
        d.setSetHandler(parsed.param, [&](const QJsonObject &reply) {
            changed += setChannelMember(s[PresetDanteTx], reply, QStringLiteral("gain"), false);
            changed += setChannelMember(s[PresetDanteTx], reply, QStringLiteral("mute"), true);
            changed += setFieldMember(s[SystemBluetooth], reply, QStringLiteral("name"), false);
            changed += setWholeObject(s[SystemMetering], reply);
            changed += setVoiceCueEnable(s[SystemVoiceCue], reply);
        });
    }
    if (d.dispatch(bytes) != parsed.isValid())
        __builtin_trap();
    // The shapes the displays rely on stay bounded whatever came in.
    if (s[StatusBluetooth].value("value").toObject().value("list").toArray().size() > btListRequests
        || s[PresetMixer].value("value").toArray().size() > mixerRows
        || s[PresetDanteTx].value("value").toArray().size() != 2)
        __builtin_trap();
    // If no set reply filled this section, the lookup gives an empty object and the target check
    // gets an empty ip text.
    const QJsonObject metering = s[SystemMetering].value("value").toObject();
    changed += isUsableMeteringTarget(metering.value("ip").toString(), QString::number(readInt(metering.value("port"))));
    changed += isLevelDatagram(bytes);
    changed += refusedParam(bytes).size();
    return changed < 0;
}
