#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class taDevices;

namespace Saffin {

// What one reply line changes in the window; unset fields change nothing. Every row whose
// marker the line holds acts, so one line can fill several fields.
struct Reply
{
    bool toPairingDialog = false;     // "ACK BTPAIRLIST" / "ACK BTPAIRINFO"
    std::optional<QString> name;      // token 3 of "ACK BTN"
    std::optional<QString> firmware;  // token 3 of "ACK VERSION"
    std::optional<bool> lock;
    std::optional<bool> stereo;
    std::optional<bool> attenuated;   // -10 dBV
    std::optional<bool> mute;
    std::optional<int> signal;        // dBm, unclamped
    std::optional<int> btState;       // "ACK BTS": the state, then the connect completion
    bool restartConnectionTimer = false; // a reply of the connect sequence
};

Reply parse(const QByteArray &line);

// "Pairing Priority" is offered from firmware 1.3 on, compared as two-part versions by the
// device list (the plug-in's list; the same parse without one).
bool offersPairingPriority(const QString &version, taDevices *list);

// "BTN %1\r" in UTF-8; CR and LF are left out so the name stays one command.
QByteArray nameCommand(const QString &name);

// The texts of the Bluetooth states; empty for any other value.
QString stateText(int state);

} // namespace Saffin
