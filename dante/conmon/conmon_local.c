/* The local conmon-server protocol: messages, validation and the connection. */
#include <string.h>

#include "conmon_bytes.h"
#include "conmon_client_private.h"

/* Indexed by status value, so the order follows the CONMON_LOCAL_STATUS_ constants; 9 gives "Not
   Supported". */
static const char *const status_names[] = {
    "Request",      "Response",       "Event",        "Invalid version", "Invalid size",
    "Invalid opcode", "Invalid status", "Invalid data", "Internal error",  "Not Supported",
    "Timeout",      "Invalid State",  "No Buffers",   "Not Found",
};

/* Indexed by conmon_client_state_t. The bound in state_name is written out as 4 and must grow with
   this table. */
static const char *const state_names[] = {
    "NO_CONNECTION", "CONNECTING", "CONNECTED", "RECONNECT_PENDING",
};

const char *conmon_local_status_name(uint16_t status)
{
    status &= CONMON_LOCAL_STATUS_MASK;
    return status < sizeof status_names / sizeof status_names[0] ? status_names[status] : "???";
}

static const char *state_name(conmon_client_state_t state)
{
    /* The cast turns a negative value into a large one, so one comparison covers both ends of the
       range. */
    return (unsigned)state < 4 ? state_names[state] : "???";
}

/* Several statuses share one error, so the exact cause can't be recovered from the result; log the
   status name where it matters. */
aud_error_t conmon_local_status_to_error(uint16_t status)
{
    switch (status & CONMON_LOCAL_STATUS_MASK) {
    /* The three message kinds are not failures. Callers tell them apart by the status itself
       before they come here. */
    case CONMON_LOCAL_STATUS_REQUEST:
    case CONMON_LOCAL_STATUS_RESPONSE:
    case CONMON_LOCAL_STATUS_EVENT:
        return AUD_SUCCESS;
    case CONMON_LOCAL_STATUS_INVALID_VERSION:
        return AUD_ERR_VERSION;
    case CONMON_LOCAL_STATUS_INVALID_SIZE:
    case CONMON_LOCAL_STATUS_INVALID_OPCODE:
    case CONMON_LOCAL_STATUS_INVALID_STATUS:
    case CONMON_LOCAL_STATUS_INVALID_DATA:
        return AUD_ERR_INVALIDDATA;
    case CONMON_LOCAL_STATUS_NOT_SUPPORTED:
        return AUD_ERR_NOTSUPPORTED;
    case CONMON_LOCAL_STATUS_TIMEOUT:
        return AUD_ERR_TIMEDOUT;
    case CONMON_LOCAL_STATUS_INVALID_STATE:
        return AUD_ERR_INVALIDSTATE;
    case CONMON_LOCAL_STATUS_NO_BUFFERS:
        return AUD_ERR_NOBUFS;
    case CONMON_LOCAL_STATUS_NOT_FOUND:
        return AUD_ERR_NOTFOUND;
    /* Takes in CONMON_LOCAL_STATUS_INTERNAL_ERROR as well as values this client does not know. */
    default:
        return AUD_ERR_SYSTEM;
    }
}

static aud_log_t *local_log(const conmon_client_local_t *local)
{
    return aud_env_get_log(local->env);
}

/* --- building ------------------------------------------------------------------------ */

void conmon_local_message_begin(conmon_local_message_t *message, uint16_t version,
                                uint16_t opcode)
{
    /* Clearing the whole record is what pads and terminates the names copied in later, and it
       leaves the sequence number at 0 and the status at 0, a request. */
    memset(message, 0, sizeof *message);
    conmon_put_h16(message->data, version);
    conmon_put_h16(message->data + 6, opcode);
    /* Only the record's own length is set here. The length field at byte 2 is still zero, so each
       message must go through message_finish or have that field written by hand, as the disconnect
       does. */
    message->length = CONMON_LOCAL_HEAD_SIZE;
}

/* Keeps the two copies of the length equal. The length given counts the head and may run past the
   bytes written, since the rest was cleared to zero. */
static void message_finish(conmon_local_message_t *message, uint16_t length)
{
    message->length = length;
    conmon_put_h16(message->data + 2, length);
}

/* Length of a name that fits a 32-byte field, -1 when it does not. */
static int name_length(const char *name)
{
    /* A null name counts as an empty one and gives 0. The strict comparison leaves room for the
       terminator, so 31 characters fit a 32-byte field and 32 do not. */
    size_t len = name ? strlen(name) : 0;
    return len < CONMON_CLIENT_NAME_LENGTH ? (int)len : -1;
}

aud_error_t conmon_local_build_connect(conmon_local_message_t *message, uint16_t version,
                                       const char *name)
{
    /* Checked before the message is begun, so a refused name leaves the caller's message as it
       was. */
    int len = name_length(name);
    if (len < 0)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_local_message_begin(message, version, CONMON_LOCAL_OP_CONNECT);
    memcpy(message->data + 10, name, (size_t)len);
    /* From 0x1400 the name field is a full 32 bytes followed by a word (always 0 here). */
    message_finish(message, (uint16_t)(version >= 0x1400 ? 44 : 10 + len + 1));
    return AUD_SUCCESS;
}

/* Can't fail: type and direction are written as given. conmon_local_validate states the accepted
   ranges, types 0 to 8 and directions 0 and 1. */
