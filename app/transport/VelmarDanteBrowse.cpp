#include "VelmarDanteBrowse.h"

#include "VelmarDanteThread.h"

VelmarDanteBrowse::VelmarDanteBrowse(int networkIndex, VelmarDanteThread *thread)
    : QObject(thread)
    , m_networkIndex(networkIndex)
    , m_thread(thread)
{
    if (m_thread)
        emit m_thread->logData(QStringLiteral("VelmarDanteBrowser Constructor"));
}

VelmarDanteBrowse::~VelmarDanteBrowse()
{
    if (m_thread)
        emit m_thread->logData(QStringLiteral("VelmarDanteBrowser De-Constructor"));
}

aud_error_t VelmarDanteBrowse::open()
{
    return m_dcl && m_networkIndex > 0 ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE;
}

int VelmarDanteBrowse::reconfirm_browsing_devices()
{
    // No browse handle without the library's browsing.
    return -1;
}
