/*
 * Typed front for taDevices that holds control devices: the finders narrow the base look-ups to
 * that type, and the slots turn announcements and withdrawals into signals.
 */
#pragma once

#include "VCTRLDevice.h"
#include "taDevices.h"

class VCTRLDevices : public taDevices
{
    Q_OBJECT
public:
    explicit VCTRLDevices(QObject *parent = nullptr);
    ~VCTRLDevices() override;

    /* index receives the position in the whole list and is left alone when nothing is found. */
    VCTRLDevice *findByName(const QString &name, int *index = nullptr) const;
    VCTRLDevice *findByAddress(const QHostAddress &address, int *index = nullptr) const;
    QVector<VCTRLDevice *> ctrlDeviceList() const;

signals:
    void VCTRLDevicesDevAdded(int index);
    void VCTRLDevicesDevRemoved(int index);
    void VCTRLDevicesDevDeleted(int index);
    void VCTRLDevicesDataChanged(VCTRLDevice *device);

public slots:
    bool addDevice(taDevice *device);
    void removeCompromisedDev(QString dev_name, QString mac_address);
    void removeDevice(QString dev_name, QString mac_addr);
    void refreshVCTRLDevices();

    void clear() override;
    QString shortVersionToString(quint32 version) override;
    quint32 shortVersionFromString(const QString &text) override;
};