void conmon_local_build_register(conmon_local_message_t *message, uint16_t version, aud_bool_t on,
                                 uint16_t type, uint16_t direction, uint16_t port)
{
    conmon_local_message_begin(message, version,
                               on ? CONMON_LOCAL_OP_REGISTER : CONMON_LOCAL_OP_UNREGISTER);
    conmon_put_h16(message->data + 10, type);
    conmon_put_h16(message->data + 12, direction);
    /* Servers before 0x1100 have no port field, so the port is dropped without notice and the
       message is two bytes shorter. */
    if (version >= 0x1100) {
        conmon_put_h16(message->data + 14, port);
        message_finish(message, 16);
    } else {
        message_finish(message, 14);
    }
}

aud_error_t conmon_local_build_subscribe(conmon_local_message_t *message, uint16_t version,
                                         aud_bool_t on, uint16_t type, uint16_t port,
                                         const char *name)
{
    int len = name_length(name);
    if (len < 0)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_local_message_begin(message, version,
                               on ? CONMON_LOCAL_OP_SUBSCRIBE : CONMON_LOCAL_OP_UNSUBSCRIBE);
    conmon_put_h16(message->data + 10, type);
    /* The port, present from 0x1100 on, pushes the name from byte 12 to byte 14. The validation of
       this request picks the offset by the same version test. */
    size_t name_at = 12;
    if (version >= 0x1100) {
        conmon_put_h16(message->data + 12, port);
        name_at = 14;
    }
    /* Skips the copy for an empty name, where the pointer may be null. */
    if (len)
        memcpy(message->data + name_at, name, (size_t)len);
    /* The length counts ten zero bytes past the name's terminator. */
    message_finish(message, (uint16_t)(name_at + (size_t)len + 1 + 10));
    return AUD_SUCCESS;
}

/* Layout after the head: a word left at zero at 10, the device id at 12, the name at 20 and a
   whole conmon message at 52. The zero word matters, because validation reads a nonzero value
   there as a channel type and then expects the conmon message at byte 12. A missing device id or
   name stays zero in the message. */
aud_error_t conmon_local_build_control(conmon_local_message_t *message, uint16_t version,
                                       const dante_id64_t *device_id, const char *name,
                                       uint16_t type, const conmon_vendor_id_t *vendor,
                                       const void *body, uint16_t body_size)
{
    int len = name_length(name);
    /* The body limit is tested before anything is copied; it also keeps the 16-bit lengths below
       from overflowing. */
    if (len < 0 || body_size > CONMON_MESSAGE_MAX_BODY_SIZE)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_local_message_begin(message, version, CONMON_LOCAL_OP_CONTROL);
    if (device_id)
        memcpy(message->data + 12, device_id->data, 8);
    if (len)
        memcpy(message->data + 20, name, (size_t)len);
    uint8_t *m = message->data + 52;
    /* The embedded conmon message is big-endian, unlike the local head around it, so the two
       families of helpers must not be mixed up. */
    conmon_put_be16(m, type);
    /* This length counts the conmon head and the body but not the 52 bytes in front. Validation
       finds it at byte 54. */
    conmon_put_be16(m + 2, (uint16_t)(CONMON_MESSAGE_HEAD_SIZE + body_size));
    if (vendor)
        memcpy(m + 16, vendor->data, 8);
    if (body_size)
        memcpy(m + CONMON_MESSAGE_HEAD_SIZE, body, body_size);
    /* 76 is the 52 bytes in front plus a 24-byte conmon head, so a body of 100 bytes gives a
       message of 176. */
    message_finish(message, (uint16_t)(76 + body_size));
    return AUD_SUCCESS;
}

/* --- validation ---------------------------------------------------------------------- */

static aud_bool_t name_ok(const uint8_t *data, size_t length, size_t offset)
{
    /* Must come before the subtraction, which would wrap around for an offset past the end. */
    if (offset >= length)
        return AUD_FALSE;
    /* The terminator has to lie within the 32-byte field and within the message. A 29-byte message
       with its name at 14 leaves 15 bytes to search. */
    size_t limit = length - offset;
    return conmon_terminated_length(data + offset, limit < 32 ? limit : 32) >= 0;
}

/* Shared by subscribe responses and subscription events. It checks only that the announced entries
   fit, so extra bytes at the end are accepted. */
static uint16_t validate_list(const uint8_t *data, size_t length, uint16_t version)
{
    if (length < 12)
        return CONMON_LOCAL_STATUS_INVALID_SIZE;
    /* The count takes two bytes at 10, hence the 12-byte minimum above. */
    size_t count = conmon_get_h16(data + 10);
    /* Entries grew from 48 to 72 bytes, and their start moved from 12 to 16, with version 0x1100.
       Three entries need 3 * 48 + 12 = 156 bytes before it and 3 * 72 + 16 = 232 from it on. */
    size_t need = version < 0x1100 ? count * 48 + 12 : count * 72 + 16;
    return length < need ? CONMON_LOCAL_STATUS_INVALID_SIZE : 0;
}

