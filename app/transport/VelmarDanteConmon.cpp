/*
 * Runs the conmon client: start() connects, registers the message handlers and subscribes to
 * status, waiting for each answer in turn while pumping the Dante thread. Commands pass through
 * send(), which sends at once or queues; onResponse() frees the slots and sendWaiting() uses them
 * for the queue. Incoming messages enter through static callbacks, which find the object by the
 * client's context, and leave as signals. The mutex guards the table of pending requests, while
 * the queue and the set of messages in flight have no lock and rely on being used from one thread.
 */
#include "VelmarDanteConmon.h"

#include "DanteReplyGrammar.h"
#include "VelmarDanteThread.h"

#include <QElapsedTimer>
#include <QMetaType>
#include <QMutexLocker>

#include <cstring>

namespace {
// Serves as the life of a pending request, as the limit for the local side to become ready and as
// the limit of a subscription wait.
constexpr qint64 kRequestExpiryMs = 3000;
constexpr unsigned kMaxRequests = 1000;

// The timer starts at the first call, which therefore reads about 0; only differences between
// readings mean anything.
qint64 monotonicMs()
{
    static QElapsedTimer timer;
    static const bool started = (timer.start(), true);
    Q_UNUSED(started)
    return timer.elapsed();
}

// One clock serves all instances, so replacing it moves time for each of them. Being a static
// inside a function, it is set up on first use, whatever the order of other static objects.
VelmarDanteConmon::Clock &conmonClock()
{
    static VelmarDanteConmon::Clock c = monotonicMs;
    return c;
}

QString textOf(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}
} // namespace

void VelmarDanteConmon::setClock(Clock c)
{
    // An empty function brings the default clock back; stored as it is, it would throw at the next
    // now().
    conmonClock() = c ? std::move(c) : Clock(monotonicMs);
}

qint64 VelmarDanteConmon::now()
{
    return conmonClock()();
}

VelmarDanteConmon::VelmarDanteConmon(DanteDevices *devices, VelmarDanteThread *thread)
    : QObject(thread)
    , m_thread(thread)
    , m_devices(devices)
{
    // Queued signals copy their arguments by registered type name. Without these two lines,
    // signals carrying uint32_t or level lists could not cross to another thread.
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<QVector<quint8>>("QVector<quint8>");
    if (m_thread)
        emit m_thread->logData(QStringLiteral("VelmarDanteConmon Constructor"));
}

VelmarDanteConmon::~VelmarDanteConmon()
{
    if (m_thread)
        emit m_thread->logData(QStringLiteral("VelmarDanteConmon De-Constructor"));
    stop();
}

void VelmarDanteConmon::addPending(uint32_t id, const QString &deviceName)
{
    QMutexLocker lock(&m_mutex);
    // A request entered at 5000 is still good at 8000 and expired at 8001, since the checks use a
    // strict comparison. Entering the same id again replaces the entry and restarts its time.
    m_pending.insert(id, ConmonPendingRequest { id, now() + kRequestExpiryMs, deviceName });
}

bool VelmarDanteConmon::isPending(uint32_t id) const
{
    QMutexLocker lock(&m_mutex);
    return m_pending.contains(id);
}

int VelmarDanteConmon::pendingCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_pending.size();
}

// Pumps first and judges expiry afterwards, so an answer that has already arrived can still remove
// its entry in time. Returns true only if something expired; with nothing pending it returns at
// once, without pumping.
bool VelmarDanteConmon::checkTimeouts()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_pending.isEmpty())
            return false;
    }
    // The lock must be free here: the pump can run onResponse(), which takes the same
    // non-recursive mutex and would otherwise block for ever.
    if (m_thread)
        m_thread->pump();
    QStringList expired;
    {
        QMutexLocker lock(&m_mutex);
        const qint64 t = now();
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (t > it->expiry) {
                expired << it->deviceName;
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
        // Emitted with the mutex held, so a directly connected slot must not call anything that
        // locks it, such as pendingCount() or addPending().
        for (const QString &name : qAsConst(expired))
            emit conmonTimeout(name);
    }
    if (m_client)
        conmon_client_process_sockets(m_client);
    return !expired.isEmpty();
}

