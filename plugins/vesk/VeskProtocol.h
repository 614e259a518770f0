#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Vesk {

// What one reply line changes in the window; unset fields change nothing.
struct Reply
{
    bool refused = false;            // "NACK" anywhere
    std::optional<QString> firmware; // "ACK VERSION" with three fields: connected
    bool query = false;              // "ACK QUERY": poll once, enable the controls
    std::optional<bool> id;
    std::optional<int> controlMode;
    std::optional<int> audioMode;
    std::optional<bool> callState;
    std::optional<bool> usbConnected; // also resets the missed-poll count
    std::optional<QString> name;
    std::optional<double> playback[3];
    std::optional<bool> playbackMute;
    std::optional<double> recordVolume;
    std::optional<bool> recordMute;
    bool defaults = false;
};

Reply parse(const QByteArray &line);

// The audio mode's rule for the record and channel-2 groups.
inline bool recordEnabled(int audioMode) { return audioMode < 2; }
inline bool channel2Enabled(int audioMode) { return audioMode == 2; }

QByteArray volumeCommand(int channel, double value);
// The name goes out in double quotes; CR and LF are taken out so it stays one command.
QByteArray nameCommand(const QString &name);
QList<QByteArray> pollCommands(bool recordGroupEnabled, bool channel0Turning);

} // namespace Vesk
