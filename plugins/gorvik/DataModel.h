#pragma once

#include <QObject>

#include "MultiChannelReply.h"

namespace Gorvik {

constexpr int channelCount = 32;

using MultiChannel::Entry;

// The identify state alone; the channels' state is the window's JSON object.
class DataModel : public QObject
{
    Q_OBJECT

public:
    Entry identify;
};

} // namespace Gorvik
