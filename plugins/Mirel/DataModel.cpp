/*
 * Keeps the last decoded settings and channel records, marks what was stored, and owns one heap
 * record per channel.
 */
#include "DataModel.h"

namespace Mirel {

DataModel::DataModel()
    : channels(channelCount)
{
    for (Entry &e : channels)
        e.record = new ChannelConfig;
}

DataModel::~DataModel()
{
    for (Entry &e : channels)
        delete e.record;
}

void DataModel::storeSettings(const Settings &s, bool withTimeout)
{
    displayBrightness = { true, s.displayBrightness };
    buttonBrightness = { true, s.buttonBrightness };
    modeBits = { true, s.mode };
    // Without the byte, sleepTime keeps its old value and mark.
    if (withTimeout)
        sleepTime = { true, s.sleepTime };
}

void DataModel::storeChannel(int row, const ChannelConfig &c)
{
    // Rows outside 0 to 63 are dropped.
    if (row < 0 || row >= channels.size())
        return;
    *channels[row].record = c;
    // Marked even when the values are equal.
    channels[row].changed = true;
}

} // namespace Mirel
