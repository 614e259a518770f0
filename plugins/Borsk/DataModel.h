#pragma once

#include <QObject>
#include <QVector>

#include "MultiChannelReply.h"

namespace Borsk {

constexpr int channelCount = 16;

using MultiChannel::Entry;

// The unit's parameters as last read from or sent to it; vector n - 1 points at channel n.
class DataModel : public QObject
{
    Q_OBJECT

public:
    DataModel();

    Entry identify;
    Entry inputMute[channelCount];
    Entry phantomPower[channelCount];
    Entry inputPad[channelCount];
    Entry inputGain[channelCount];
    Entry outputMute[channelCount];
    Entry outputPolarity[channelCount];
    Entry outputVolume[channelCount];

    QVector<Entry *> inputMutes;
    QVector<Entry *> phantomPowers;
    QVector<Entry *> inputPads;
    QVector<Entry *> inputGains;
    QVector<Entry *> outputMutes;
    QVector<Entry *> outputPolarities;
    QVector<Entry *> outputVolumes;
};

} // namespace Borsk
