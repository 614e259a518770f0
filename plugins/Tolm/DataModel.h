#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include "TolmProtocol.h"

namespace Tolm {

// One value as the panel last heard it; the parser sets changed, update_gui clears it.
struct ModelParam
{
    bool changed = false;
    int value = 0;
};

struct ChannelEntry
{
    int enabled = 0;
    QString deviceName;
    int txChannelId = 0;
    QString txChannelName;
    QString displayName;
};

struct ChannelSlot
{
    bool changed = false;
    ChannelEntry entry;
};

class DataModel : public QObject
{
    Q_OBJECT

public:
    DataModel()
        : channels(channelCount)
    { }

    ModelParam lineInPad;
    ModelParam outputMute[4];
    ModelParam outputVolume[4];
    ModelParam identify;
    ModelParam extendedMode;
    ModelParam stereoMode;
    ModelParam hpJackDetect;
    QVector<ChannelSlot> channels;
};

} // namespace Tolm
