/*
 * Translates between the choices made in the window's controls and the JSON the device stores for
 * logic inputs and events. The writing side builds set commands from a choice, and the reading
 * side turns stored entries, action names and uris back into control values, so both sides must
 * agree on the same name fragments. No function keeps state between calls: the caller hands in the
 * entry, the event list and the data-model version. For an event, eventEntry builds the entry
 * first and placeEvent then finds its slot in the caller's working list.
 */
#include "CorvanLogic.h"

#include "JsonRequests.h"
#include "NetSettings.h"

namespace corvan {

namespace {

const QString Set = QStringLiteral("set");
const QString Value = QStringLiteral("value");

// An idle edge is written as action "none" with empty data, the form readAction takes as inactive.
QJsonObject action(bool active, const QString &name, const QString &data)
{
    return { { QStringLiteral("action"), active ? name : QStringLiteral("none") },
        { QStringLiteral("data"), active ? data : QString() } };
}

// Protocol and encoding are stored nowhere but in the action name, so they are found by substring:
// "send_tcp_bin" is tcp and binary, "local_cmd" is neither. A missing action reads as empty text
// and counts as inactive.
ActionView readAction(const QJsonObject &a)
{
    ActionView v;
    const QString name = a.value(QLatin1String("action")).toString();
    v.active = !name.isEmpty() && name != QLatin1String("none");
    v.binary = name.contains(QLatin1String("bin"));
    v.tcp = name.contains(QLatin1String("tcp"));
    v.bytes = decodeActionData(name, a.value(QLatin1String("data")).toString());
    return v;
}

} // namespace

bool parsePort(const QString &text, int *port)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    ok = ok && n >= 1 && n <= 65535;
    // The target is written on failure too, as 0, so an earlier port does not survive a bad text.
    if (port)
        *port = ok ? n : 0;
    return ok;
}

QJsonObject logicInSet(int input, const LogicInChoice &c, double version)
{
    const bool none = c.mode == 0;
    // Trigger 2 arms both edges; 0 arms the rising one and 1 the falling one. Mode 0 disarms both,
    // whatever the trigger says.
    const bool riseActive = !none && (c.trigger == 0 || c.trigger == 2);
    const bool fallActive = !none && (c.trigger == 1 || c.trigger == 2);
    QString name;
    // The loopback address selects the local command and overrides the udp and binary choices.
    if (c.ip == QLatin1String("127.0.0.1"))
        name = QStringLiteral("local_cmd");
    else
        name = QString::fromLatin1(c.udp ? "send_udp" : "send_tcp") + QLatin1String(c.binary ? "_bin" : "");
    QJsonObject entry { { QStringLiteral("ip"), none ? QStringLiteral("0.0.0.0") : c.ip },
        { QStringLiteral("port"), none ? 0 : c.port }, { QStringLiteral("on_rise"), action(riseActive, name, c.riseData) },
        { QStringLiteral("on_fall"), action(fallActive, name, c.fallData) } };
    // The comparison is strict, so version 2.0 itself gets an entry without "mode". The clamp
    // keeps the table index in range: a mode of 5 is sent as "telephony_phone_mute".
    if (version > 2.0) {
        static const char *const modes[] = { "none", "digital", "telephony_phone_mute" };
        entry.insert(QStringLiteral("mode"), QLatin1String(modes[qBound(0, c.mode, 2)]));
    }
    return { { Set, QStringLiteral("/preset/logic_in/%1").arg(input) }, { Value, entry } };
}

QByteArray decodeActionData(const QString &action, const QString &data)
{
    if (!action.contains(QLatin1String("bin")))
        return data.toLatin1();
    // Without the abort flag Qt skips invalid characters and returns whatever bytes remain; with
    // it, bad text ends as an empty array.
    const auto r = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return r ? *r : QByteArray();
}

LogicInView logicInView(const QJsonObject &entry, double version)
{
    LogicInView v;
    if (version > 2.0) {
        const QString mode = entry.value(QLatin1String("mode")).toString();
        // A mode text that is neither "none" nor "digital", a missing one included, reads as
        // telephony.
        v.mode = mode == QLatin1String("none") ? 0 : mode == QLatin1String("digital") ? 1 : 2;
    }
    v.rise = readAction(entry.value(QLatin1String("on_rise")).toObject());
    v.fall = readAction(entry.value(QLatin1String("on_fall")).toObject());
    // From 2.1 on, mode 0 leaves trigger, ip and port at their defaults; below 2.1 they are read
    // whatever the mode is. The two edges themselves are filled in either case.
    v.readActions = version < 2.1 || v.mode >= 1;
    if (v.readActions) {
        if (v.rise.active || v.fall.active) {
            // Both edges active give 2, the rising one alone 0, the falling one alone 1. With
            // neither active the trigger stays -1. Below 2.1 an active edge also sets the mode to
            // digital.
            v.trigger = v.rise.active && v.fall.active ? 2 : v.rise.active ? 0 : 1;
            if (version < 2.1)
                v.mode = 1;
        }
        v.ip = entry.value(QLatin1String("ip")).toString();
        v.port = entry.value(QLatin1String("port")).toInt();
    }
    // The protocol of the edges in use; an unused edge says nothing.
    v.tcp = v.rise.active ? v.rise.tcp : v.fall.active ? v.fall.tcp : false;
    // A plain byte search in the rising edge's data, so the text has to be compact, with no space
    // after the colon.
    if (v.mode == 2)
        v.polarity = v.rise.bytes.contains("\"value\":1") ? 0 : 1;
    return v;
}