// Unanswered commands are not signalled, but they must not pile up for ever.
void VelmarDanteConmon::dropExpiredCommands()
{
    QMutexLocker lock(&m_mutex);
    const qint64 t = now();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (t > it->expiry)
            it = m_pending.erase(it);
        else
            ++it;
    }
}

void VelmarDanteConmon::onResponse(
    conmon_client_t *client, conmon_client_request_id_t id, aud_error_t result)
{
    auto *self = static_cast<VelmarDanteConmon *>(conmon_client_get_context(client));
    if (!self)
        return;
    // An answer frees its slot whether it reports success or failure; otherwise failures would use
    // up the room to send. Ids of connect and subscribe requests are not in this set, and removing
    // them changes nothing.
    self->m_inFlight.remove(id);
    // A failed request stays in the pending table until it expires, so waitStartRequest() reports
    // it as AUD_ERR_TIMEDOUT and not with the server's own error.
    if (result != AUD_SUCCESS)
        return;
    QMutexLocker lock(&self->m_mutex);
    self->m_pending.remove(id);
}

// Turns an asynchronous request into a blocking step of start(). The id comes by reference because
// the call that fills it in is another argument of the same call, and the order in which arguments
// are evaluated is not fixed; a copy might be taken too early.
aud_error_t VelmarDanteConmon::waitStartRequest(aud_error_t sent, const uint32_t &id)
{
    if (sent != AUD_SUCCESS)
        return sent;
    addPending(id, QString());
    while (isPending(id)) {
        // Both tests are needed: checkTimeouts() also returns true when a different request
        // expired, and then this one has to go on waiting.
        if (checkTimeouts() && !isPending(id))
            return AUD_ERR_TIMEDOUT;
    }
    return AUD_SUCCESS;
}

