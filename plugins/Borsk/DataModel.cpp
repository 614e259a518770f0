/*
 * Fills the pointer vectors with the addresses of DataModel's own array elements, so a change made
 * through either shows in both.
 */
#include "DataModel.h"

namespace Borsk {

DataModel::DataModel()
{
    for (int i = 0; i < channelCount; ++i) {
        inputMutes << &inputMute[i];
        phantomPowers << &phantomPower[i];
        inputPads << &inputPad[i];
        inputGains << &inputGain[i];
        outputMutes << &outputMute[i];
        outputPolarities << &outputPolarity[i];
        outputVolumes << &outputVolume[i];
    }
}

} // namespace Borsk
