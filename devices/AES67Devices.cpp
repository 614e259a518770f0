/*
 * Keeps the list of AES67 device records, matched by MAC address, and reports changes by signals.
 * An announced object is never listed itself: addDevice copies it or merges it into the known
 * record, then schedules it for deletion. refreshAES67Devices has to be called repeatedly for
 * silent family-0 devices to turn absent.
 */
#include "AES67Devices.h"

#include "DeviceClock.h"

AES67Devices::AES67Devices(QObject *parent)
    : taDevices(parent)
{ }

AES67Devices::~AES67Devices()
{
    // Deletes the records at once, unlike clear, which leaves that to the event loop.
    qDeleteAll(takeAll());
}

AES67Device *AES67Devices::findByName(const QString &name, int *index) const
{
    return static_cast<AES67Device *>(taDevices::findByName(name, taDevice::DEV_TYPE_AES67, index));
}

AES67Device *AES67Devices::findByAddress(const QHostAddress &address, int *index) const
{
    return static_cast<AES67Device *>(
        taDevices::findByAddress(address, taDevice::DEV_TYPE_AES67, index));
}

QVector<AES67Device *> AES67Devices::aes67Devices() const
{
    QVector<AES67Device *> out;
    for (taDevice *d : devices()) {
        if (d->devType() == taDevice::DEV_TYPE_AES67)
            out.append(static_cast<AES67Device *>(d));
    }
    return out;
}

// Takes ownership of the announced object, even when it refuses it, and returns true when its MAC
// address was already listed.
bool AES67Devices::addDevice(taDevice *device)
{
    // Records built in another deliverable fail qobject_cast, so the type decides.
    if (!device || device->devType() != taDevice::DEV_TYPE_AES67) {
        if (device)
            device->deleteLater();
        return false;
    }
    auto *announced = static_cast<AES67Device *>(device);
    auto *copy = new AES67Device(*announced, nullptr);
    AES67Device *record = nullptr;
    const bool known = addDeviceByMac(copy, taDevice::DEV_TYPE_AES67);
    if (known) {
        delete copy;
        record = static_cast<AES67Device *>(
            findByMac(announced->macAddress(), taDevice::DEV_TYPE_AES67));
        // TXT data, name and address are merged into the listed record, so its status bytes, its
        // blocks and pointers held elsewhere survive.
        record->parseTxtRecord(announced->txtRecord());
        record->setName(announced->name());
        record->setAddress(announced->address());
    } else {
        record = copy;
        // Without the owner the record could not raise this list's signals from notifyDataChanged
        // or requestApplyConfig.
        record->setAes67Devices(this);
        // The record itself is looked for, from the end where it was just appended: no
        // comparison of MAC texts, no walk along the list.
        const int index = devices().lastIndexOf(record);
        emit AES67DevicesDevAdded(index);
        emit AES67DevicesDataChanged(record);
    }
    // A family-0 device counts as present only once its status datagrams arrive.
    record->setPresent(record->productFamily() != 0);
    emit AES67DevicesDataChanged(record);
    announced->deleteLater();
    return known;
}

void AES67Devices::removeDevice(QString dev_name, QString mac_address)
{
    taDevice *d = nullptr;
    int index = -1;
    switch (withdrawByMac(dev_name, mac_address, taDevice::DEV_TYPE_AES67, &d, &index)) {
    case Withdrawal::MarkedAbsent:
        emit AES67DevicesDataChanged(static_cast<AES67Device *>(d));
        break;
    case Withdrawal::OtherName:
        emit AES67DevicesDevRemoved(index);
        break;
    case Withdrawal::NotListed:
        break;
    }
}

void AES67Devices::removeCompromisedDev(QString dev_name, QString mac_address)
{
    removeDevice(dev_name, mac_address);
}

void AES67Devices::refreshAES67Devices()
{
    const qint64 now = DeviceClock::nowMs();
    for (AES67Device *d : aes67Devices()) {
        // Only family 0 expires here. A deadline of 125000 still holds at 125000 and is over at
        // 125001, while -1 is excluded by the >= 0 test. Testing isPresent raises the signal once
        // per expiry.
        if (d->productFamily() == 0 && d->aliveTime() >= 0 && d->aliveTime() < now
            && d->isPresent()) {
            d->setPresent(false);
            emit AES67DevicesDataChanged(d);
        }
        // Raised for each listed AES67 device, absent ones included.
        emit AES67DeviceCheckConfig(d);
    }
}

void AES67Devices::clear()
{
    // Each record leaves the list before its deferred deletion, so lookups no longer find it while
    // slots already running can finish with it.
    while (taDevice *d = takeFirst())
        d->deleteLater();
}

QString AES67Devices::shortVersionToString(quint32 version)
{
    return threePartText(version);
}

quint32 AES67Devices::shortVersionFromString(const QString &text)
{
    return threePartVersion(text);
}