// Each of the five requests and the readiness wait may take up to 3 seconds, so a server that
// answers late at every step can hold the caller for about 18 seconds. A failure at any step
// undoes the client, and start() can be called again.
aud_error_t VelmarDanteConmon::start()
{
    if (m_started)
        return AUD_ERR_ALREADY;
    conmon_client_config_t *config = conmon_client_config_new("Tavro-CP CONMON");
    if (!config)
        return AUD_ERR_NOMEMORY;
    conmon_client_config_enable_metering(config, AUD_TRUE);
    conmon_client_config_set_ignore_channel_errors(config, 1);
    aud_error_t result = conmon_client_new(m_dcl, config, &m_client);
    aud_free(config);
    if (result != AUD_SUCCESS) {
        m_client = nullptr;
        return result;
    }
    // Has to be set before the first request: onResponse() ignores answers when it finds no
    // context, and the connect step would then run into its expiry.
    conmon_client_set_context(m_client, this);
    conmon_client_set_max_requests(m_client, kMaxRequests);

    // Leaves the object as it was before start(): no client and no pending entries. m_started is
    // still false at this point, so a later stop() does not touch the deleted client.
    auto fail = [this](aud_error_t error) {
        conmon_client_delete(m_client);
        m_client = nullptr;
        QMutexLocker lock(&m_mutex);
        m_pending.clear();
        return error;
    };

    conmon_client_request_id_t id = CONMON_CLIENT_NULL_REQ_ID;
    result = waitStartRequest(conmon_client_connect(m_client, onResponse, &id), id);
    if (result != AUD_SUCCESS)
        return fail(result);
    // The local side is ready within a few passes once connected; do not wait for ever.
    const qint64 readyBy = now() + kRequestExpiryMs;
    while (!conmon_client_is_local_ready(m_client)) {
        if (now() > readyBy)
            return fail(AUD_ERR_TIMEDOUT);
        if (m_thread)
            m_thread->pump();
        conmon_client_process_sockets(m_client);
    }
    conmon_client_set_device_name_changed_callback(m_client, [](conmon_client_t *) {});
    conmon_client_set_device_text_changed_callback(m_client, [](conmon_client_t *) {});
    conmon_client_set_networks_changed_callback(m_client, [](conmon_client_t *) {});
    conmon_client_set_subscriptions_changed_callback(
        m_client, [](conmon_client_t *, unsigned int, const conmon_device_status_t *const *) {});

    if (const conmon_server_version_t *v = conmon_client_get_server_version(m_client)) {
        m_serverVersion = QStringLiteral("%1.%2.%3").arg(v->major).arg(v->minor).arg(v->build);
    }

    // Status and broadcast messages carry the replies, the metering channel the levels.
    const struct
    {
        conmon_channel_type_t type;
        conmon_client_handle_monitoring_message_fn *handler;
    } registrations[] = {
        { CONMON_CHANNEL_TYPE_STATUS, onVendorMessage },
        { CONMON_CHANNEL_TYPE_BROADCAST, onVendorMessage },
        { CONMON_CHANNEL_TYPE_METERING, onMeteringMessage },
    };
    // Handlers are registered one at a time and before the status subscription below, so the first
    // status messages already find a handler.
    for (const auto &r : registrations) {
        id = CONMON_CLIENT_NULL_REQ_ID;
        result = waitStartRequest(conmon_client_register_monitoring_messages(m_client, onResponse,
                                      &id, r.type, CONMON_CHANNEL_DIRECTION_RX, r.handler),
            id);
        if (result != AUD_SUCCESS)
            return fail(result);
    }
    id = CONMON_CLIENT_NULL_REQ_ID;
    result = waitStartRequest(
        conmon_client_subscribe_global(m_client, onResponse, &id, CONMON_CHANNEL_TYPE_STATUS), id);
    if (result != AUD_SUCCESS)
        return fail(result);
    // Set only after the last step. The pumps during start() may call sendWaiting(), and until now
    // that call and both send methods do nothing.
    m_started = true;
    return AUD_SUCCESS;
}

aud_error_t VelmarDanteConmon::stop()
{
    if (!m_started)
        return AUD_ERR_NOTRUNNING;
    // Cleared first so that nothing more is sent while the client is taken down. Messages still
    // queued are dropped.
    m_started = false;
    m_waiting.clear();
    // Answers to these can no longer come; ids left here would take slots away from the next
    // start().
    m_inFlight.clear();
    conmon_client_disconnect(m_client);
    conmon_client_delete(m_client);
    m_client = nullptr;
    QMutexLocker lock(&m_mutex);
    m_pending.clear();
    return AUD_SUCCESS;
}

QString VelmarDanteConmon::getConmonVersion() const
{
    return m_serverVersion;
}

aud_error_t VelmarDanteConmon::sendAsciiCommand(
    QString deviceName, QByteArray command, QString vendorId)
{
    if (!m_started)
        return AUD_SUCCESS;
    // A body that is too long is refused whole, never cut, and the limit is also what lets
    // sendNow() copy into its fixed-size body.
    if (command.size() > CONMON_MESSAGE_MAX_BODY_SIZE)
        return AUD_ERR_TRUNCATED;
    Outgoing message { deviceName, {}, command, true };
    std::memset(&message.vendor, 0, sizeof message.vendor);
    // The id is at most 8 Latin-1 bytes and the rest stays zero: "ABC" gives three letters and
    // five zero bytes, and an empty id gives zeros only.
    const QByteArray v = vendorId.toLatin1().left(8);
    std::memcpy(message.vendor.data, v.constData(), size_t(v.size()));
    return send(std::move(message));
}

aud_error_t VelmarDanteConmon::sendControlBody(
    const conmon_message_body_t *body, uint16_t length, QString deviceName)
{
    if (!m_started)
        return AUD_SUCCESS;
    if (!body)
        return AUD_ERR_INVALIDPARAMETER;
    if (length > CONMON_MESSAGE_MAX_BODY_SIZE)
        return AUD_ERR_TRUNCATED;
    // Such a body takes a slot in flight like a command, but gets no pending entry, so a missing
    // answer to it never raises conmonTimeout.
    return send(Outgoing { deviceName, CONMON_VENDOR_ID_DANTE,
        QByteArray(reinterpret_cast<const char *>(body->data), length), false });
}

