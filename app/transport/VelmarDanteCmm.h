#pragma once

#include <dante/cmm_client.h>

#include <QObject>
#include <QString>

class VelmarDanteThread;

// Tells the local configuration service to use the chosen network interface for Dante.
class VelmarDanteCmm : public QObject
{
    Q_OBJECT
public:
    VelmarDanteCmm(int networkIndex, VelmarDanteThread *thread);
    ~VelmarDanteCmm() override;

    void setLibrary(dcl_t *dcl) { m_dcl = dcl; }
    aud_error_t open();
    bool isConfigured() const { return m_configured; }

    // At most 31 characters, as the service's interface names are compared.
    static QString interfaceName(int networkIndex);

private:
    void closeClient();
    // Pumps until done() holds; false after timeoutMs.
    template <typename Done> bool pumpUntil(Done done, qint64 timeoutMs);

    int m_networkIndex;
    dcl_t *m_dcl = nullptr;
    VelmarDanteThread *m_thread;
    cmm_client_t *m_client = nullptr;
    bool m_configured = false;
};
