/*
 * Keeps one routing model for each device name it has been asked to follow and turns the callbacks
 * of the Dante routing library into Qt signals. startDeviceRouting opens a device and files it by
 * handle; from then on the library reports through onChanged, which finds the model and lets
 * changed refresh its channels, names, rates, routes and flows. Renames and subscriptions leave
 * through request, whose slots onRequestDone frees again. m_poll_changes reopens devices that fail
 * to become active. The recursive mutex guards the models and both lookup tables. setLibrary and
 * open have to come before the first start.
 */
#include "VelmarDanteRouter.h"

#include "RouterModel.h"
#include "VelmarDanteThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cstring>

namespace {
// Time an opened device gets to become active before m_poll_changes closes and reopens it.
constexpr int kRestartMs = 7000;
constexpr uint32_t kRequests = 512;
constexpr uint32_t kHandles = 100;
constexpr unsigned long kStalePauseMs = 100;
} // namespace

// The two routing signals are wired to the object's own slots as direct connections, so an emit
// returns only after the stop or start has run; m_poll_changes needs this to have a device closed
// before it is opened again. Those slots lock m_mutex while the poll already holds it, hence the
// recursive mutex.
VelmarDanteRouter::VelmarDanteRouter(VelmarDanteThread *thread)
    : QObject(thread)
    , m_thread(thread)
    , m_mutex(new QRecursiveMutex)
{
    log(QStringLiteral("VelmarDanteRouter Constructor"));
    connect(this, &VelmarDanteRouter::sendStopRouting, this, &VelmarDanteRouter::stopDeviceRouting,
        Qt::DirectConnection);
    connect(this, &VelmarDanteRouter::sendStartRouting, this,
        &VelmarDanteRouter::startDeviceRouting, Qt::DirectConnection);
}

// Closes each device before the client that opened it is deleted. The models are not deleted here:
// each is handed to retire with the application's thread, or with null when no application object
// is left.
VelmarDanteRouter::~VelmarDanteRouter()
{
    disconnect(
        this, &VelmarDanteRouter::sendStopRouting, this, &VelmarDanteRouter::stopDeviceRouting);
    disconnect(
        this, &VelmarDanteRouter::sendStartRouting, this, &VelmarDanteRouter::startDeviceRouting);
    QThread *receiver
        = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    {
        QMutexLocker lock(m_mutex.data());
        for (RouterModel *model : qAsConst(m_models)) {
            stopDeviceRouting(model->deviceName);
            model->retire(receiver);
        }
        m_models.clear();
        m_byName.clear();
        m_byDevice.clear();
    }
    if (m_client)
        dr_devices_delete(m_client);
    m_client = nullptr;
    log(QStringLiteral("VelmarDanteRouter De-Constructor"));
}

void VelmarDanteRouter::log(const QString &text)
{
    if (m_thread)
        emit m_thread->logData(text);
}

// Creates the library client on the handle given to setLibrary. After a failure m_client is null,
// and startDeviceRouting then answers AUD_ERR_INVALIDSTATE.
aud_error_t VelmarDanteRouter::open()
{
    const aud_error_t result = dr_devices_new(m_dcl, &m_client);
    if (result != AUD_SUCCESS) {
        m_client = nullptr;
        return result;
    }
    dr_devices_set_num_requests(m_client, kRequests);
    dr_devices_set_num_handles(m_client, kHandles);
    dr_devices_set_context(m_client, this);
    return result;
}

// The vector is a copy taken under the lock, but it holds the same model pointers, so reading the
// models themselves is not covered by this lock.
QVector<RouterModel *> VelmarDanteRouter::models() const
{
    QMutexLocker lock(m_mutex.data());
    return m_models;
}

// Yields null for an unknown name. Takes no lock itself: callers hold m_mutex.
RouterModel *VelmarDanteRouter::findModel(const QString &name) const
{
    return m_byName.value(name);
}

RouterModel *VelmarDanteRouter::modelOf(const dr_device_t *device) const
{
    return device ? m_byDevice.value(device) : nullptr;
}

