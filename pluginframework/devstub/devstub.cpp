#include "taDevice.h"
#include "taDevices.h"