/* An embedded conmon message whose big-endian length sits at offset + 2. */
static uint16_t validate_embedded(const uint8_t *data, size_t length, size_t offset)
{
    /* The caller must already have checked that the message reaches past offset + 4. Both callers
       ask for offset + 24, which is 40 for offset 16 and 72 for offset 48. */
    size_t inner = conmon_get_be16(data + offset + 2);
    /* The inner length counts its own head, so less than a head is refused. The upper limit holds
       even when the datagram is long enough, so whoever receives the message can rely on the body
       limit. */
    if (length < inner + offset || inner < CONMON_MESSAGE_HEAD_SIZE ||
        inner > CONMON_MESSAGE_HEAD_SIZE + CONMON_MESSAGE_MAX_BODY_SIZE)
        return CONMON_LOCAL_STATUS_INVALID_DATA;
    return 0;
}

/* The gate for what the server sends: conmon_client_local_process acts on nothing that fails here,
   and the handlers behind it rely on the sizes checked. Head checks come first, then the rules per
   opcode, which depend on the sender's version and on whether the message is a request, a response
   or an event. */
uint16_t conmon_local_validate(const uint8_t *data, size_t n)
{
    if (n < CONMON_LOCAL_HEAD_SIZE)
        return CONMON_LOCAL_STATUS_INVALID_SIZE;
    uint16_t version = conmon_get_h16(data);
    if (version < 0x1000 || version > 0x1FFF)
        return CONMON_LOCAL_STATUS_INVALID_VERSION;
    /* The datagram must be exactly as long as it says, so a cut-off or padded one is refused. */
    if (conmon_get_h16(data + 2) != n)
        return CONMON_LOCAL_STATUS_INVALID_SIZE;
    uint16_t opcode = conmon_get_h16(data + 6);
    uint16_t status = conmon_get_h16(data + 8) & CONMON_LOCAL_STATUS_MASK;
    /* A failure response may be just a head, so its body is not checked for any opcode. Code that
       handles such a response must not read past the head. */
    if (status > CONMON_LOCAL_STATUS_EVENT)
        return 0;
    /* With failures gone only three kinds are left, so neither request nor event means a
       successful response. */
    aud_bool_t request = status == CONMON_LOCAL_STATUS_REQUEST;
    aud_bool_t event = status == CONMON_LOCAL_STATUS_EVENT;
    size_t L = n;
    switch (opcode) {
    /* These carry nothing that is checked here, so a valid head is enough. */
    case CONMON_LOCAL_OP_KEEPALIVE:
    case CONMON_LOCAL_OP_DISCONNECT:
    case CONMON_LOCAL_OP_GLOBAL_STATUS:
    case CONMON_LOCAL_OP_0321:
    case CONMON_LOCAL_OP_CLEAR_REMOTE:
        return 0;
    case CONMON_LOCAL_OP_CONNECT:
        if (event)
            return CONMON_LOCAL_STATUS_INVALID_STATUS;
        if (!request) {
            /* Before 0x1200 a connect response is 56 bytes followed by 88-byte entries, with their
               count at byte 54; two entries make 56 + 2 * 88 = 232. */
            if (version < 0x1200) {
                if (L < 56)
                    return CONMON_LOCAL_STATUS_INVALID_SIZE;
                return L == 56 + (size_t)conmon_get_h16(data + 54) * 88
                           ? 0
                           : CONMON_LOCAL_STATUS_INVALID_DATA;
            }
            /* From 0x1200 the response announces its own layout: entry count at 310, entry size at
               312 and start of the entries at 314. Two entries of 88 bytes starting at 324 need a
               length of exactly 500. */
            if (L < 324)
                return CONMON_LOCAL_STATUS_INVALID_SIZE;
            return L == (size_t)conmon_get_h16(data + 310) * conmon_get_h16(data + 312) +
                            conmon_get_h16(data + 314)
                       ? 0
                       : CONMON_LOCAL_STATUS_INVALID_DATA;
        }
        if (L < 11)
            return CONMON_LOCAL_STATUS_INVALID_SIZE;
        /* Has to pass before strlen below, which depends on a terminator inside the message. */
        if (!name_ok(data, L, 10))
            return CONMON_LOCAL_STATUS_INVALID_DATA;
        return L >= strlen((const char *)data + 10) + 11 ? 0 : CONMON_LOCAL_STATUS_INVALID_SIZE;
    case CONMON_LOCAL_OP_0210:
        return L < 12 ? CONMON_LOCAL_STATUS_INVALID_SIZE : 0;
    case CONMON_LOCAL_OP_0200:
    case CONMON_LOCAL_EV_DEVICE_NAME:
        /* At least 42 bytes: the head and a 32-byte field. */
        return L <= 41 ? CONMON_LOCAL_STATUS_INVALID_SIZE : 0;
    case CONMON_LOCAL_OP_REGISTER:
    case CONMON_LOCAL_OP_UNREGISTER:
        if (event)
            return CONMON_LOCAL_STATUS_INVALID_STATUS;
        /* A successful answer to these needs no more than its head, so only requests are looked at
           further. */
        if (!request)
            return 0;
        if (L < (version >= 0x1100 ? 16u : 14u))
            return CONMON_LOCAL_STATUS_INVALID_SIZE;
        /* Type 0 is accepted here, while a subscription below needs 1 to 8. */
        if (conmon_get_h16(data + 10) >= 9 || conmon_get_h16(data + 12) > 1)
            return CONMON_LOCAL_STATUS_INVALID_DATA;
        return 0;
    case CONMON_LOCAL_OP_SUBSCRIBE:
    case CONMON_LOCAL_OP_UNSUBSCRIBE:
        if (event)
            return CONMON_LOCAL_STATUS_INVALID_STATUS;
        if (!request) {
            /* The response may be a bare 10-byte head. Only a longer one carries a status list,
               and conmon_client_local_process makes the same distinction before it reads the list. */
            if (opcode == CONMON_LOCAL_OP_SUBSCRIBE && L > 10)
                return validate_list(data, L, version);
            return 0;
        }
        if (L < (version >= 0x1100 ? 16u : 14u))
            return CONMON_LOCAL_STATUS_INVALID_SIZE;
        if (conmon_get_h16(data + 10) < 1 || conmon_get_h16(data + 10) > 8)
            return CONMON_LOCAL_STATUS_INVALID_DATA;
        /* The minimum length above does not settle that the name ends inside the message, so the
           terminator is looked for as well. */
        return name_ok(data, L, version >= 0x1100 ? 14 : 12) ? 0 : CONMON_LOCAL_STATUS_INVALID_DATA;
    case CONMON_LOCAL_OP_CONTROL:
        if (event)
            return CONMON_LOCAL_STATUS_INVALID_STATUS;
        if (!request)
            return 0;
        if (L < 36)
            return CONMON_LOCAL_STATUS_INVALID_SIZE;
        /* A nonzero type selects the short form, with the conmon message at byte 12 and its
           big-endian length at 14. Zero selects the form that conmon_local_build_control makes. */
        if (conmon_get_h16(data + 10)) {
            if (conmon_get_h16(data + 10) >= 9)
                return CONMON_LOCAL_STATUS_INVALID_DATA;
            return L < (size_t)conmon_get_be16(data + 14) + 12 ? CONMON_LOCAL_STATUS_INVALID_DATA : 0;
        }
        /* The conmon message starts at 52 in this form, so its 24-byte head needs 76 bytes in all. */
        if (!name_ok(data, L, 20) || L <= 75)
            return CONMON_LOCAL_STATUS_INVALID_DATA;
        return L < (size_t)conmon_get_be16(data + 54) + 52 ? CONMON_LOCAL_STATUS_INVALID_DATA : 0;
    case CONMON_LOCAL_OP_CONTROL_CHANNEL:
        if (event)
            return CONMON_LOCAL_STATUS_INVALID_STATUS;
        if (!request)
            return 0;
        /* 16 bytes in front plus a 24-byte conmon head; the length of that message is then read
           from 16 + 2 = 18. */
        if (L < 40)
            return CONMON_LOCAL_STATUS_INVALID_SIZE;
        if (conmon_get_h16(data + 10) < 1 || conmon_get_h16(data + 10) > 8)
            return CONMON_LOCAL_STATUS_INVALID_DATA;
        return L < (size_t)conmon_get_be16(data + 18) + 16 ? CONMON_LOCAL_STATUS_INVALID_DATA : 0;
    case CONMON_LOCAL_EV_INTERFACES:
        if (!event)
            return CONMON_LOCAL_STATUS_INVALID_STATUS;
        /* The old event has a fixed layout of 12 bytes plus 88 for each entry, so one entry makes
           100. */
        if (version < 0x1200) {
            if (L < 12)
                return CONMON_LOCAL_STATUS_INVALID_SIZE;
            return L == (size_t)conmon_get_h16(data + 10) * 88 + 12 ? 0
                                                                     : CONMON_LOCAL_STATUS_INVALID_DATA;
        }
        if (L <= 15)
            return CONMON_LOCAL_STATUS_INVALID_SIZE;
        /* Checked with the entry size and offset the event announces, as it is read. */
        if (conmon_get_h16(data + 14) < 16 ||
            L != (size_t)conmon_get_h16(data + 10) * conmon_get_h16(data + 12) +
                     conmon_get_h16(data + 14))
            return CONMON_LOCAL_STATUS_INVALID_DATA;
        return 0;
    case CONMON_LOCAL_EV_DEVICE_TEXT:
        return L < 266 ? CONMON_LOCAL_STATUS_INVALID_SIZE : 0;
    case CONMON_LOCAL_EV_MONITORING:
        if (!event)
            return CONMON_LOCAL_STATUS_INVALID_STATUS;
        if (L < 40)
            return CONMON_LOCAL_STATUS_INVALID_SIZE;
        return validate_embedded(data, L, 16);
    case CONMON_LOCAL_EV_MONITORING_NAMED:
        if (!event)
            return CONMON_LOCAL_STATUS_INVALID_STATUS;
        if (L < 72)
            return CONMON_LOCAL_STATUS_INVALID_SIZE;
        /* The 32-byte name at 16 must be terminated before it can be used as a string. It lies in
           front of the conmon message at 48. */
        if (conmon_terminated_length(data + 16, 32) < 0)
            return CONMON_LOCAL_STATUS_INVALID_DATA;
        return validate_embedded(data, L, 48);
    case CONMON_LOCAL_EV_0520:
        if (!event)
            return CONMON_LOCAL_STATUS_INVALID_STATUS;
        if (L < 20)
            return CONMON_LOCAL_STATUS_INVALID_SIZE;
        /* The count at 14 weighs two 8-byte units and the one at 16 weighs one. With 1 at 14 and 3
           at 16 the length must be (3 + 2) * 8 + 20 = 60. */
        return L == ((size_t)conmon_get_h16(data + 16) + (size_t)conmon_get_h16(data + 14) * 2) * 8 + 20
                   ? 0
                   : CONMON_LOCAL_STATUS_INVALID_DATA;
    case CONMON_LOCAL_EV_SUBSCRIPTIONS:
        if (!event)
            return CONMON_LOCAL_STATUS_INVALID_STATUS;
        /* Unlike a subscribe response, this event must have a list; a bare head fails the 12-byte
           minimum. */
        return validate_list(data, L, version);
    default:
        return CONMON_LOCAL_STATUS_NOT_SUPPORTED;
    }
}