// A model without an open device counts as inactive, so this one test also covers the null handle.
bool VelmarDanteRouter::isActive(const RouterModel *model) const
{
    return model->device && dr_device_get_state(model->device) == DR_DEVICE_STATE_ACTIVE;
}

// Uses the first slot without an id and lets the library write the new id straight into it. The
// slot stays taken until onRequestDone meets that id or the device is stopped; with all slots
// taken the call is not made and AUD_ERR_NOBUFS comes back. The label is cut to the slot's size
// and always terminated.
template <typename Call>
aud_error_t VelmarDanteRouter::request(RouterModel *model, const char *label, Call call)
{
    for (RouterRequests &slot : model->requests) {
        if (slot.id)
            continue;
        qstrncpy(slot.label, label, sizeof slot.label);
        const aud_error_t result = call(&slot.id);
        if (result != AUD_SUCCESS) {
            slot.id = nullptr;
            slot.label[0] = '\0';
        }
        return result;
    }
    return AUD_ERR_NOBUFS;
}

// Frees the slot that holds this id, whatever the outcome was. Once stopDeviceRouting has taken
// the handle out of m_byDevice, a late completion finds no model and changes nothing.
void VelmarDanteRouter::onRequestDone(dr_device_t *device, dr_request_id_t id, aud_error_t)
{
    auto *self = static_cast<VelmarDanteRouter *>(dr_device_get_context(device));
    if (!self)
        return;
    QMutexLocker lock(self->m_mutex.data());
    if (RouterModel *model = self->modelOf(device)) {
        for (RouterRequests &slot : model->requests) {
            if (slot.id == id) {
                slot.id = nullptr;
                slot.label[0] = '\0';
            }
        }
    }
}

// Entry point for the library's reports. The router comes from the device context set in
// startDeviceRouting; a handle that is no longer in m_byDevice is ignored.
void VelmarDanteRouter::onChanged(dr_device_t *device, uint32_t changes)
{
    auto *self = static_cast<VelmarDanteRouter *>(dr_device_get_context(device));
    if (!self)
        return;
    QMutexLocker lock(self->m_mutex.data());
    if (RouterModel *model = self->modelOf(device))
        self->changed(model, changes);
}

// Opens the device under this name, creating its model the first time and using the old one again
// after a stop. A name that is already open gets -1 and stays untouched. If opening fails, the
// model is kept but marked closed, so that a later start can try again.
aud_error_t VelmarDanteRouter::startDeviceRouting(QString name)
{
    QMutexLocker lock(m_mutex.data());
    RouterModel *model = findModel(name);
    if (!model) {
        model = new RouterModel(m_mutex);
        model->deviceName = name;
        model->closed = true;
        m_models.append(model);
        m_byName.insert(name, model);
    }
    if (!model->closed)
        return static_cast<aud_error_t>(-1);
    if (!m_client)
        return AUD_ERR_INVALIDSTATE;
    model->closed = false;
    // The time starts anew with each opening, so every reopened device gets the full 7 seconds.
    model->restartDeadline.setRemainingTime(kRestartMs);
    model->queryOnResolve = 1;
    const QByteArray latin = name.toLatin1();
    const aud_error_t result = dr_device_open(m_client, latin.constData(), &model->device);
    if (result != AUD_SUCCESS) {
        model->closed = true;
        model->device = nullptr;
        return result;
    }
    // The handle has to be filed before reports can arrive, because onChanged finds the model
    // through it.
    m_byDevice.insert(model->device, model);
    dr_device_set_context(model->device, this);
    dr_device_set_changed_callback(model->device, onChanged);
    // Handles the state the device already has, since the callback was not yet set while it was
    // being opened.
    stateChanged(model);
    return AUD_SUCCESS;
}

