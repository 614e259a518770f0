/*
 * Keeps the list of compromised devices, looked up by MAC address when one is announced or
 * withdrawn. For a record of the right type, addDevice() updates the listed entry or adds a copy,
 * then signals the entry and schedules the announced record for deletion. removeDevice() passes
 * the outcome of withdrawByMac() on as a signal.
 */
#include "VCompromisedDevices.h"

VCompromisedDevices::VCompromisedDevices(QObject *parent)
    : taDevices(parent)
{ }

VCompromisedDevices::~VCompromisedDevices()
{
    // takeAll() empties the list first, so it never holds a deleted record.
    qDeleteAll(takeAll());
}

VCompromisedDevice *VCompromisedDevices::findByName(const QString &name, int *index) const
{
    return static_cast<VCompromisedDevice *>(
        taDevices::findByName(name, taDevice::DEV_TYPE_COMPROMISED, index));
}

QVector<VCompromisedDevice *> VCompromisedDevices::compromisedDevices() const
{
    QVector<VCompromisedDevice *> out;
    for (taDevice *d : devices()) {
        if (d->devType() == taDevice::DEV_TYPE_COMPROMISED)
            out.append(static_cast<VCompromisedDevice *>(d));
    }
    return out;
}

bool VCompromisedDevices::addDevice(taDevice *device)
{
    // A record of another type would break the static_cast below; it is deleted here because the
    // caller has handed it over.
    if (!device || device->devType() != taDevice::DEV_TYPE_COMPROMISED) {
        if (device)
            device->deleteLater();
        return false;
    }
    auto *announced = static_cast<VCompromisedDevice *>(device);
    auto *copy = new VCompromisedDevice(*announced, nullptr);
    VCompromisedDevice *record = nullptr;
    const bool known = addDeviceByMac(copy, taDevice::DEV_TYPE_COMPROMISED);
    if (known) {
        // addDeviceByMac() did not take the copy, so it still belongs to this method.
        delete copy;
        record = static_cast<VCompromisedDevice *>(
            findByMac(announced->macAddress(), taDevice::DEV_TYPE_COMPROMISED));
        // Written into the listed entry, so pointers to it stay valid and see the new values.
        record->setTxtRecord(announced->txtRecord());
        record->setName(announced->name());
        record->setAddress(announced->address());
        // Present again: its address now follows the host, so a device that leaves the subnet
        // a second time comes back here, and it is there and announcing, not gone.
        record->setPresent(true);
    } else {
        // The copy constructor already took over the TXT record.
        record = copy;
        record->setPresent(true);
        record->setCompromisedDevices(this);
        emit VCompromisedDevicesDevAdded(devices().size() - 1);
    }
    emit VCompromisedDevicesDataChanged(record);
    announced->deleteLater();
    return known;
}

void VCompromisedDevices::removeDevice(QString dev_name, QString mac_addr)
{
    taDevice *d = nullptr;
    int index = -1;
    switch (withdrawByMac(dev_name, mac_addr, taDevice::DEV_TYPE_COMPROMISED, &d, &index)) {
    case Withdrawal::MarkedAbsent:
        emit VCompromisedDevicesDataChanged(static_cast<VCompromisedDevice *>(d));
        break;
    case Withdrawal::OtherName:
        emit VCompromisedDevicesDevRemoved(index);
        break;
    case Withdrawal::NotListed:
        break;
    }
}

void VCompromisedDevices::refreshVCompromisedDevices()
{
    // Compromised devices are not aged by time.
}

void VCompromisedDevices::clear()
{
    // One record at a time, each gone from the list before its deletion is scheduled.
    while (taDevice *d = takeFirst())
        d->deleteLater();
    emit VCompromisedDevicesDataChanged(nullptr);
}
