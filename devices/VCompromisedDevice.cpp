/*
 * Sets the type for new records; the copy also takes the owner and the TXT record.
 */
#include "VCompromisedDevice.h"

VCompromisedDevice::VCompromisedDevice(QObject *parent)
    : taDevice(parent)
{
    setDevType(DEV_TYPE_COMPROMISED);
}

VCompromisedDevice::VCompromisedDevice(const VCompromisedDevice &other, QObject *parent)
    : taDevice(parent)
{
    copyFrom(&other);
    m_owner = other.m_owner;
    m_txtRecord = other.m_txtRecord;
}