// Closes the device but keeps its model in the tables, with the names and rates last seen. An
// unknown or already closed name also gives AUD_SUCCESS.
aud_error_t VelmarDanteRouter::stopDeviceRouting(QString name)
{
    QMutexLocker lock(m_mutex.data());
    RouterModel *model = findModel(name);
    if (!model)
        return AUD_SUCCESS;
    model->closed = true;
    model->staleNext = -1;
    // The new run number makes a pending stale-update timer give up, even if the device is open
    // again by the time it fires.
    ++model->staleRun;
    if (model->device) {
        // Requests are cancelled while the handle is still valid; after the close below there is
        // nothing left to cancel them on.
        for (RouterRequests &slot : model->requests) {
            if (slot.id)
                dr_device_cancel_request(model->device, slot.id);
            slot.id = nullptr;
            slot.label[0] = '\0';
        }
        m_byDevice.remove(model->device);
        dr_device_close(model->device);
        model->device = nullptr;
    }
    // The channel arrays belong to the closed device.
    model->txChannels = nullptr;
    model->rxChannels = nullptr;
    model->txCount = 0;
    model->rxCount = 0;
    return AUD_SUCCESS;
}

// Acts on two states and only logs the others: a resolved device is asked for its capabilities, an
// active one has its channel arrays, address and stale components read.
void VelmarDanteRouter::stateChanged(RouterModel *model)
{
    if (model->closed || !model->device)
        return;
    const QString name = model->deviceName;
    switch (dr_device_get_state(model->device)) {
    case DR_DEVICE_STATE_ERROR:
        log(QStringLiteral("Dante Router [%1] Error").arg(name));
        break;
    case DR_DEVICE_STATE_RESOLVING:
        log(QStringLiteral("Dante Router [%1] Resolving").arg(name));
        break;
    case DR_DEVICE_STATE_RESOLVED:
        if (model->queryOnResolve) {
            dr_device_t *device = model->device;
            request(model, "QueryCapabilities", [device](dr_request_id_t *id) {
                return dr_device_query_capabilities(device, onRequestDone, id);
            });
        }
        log(QStringLiteral("Dante Router [%1] Resolved").arg(name));
        break;
    case DR_DEVICE_STATE_QUERYING:
        log(QStringLiteral("Dante Router [%1] Quering").arg(name));
        break;
    case DR_DEVICE_STATE_ACTIVE: {
        dr_device_get_txchannels(model->device, &model->txCount, &model->txChannels);
        dr_device_get_rxchannels(model->device, &model->rxCount, &model->rxChannels);
        // In and out value: the room in the array going in, the number of addresses filled in
        // coming back. Only the first address is used.
        unsigned count = DR_DEVICE_MAX_ADDRESSES;
        dr_address_t addresses[DR_DEVICE_MAX_ADDRESSES] = {};
        // The address arrives in network byte order, while QHostAddress takes a host-order number:
        // the bytes 192, 168, 1, 10 become 0xC0A8010A.
        if (dr_device_get_address(model->device, &count, addresses) == AUD_SUCCESS && count > 0)
            model->address = QHostAddress(qFromBigEndian<quint32>(addresses[0].address));
        // The lists only grow. With 8 names held and 4 channels now, all 8 entries stay, so
        // txCount and not the list size tells how many are valid.
        if (model->txNames.size() < model->txCount) {
            model->txNames.resize(model->txCount);
            model->txRates.resize(model->txCount);
        }
        if (model->rxNames.size() < model->rxCount) {
            model->rxNames.resize(model->rxCount);
            model->rxRates.resize(model->rxCount);
        }
        if (model->queryOnResolve)
            updateStale(model);
        emit deviceNetworkInfo(model);
        log(QStringLiteral("Dante Router [%1] Active").arg(name));
        break;
    }
    default:
        break;
    }
}

// staleNext is 0 or more exactly while a timer is pending. Setting it to 0 makes that timer begin
// at the first component again, instead of starting a second chain beside it.
void VelmarDanteRouter::updateStale(RouterModel *model)
{
    // A run already pacing this device starts over with its next step.
    if (model->staleNext >= 0) {
        model->staleNext = 0;
        return;
    }
    ++model->staleRun;
    updateStaleFrom(model, 0);
}

