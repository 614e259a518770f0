/*
 * Narrows the taDevices list to Dante records: additions and lookups pass DEV_TYPE_DANTE to the
 * base, and the static casts here rely on that. A new record is marked present and linked to this
 * list before the signal announces its index.
 */
#include "DanteDevices.h"

DanteDevices::DanteDevices(QObject *parent)
    : taDevices(parent)
{ }

// Deletes at once, unlike clear, which defers it to the event loop.
DanteDevices::~DanteDevices()
{
    qDeleteAll(takeAll());
}

bool DanteDevices::addDevice(DanteDevice *device)
{
    if (!device)
        return false;
    // True from the base ends the call early: no presence mark, link or signal for this record.
    if (addDeviceByName(device, taDevice::DEV_TYPE_DANTE))
        return true;
    device->setPresent(true);
    device->setDanteDevices(this);
    // The lock is dropped before emitting, so a directly connected slot can take it.
    int index = -1;
    {
        QMutexLocker locker(&m_lock);
        index = m_devices.size() - 1;
    }
    emit danteDevicesDevAdded(index);
    return false;
}

DanteDevice *DanteDevices::findByName(const QString &name, int *index) const
{
    return static_cast<DanteDevice *>(taDevices::findByName(name, taDevice::DEV_TYPE_DANTE, index));
}

DanteDevice *DanteDevices::findByAddress(const QHostAddress &address, int *index) const
{
    return static_cast<DanteDevice *>(
        taDevices::findByAddress(address, taDevice::DEV_TYPE_DANTE, index));
}

QVector<DanteDevice *> DanteDevices::danteDevices() const
{
    QVector<DanteDevice *> out;
    const QVector<taDevice *> all = devices();
    out.reserve(all.size());
    for (taDevice *d : all) {
        if (d->devType() == taDevice::DEV_TYPE_DANTE)
            out.append(static_cast<DanteDevice *>(d));
    }
    return out;
}

void DanteDevices::setDeviceAddress(DanteDevice *device, const QHostAddress &address)
{
    taDevices::setDeviceAddress(device, address);
}

void DanteDevices::clear()
{
    // Records go later, so that holders reached by the same change never see a freed one.
    const QVector<taDevice *> taken = takeAll();
    for (taDevice *d : taken)
        d->deleteLater();
}
