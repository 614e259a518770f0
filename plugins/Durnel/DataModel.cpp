/*
 * Points chanMutes at the elements of chanMute, so both reach the same entries.
 */
#include "DataModel.h"

namespace Durnel {

DataModel::DataModel()
{
    for (Entry &e : chanMute)
        chanMutes << &e;
}

} // namespace Durnel
