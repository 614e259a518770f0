/*
 * Turns the device's text replies into model entries and effects for the window, and reads route
 * lists and preset elements. parseReply picks a branch by the marker found in the reply line; its
 * helpers write to the DataModel and raise changed flags, which the window's update_gui takes down
 * again. What has no model entry, such as a single acknowledged route, goes back in the Reply.
 * Nothing here touches a widget or sends a command.
 */
#include "QuivelProtocol.h"

#include <QStringList>

#include "DataModel.h"
#include "ReplyText.h"
#include "StatusData.h"

using MultiChannel::ReplyEffects;

namespace Quivel {

namespace {

bool inRange(int n)
{
    return n >= 1 && n <= outputCount;
}

// A decimal number in 1..32, or none.
std::optional<int> channelNumber(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok || !inRange(n))
        return std::nullopt;
    return n;
}

void readStatus(const QByteArray &reply, const QString &text, DataModel &model,
    StatusData &status, ReplyEffects &e)
{
    // Set before the refusal check: a NACK or a truncated block still ends the step, while the
    // model keeps its old values.
    e.advance = true;
    if (text.contains(QLatin1String("NACK")))
        return;
    // The status bytes follow the first carriage return, so they are cut from the raw reply, not
    // from the text line.
    const int cr = reply.indexOf('\r');
    // A block cut short would show 0 dB and hide later changes from the compare: left unread.
    if (cr < 0 || !status.parse(reply.mid(cr + 1)))
        return;
    for (int i = 0; i < outputCount; ++i) {
        model.mutes[i]->value = status.muteBytes.at(i);
        model.mutes[i]->changed = true;
        model.gains[i]->value = status.gainBytes.at(i);
        model.gains[i]->changed = true;
    }
    model.identify.value = status.identifyByte;
    model.identify.changed = true;
    e.panelLock = status.panelLockByte != 0;
}

void readPanelLock(const QString &text, ReplyEffects &e)
{
    if (text.contains(QLatin1String("NACK")))
        return;
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() >= 3)
        e.panelLock = parts.at(2) == QLatin1String("ON");
}

std::optional<Route> readRouteSet(const QString &text)
{
    if (text.contains(QLatin1String("NACK")))
        return std::nullopt;
    // "ACK SCPR 3 7" splits into four parts and gives Route(3, 7).
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() < 4)
        return std::nullopt;
    const std::optional<int> out = channelNumber(parts.at(2));
    if (!out)
        return std::nullopt;
    // An input outside 1..32 (or no number) leaves the row with no input shown.
    return Route(*out, parts.at(3).toInt(nullptr, 10));
}

} // namespace

Reply parseReply(const QByteArray &reply, DataModel &model, StatusData &status)
{
    Reply r;
    ReplyEffects &e = r.effects;
    const QString text = ReplyText::line(reply);
    // A substring search, so "ACK GSTAT" also matches "NACK GSTAT". Refusals land in the same
    // branch, which is why readStatus, readPanelLock, readRouteSet and the GCPR branch look for
    // NACK themselves.
    const auto has = [&text](const char *marker) { return text.contains(QLatin1String(marker)); };
    if (has("ACK QUERY")) {
        MultiChannel::readQueryReply(text, model.identify, e);
    } else if (has("ACK GET_PANEL_LOCK")) {
        // No step asks for it: an unsolicited reply must not end the current step.
        readPanelLock(text, e);
    } else if (has("ACK GSTAT")) {
        readStatus(reply, text, model, status, e);
    } else if (has("ACK GOP 0") || has("NACK GOP")) {
        // A refusal that does not repeat the "0" still answers the step.
        MultiChannel::readPolarityReply(text, model.inverts, e);
    } else if (has("ACK SCPR")) {
        r.routeSet = readRouteSet(text);
    } else if (has("ACK GCPR")) {
        e.advance = true;
        if (!has("NACK")) {
            // Skips the nine characters of "ACK GCPR ", so "ACK GCPR 1:1 2:5" stores "1:1 2:5".
            model.routeString = text.mid(9);
            model.routesChanged = true;
        }
    } else if (has("ACK GDT")) {
        MultiChannel::readDisplayReply(text, e);
    } else if (has("ACK LOCKP")) {
        MultiChannel::readLockReply(text, e);
    } else if (has("ACK LOAD") || has("ACK DEFAULTS")) {
        e.reload = true;
    } else if (has("ACK VERSION")) {
        r.versionAck = true;
    }
    return r;
}

QVector<Route> parseRouteList(const QString &list)
{
    QVector<Route> routes;
    // An empty list splits into one empty piece, which has no second part and is skipped.
    for (const QString &piece : list.split(QLatin1Char(' '))) {
        const QStringList io = piece.split(QLatin1Char(':'));
        if (io.size() != 2)
            continue;
        const std::optional<int> out = channelNumber(io.at(0));
        const std::optional<int> in = channelNumber(io.at(1));
        if (out && in)
            routes << Route(*out, *in);
    }
    return routes;
}

int presetGainDb(double gain)
{
    if (gain >= 0)
        return int(gain + 0.5);
    // The cast cuts toward zero, so a negative gain is measured from a whole number t at or below
    // it: -2.5 gives t = -3, then int(0.5 + 0.5) = 1, so -2; -2.6 gives -3 + int(0.9) = -3.
    const int t = int(gain - 1);
    return t + int(gain - t + 0.5);
}

std::optional<PresetSetting> presetSetting(const QString &key, const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    PresetSetting s;
    // The value passes as read; only output numbers are range-checked.
    s.value = v;
    if (key == QLatin1String("GDT")) {
        s.kind = PresetSetting::DisplayTimeout;
        return s;
    }
    if (key == QLatin1String("PANEL_LOCK")) {
        s.kind = PresetSetting::PanelLock;
        return s;
    }
    struct Numbered
    {
        const char *name;
        int from; // where the output number begins
        PresetSetting::Kind kind;
    };
    static const Numbered numbered[] = { { "MUTE_", 5, PresetSetting::Mute },
        { "INVERT_", 7, PresetSetting::Invert }, { "GAIN_", 5, PresetSetting::Gain },
        { "FPGA_ROUTE_", 11, PresetSetting::Route } };
    for (const Numbered &k : numbered) {
        if (!key.contains(QLatin1String(k.name)))
            continue;
        // "MUTE_12" yields output 12; "GAIN_33" is out of range and yields no setting.
        const std::optional<int> n = channelNumber(key.mid(k.from));
        if (!n)
            return std::nullopt;
        s.kind = k.kind;
        s.output = *n;
        return s;
    }
    return std::nullopt;
}

} // namespace Quivel