/* --- the connection ------------------------------------------------------------------ */

static void to_state(conmon_client_local_t *local, conmon_client_state_t state, const char *op,
                     const char *reason)
{
    conmon_client_state_t old = local->state;
    /* Stored before the client is told, since conmon_client_update_state works from the new state.
       The callers finish their other changes to the client first, because the update may make them
       visible. */
    local->state = state;
    aud_log_printf(local_log(local), AUD_LOG_INFO, "%s(%s): %s->%s (%s)\n",
                   "conmon_client_local_to_state_inner", op, state_name(old), state_name(state),
                   reason);
    conmon_client_update_state(local->client);
}

conmon_client_state_t conmon_client_local_get_state(const conmon_client_local_t *local)
{
    return local->state;
}

static uint16_t next_seqnum(conmon_client_local_t *local)
{
    /* Zero is what a freshly begun message holds, so it is never handed out. After 65535 numbers
       they repeat. */
    if (++local->next_seqnum == 0)
        local->next_seqnum = 1;
    return local->next_seqnum;
}

static aud_error_t send_message(conmon_client_local_t *local, conmon_local_message_t *message,
                                uint16_t seqnum)
{
    /* The number is written only now, which lets the builders work without the connection. */
    conmon_put_h16(message->data + 4, seqnum);
    size_t length = message->length;
    aud_error_t result = aud_socket_send(local->sock, message->data, &length);
    /* A partly sent datagram is useless to the server, so it counts as a failure even though the
       socket reported success. */
    if (result == AUD_SUCCESS && length != message->length)
        result = AUD_ERR_TRUNCATED;
    return result;
}

