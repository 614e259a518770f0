/*
 * Fills the pointer vectors so that index i addresses output i + 1.
 */
#include "DataModel.h"

namespace Quivel {

DataModel::DataModel()
{
    for (int i = 0; i < outputCount; ++i) {
        mutes << &outputMute[i];
        inverts << &outputInvert[i];
        gains << &outputGain[i];
    }
}

} // namespace Quivel