// Expects a body already checked against the maximum size and a running client. Only a message the
// library accepted is entered as in flight or pending, so a refused one can be tried again without
// leaving traces.
aud_error_t VelmarDanteConmon::sendNow(const Outgoing &message)
{
    conmon_message_body_t body;
    std::memcpy(body.data, message.body.constData(), size_t(message.body.size()));
    const QByteArray name = message.deviceName.toLatin1();
    if (message.awaitsAnswer)
        dropExpiredCommands();
    conmon_client_request_id_t id = CONMON_CLIENT_NULL_REQ_ID;
    const aud_error_t result = conmon_client_send_control_message(m_client, onResponse, &id,
        name.constData(), CONMON_MESSAGE_TYPE_VENDOR_SPECIFIC, &message.vendor, &body,
        uint16_t(message.body.size()), nullptr);
    if (result != AUD_SUCCESS)
        return result;
    m_inFlight.insert(id);
    if (message.awaitsAnswer)
        addPending(id, message.deviceName);
    return result;
}

bool VelmarDanteConmon::roomToSend() const
{
    return m_inFlight.size() < kMaxInFlight;
}

// A message waits while the server has as many unanswered ones as it surely takes in at once,
// or the library's request table is full (and so does everything after it, to keep the order);
// it counts as accepted, as it will go.
aud_error_t VelmarDanteConmon::send(Outgoing message)
{
    // With messages already waiting, a new one must queue even if there is room, or it would
    // overtake them. Of 100 commands sent in one burst, 64 go out and 36 wait.
    if (m_waiting.empty() && roomToSend()) {
        const aud_error_t result = sendNow(message);
        if (result != AUD_ERR_NOBUFS)
            return result;
    }
    m_waiting.push_back(std::move(message));
    return AUD_SUCCESS;
}

void VelmarDanteConmon::sendWaiting()
{
    while (m_started && !m_waiting.empty() && roomToSend()) {
        // Only a full request table keeps the message at the front for the next try. Any other
        // result, errors included, removes it, so one message that cannot be sent does not block
        // those behind it.
        if (sendNow(m_waiting.front()) == AUD_ERR_NOBUFS)
            return;
        m_waiting.pop_front();
    }
}

// Blocks until the answer comes or 3 seconds have passed. Unlike checkTimeouts(), it removes its
// late entry silently, without conmonTimeout, and leaves other requests alone; the caller is not
// told which way it ended.
void VelmarDanteConmon::waitSubscription(uint32_t id)
{
    addPending(id, QString());
    qint64 expiry = now() + kRequestExpiryMs;
    while (isPending(id)) {
        if (now() > expiry) {
            QMutexLocker lock(&m_mutex);
            m_pending.remove(id);
            break;
        }
        if (m_thread)
            m_thread->pump();
        conmon_client_process_sockets(m_client);
    }
}

void VelmarDanteConmon::subscribeMetering(QString name)
{
    if (!m_started)
        return;
    const QByteArray n = name.toLatin1();
    // A second subscription for the same device is skipped, which makes repeated calls harmless.
    if (conmon_client_find_subscription(m_client, CONMON_CHANNEL_TYPE_METERING, n.constData()))
        return;
    conmon_client_request_id_t id = CONMON_CLIENT_NULL_REQ_ID;
    if (conmon_client_subscribe(
            m_client, onResponse, &id, CONMON_CHANNEL_TYPE_METERING, n.constData())
        == AUD_SUCCESS)
        waitSubscription(id);
}

