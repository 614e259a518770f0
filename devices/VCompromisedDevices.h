/*
 * List of compromised devices on top of taDevices, with typed finders and signals that carry
 * either a position or the record itself.
 */
#pragma once

#include "VCompromisedDevice.h"
#include "taDevices.h"

class VCompromisedDevices : public taDevices
{
    Q_OBJECT
public:
    explicit VCompromisedDevices(QObject *parent = nullptr);
    ~VCompromisedDevices() override;

    VCompromisedDevice *findByName(const QString &name, int *index = nullptr) const;
    // A new vector of the matching records; the list keeps owning them.
    QVector<VCompromisedDevice *> compromisedDevices() const;

signals:
    void VCompromisedDevicesDevAdded(int index);
    void VCompromisedDevicesDevRemoved(int index);
    void VCompromisedDevicesDevDeleted(int index);
    // Also emitted with a null record after the list was cleared.
    void VCompromisedDevicesDataChanged(VCompromisedDevice *device);
    void VCompromisedDevicesEmptyList();

public slots:
    // Consumes device; true only if its MAC address was listed before.
    bool addDevice(taDevice *device);
    void removeDevice(QString dev_name, QString mac_addr);
    void refreshVCompromisedDevices();

    void clear() override;
};
