#pragma once

#include <QByteArray>
#include <QString>

#include "MultiChannelReply.h"

namespace Borsk {

class DataModel;
class StatusData;

// An input gain as the unit takes it: the whole dB at or below, down to a multiple of 3.
int snapInputGain(double gain);
using MultiChannel::channelCommand;
using MultiChannel::wholeDb;

// Reads one reply of the unit into the model and the status record.
MultiChannel::ReplyEffects parseReply(
    const QByteArray &reply, DataModel &model, StatusData &status);

} // namespace Borsk