// The update of the first stale component from FIRST on, and the next one 100 ms later from
// the event loop. The pause is not slept on the Dante thread: it carries every device's
// discovery questions and routing, and a sleep per component of each device (half a second a
// device) held all of them up until the ten-second step limit had passed for every device.
void VelmarDanteRouter::updateStaleFrom(RouterModel *model, int first)
{
    // Assume components 0 and 2 are stale. The first call requests 0 and sets staleNext to 1; the
    // timer's call scans from 1, requests 2 and sets 3; the last call finds nothing and leaves -1,
    // which ends the run.
    model->staleNext = -1;
    for (int c = first; c < DR_DEVICE_COMPONENT_COUNT; ++c) {
        const auto component = static_cast<dr_device_component_t>(c);
        if (!model->device || !dr_device_is_component_stale(model->device, component))
            continue;
        const QByteArray label = QByteArray("Update ") + dr_device_component_to_string(component);
        dr_device_t *device = model->device;
        request(model, label.constData(), [device, component](dr_request_id_t *id) {
            return dr_device_update(device, component, onRequestDone, id);
        });
        model->staleNext = c + 1;
        // The model may be deleted before the timer fires, so the lambda holds a guarded pointer.
        // The router is the timer's context object, so its own destruction drops the call.
        const QPointer<RouterModel> guard(model);
        const int run = model->staleRun;
        QTimer::singleShot(kStalePauseMs, this, [this, guard, run] {
            QMutexLocker lock(m_mutex.data());
            // Closed (or opened again) meanwhile: that run has ended.
            if (!guard || guard->closed || guard->staleRun != run)
                return;
            // staleNext is read now and not captured when the timer was set, so that a reset to 0
            // by updateStale takes effect.
            updateStaleFrom(guard, guard->staleNext);
        });
        return;
    }
}

// One report may carry several flags. The state goes first, because turning active fetches the
// channel arrays that the updates below read.
void VelmarDanteRouter::changed(RouterModel *model, uint32_t changes)
{
    if (changes & DR_DEVICE_CHANGE_STATE)
        stateChanged(model);
    if (changes & (DR_DEVICE_CHANGE_TXCHANNELS | DR_DEVICE_CHANGE_TXLABELS)) {
        updateTxNames(model);
        updateTxRates(model);
    }
    if (changes & DR_DEVICE_CHANGE_RXCHANNELS) {
        updateRxNames(model);
        updateRxRates(model);
    }
    // A subscription comes with its receive channel, which a paged read may bring only after
    // the flows: the routes follow that change too.
    if (changes & (DR_DEVICE_CHANGE_RXCHANNELS | DR_DEVICE_CHANGE_RXFLOWS | 0x800))
        updateRoutes(model);
    if (changes & (DR_DEVICE_CHANGE_RXFLOWS | 0x800)) {
        if (isActive(model)) {
            const int latency = int(dr_device_get_rx_latency(model->device));
            if (latency != model->rxLatency) {
                model->rxLatency = latency;
                emit devRxLatencyChanged(model);
            }
        }
    }
    if (changes & DR_DEVICE_CHANGE_TXFLOWS)
        updateTxFlows(model);
}

// Compares each channel's shown name with the one remembered and emits one signal for the whole
// device, however many names differ. Does nothing while the device is inactive or has no channel
// array.
void VelmarDanteRouter::updateTxNames(RouterModel *model)
{
    if (!isActive(model) || !model->txChannels)
        return;
    if (model->txNames.size() < model->txCount)
        model->txNames.resize(model->txCount);
    bool any = false;
    for (int i = 0; i < model->txCount; ++i) {
        dr_txchannel_t *channel = model->txChannels[i];
        dr_txlabel_t label;
        // Room for one label: the first label is the shown name, and the channel's own name is
        // used only when there is none.
        uint16_t count = 1;
        QString name;
        if (dr_txchannel_get_labels(channel, &count, &label) == AUD_SUCCESS && count > 0)
            name = QString::fromLatin1(label.name);
        else
            name = QString::fromLatin1(dr_txchannel_get_name(channel));
        if (model->txNames[i] != name) {
            model->txNames[i] = name;
            any = true;
        }
    }
    if (any)
        emit txChannelNamesChanged(model);
}

void VelmarDanteRouter::updateRxNames(RouterModel *model)
{
    if (!isActive(model) || !model->rxChannels)
        return;
    if (model->rxNames.size() < model->rxCount)
        model->rxNames.resize(model->rxCount);
    bool any = false;
    for (int i = 0; i < model->rxCount; ++i) {
        const QString name = QString::fromLatin1(dr_rxchannel_get_name(model->rxChannels[i]));
        if (model->rxNames[i] != name) {
            model->rxNames[i] = name;
            any = true;
        }
    }
    if (any)
        emit rxChannelNamesChanged(model);
}