/* Used for the first attempt and for the repeat with an older version. It builds the message anew
   each time, because the length depends on protocol_version. */
static aud_error_t send_connect(conmon_client_local_t *local)
{
    conmon_local_message_t message;
    aud_error_t result = conmon_local_build_connect(&message, local->client->protocol_version,
                                                    local->client->config.name);
    if (result != AUD_SUCCESS)
        return result;
    /* Stored before sending, so the answer can be recognised. A fresh number for the repeat means
       that a late answer to the first attempt no longer matches. */
    local->connect_seqnum = next_seqnum(local);
    return send_message(local, &message, local->connect_seqnum);
}

static void close_socket(conmon_client_local_t *local)
{
    if (!aud_socket_is_valid(local->sock))
        return;
    /* The handler is taken off the loop before the socket is closed; the other way round the loop
       could go on watching a closed descriptor, or a new socket that was given the same number. */
    aud_event_loop_t *loop = aud_env_get_event_loop(local->env);
    if (loop)
        aud_event_loop_set_socket_handler(loop, local->sock, AUD_EVENT_SET_READ, NULL, NULL,
                                          AUD_EVENT_HANDLER_ANY);
    aud_socket_close(&local->sock);
}

static void on_readable(int flag, aud_socket_t sock, unsigned set_index, void *context)
{
    (void)flag;
    (void)sock;
    (void)set_index;
    conmon_client_local_t *local = context;
    conmon_client_t *client = local->client;
    /* Takes at most one datagram per call. A length of zero after success means that nothing was
       waiting or that the datagram was dropped. */
    size_t length = sizeof client->buffer;
    if (conmon_client_local_read(local, client->buffer, &length) == AUD_SUCCESS && length)
        conmon_client_local_process(local, client->buffer, length);
}

static aud_error_t pre_connect(conmon_client_local_t *local)
{
    conmon_client_t *client = local->client;
    /* Needed before the first request is sent, since a request with a callback takes a slot from
       this table. */
    if (!conmon_client_allocate_request_table(client))
        return AUD_ERR_NOMEMORY;
    aud_socket_address_t *address = &client->config.server_address;
    /* An address without a length was not configured, so the loopback address is used. The result
       is written into the client's configuration, where later connects and the sender check in
       conmon_client_local_read find it. */
    if (!address->length) {
        aud_error_t result =
            aud_socket_address_resolve(address, AUD_FAMILY_IPV4, "127.0.0.1", "8900");
        if (result != AUD_SUCCESS) {
            aud_log_printf(local_log(local), AUD_LOG_ERROR, "%s: Unknown address %s port %s",
                           "conmon_client_pre_connect", "127.0.0.1", "8900");
            return result;
        }
    }
    /* Covers an address that was configured without a port. */
    if (!aud_socket_address_get_port(address))
        aud_socket_address_set_port(address, CONMON_LOCAL_SERVER_PORT);
    return AUD_SUCCESS;
}

