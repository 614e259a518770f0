#pragma once

#include <QObject>
#include <QVector>

#include "MultiChannelReply.h"

namespace Durnel {

constexpr int channelCount = 32;
constexpr int bankSize = 16;

using MultiChannel::Entry;

// The unit's state as read back; chanMutes[n - 1] points at channel n.
class DataModel : public QObject
{
    Q_OBJECT

public:
    DataModel();

    Entry identify;
    Entry chanMute[channelCount];
    QVector<Entry *> chanMutes;
};

} // namespace Durnel
