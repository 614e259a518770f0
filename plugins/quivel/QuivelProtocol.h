#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <optional>

#include "MultiChannelReply.h"

namespace Quivel {

class DataModel;
class StatusData;

// Output n fed from input i, both 1..32.
using Route = QPair<int, int>;

// What one reply asks of the window beyond the model entries it set.
struct Reply
{
    MultiChannel::ReplyEffects effects;
    std::optional<Route> routeSet; // an acknowledged SCPR: the row shows that input alone, or none
    bool versionAck = false; // "ACK VERSION": the end of a preset load
};

Reply parseReply(const QByteArray &reply, DataModel &model, StatusData &status);

// The pieces "o:i" of a route list that hold two numbers in 1..32, in list order.
QVector<Route> parseRouteList(const QString &list);

// The gain as the SOV command takes it: whole dB, halves away from zero.
inline int volumeDb(double gain)
{
    return MultiChannel::wholeDb(gain);
}
// The gain as a preset file holds it: whole dB, halves upward.
int presetGainDb(double gain);

// One element of a preset's settings, as the window applies it.
struct PresetSetting
{
    enum Kind
    {
        DisplayTimeout,
        PanelLock,
        Mute,
        Invert,
        Gain,
        Route
    };
    Kind kind = DisplayTimeout;
    int output = 0; // 1..32 for the per-output kinds
    int value = 0;
};

// The setting an element names, or none: an unknown name, an output outside 1..32, or a text
// that is no number (the files the panel writes always hold numbers).
std::optional<PresetSetting> presetSetting(const QString &key, const QString &text);

} // namespace Quivel
