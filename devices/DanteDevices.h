/*
 * Adds Dante-typed calls over the taDevices list. They hide base methods of the same name, so a
 * lookup through this class returns a DanteDevice without a cast.
 */
#pragma once

#include "DanteDevice.h"
#include "taDevices.h"

class DanteDevices : public taDevices
{
    Q_OBJECT
public:
    explicit DanteDevices(QObject *parent = nullptr);
    ~DanteDevices() override;

    bool addDevice(DanteDevice *device);
    DanteDevice *findByName(const QString &name, int *index = nullptr) const;
    DanteDevice *findByAddress(const QHostAddress &address, int *index = nullptr) const;
    QVector<DanteDevice *> danteDevices() const;
    void setDeviceAddress(DanteDevice *device, const QHostAddress &address);

signals:
    void danteDevicesDevAdded(int index);

public slots:
    void clear() override;
};