void VelmarDanteRouter::updateTxRates(RouterModel *model)
{
    if (!isActive(model) || !model->txChannels)
        return;
    if (model->txRates.size() < model->txCount)
        model->txRates.resize(model->txCount);
    bool any = false;
    for (int i = 0; i < model->txCount; ++i) {
        const quint32 rate = dr_txchannel_get_sample_rate(model->txChannels[i]);
        if (model->txRates[i] != rate) {
            model->txRates[i] = rate;
            any = true;
        }
    }
    if (any)
        emit txChannelSampleRatesChanged(model);
}

void VelmarDanteRouter::updateRxRates(RouterModel *model)
{
    if (!isActive(model) || !model->rxChannels)
        return;
    if (model->rxRates.size() < model->rxCount)
        model->rxRates.resize(model->rxCount);
    bool any = false;
    for (int i = 0; i < model->rxCount; ++i) {
        const quint32 rate = dr_rxchannel_get_sample_rate(model->rxChannels[i]);
        if (model->rxRates[i] != rate) {
            model->rxRates[i] = rate;
            any = true;
        }
    }
    if (any)
        emit rxChannelSampleRatesChanged(model);
}

// Copies each receive channel's subscription and status into the model. A null device or channel
// name is stored as an empty string.
void VelmarDanteRouter::updateRoutes(RouterModel *model)
{
    if (!isActive(model) || !model->rxChannels)
        return;
    bool any = false;
    for (int i = 0; i < model->rxCount; ++i) {
        dr_rxchannel_t *channel = model->rxChannels[i];
        const char *device = dr_rxchannel_get_subscription_device(channel);
        const char *txChannel = dr_rxchannel_get_subscription_channel(channel);
        // The compound assignment does not short-circuit, so setRoute runs for every channel even
        // after a first change was found.
        any |= model->setRoute(i, QString::fromLatin1(device ? device : ""),
            QString::fromLatin1(txChannel ? txChannel : ""), dr_rxchannel_get_status(channel));
    }
    if (any)
        emit rxChannelRoutesChanged(model);
}

// Counts for each transmit channel how many flow slots carry it: a channel in one slot of each of
// two flows gets 2. The counts are rebuilt from zero on every call, and the signal goes out even
// if nothing differs or the device is inactive.
void VelmarDanteRouter::updateTxFlows(RouterModel *model)
{
    model->txFlowCounts = QVector<int>(model->txCount, 0);
    if (isActive(model) && model->txChannels) {
        const uint16_t flows = dr_device_get_num_txflows(model->device);
        for (uint16_t f = 0; f < flows; ++f) {
            dr_txflow_t flow = nullptr;
            if (dr_device_get_txflow(model->device, f, &flow) != AUD_SUCCESS || !flow)
                continue;
            uint16_t slotCount = 0;
            dr_txflow_get_num_slots(flow, &slotCount);
            for (uint16_t s = 0; s < slotCount; ++s) {
                dr_txchannel_t *channel = nullptr;
                if (dr_txflow_get_slot_channel(flow, s, &channel) != AUD_SUCCESS || !channel)
                    continue;
                for (int i = 0; i < model->txCount; ++i) {
                    if (model->txChannels[i] == channel)
                        ++model->txFlowCounts[i];
                }
            }
            // The handle table is small: give each handle back once counted.
            dr_txflow_release(flow);
        }
    }
    emit devTxFlowsChanged(model);
}

// Only leaves a mark. The next m_poll_changes that finds the device active does the work; a closed
// or unknown device is skipped.
void VelmarDanteRouter::markStale(QString name)
{
    QMutexLocker lock(m_mutex.data());
    RouterModel *model = findModel(name);
    if (model && !model->closed)
        model->stalePending = true;
}