void VelmarDanteConmon::unSubscribeMetering(QString name)
{
    if (!m_started)
        return;
    const QByteArray n = name.toLatin1();
    if (!conmon_client_find_subscription(m_client, CONMON_CHANNEL_TYPE_METERING, n.constData()))
        return;
    conmon_client_request_id_t id = CONMON_CLIENT_NULL_REQ_ID;
    if (conmon_client_unsubscribe(
            m_client, onResponse, &id, CONMON_CHANNEL_TYPE_METERING, n.constData())
        == AUD_SUCCESS)
        waitSubscription(id);
}

// Resolves the message's source to a device name. The result is empty while the client knows no
// name for that source, and handleMetering() relies on this to drop such levels.
QString VelmarDanteConmon::senderName(conmon_client_t *client, const conmon_message_t *message)
{
    conmon_source_t source;
    std::memset(&source, 0, sizeof source);
    conmon_message_get_source(message, &source);
    const char *name = conmon_client_get_device_name(client, &source);
    return name ? QString::fromUtf8(name) : QString(QLatin1String(""));
}

void VelmarDanteConmon::onVendorMessage(conmon_client_t *client, conmon_channel_type_t,
    conmon_channel_direction_t, const conmon_message_t *message, const conmon_message_body_t *body)
{
    auto *self = static_cast<VelmarDanteConmon *>(conmon_client_get_context(client));
    if (!self || !message || !body)
        return;
    self->handleVendorMessage(senderName(client, message), conmon_message_get_vendor_id(message),
        body, conmon_message_get_body_size(message));
}

void VelmarDanteConmon::onMeteringMessage(conmon_client_t *client, conmon_channel_type_t,
    conmon_channel_direction_t, const conmon_message_t *message, const conmon_message_body_t *body)
{
    auto *self = static_cast<VelmarDanteConmon *>(conmon_client_get_context(client));
    if (!self || !message || !body)
        return;
    const conmon_vendor_id_t *vendor = conmon_message_get_vendor_id(message);
    // Levels are read only from messages under the Dante vendor id, as the layout is the
    // library's; onVendorMessage() by contrast lets all vendors through and sorts them later.
    if (!vendor || !conmon_vendor_id_equals(vendor, &CONMON_VENDOR_ID_DANTE))
        return;
    self->handleMetering(senderName(client, message), body, conmon_message_get_body_size(message));
}

void VelmarDanteConmon::handleVendorMessage(const QString &name, const conmon_vendor_id_t *vendor,
    const conmon_message_body_t *body, uint16_t size)
{
    // Bounds the size for everything below, which reads that many bytes from the body.
    if (size > CONMON_MESSAGE_MAX_BODY_SIZE)
        size = CONMON_MESSAGE_MAX_BODY_SIZE;
    const QByteArray id
        = vendor ? QByteArray(reinterpret_cast<const char *>(vendor->data), 8) : QByteArray();
    // Shorter ids are padded with zeros, so the comparison ends at the first one; an id filling
    // all 8 bytes has none and is compared whole. A missing id counts as empty and goes to the
    // maker's side.
    const int nul = id.indexOf('\0');
    if ((nul >= 0 ? id.left(nul) : id) == "DanteLib")
        handleLibraryReply(name, body, size);
    else
        handleMakerReply(name, body->data, size);
}

void VelmarDanteConmon::handleMakerReply(const QString &name, const uint8_t *body, uint16_t size)
{
    using namespace DanteReplyGrammar;
    const QByteArray bytes(reinterpret_cast<const char *>(body), size);
    const int nul = bytes.indexOf('\0');
    const QString text = QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes);
    if (isPositive(text)) {
        const Answer answer = parse(text, Path::Conmon);
        if (answer.matched && answer.key == QLatin1String("VERSION")) {
            quint32 version = 0;
            // The namespace must be spelled out: the signal mcuVersion of this class hides the
            // function of the same name. A value that does not parse raises no signal, but the
            // reply is still passed on below.
            if (DanteReplyGrammar::mcuVersion(answer.value, &version))
                emit mcuVersion(name, version);
        } else if (answer.matched && answer.key == QLatin1String("GETLOCKP")) {
            emit paramLock(name, paramLocked(answer.value));
        }
    } else if (isRefusal(text)) {
        emit logData(text);
    }
    // Every reply goes on, those that are neither ACK nor NACK too (JSON, binary frames):
    // the text stops at the first NUL, the bytes are the whole body.
    emit commandResponse(name, text);
    emit commandResponse(name, bytes);
}