QJsonArray eventList(const QJsonObject &eventsReply)
{
    QJsonArray list = eventsReply.value(Value).toArray();
    // A list of 130 entries loses its last three. A reply without an array gives an empty list.
    while (list.size() > 127)
        list.removeLast();
    return list;
}

int eventIndex(const QJsonArray &events, const QString &trigger)
{
    for (int i = 0; i < events.size() && i < 128; ++i) {
        if (events.at(i).toObject().value(QLatin1String("trigger")).toString() == trigger)
            return i;
    }
    return -1;
}

int telephonyPortIndex(const QJsonArray &ports)
{
    int found = -1;
    for (int i = 0; i < ports.size() && i < 128; ++i) {
        // The scan runs on after a match, so the last one wins. An entry without "mode" reads as
        // empty text and therefore counts as a match.
        if (ports.at(i).toObject().value(QLatin1String("mode")).toString() != QLatin1String("general_purpose"))
            found = i;
    }
    return found;
}

QJsonObject eventEntry(const QString &trigger, const EventChoice &c)
{
    auto entry = [](const QString &t, const QString &uri, const QString &data) {
        return QJsonObject { { QStringLiteral("data"), data }, { QStringLiteral("trigger"), t },
            { QStringLiteral("uri"), uri } };
    };
    // A free entry carries the trigger "none", which is what placeEvent looks for when it needs an
    // unused slot.
    if (!c.enabled || (c.local && c.localData.isEmpty()))
        return entry(QStringLiteral("none"), QString(), QString());
    if (c.local)
        return entry(trigger, QStringLiteral("local:"), c.localData);
    const QString scheme = QLatin1String(c.binary ? "b" : "") + QLatin1String(c.udp ? "udp://" : "tcp://");
    const QString data = c.binary ? QString::fromLatin1(c.bytes.toBase64()) : QString::fromUtf8(c.bytes);
    return entry(trigger, scheme + QStringLiteral("%1:%2").arg(c.address, c.port), data);
}

bool eventDestinationValid(const EventChoice &c)
{
    return isValidIpText(c.address, false) && parsePort(c.port);
}

// An entry already stored for the trigger is reused before a free one is taken, so a trigger does
// not gain a second slot. Because the entry is also written into the working list, a following
// call sees that slot as taken. With no slot found the list stays unchanged.
QJsonObject placeEvent(QJsonArray &working, const QString &trigger, const QJsonObject &entry)
{
    int index = eventIndex(working, trigger);
    if (index < 0)
        index = eventIndex(working, QStringLiteral("none"));
    if (index < 0)
        return {};
    working.replace(index, entry);
    return { { Set, QStringLiteral("/preset/events/%1").arg(index) }, { Value, entry } };
}

QString localLogicOutCommand(int output, int value)
{
    return QStringLiteral("{\"set\":\"/preset/logic_out/%1\",\"value\":%2}").arg(output).arg(value);
}

bool parseLocalLogicOutCommand(const QString &data, int *output, int *value)
{
    const QString head = QStringLiteral("{\"set\":\"/preset/logic_out/");
    if (!data.startsWith(head))
        return false;
    // The search starts behind the fixed head, so this quote closes the path and the text between
    // the two is the output number.
    const int quote = data.indexOf(QLatin1Char('"'), head.size());
    bool okOut = false;
    const int out = quote < 0 ? -1 : data.mid(head.size(), quote - head.size()).toInt(&okOut, 10);
    const QString tail = quote < 0 ? QString() : data.mid(quote);
    if (!okOut || out < 0 || !tail.startsWith(QLatin1String("\",\"value\":")) || !tail.endsWith(QLatin1Char('}')))
        return false;
    bool okValue = false;
    // The prefix checked above is 10 characters long, and the closing brace makes 11. For value 1
    // the tail has 12 characters, which leaves one digit. The outputs are written after this last
    // check, so a failed parse leaves them untouched.
    const int v = tail.mid(10, tail.size() - 11).toInt(&okValue, 10);
    if (!okValue)
        return false;
    *output = out;
    *value = v;
    return true;
}

UriView uriView(const QString &uri)
{
    UriView v;
    const int sep = uri.indexOf(QLatin1String("://"));
    const QString scheme = sep < 0 ? uri : uri.left(sep);
    // Whatever does not contain "udp" counts as tcp, an empty uri included. Without "://" the
    // whole text is taken as the scheme.
    v.tcp = !scheme.contains(QLatin1String("udp"));
    v.binary = scheme.contains(QLatin1Char('b'));
    if (sep < 0)
        return v;
    const QString rest = uri.mid(sep + 3);
    const int colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return v;
    v.address = rest.left(colon);
    v.port = rest.mid(colon + 1);
    return v;
}

QString powerSourceText(const QJsonObject &status, bool *poePlus)
{
    const QString power = status.value(QLatin1String("power")).toString();
    if (power == QLatin1String("PoE")) {
        *poePlus = false;
        return power;
    }
    *poePlus = true;
    return power == QLatin1String("PoE+") ? power : QStringLiteral("Aux");
}

QString gainText(double gain)
{
    // The %g form keeps six significant digits and drops trailing zeros: -12.50 becomes "-12.5".
    return QString::asprintf("%g", gain);
}

} // namespace corvan