static aud_error_t open_socket(conmon_client_local_t *local)
{
    static const char *fn = "conmon_client_local_open_socket";
    aud_log_t *log = local_log(local);
    /* Opening again would overwrite the only handle to the socket in use. */
    if (aud_socket_is_valid(local->sock)) {
        aud_log_printf(log, AUD_LOG_WARNING, "%s: Already connected", fn);
        return AUD_ERR_ISCONN;
    }
    aud_error_t result =
        aud_socket_open_connected_udp(&local->sock, &local->client->config.server_address);
    if (result != AUD_SUCCESS) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s: Error initialising socket", fn);
        return result;
    }
    /* A failure here is only logged and the connection goes on. Reads from the event loop count on
       the call returning at once when nothing is waiting. */
    if (aud_socket_set_blocking(local->sock, AUD_FALSE) != AUD_SUCCESS)
        aud_log_printf(log, AUD_LOG_WARNING, "%s: Could not set conmon socket %d to blocking", fn,
                       local->sock);
    /* The server's answers and device replies for hundreds of devices can come in one burst. */
    (void)aud_socket_set_receive_buffer(local->sock, CONMON_SOCKET_RECEIVE_BUFFER);
    aud_event_loop_t *loop = aud_env_get_event_loop(local->env);
    if (loop) {
        /* The handler is in place before the connect request goes out, so the answer can't arrive
           unwatched. Without an event loop this is skipped, and conmon_client_local_read has to be
           called some other way. */
        result = aud_event_loop_set_socket_handler(loop, local->sock, AUD_EVENT_SET_READ,
                                                   on_readable, local, AUD_EVENT_HANDLER_ADD);
        if (result != AUD_SUCCESS) {
            aud_log_printf(log, AUD_LOG_WARNING, "%s: Could not add ConMon socket %d to event loop: %s (%d)",
                           fn, local->sock, aud_error_get_name(result), (int)result);
            /* Closed directly, since no handler was added that would have to be removed. */
            aud_socket_close(&local->sock);
            return result;
        }
    }
    /* Sent last. On failure close_socket undoes the handler too, so the caller finds no socket
       left and may connect again. */
    result = send_connect(local);
    if (result != AUD_SUCCESS)
        close_socket(local);
    return result;
}

/* Success means only that the request was sent; the outcome comes through the callback. When an
   error is returned, the callback is not kept and will not be called. */
aud_error_t conmon_client_local_connect(conmon_client_local_t *local,
                                        conmon_client_response_fn *callback)
{
    static const char *fn = "conmon_client_local_connect";
    if (local->automatic) {
        aud_log_printf(local_log(local), AUD_LOG_WARNING, "%s: Invalid state auto-reconnect enabled",
                       fn);
        return AUD_ERR_INVALIDSTATE;
    }
    /* Both a running attempt and a finished connection are refused, so there is one pending
       connect at most. */
    if (local->state != CONMON_CLIENT_NO_CONNECTION) {
        aud_log_printf(local_log(local), AUD_LOG_WARNING,
                       "%s: Invalid state (Already connecting / connected)", fn);
        return AUD_ERR_INVALIDSTATE;
    }
    aud_error_t result = pre_connect(local);
    if (result == AUD_SUCCESS)
        result = open_socket(local);
    if (result != AUD_SUCCESS)
        return result;
    /* The pending fields are filled in only after the request has gone out, so a failed start
       leaves the earlier values alone. */
    local->connect_pending = AUD_TRUE;
    local->connect_callback = callback;
    local->connect_id = conmon_client_next_request_id(local->client);
    to_state(local, CONMON_CLIENT_CONNECTING, fn, "Connecting");
    return AUD_SUCCESS;
}

/* May be called in any state. Without a socket nothing is sent, but the client is still reset. */
void conmon_client_local_disconnect(conmon_client_local_t *local)
{
    if (aud_socket_is_valid(local->sock)) {
        aud_event_loop_t *loop = aud_env_get_event_loop(local->env);
        if (loop)
            aud_event_loop_set_socket_handler(loop, local->sock, AUD_EVENT_SET_READ, NULL, NULL,
                                              AUD_EVENT_HANDLER_ANY);
        conmon_local_message_t message;
        /* A disconnect is just a head, so message_finish is not used and the length field is
           written by hand below. */
        conmon_local_message_begin(&message, local->client->protocol_version,
                                   CONMON_LOCAL_OP_DISCONNECT);
        conmon_put_h16(message.data + 2, message.length);
        /* The result is ignored, because the socket is closed whether or not the server hears of
           it. */
        send_message(local, &message, next_seqnum(local));
        aud_socket_close(&local->sock);
    }
    local->connect_pending = AUD_FALSE;
    /* Done before the state changes, so the update that to_state starts sees a client already
       cleared of the old connection. */
    conmon_client_reset(local->client);
    if (local->state != CONMON_CLIENT_NO_CONNECTION)
        to_state(local, CONMON_CLIENT_NO_CONNECTION, "conmon_client_local_disconnect",
                 "manual connection disconnected");
}

