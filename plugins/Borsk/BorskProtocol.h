#pragma once

#include <QByteArray>
#include <QString>

#include "MultiChannelReply.h"

namespace Borsk {

class DataModel;
class StatusData;

// An input gain as the unit takes it: the whole dB at or below, down to a multiple of 3.
int snapInputGain(double gain);
// A fader's gain as whole dB, halves away from zero.
int wholeDb(double gain);
// "<word> <channel> <value>\r".
QByteArray channelCommand(const char *word, int channel, int value);

// Reads one reply of the unit into the model and the status record.
MultiChannel::ReplyEffects parseReply(
    const QByteArray &reply, DataModel &model, StatusData &status);

} // namespace Borsk
