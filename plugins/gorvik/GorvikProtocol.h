#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPair>
#include <QVariant>

#include "MultiChannelReply.h"

namespace Gorvik {

class DataModel;
class StatusData;

// What one reply asks of the window beyond what it wrote into the model and channel state.
struct Reply
{
    MultiChannel::ReplyEffects effects;
    bool muteAcksDone = false; // a mute answer left no channel waiting: the controls come back
};

// Reads one reply into the identify entry, the channel state ("value": 32 objects with "gain",
// "pad", "phantom_power", "mute"), the status record and the mask of mute answers still due
// (bit n - 1 for channel n).
Reply parseReply(const QByteArray &reply, DataModel &model, QJsonObject &channelState,
    StatusData &status, quint32 &pendingMuteAcks);

// The channel state the window starts with: 32 objects with the integer 0 under all four keys.
QJsonObject initialChannelState();

// A gain brought toward zero to a multiple of 3 dB.
int snapGain(int gain);

// One strip change (strip index 0..31, control key 0..3, value) as its command line, with the
// channel state updated; empty for an index or key outside the ranges. gainShown is set when
// the gain was snapped and the strips must show the value sent.
QByteArray stripCommand(int index, int key, const QVariant &value, QJsonObject &channelState,
    bool *gainShown = nullptr);

// One metering code as the strips take it: the level truncated to whole dB, one signed byte.
char meterByte(quint8 code);

} // namespace Gorvik
