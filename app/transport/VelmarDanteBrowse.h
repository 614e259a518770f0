#pragma once

#include <dante/aud_error.h>
#include <dante/dante_runtime.h>

#include <QByteArray>
#include <QObject>
#include <QString>

class VelmarDanteThread;

// Device browsing on the chosen interface. The library's browsing is not in it yet: open
// succeeds and reports no devices until it is.
class VelmarDanteBrowse : public QObject
{
    Q_OBJECT
public:
    VelmarDanteBrowse(int networkIndex, VelmarDanteThread *thread);
    ~VelmarDanteBrowse() override;

    void setLibrary(dcl_t *dcl) { m_dcl = dcl; }
    aud_error_t open();

signals:
    void deviceAdded(QString default_name, QString dev_name, QByteArray model, QString vendor);
    void deviceRemoved(QString dev_name);
    void deviceReAdd(QString default_name, QString dev_name);

public slots:
    int reconfirm_browsing_devices();

private:
    int m_networkIndex;
    VelmarDanteThread *m_thread;
    dcl_t *m_dcl = nullptr;
};