void VelmarDanteConmon::handleLibraryReply(
    const QString &name, const conmon_message_body_t *body, uint16_t size)
{
    switch (conmon_body_get_opcode(body, size)) {
    case CONMON_DANTE_OPCODE_INTERFACE_STATUS: {
        // Only the first interface, index 0, is reported; a status without one is ignored.
        const uint8_t *entry = conmon_body_get_interface(body, size, 0);
        if (!entry)
            return;
        const uint8_t *m = conmon_interface_get_mac_address(entry);
        // Two lower-case hex digits for each byte, so 1, 10 and 255 become 01:0a:ff.
        const QString mac = QString::asprintf(
            "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
        emit handleMacAddress(name, conmon_interface_get_address(entry), mac);
        break;
    }
    // For these opcodes the body is not read; the signal carries just the name of the device.
    case 0x0020:
    case 0x0080:
    case 0x0102:
    case 0x0103:
    case 0x0104:
    case 0x0105:
        emit markStale(name);
        break;
    case CONMON_DANTE_OPCODE_DANTE_INFO:
        emit danteInfo(name, textOf(conmon_dante_info_body_get_model_name(body, size)),
            conmon_dante_info_body_get_upgrade_type(body, size),
            conmon_dante_info_body_get_capabilities(body, size));
        break;
    case 0x0070:
        emit commandResponse(name, QByteArray(reinterpret_cast<const char *>(body->data), size));
        break;
    case CONMON_DANTE_OPCODE_PRODUCT_INFO: {
        const conmon_vendor_id_t *id = conmon_product_body_get_manufacturer_id(body, size);
        // The id goes out as all 8 bytes, padding included, or as an empty array if the body has
        // none.
        emit productId(id ? QByteArray(reinterpret_cast<const char *>(id->data), 8) : QByteArray(),
            textOf(conmon_product_body_get_manufacturer_name(body, size)), name,
            conmon_product_body_get_model_version(body, size),
            textOf(conmon_product_body_get_model_name(body, size)),
            conmon_product_body_get_software_version(body, size),
            conmon_product_body_get_firmware_version(body, size),
            conmon_product_body_get_capabilities(body, size));
        break;
    }
    case CONMON_DANTE_OPCODE_LOCK_STATE:
        emit danteLockInfo(name, conmon_lock_body_get_locked(body, size));
        break;
    default:
        break;
    }
}

void VelmarDanteConmon::handleMetering(
    const QString &name, const conmon_message_body_t *body, uint16_t size)
{
    // Levels that come before the server has named their source (the subscription's status
    // follows them on a busy machine) belong to no panel.
    if (name.isEmpty())
        return;
    uint8_t format = 0;
    uint16_t firstCount = 0;
    uint16_t secondCount = 0;
    if (conmon_metering_body_get_info(body, size, &format, &firstCount, &secondCount)
        != AUD_SUCCESS)
        return;
    const uint8_t *first = conmon_metering_body_get_levels(body, size, 0);
    const uint8_t *second = conmon_metering_body_get_levels(body, size, 1);
    QVector<quint8> a;
    QVector<quint8> b;
    // A missing block leaves its list empty even if its count is not zero. Both lists are sent in
    // either case.
    for (uint16_t i = 0; first && i < firstCount; ++i)
        a.append(first[i]);
    for (uint16_t i = 0; second && i < secondCount; ++i)
        b.append(second[i]);
    // The lock is held during the signal, so the rule for directly connected slots in
    // checkTimeouts() applies here too.
    QMutexLocker lock(&m_mutex);
    emit meterData(name, a, b);
}
