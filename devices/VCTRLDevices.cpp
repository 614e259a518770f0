/*
 * Keeps the list of control devices and finds them by MAC address. An announced record is only a
 * messenger: addDevice() copies it into a new entry or writes its values into the one already
 * listed, then discards it. A withdrawal under the listed name marks the entry absent but keeps
 * it, so the next announcement finds it again.
 */
#include "VCTRLDevices.h"

VCTRLDevices::VCTRLDevices(QObject *parent)
    : taDevices(parent)
{ }

VCTRLDevices::~VCTRLDevices()
{
    // Deletes at once, unlike clear(), so no one may use the records any more.
    qDeleteAll(takeAll());
}

VCTRLDevice *VCTRLDevices::findByName(const QString &name, int *index) const
{
    return static_cast<VCTRLDevice *>(taDevices::findByName(name, taDevice::DEV_TYPE_CTRL, index));
}

VCTRLDevice *VCTRLDevices::findByAddress(const QHostAddress &address, int *index) const
{
    return static_cast<VCTRLDevice *>(
        taDevices::findByAddress(address, taDevice::DEV_TYPE_CTRL, index));
}

QVector<VCTRLDevice *> VCTRLDevices::ctrlDeviceList() const
{
    QVector<VCTRLDevice *> out;
    for (taDevice *d : devices()) {
        if (d->devType() == taDevice::DEV_TYPE_CTRL)
            out.append(static_cast<VCTRLDevice *>(d));
    }
    return out;
}

// Takes over the passed record in every case. True means the MAC address was already listed; false
// means added or refused.
bool VCTRLDevices::addDevice(taDevice *device)
{
    if (!device || device->devType() != taDevice::DEV_TYPE_CTRL) {
        if (device)
            device->deleteLater();
        return false;
    }
    auto *announced = static_cast<VCTRLDevice *>(device);
    auto *copy = new VCTRLDevice(*announced, nullptr);
    VCTRLDevice *record = nullptr;
    const bool known = addDeviceByMac(copy, taDevice::DEV_TYPE_CTRL);
    if (known) {
        // The list did not take the copy and no signal carried it, so it can be deleted at once.
        delete copy;
        record = static_cast<VCTRLDevice *>(
            findByMac(announced->macAddress(), taDevice::DEV_TYPE_CTRL));
        record->parseTxtRecord(announced->txtRecord());
        record->setName(announced->name());
        record->setAddress(announced->address());
    } else {
        record = copy;
        // The copy does not carry the TXT record; without it the row's device information
        // (its ProductFamily, its menu hash) stays empty until the device announces itself again.
        record->parseTxtRecord(announced->txtRecord());
        record->setCtrlDevices(this);
        // New entries go to the end, so the last position is the new one.
        emit VCTRLDevicesDevAdded(devices().size() - 1);
    }
    record->setPresent(true);
    emit VCTRLDevicesDataChanged(record);
    announced->deleteLater();
    return known;
}

void VCTRLDevices::removeDevice(QString dev_name, QString mac_addr)
{
    taDevice *d = nullptr;
    int index = -1;
    switch (withdrawByMac(dev_name, mac_addr, taDevice::DEV_TYPE_CTRL, &d, &index)) {
    case Withdrawal::MarkedAbsent:
        emit VCTRLDevicesDataChanged(static_cast<VCTRLDevice *>(d));
        break;
    case Withdrawal::OtherName:
        emit VCTRLDevicesDevRemoved(index);
        break;
    case Withdrawal::NotListed:
        break;
    }
}

void VCTRLDevices::removeCompromisedDev(QString dev_name, QString mac_address)
{
    removeDevice(dev_name, mac_address);
}

void VCTRLDevices::refreshVCTRLDevices()
{
    // Control devices are not aged by time.
}

void VCTRLDevices::clear()
{
    // takeFirst() gives null once the list is empty, which ends the loop; deleteLater() lets
    // running slots finish with the record first.
    while (taDevice *d = takeFirst())
        d->deleteLater();
}

QString VCTRLDevices::shortVersionToString(quint32 version)
{
    // Three parts here, where the base class writes two: 0x01020003 gives "V1.2.3".
    return threePartText(version);
}

quint32 VCTRLDevices::shortVersionFromString(const QString &text)
{
    return threePartVersion(text);
}