aud_error_t conmon_client_local_send_request(conmon_client_local_t *local,
                                             conmon_client_response_fn *callback,
                                             conmon_local_message_t *message,
                                             conmon_client_request_id_t *request)
{
    /* Only the missing connection is refused; a request may already go out while the state is
       still connecting. */
    if (local->state == CONMON_CLIENT_NO_CONNECTION || !aud_socket_is_valid(local->sock))
        return AUD_ERR_NOTCONN;
    conmon_client_t *client = local->client;
    uint16_t seqnum = next_seqnum(local);
    conmon_client_request_t *entry = NULL;
    /* An id is only useful with a table entry behind it, so asking for either one takes a slot. A
       full or failing table stops the request before anything is sent. */
    if (callback || request) {
        aud_error_t result = conmon_client_alloc_request(client, &entry);
        if (result != AUD_SUCCESS)
            return result;
        entry->path = CONMON_PATH_LOCAL;
        entry->seqnum = seqnum;
        /* Read back from the built message, so the entry can't disagree with what was sent. */
        entry->opcode = conmon_get_h16(message->data + 6);
        entry->callback = callback;
    } else if (client->server_capabilities & 1) {
        conmon_put_h16(message->data + 8,
                       (uint16_t)(conmon_get_h16(message->data + 8) | CONMON_LOCAL_NO_RESPONSE_FLAGS));
    }
    aud_error_t result = send_message(local, message, seqnum);
    if (result != AUD_SUCCESS) {
        /* The entry is released without calling its callback; the returned error is the only
           report the caller gets. */
        if (entry)
            conmon_client_free_request(client, entry);
        return result;
    }
    if (request)
        *request = entry ? entry->id : CONMON_CLIENT_NULL_REQ_ID;
    return AUD_SUCCESS;
}

aud_error_t conmon_client_local_read(conmon_client_local_t *local, uint8_t *buffer,
                                     size_t *length)
{
    static const char *fn = "conmon_client_process_sockets_inner";
    size_t capacity = *length;
    *length = 0;
    /* No socket counts as nothing to read, not as an error, so this may be called while
       disconnected. */
    if (!aud_socket_is_valid(local->sock))
        return AUD_SUCCESS;
    aud_socket_address_t from;
    memset(&from, 0, sizeof from);
    size_t size = capacity;
    aud_error_t result = aud_socket_recvfrom(local->sock, buffer, &size, &from);
    /* Nothing was waiting on the non-blocking socket; *length is already zero. */
    if (result == AUD_ERR_TIMEDOUT)
        return AUD_SUCCESS;
    if (result == AUD_ERR_CONNREFUSED || result == AUD_ERR_CONNRESET) {
        /* On a connected UDP socket a refusal shows that nobody listens on the server's port. It
           ends the attempt only while connecting; in other states it is logged and returned below,
           and the socket stays open. */
        if (local->state == CONMON_CLIENT_CONNECTING) {
            aud_log_printf(local_log(local), AUD_LOG_INFO,
                           "%s: Got a CONNREFUSED while waiting for a connect response, aborting connect\n",
                           "conmon_client_local_on_socket_error");
            close_socket(local);
            /* Copied before the reset and the state change, so the callback gets the id of this
               attempt whatever those calls do. */
            conmon_client_response_fn *callback = local->connect_callback;
            conmon_client_request_id_t id = local->connect_id;
            local->connect_pending = AUD_FALSE;
            conmon_client_reset(local->client);
            to_state(local, CONMON_CLIENT_NO_CONNECTION, "conmon_client_local_on_socket_error",
                     "connection refused");
            /* Called last, with the socket closed and the state back at no connection, so the
               callback may itself call conmon_client_local_connect. */
            if (callback)
                callback(local->client, id, result);
            return result;
        }
    }
    if (result != AUD_SUCCESS) {
        /* An interrupted read is routine and not worth a log line, but the caller still gets the
           error. */
        if (result != AUD_ERR_INTERRUPTED) {
            char text[AUD_ERROR_MESSAGE_SIZE];
            aud_log_printf(local_log(local), AUD_LOG_ERROR, "%s: Error reading local socket: %s",
                           fn, aud_error_message(result, text));
        }
        return result;
    }
    /* The socket is connected; a datagram from anywhere else than the server is not ours. */
    const aud_socket_address_t *server = &local->client->config.server_address;
    /* Address and port must both match. The check is skipped when the read gave no sender address.
       A foreign datagram is reported as success with zero length, so the caller just carries on. */
    if (from.length && (from.inet.sin_addr.s_addr != server->inet.sin_addr.s_addr ||
                        from.inet.sin_port != server->inet.sin_port)) {
        char text[AUD_SOCKET_ADDRESS_LOG_STRING_SIZE];
        aud_log_printf(local_log(local), AUD_LOG_WARNING, "%s: dropping datagram from %s", fn,
                       aud_socket_address_to_log_string(&from, text, sizeof text));
        return AUD_SUCCESS;
    }
    *length = size;
    return AUD_SUCCESS;
}

