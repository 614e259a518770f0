/*
 * Browses the network for Dante devices and reports them as Qt signals. open() creates the browse
 * handle, installs its callbacks and starts it; the library then calls nodeChanged(), which
 * translates each device change into deviceAdded, deviceReAdd or deviceRemoved. close() releases
 * the handle and is shared by the destructor and the failure paths of open().
 * reconfirm_browsing_devices() is meant for repeated calls, as each one handles a single device at
 * most.
 */
#include "VelmarDanteBrowse.h"

#include "VelmarDanteThread.h"

namespace {
constexpr uint32_t kAllTypes = 255;
constexpr uint32_t kSocketLimit = 130;
constexpr int kNameLimit = 32;
// Which browsed device the next reconfirmation takes, shared by every browse object.
int g_reconfirmIndex = 0;

QString idText(const dante_id64_t *id)
{
    // The text is copied into the QString before this buffer goes out of scope. A null id gives an
    // empty string.
    char text[DANTE_ID64_TEXT_SIZE] = {};
    return id ? QString::fromLatin1(dante_id64_to_name(id, text)) : QString();
}
} // namespace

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
    close();
}

void VelmarDanteBrowse::close()
{
    // Together with the reset below, this lets close() be called again, or after an open() that
    // created no handle.
    if (!m_model.browse)
        return;
    db_browse_stop(m_model.browse);
    db_browse_delete(m_model.browse);
    m_model.browse = nullptr;
}

aud_error_t VelmarDanteBrowse::open()
{
    db_browse_config_t config;
    db_browse_config_init(&config);
    config.num_networks = 1;
    // A negative index is passed as 0.
    config.interface_indexes[0] = uint32_t(qMax(0, m_networkIndex));
    config.loopback_adverts = 1;
    aud_error_t result = db_browse_new(m_dcl, kAllTypes, &m_model.browse);
    if (result != AUD_SUCCESS) {
        close();
        return result;
    }
    db_browse_set_socket_limit(m_model.browse, kSocketLimit);
    // The library takes a plain function, so the lambda captures nothing and finds its object
    // through the context.
    db_browse_set_node_changed_callback(
        m_model.browse, [](db_browse_t *browse, const db_browse_node_t *node, uint32_t change) {
            if (auto *self = static_cast<VelmarDanteBrowse *>(db_browse_get_context(browse)))
                self->nodeChanged(node, change);
        });
    db_browse_set_network_changed_callback(m_model.browse, [](db_browse_t *) {});
    db_browse_set_restarted_callback(m_model.browse, [](db_browse_t *) {});
    // Set before the start, so the first callback already finds this object.
    db_browse_set_context(m_model.browse, this);
    result = db_browse_start(m_model.browse, &config);
    // Releasing the handle here keeps a failed start from looking like an open browse to
    // reconfirm_browsing_devices().
    if (result != AUD_SUCCESS)
        close();
    return result;
}

void VelmarDanteBrowse::nodeChanged(const db_browse_node_t *node, uint32_t change)
{
    // Changes to anything but a device are ignored.
    if (!node || node->kind != DB_NODE_DEVICE || !node->node)
        return;
    const auto *device = static_cast<const db_browse_device_t *>(node->node);
    // The name may be null, in which case it is treated as empty; longer ones are cut to 32
    // characters.
    const char *rawName = db_browse_device_get_name(device);
    const QString name = QString::fromUtf8(rawName ? rawName : "").left(kNameLimit);
    const char *rawDefault = db_browse_device_get_default_name(device);
    const QString defaultName = QString::fromUtf8(rawDefault ? rawDefault : "");
    m_model.deviceName = name;
    const dante_id64_t *manufacturer = db_browse_device_get_manufacturer_id(device);
    const dante_id64_t *model = db_browse_device_get_model_id(device);
    // With both ids known, a change is reported just like an addition, so receivers of deviceAdded
    // must expect a device they already have.
    if ((change == DB_NODE_ADDED || change == DB_NODE_CHANGED) && manufacturer && model) {
        QString modelText = idText(model);
        // One leading underscore is removed: "_AB" becomes "AB".
        if (modelText.startsWith(QLatin1Char('_')))
            modelText.remove(0, 1);
        m_model.vendor = idText(manufacturer);
        emit deviceAdded(defaultName, name, modelText.toLatin1(), m_model.vendor);
    } else if (change == DB_NODE_ADDED) {
        // Added before its ids are known: model and vendor go out empty, and a later change can
        // supply them.
        emit deviceAdded(defaultName, name, QByteArray(), QString());
    } else if (change == DB_NODE_CHANGED) {
        // At least one id is missing here. A default name or a manufacturer is enough to re-add
        // the device; with neither, it is reported as removed.
        if (!defaultName.isEmpty() || manufacturer)
            emit deviceReAdd(defaultName, name);
        else
            emit deviceRemoved(name);
    } else if (change == DB_NODE_REMOVED) {
        emit deviceRemoved(name);
    }
}

int VelmarDanteBrowse::reconfirm_browsing_devices()
{
    if (!m_model.browse)
        return -1;
    const db_browse_network_t *network = db_browse_get_network(m_model.browse);
    const int n = network ? int(db_browse_network_get_num_devices(network)) : 0;
    // With three devices, calls one to three take indexes 0, 1 and 2, the fourth only resets the
    // index, and the fifth starts again at 0. The reset also covers a list that has shrunk or is
    // empty.
    if (g_reconfirmIndex < n) {
        const db_browse_device_t *device
            = db_browse_network_device_at_index(network, uint32_t(g_reconfirmIndex));
        if (device)
            db_browse_device_reconfirm(device, kAllTypes, AUD_FALSE);
        // Moves on even when the device is null, so one missing entry cannot hold up the round.
        ++g_reconfirmIndex;
    } else {
        g_reconfirmIndex = 0;
    }
    return 0;
}