// Sorts the open devices into three cases: inactive past the deadline, to be restarted; active
// with a pending mark, to be read anew; and otherwise active, reported as alive. A device handled
// for its mark is not reported alive in the same poll.
void VelmarDanteRouter::m_poll_changes()
{
    QMutexLocker lock(m_mutex.data());
    QStringList restart;
    QStringList alive;
    for (RouterModel *model : qAsConst(m_models)) {
        if (model->closed || !model->device)
            continue;
        if (!isActive(model)) {
            // The deadline counts from the opening, not from the loss of the active state. A
            // device opened an hour ago that drops out is therefore restarted at the next poll.
            if (model->restartDeadline.hasExpired())
                restart << model->deviceName;
        } else if (model->stalePending) {
            for (int c = 0; c < DR_DEVICE_COMPONENT_COUNT; ++c)
                dr_device_mark_component_stale(
                    model->device, static_cast<dr_device_component_t>(c));
            updateStale(model);
            model->stalePending = false;
            log(QStringLiteral("DanteRouter:  [%1] - Mark Stale").arg(model->deviceName));
        } else {
            alive << model->deviceName;
        }
    }
    // Signals are sent only after the loop, so that no stop, start or outside slot runs while
    // m_models is being walked.
    for (const QString &name : qAsConst(restart)) {
        emit sendStopRouting(name);
        emit sendStartRouting(name);
    }
    for (const QString &name : qAsConst(alive))
        emit deviceIsAlive(name);
}

// Checks the index against the current channel array; a closed device has none, so the call ends
// there. The model's route is not touched here but follows when the device reports the change.
void VelmarDanteRouter::rxSubscribe(
    QString rxDevName, int rxIdx, QString txDevName, QString txChannelName)
{
    QMutexLocker lock(m_mutex.data());
    RouterModel *model = findModel(rxDevName);
    if (!model || !model->rxChannels || rxIdx < 0 || rxIdx >= model->rxCount)
        return;
    dr_rxchannel_t *channel = model->rxChannels[rxIdx];
    const QByteArray device = txDevName.toLatin1();
    const QByteArray txChannel = txChannelName.toLatin1();
    // An empty transmitter name passes null for both names, whatever txChannelName holds.
    const bool subscribe = !txDevName.isEmpty();
    request(model, "Subscribe", [=](dr_request_id_t *id) {
        return dr_rxchannel_subscribe(channel, onRequestDone, id,
            subscribe ? device.constData() : nullptr, subscribe ? txChannel.constData() : nullptr);
    });
}

// An empty name is ignored. The new name reaches the model through updateRxNames once the device
// reports it, not from here.
void VelmarDanteRouter::renameRxChan(QString devName, int rxIdx, QString name)
{
    if (name.isEmpty())
        return;
    QMutexLocker lock(m_mutex.data());
    RouterModel *model = findModel(devName);
    if (!model || !model->rxChannels || rxIdx < 0 || rxIdx >= model->rxCount)
        return;
    dr_rxchannel_t *channel = model->rxChannels[rxIdx];
    const QByteArray latin = name.toLatin1();
    request(model, "RX_Rename", [=](dr_request_id_t *id) {
        return dr_rxchannel_set_name(channel, onRequestDone, id, latin.constData());
    });
}

// Works on the label, not on the channel's own name, to match updateTxNames, which shows the first
// label. If there is one it is replaced, otherwise one is added.
void VelmarDanteRouter::renameTxChan(QString devName, int txIdx, QString name)
{
    if (name.isEmpty())
        return;
    QMutexLocker lock(m_mutex.data());
    RouterModel *model = findModel(devName);
    if (!model || !model->txChannels || txIdx < 0 || txIdx >= model->txCount)
        return;
    dr_txchannel_t *channel = model->txChannels[txIdx];
    const QByteArray latin = name.toLatin1();
    dr_txlabel_t label;
    uint16_t count = 1;
    const bool hasLabel
        = dr_txchannel_get_labels(channel, &count, &label) == AUD_SUCCESS && count > 0;
    request(model, "TX_Rename", [=](dr_request_id_t *id) {
        return hasLabel ? dr_txchannel_replace_label(
                   channel, onRequestDone, id, label.name, latin.constData(), 0)
                        : dr_txchannel_add_label(channel, onRequestDone, id, latin.constData(), 0);
    });
}
