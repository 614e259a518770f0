/*
 * Declares the list of AES67 devices and the signals by which it and its records report changes.
 * Discovery results enter through the slots, and the typed lookups hand out pointers that the list
 * still owns.
 */
#pragma once

#include "AES67Device.h"
#include "taDevices.h"

class AES67Devices : public taDevices
{
    Q_OBJECT
public:
    explicit AES67Devices(QObject *parent = nullptr);
    ~AES67Devices() override;

    AES67Device *findByName(const QString &name, int *index = nullptr) const;
    AES67Device *findByAddress(const QHostAddress &address, int *index = nullptr) const;
    QVector<AES67Device *> aes67Devices() const;

signals:
    void AES67DevicesDevAdded(int index);
    void AES67DevicesDevRemoved(int index);
    void AES67DevicesDevDeleted(int index);
    void AES67DevicesDataChanged(AES67Device *device);
    void AES67DeviceCheckConfig(AES67Device *device);
    /* Raised by a record through requestApplyConfig, not by the list, when a complete
       configuration set is adopted. */
    void AES67DeviceApplyConfig(QString dev_name);

public slots:
    bool addDevice(taDevice *device);
    void removeCompromisedDev(QString dev_name, QString mac_address);
    void removeDevice(QString dev_name, QString mac_address);
    void refreshAES67Devices();

    void clear() override;
    QString shortVersionToString(quint32 version) override;
    quint32 shortVersionFromString(const QString &text) override;
};