static void handle_connect_response(conmon_client_local_t *local, const uint8_t *data,
                                    size_t length)
{
    conmon_client_t *client = local->client;
    uint16_t version = conmon_get_h16(data);
    uint16_t status = conmon_get_h16(data + 8) & CONMON_LOCAL_STATUS_MASK;
    /* A server older than 0x1400 can refuse the fixed 44-byte connect as a wrong size, and its
       answer shows its own version. If it says 0x1300, the request is repeated in the shorter
       form. This happens once at most, because protocol_version is then below 0x1400 and the test
       fails. On success the connect stays pending with the same callback and id. */
    if (status == CONMON_LOCAL_STATUS_INVALID_SIZE && client->protocol_version >= 0x1400 &&
        version < 0x1400) {
        /* An older server: speak its version and ask again. */
        client->protocol_version = version;
        aud_error_t result = send_connect(local);
        if (result == AUD_SUCCESS)
            return;
        /* The repeat could not be sent, so the attempt ends here and the callback gets
           AUD_ERR_SYSTEM. */
        status = CONMON_LOCAL_STATUS_INTERNAL_ERROR;
    }
    conmon_client_response_fn *callback = local->connect_callback;
    conmon_client_request_id_t id = local->connect_id;
    /* Cleared before the callback runs, so a second response with this number is no longer taken
       for a connect answer. */
    local->connect_pending = AUD_FALSE;
    if (status == CONMON_LOCAL_STATUS_RESPONSE) {
        /* What the server reported is stored before the state changes, so the client is up to date
           when to_state makes it recompute its state. Only a successful response gets here, as the
           body of a failed one was not validated. */
        conmon_client_apply_connect_response(client, data, length);
        to_state(local, CONMON_CLIENT_CONNECTED, "conmon_client_local_handle_response",
                 "manual connection completed");
    }
    if (callback)
        callback(client, id, conmon_local_status_to_error(status));
}

/* Sorts one datagram in a fixed order: validation, events, then responses, first against the
   pending connect and then against the request table. The data must stay in place until this
   returns, because the handlers read from it directly. */
void conmon_client_local_process(conmon_client_local_t *local, const uint8_t *data,
                                 size_t length)
{
    static const char *fn = "process_local_message";
    aud_log_t *log = local_log(local);
    conmon_client_t *client = local->client;
    uint16_t invalid = conmon_local_validate(data, length);
    if (invalid) {
        aud_log_printf(log, AUD_LOG_ERROR, "%s: Error validating: %s!", fn,
                       conmon_local_status_name(invalid));
        return;
    }
    uint16_t seqnum = conmon_get_h16(data + 4);
    uint16_t opcode = conmon_get_h16(data + 6);
    uint16_t status = conmon_get_h16(data + 8) & CONMON_LOCAL_STATUS_MASK;
    /* Events answer no request, so they are passed on by status before the sequence number is
       looked at. */
    if (status == CONMON_LOCAL_STATUS_EVENT) {
        conmon_client_handle_local_event_message(client, data, length);
        return;
    }
    /* This side serves no requests, so one that arrives is dropped without an answer. */
    if (status == CONMON_LOCAL_STATUS_REQUEST)
        return;
    /* Noted before the response is matched, so it holds for a failure and for a response that no
       entry waits for. */
    if (opcode == CONMON_LOCAL_OP_GLOBAL_STATUS)
        client->global_status_answered = AUD_TRUE;
    /* Comes before the table lookup, because the connect request has no entry there. */
    if (local->connect_pending && seqnum == local->connect_seqnum) {
        if (opcode != CONMON_LOCAL_OP_CONNECT) {
            aud_log_printf(log, AUD_LOG_ERROR, "%s: Response seqnum=0x%04x has opcode 0x%04x, expected 0x%04x",
                           fn, seqnum, opcode, CONMON_LOCAL_OP_CONNECT);
            conmon_client_response_fn *callback = local->connect_callback;
            local->connect_pending = AUD_FALSE;
            if (callback)
                callback(client, local->connect_id, AUD_ERR_INVALIDDATA);
            return;
        }
        handle_connect_response(local, data, length);
        return;
    }
    conmon_client_request_t *request = conmon_client_find_request(client, seqnum);
    /* Happens for an untracked request that the server answered anyway, or when the entry is
       already gone. */
    if (!request) {
        aud_log_printf(log, AUD_LOG_INFO, "%s: Unhandled response seqnum=0x%04x opcode=0x%04x", fn,
                       seqnum, opcode);
        return;
    }
    if (opcode != request->opcode) {
        /* A connect answer whose number happens to match a table entry says nothing about that
           request, so the entry is left waiting for its real response. */
        if (opcode == CONMON_LOCAL_OP_CONNECT) {
            aud_log_printf(log, AUD_LOG_NOTICE, "%s: connection handle mismatch, ignoring message!\n",
                           fn);
            return;
        }
        aud_log_printf(log, AUD_LOG_ERROR, "%s: Response seqnum=0x%04x has opcode 0x%04x, expected 0x%04x",
                       fn, seqnum, opcode, request->opcode);
        conmon_client_complete_request(client, request, AUD_ERR_INVALIDDATA);
        return;
    }
    aud_error_t result = conmon_local_status_to_error(status);
    /* A bare 10-byte response is valid too and leaves the stored statuses alone. The list is read
       only after a successful status, since validation skips the body of a failure. */
    if (opcode == CONMON_LOCAL_OP_SUBSCRIBE && status == CONMON_LOCAL_STATUS_RESPONSE && length >= 12) {
        /* Applied before the request is completed, so the callback already finds the new statuses.
           A failure here replaces the success that the server reported. */
        aud_error_t applied = conmon_client_apply_status_list(client, data, length);
        if (applied != AUD_SUCCESS)
            result = applied;
    }
    conmon_client_complete_request(client, request, result);
}
