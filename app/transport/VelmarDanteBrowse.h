#pragma once

#include <dante/dante_runtime.h>
#include <dante/db_browse.h>

#include <QByteArray>
#include <QObject>
#include <QString>

class VelmarDanteThread;

// What the browse wrapper keeps of the library's browsing.
class BrowserModel : public QObject
{
    Q_OBJECT
public:
    db_browse_t *browse = nullptr;
    QString deviceName;
    QString vendor;
};

// Device browsing on the chosen interface: Dante devices appearing, changing and leaving.
class VelmarDanteBrowse : public QObject
{
    Q_OBJECT
public:
    VelmarDanteBrowse(int networkIndex, VelmarDanteThread *thread);
    ~VelmarDanteBrowse() override;

    void setLibrary(dcl_t *dcl) { m_dcl = dcl; }
    aud_error_t open();
    // A node report of the library, also reachable for tests.
    void nodeChanged(const db_browse_node_t *node, uint32_t change);

signals:
    void deviceAdded(QString default_name, QString dev_name, QByteArray model, QString vendor);
    void deviceRemoved(QString dev_name);
    void deviceReAdd(QString default_name, QString dev_name);

public slots:
    int reconfirm_browsing_devices();

private:
    void close();

    int m_networkIndex;
    VelmarDanteThread *m_thread;
    dcl_t *m_dcl = nullptr;
    BrowserModel m_model;
};
