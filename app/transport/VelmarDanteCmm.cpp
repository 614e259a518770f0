/*
 * Hands one network interface, given by its index, to the local Dante configuration service and
 * waits until the service has taken it up. open() registers a client, waits for the connection and
 * for the service's lists, submits a configuration holding just that interface, then polls until
 * nothing is pending. The waits run in pumpUntil(), which keeps the Dante thread's pump going, so
 * open() blocks its caller. setLibrary() has to come before open(), as the client is made from
 * that handle.
 */
#include "VelmarDanteCmm.h"

#include "VelmarDanteThread.h"

#include <QElapsedTimer>
#include <QNetworkInterface>

namespace {
// Limits each of the first two waits of open(); with the two settling waits the worst case is
// about 2 + 2 + 10 + 10 = 24 seconds.
constexpr qint64 kStepTimeoutMs = 2000;
// The service settles a new configuration in well under this; a silent one must not hang us.
constexpr qint64 kSettleTimeoutMs = 10000;
constexpr int kNameLimit = 31;
} // namespace

VelmarDanteCmm::VelmarDanteCmm(int networkIndex, VelmarDanteThread *thread)
    : QObject(thread)
    , m_networkIndex(networkIndex)
    , m_thread(thread)
{
    if (m_thread)
        emit m_thread->logData(QStringLiteral("VelmarDanteCmm Consturctor"));
}

VelmarDanteCmm::~VelmarDanteCmm()
{
    if (m_thread)
        emit m_thread->logData(QStringLiteral("VelmarDanteCmm De-Consturctor"));
    closeClient();
}

void VelmarDanteCmm::closeClient()
{
    // open() may have closed the client already; the null pointer then makes the destructor's call
    // do nothing.
    if (!m_client)
        return;
    cmm_client_unregister(m_client);
    cmm_client_close(m_client);
    cmm_client_delete(m_client);
    m_client = nullptr;
}

QString VelmarDanteCmm::interfaceName(int networkIndex)
{
    return QNetworkInterface::interfaceFromIndex(networkIndex).humanReadableName().left(kNameLimit);
}

template <typename Done> bool VelmarDanteCmm::pumpUntil(Done done, qint64 timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds without a pump.
    // With a limit of 2000 ms the loop still goes on at 2000 and gives up at 2001.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        if (m_thread)
            m_thread->pump();
    }
    return true;
}

aud_error_t VelmarDanteCmm::open()
{
    m_client = cmm_client_new(m_dcl);
    if (!m_client)
        return AUD_ERR_NOMEMORY;
    aud_error_t result = cmm_client_set_port(m_client, 0);
    if (result == AUD_SUCCESS)
        result = cmm_client_init(m_client, "VelmarCmm");
    if (result == AUD_SUCCESS) {
        cmm_client_set_context(m_client, this);
        cmm_client_set_event_callback(m_client, [](cmm_client_t *, const cmm_client_event_t *) {});
        result = cmm_client_register(m_client);
    }
    if (result != AUD_SUCCESS) {
        closeClient();
        return result;
    }
    // A service that is not there refuses at once (the socket reports the reset); waiting out
    // the step's time would only hold up the start.
    bool connecting = false;
    bool refused = false;
    if (!pumpUntil(
            [this, &connecting, &refused] {
                const uint32_t state = cmm_client_get_connection_state(m_client);
                if (state == CMM_CONNECTION_CONNECTING)
                    connecting = true;
                // NONE is also the state before connecting starts, so it means a refusal only once
                // CONNECTING was seen: NONE, CONNECTING, NONE is refused, while a first NONE just
                // keeps waiting.
                refused = connecting && state == CMM_CONNECTION_NONE;
                return state == CMM_CONNECTION_CONNECTED || refused;
            },
            kStepTimeoutMs))
        return AUD_ERR_TIMEDOUT;
    if (refused)
        return AUD_ERR_CONNRESET;
    if (!pumpUntil(
            [this] { return cmm_client_get_options(m_client) && cmm_client_get_state(m_client); },
            kStepTimeoutMs))
        return AUD_ERR_TIMEDOUT;

    const std::u16string name = interfaceName(m_networkIndex).toStdU16String();
    cmm_interface_list_t *config = cmm_client_get_config_buffer(m_client);
    cmm_config_clear(config);
    const cmm_interface_t *entry
        = cmm_interfaces_find_by_name(cmm_client_get_options(m_client), name.c_str());
    if (!entry) {
        closeClient();
        return AUD_ERR_SYSTEM;
    }
    result = cmm_config_add_interface(
        config, cmm_client_get_options(m_client), cmm_interface_get_mac_address(entry));
    if (result == AUD_SUCCESS) {
        cmm_system_config_t set = { CMM_SET_CONFIG_INTERFACES, config, 0 };
        result = cmm_client_set_system_config(m_client, &set);
    }
    if (result != AUD_SUCCESS) {
        closeClient();
        return result;
    }
    if (!pumpUntil([this] { return !cmm_client_request_pending(m_client); }, kSettleTimeoutMs))
        return AUD_ERR_TIMEDOUT;
    // An answered request may still leave a configuration pending, hence this second wait; a
    // missing state or list counts as settled.
    if (!pumpUntil(
            [this] {
                const cmm_system_state_t *state = cmm_client_get_state(m_client);
                const cmm_interface_list_t *pending
                    = state ? cmm_state_get_pending_config(state) : nullptr;
                return !pending || cmm_interfaces_get_count(pending) == 0;
            },
            kSettleTimeoutMs))
        return AUD_ERR_TIMEDOUT;
    m_configured = true;
    return AUD_SUCCESS;
}
