/*
 * Runs the client side of a request and event protocol over a UDP socket supplied by its owner.
 * Requests live in slots, get a sequence number on sending and are matched to answers by it;
 * dgcp2_client_process reads datagrams, checks them and reports through one callback.
 * Connection-oriented clients also follow a state machine that decides which requests may go out.
 * Keepalives work either with event-loop timers or by polling with timestamps. The calls go new,
 * initialise, optional keepalives, then requests.
 */
#include "dante/dgcp2.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dante/aud_event_loop.h"

/* Set when initialise was given a server address: sends then name that address, and received
   datagrams are checked against it. */
#define CLIENT_FLAG_SERVER_ADDRESS 1
/* Set once dgcp2_client_set_keepalives has succeeded; start_receive_timer and note_send do nothing
   without it. */
#define CLIENT_FLAG_KEEPALIVES 2

/* A receive-timer expiry this late is the host's fault, not the server's. */
#define KEEPALIVE_LATE_SECONDS 6

/* A slot inside the client, never allocated on its own. Releasing it clears in_use but leaves the
   message readable until the slot is used again. */
struct dgcp2_request {
    dgcp2_client_t *client;
    unsigned index;
    aud_bool_t in_use;
    dgcp2_message_t message;
};

/* The socket is borrowed: closing or deleting this client forgets it but leaves it open. */
struct dgcp2_client {
    aud_env_t *env;
    void *owner;
    dgcp2_client_event_fn callback;
    aud_bool_t connection_oriented;
    /* When set, an unregister waits in the disconnecting state for its answer; otherwise the
       client counts as disconnected as soon as the message is sent. */
    aud_bool_t keep_state;
    uint8_t id[8];
    uint16_t port;
    uint32_t flags;
    uint32_t state;
    aud_socket_t sock;
    aud_socket_address_t server;
    aud_time_t send_interval;
    aud_time_t receive_timeout;
    /* These two timestamps serve polling mode; timer mode uses the due times further down. */
    aud_time_t last_send;
    aud_time_t last_receive;
    aud_time_t next_wakeup;
    uint16_t seqnum;
    dgcp2_message_t keepalive;
    aud_bool_t use_event_loop;
    aud_timer_t *send_timer;
    aud_timer_t *receive_timer;
    /* When each timer was meant to fire, kept so that its handler can measure how late it ran. */
    aud_time_t send_due;
    aud_time_t receive_due;
    unsigned request_count;
    unsigned requests_in_use;
    /* Room for one request; dgcp2_client_new limits request_count to match. */
    dgcp2_request_t requests[1];
    dgcp2_request_t *awaited;
    /* The one receive buffer. Messages handed to the callback point here and are overwritten by
       the next datagram, so the callback must copy what it keeps. */
    dgcp2_message_t rx;
};

#define LOG(c, level, ...) aud_log_printf(aud_env_get_log((c)->env), level, __VA_ARGS__)

/* Stores the high byte first: 0x1234 becomes 0x12, 0x34. */
static void put_u16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

/* Called from initialise for each stored message, as the port and id are not known before then.
   Messages of another kind are left alone. */
static void stamp_message(const dgcp2_client_t *client, dgcp2_message_t *message)
{
    if (message->kind != DGCP2_KIND_DGCP2)
        return;
    put_u16(message->buffer + DGCP2_OFFSET_CLIENT_PORT, client->port);
    memcpy(message->buffer + DGCP2_OFFSET_CLIENT_ID, client->id, 8);
}

/* Runs the callback at once on the caller's stack. The event is a local, so its address must not
   be kept. State changes belong before this call, since the owner asks for the current state from
   inside the callback. */
static void notify(dgcp2_client_t *client, uint32_t bits, dgcp2_request_t *request,
                   const dgcp2_message_t *message, aud_error_t error)
{
    if (!client->callback)
        return;
    dgcp2_client_event_t event = {bits, request, message, error};
    client->callback(client, &event);
}

/* Null means polling mode, which callers use to choose between timers and timestamps. */
static aud_event_loop_t *client_loop(const dgcp2_client_t *client)
{
    return client->use_event_loop ? aud_env_get_event_loop(client->env) : NULL;
}

/* Event-loop mode needs an environment that has a loop. A request_count of 5 still gives one slot,
   and 0 gives a client on which dgcp2_request_alloc fails with AUD_ERR_NOTFOUND. */
dgcp2_client_t *dgcp2_client_new(aud_env_t *env, aud_bool_t use_event_loop, uint16_t kind,
                                 unsigned request_count)
{
    if (!env || (use_event_loop && !aud_env_get_event_loop(env)))
        return NULL;
    dgcp2_client_t *client = calloc(1, sizeof *client);
    if (!client)
        return NULL;
    client->env = env;
    client->use_event_loop = use_event_loop ? AUD_TRUE : AUD_FALSE;
    client->sock = AUD_SOCKET_INVALID;
    client->request_count = request_count ? 1 : 0;
    for (unsigned i = 0; i < client->request_count; i++) {
        client->requests[i].client = client;
        client->requests[i].index = i;
        dgcp2_message_init(&client->requests[i].message, kind);
    }
    dgcp2_message_init(&client->keepalive, kind);
    dgcp2_message_init(&client->rx, kind);
    return client;
}

/* Clearing the pointers lets set_keepalives and close call this repeatedly. */
static void free_timers(dgcp2_client_t *client)
{
    if (client->send_timer) {
        aud_timer_delete(client->send_timer);
        client->send_timer = NULL;
    }
    if (client->receive_timer) {
        aud_timer_delete(client->receive_timer);
        client->receive_timer = NULL;
    }
}

void dgcp2_client_delete(dgcp2_client_t *client)
{
    if (!client)
        return;
    dgcp2_client_close(client);
    free(client);
}

/* One call drains the socket, because dgcp2_client_process returns only when nothing is left or an
   error occurs. The socket must therefore be non-blocking. */
static void on_readable(int flag, aud_socket_t sock, unsigned set_index, void *context)
{
    (void)sock;
    (void)set_index;
    if (flag == 0)
        dgcp2_client_process(context, NULL);
}

/* The socket must already have its local port, since that port is written into the messages. With
   a null server it must also be connected, as sends and receives then name no peer. */
aud_error_t dgcp2_client_initialise(dgcp2_client_t *client, const uint8_t *id, aud_socket_t sock,
                                    aud_bool_t connection_oriented, aud_bool_t keep_state,
                                    const aud_socket_address_t *server)
{
    if (!client || !aud_socket_is_valid(sock))
        return AUD_ERR_INVALIDPARAMETER;
    aud_socket_address_t local;
    aud_error_t result = aud_socket_get_local_address(sock, &local);
    if (result != AUD_SUCCESS)
        return result;
    client->port = aud_socket_address_get_port(&local);
    if (id)
        memcpy(client->id, id, 8);
    else
        memset(client->id, 0, 8);
    client->sock = sock;
    client->connection_oriented = connection_oriented ? AUD_TRUE : AUD_FALSE;
    client->keep_state = keep_state ? AUD_TRUE : AUD_FALSE;
    if (server) {
        client->server = *server;
        client->flags |= CLIENT_FLAG_SERVER_ADDRESS;
    } else {
        client->flags &= ~(uint32_t)CLIENT_FLAG_SERVER_ADDRESS;
    }
    for (unsigned i = 0; i < client->request_count; i++)
        stamp_message(client, &client->requests[i].message);
    stamp_message(client, &client->keepalive);
    /* The handler is added after the fields above are set, because on_readable leads straight into
       code that uses them. */
    aud_event_loop_t *loop = client_loop(client);
    if (loop) {
        result = aud_event_loop_set_socket_handler(loop, sock, AUD_EVENT_SET_READ, on_readable,
                                                   client, AUD_EVENT_HANDLER_ADD);
        if (result != AUD_SUCCESS)
            return result;
    }
    /* Sixteen hex digits, a slash, up to five port digits and the terminator make 23 bytes, which
       fits. */
    char text[24];
    snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x/%u", client->id[0],
             client->id[1], client->id[2], client->id[3], client->id[4], client->id[5],
             client->id[6], client->id[7], client->port);
    LOG(client, AUD_LOG_DEBUG, "%s: Client id is now %s\n", __func__, text);
    return AUD_SUCCESS;
}

/* --- keepalive timers ------------------------------------------------------------------- */

static void now_plus(aud_time_t *out, const aud_time_t *delta)
{
    aud_time_now(out);
    aud_time_add(out, delta);
}

/* Restarts the wait for a sign of life from the server. Polling mode just notes the time; timer
   mode moves the deadline, so a message at second 100 with a 31-second timeout gives 131. */
static aud_error_t start_receive_timer(dgcp2_client_t *client)
{
    if (!(client->flags & CLIENT_FLAG_KEEPALIVES))
        return AUD_SUCCESS;
    if (!client->use_event_loop) {
        aud_time_now(&client->last_receive);
        return AUD_SUCCESS;
    }
    if (!client->receive_timer)
        return AUD_ERR_INVALIDSTATE;
    now_plus(&client->receive_due, &client->receive_timeout);
    aud_timer_stop(client->receive_timer);
    return aud_timer_start(client->receive_timer, &client->receive_due, NULL);
}

static aud_error_t send_keepalive(dgcp2_client_t *client)
{
    return dgcp2_client_send_message(client, &client->keepalive);
}

/* Lateness is measured against the planned time, and a tick more than one whole interval late is
   skipped. With a 10-second interval and a due time of 100, firing at 104 sends, while firing at
   112 sends nothing and sets the next due time to 122. */
static void on_send_timer(int flag, aud_timer_t *timer)
{
    dgcp2_client_t *client = aud_timer_get_context(timer);
    if (flag != 0 || !client)
        return;
    aud_time_t now, late;
    aud_time_now(&now);
    aud_time_sub(&late, &now, &client->send_due);
    /* Moved on before the lateness test, so that a skipped tick does not leave an old due time for
       the next one to be measured against. */
    client->send_due = now;
    aud_time_add(&client->send_due, &client->send_interval);
    if (aud_time_cmp(&late, &client->send_interval) > 0) {
        LOG(client, AUD_LOG_DEBUG,
            "%s: keepalive transmit interval expiry was excessively delayed:%d.%06d > %d.%06d. "
            "NOT firing.\n",
            __func__, late.seconds, late.microseconds, client->send_interval.seconds,
            client->send_interval.microseconds);
        return;
    }
    LOG(client, AUD_LOG_DEBUG, "%s: keepalive interval has expired, sending keepalive!\n",
        __func__);
    /* The result is not used: a server that is gone shows up through the receive timer or a
       receive error. */
    send_keepalive(client);
}

/* The state changes before the event because the callback reads it. Requests in use are not
   released here; the owner does that when it sees the disconnected bit. */
static void server_lost(dgcp2_client_t *client, const char *func)
{
    LOG(client, AUD_LOG_ERROR, "%s: server has disappeared, disconnecting!\n", func);
    client->state = DGCP2_STATE_DISCONNECTED;
    notify(client, DGCP2_EVENT_STATE_CHANGED | DGCP2_EVENT_DISCONNECTED, NULL, NULL,
           AUD_ERR_TIMEDOUT);
}

/* Disconnects only if the silence can be put down to the server. With a due time of 131, firing at
   133 disconnects, while firing at 137 or later, or during suspend, grants another full timeout. */
static void on_receive_timer(int flag, aud_timer_t *timer)
{
    dgcp2_client_t *client = aud_timer_get_context(timer);
    if (flag != 0 || !client)
        return;
    LOG(client, AUD_LOG_INFO, "%s: starting.\n", __func__);
    aud_time_t now, late, limit = {KEEPALIVE_LATE_SECONDS, 0};
    aud_time_now(&now);
    aud_time_sub(&late, &now, &client->receive_due);
    aud_bool_t retry = AUD_FALSE;
    if (aud_power_get_state() == AUD_POWER_SUSPENDED) {
        LOG(client, AUD_LOG_ERROR,
            "%s: keepalive timer fired wile sleeping, rescheduling. Not disconnecting.\n",
            __func__);
        retry = AUD_TRUE;
    } else if (aud_time_cmp(&late, &limit) >= 0) {
        LOG(client, AUD_LOG_ERROR,
            "%s: keepalive timer was excessively delayed and therefore unreliable. Not "
            "disconnecting.\n",
            __func__);
        retry = AUD_TRUE;
    }
    if (retry) {
        /* Without a running timer a vanished server could go unnoticed, so a failed restart falls
           through to the disconnect. */
        aud_error_t result = start_receive_timer(client);
        if (result == AUD_SUCCESS)
            return;
        char text[AUD_ERROR_MESSAGE_SIZE];
        LOG(client, AUD_LOG_ERROR, "%s: error resetting keepalive, disconnecting: %s\n",
            __func__, aud_error_message(result, text));
    }
    server_lost(client, __func__);
}

/* Copies the timing values and prepares the keepalive message. In loop mode the send timer starts
   now, but the receive timer is only created; it starts when a register request is sent or a
   server message arrives. */
aud_error_t dgcp2_client_set_keepalives(dgcp2_client_t *client, uint16_t protocol,
                                        const aud_time_t *send_interval,
                                        const aud_time_t *receive_timeout)
{
    if (!client || !send_interval || !receive_timeout || protocol == 0)
        return AUD_ERR_INVALIDPARAMETER;
    client->send_interval = *send_interval;
    client->receive_timeout = *receive_timeout;
    dgcp2_message_write_head(&client->keepalive, protocol, DGCP2_OPCODE_KEEPALIVE);
    aud_event_loop_t *loop = client_loop(client);
    if (loop) {
        /* Lets a second call set new timing without leaking the earlier timers. */
        free_timers(client);
        aud_error_t result = aud_timer_new(loop, on_send_timer, client, &client->send_timer);
        if (result == AUD_SUCCESS) {
            now_plus(&client->send_due, send_interval);
            result = aud_timer_start_periodic(client->send_timer, &client->send_due,
                                              send_interval);
        }
        if (result == AUD_SUCCESS) {
            result = aud_timer_new(loop, on_receive_timer, client, &client->receive_timer);
            if (result != AUD_SUCCESS) {
                char text[AUD_ERROR_MESSAGE_SIZE];
                LOG(client, AUD_LOG_ERROR, "%s: error creating recv keepalive timer: %s\n",
                    __func__, aud_error_message(result, text));
            }
        }
        if (result != AUD_SUCCESS) {
            free_timers(client);
            return result;
        }
    } else {
        /* Both windows start now; with zero timestamps the first check would find them long
           overdue. */
        aud_time_now(&client->last_send);
        client->last_receive = client->last_send;
    }
    /* Set last, so that a first setup that fails leaves keepalives off. */
    client->flags |= CLIENT_FLAG_KEEPALIVES;
    return AUD_SUCCESS;
}

void dgcp2_client_set_context(dgcp2_client_t *client, void *owner)
{
    if (client)
        client->owner = owner;
}

void *dgcp2_client_get_context(const dgcp2_client_t *client)
{
    return client ? client->owner : NULL;
}

void dgcp2_client_set_event_callback(dgcp2_client_t *client, dgcp2_client_event_fn callback)
{
    if (client)
        client->callback = callback;
}

uint32_t dgcp2_client_get_state(const dgcp2_client_t *client)
{
    return client ? client->state : DGCP2_STATE_DISCONNECTED;
}

const uint8_t *dgcp2_client_get_id(const dgcp2_client_t *client)
{
    return client ? client->id : NULL;
}

uint16_t dgcp2_client_get_port(const dgcp2_client_t *client)
{
    return client ? client->port : 0;
}

/* --- requests --------------------------------------------------------------------------- */

aud_error_t dgcp2_request_alloc(dgcp2_client_t *client, dgcp2_request_t **request)
{
    if (!client || !request)
        return AUD_ERR_INVALIDPARAMETER;
    /* A client without slots can never succeed here, unlike the AUD_ERR_NOBUFS case below, where a
       release helps. */
    if (client->request_count == 0)
        return AUD_ERR_NOTFOUND;
    for (unsigned i = 0; i < client->request_count; i++) {
        dgcp2_request_t *slot = &client->requests[i];
        if (!slot->in_use) {
            /* The message from the previous use is still in the slot, so the caller has to begin
               with dgcp2_message_write_head. */
            slot->in_use = AUD_TRUE;
            client->requests_in_use++;
            *request = slot;
            return AUD_SUCCESS;
        }
    }
    return AUD_ERR_NOBUFS;
}

/* Accepts null and slots that are already free, so error paths need not know who released first.
   The in_use test also keeps the counter from dropping twice. */
void dgcp2_request_release(dgcp2_request_t *request)
{
    if (!request || !request->in_use)
        return;
    request->in_use = AUD_FALSE;
    request->client->requests_in_use--;
    if (request->client->awaited == request)
        request->client->awaited = NULL;
}

dgcp2_message_t *dgcp2_request_get_message(dgcp2_request_t *request)
{
    return request ? &request->message : NULL;
}

aud_bool_t dgcp2_request_in_use(const dgcp2_request_t *request)
{
    return request && request->in_use;
}

/* Checks an opcode against the connection state: disconnected allows only register, connecting and
   disconnecting only unregister, connected everything but register. A client that is not
   connection-oriented has no registration, so both opcodes are invalid parameters there. */
static aud_error_t state_gate(const dgcp2_client_t *client, uint16_t opcode)
{
    aud_bool_t reg = opcode == DGCP2_OPCODE_REGISTER;
    aud_bool_t unreg = opcode == DGCP2_OPCODE_UNREGISTER;
    if (!client->connection_oriented)
        return reg || unreg ? AUD_ERR_INVALIDPARAMETER : AUD_SUCCESS;
    switch (client->state) {
    case DGCP2_STATE_DISCONNECTED:
        return reg ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE;
    case DGCP2_STATE_CONNECTING:
    case DGCP2_STATE_DISCONNECTING:
        return unreg ? AUD_SUCCESS : AUD_ERR_INVALIDSTATE;
    default:
        return reg ? AUD_ERR_INVALIDSTATE : AUD_SUCCESS;
    }
}

/* A request also shows the server that the client is alive, so the next keepalive moves back: a
   request at second 4 with a 10-second interval puts it at 14 instead of 10. */
static void note_send(dgcp2_client_t *client)
{
    if (!(client->flags & CLIENT_FLAG_KEEPALIVES))
        return;
    if (client->use_event_loop) {
        if (client->send_timer) {
            now_plus(&client->send_due, &client->send_interval);
            aud_timer_stop(client->send_timer);
            aud_timer_start_periodic(client->send_timer, &client->send_due,
                                     &client->send_interval);
        }
    } else {
        aud_time_now(&client->last_send);
    }
}

/* A request refused by state_gate is released here; after a failed send the caller should release
   it, which does no harm if that already happened. On success the slot stays in use until its
   answer, except for an unregister without keep_state. */
aud_error_t dgcp2_client_send_request(dgcp2_request_t *request)
{
    if (!request || !request->in_use)
        return AUD_ERR_INVALIDPARAMETER;
    dgcp2_client_t *client = request->client;
    uint16_t opcode = dgcp2_message_get_opcode(&request->message);
    aud_error_t result = state_gate(client, opcode);
    if (result != AUD_SUCCESS) {
        dgcp2_request_release(request);
        return result;
    }
    client->awaited = request;
    result = dgcp2_client_send_message(client, &request->message);
    if (result != AUD_SUCCESS) {
        if (client->awaited == request)
            client->awaited = NULL;
        /* A refused unregister means that nobody is listening any more, so the client becomes
           disconnected and the slot is freed, though the error is still returned. */
        if (opcode == DGCP2_OPCODE_UNREGISTER
            && (result == AUD_ERR_CONNREFUSED || result == AUD_ERR_CONNRESET)) {
            client->state = DGCP2_STATE_DISCONNECTED;
            dgcp2_request_release(request);
            notify(client, DGCP2_EVENT_STATE_CHANGED, NULL, NULL, AUD_SUCCESS);
        }
        return result;
    }
    if (opcode == DGCP2_OPCODE_REGISTER && client->connection_oriented) {
        /* The receive timer below starts before the connection is up, so in timer mode a register
           request that is never answered also ends in a disconnect. */
        client->state = DGCP2_STATE_CONNECTING;
        notify(client, DGCP2_EVENT_STATE_CHANGED, request, NULL, AUD_SUCCESS);
        start_receive_timer(client);
    } else if (opcode == DGCP2_OPCODE_UNREGISTER && client->connection_oriented) {
        /* Without keep_state the slot is freed at once; a late answer then matches no slot in use
           and is ignored. */
        if (client->keep_state) {
            client->state = DGCP2_STATE_DISCONNECTING;
        } else {
            dgcp2_request_release(request);
            client->state = DGCP2_STATE_DISCONNECTED;
        }
        notify(client, DGCP2_EVENT_STATE_CHANGED, request, NULL, AUD_SUCCESS);
        /* Silence is expected once the client has left, and must not be reported as a lost server. */
        if (client->receive_timer)
            aud_timer_stop(client->receive_timer);
    }
    note_send(client);
    return AUD_SUCCESS;
}

/* Stamps the next sequence number into the message, which find_request later matches on. The
   counter wraps from 0xffff to 0, and a number once stamped is used up even if the send fails. */
aud_error_t dgcp2_client_send_message(dgcp2_client_t *client, dgcp2_message_t *message)
{
    if (!client || !message)
        return AUD_ERR_INVALIDPARAMETER;
    if (!aud_socket_is_valid(client->sock))
        return AUD_ERR_NOTCONN;
    put_u16(message->buffer + DGCP2_OFFSET_SEQNUM, client->seqnum);
    client->seqnum++;
    size_t length = dgcp2_message_get_length(message);
    /* The length comes from the message's own header; it must cover the head and stay within the
       buffer. */
    if (length < message->head_size || length > DGCP2_MESSAGE_SIZE)
        return AUD_ERR_INVALIDPARAMETER;
    LOG(client, AUD_LOG_DEBUG, "%s: sending message (seqnum=0x%04x, opcode=0x%04x len=0x%04zx)\n",
        __func__, dgcp2_message_get_seqnum(message), dgcp2_message_get_opcode(message), length);
    if (client->flags & CLIENT_FLAG_SERVER_ADDRESS)
        return aud_socket_sendto(client->sock, message->buffer, &length, &client->server);
    return aud_socket_send(client->sock, message->buffer, &length);
}

/* --- receiving -------------------------------------------------------------------------- */

static void handle_response(dgcp2_client_t *client, dgcp2_request_t *slot)
{
    const dgcp2_message_t *response = &client->rx;
    uint16_t type = dgcp2_message_get_type(response);
    uint32_t bits = DGCP2_EVENT_RESPONSE;
    switch (dgcp2_message_get_opcode(response)) {
    case DGCP2_OPCODE_REGISTER:
        /* Only a registration in progress moves the state: a plain response connects, and another
           type means refusal. An answer that comes in a different state leaves it alone. */
        if (client->state == DGCP2_STATE_CONNECTING) {
            client->state = type == DGCP2_TYPE_RESPONSE ? DGCP2_STATE_CONNECTED
                                                        : DGCP2_STATE_DISCONNECTED;
            bits |= DGCP2_EVENT_STATE_CHANGED;
        }
        notify(client, bits, slot, response, AUD_SUCCESS);
        break;
    case DGCP2_OPCODE_UNREGISTER:
        /* The answer's type does not matter: an unregister ends the connection. The state bit is
           left out if the client was already disconnected. */
        if (client->state != DGCP2_STATE_DISCONNECTED) {
            client->state = DGCP2_STATE_DISCONNECTED;
            bits |= DGCP2_EVENT_STATE_CHANGED;
        }
        notify(client, bits, slot, response, AUD_SUCCESS);
        break;
    default:
        if (client->connection_oriented && client->state != DGCP2_STATE_CONNECTED)
            return;
        break;
    }
    /* Releasing only marks the slot free, so the pointers passed on below stay readable, and the
       owner can take the slot again from inside that callback. */
    dgcp2_request_release(slot);
    notify(client, bits, slot, response, AUD_SUCCESS);
}

/* Free slots are skipped, so a late answer to a released request finds nothing, even though the
   old number is still in the slot's message. */
static dgcp2_request_t *find_request(dgcp2_client_t *client, uint16_t seqnum)
{
    for (unsigned i = 0; i < client->request_count; i++) {
        dgcp2_request_t *slot = &client->requests[i];
        if (slot->in_use && dgcp2_message_get_seqnum(&slot->message) == seqnum)
            return slot;
    }
    return NULL;
}

/* Reads until the socket is empty or fails; unsuitable datagrams are dropped and reading goes on.
   next_wakeup can be filled only in polling mode, while connected with keepalives on; otherwise it
   keeps its value. */
aud_error_t dgcp2_client_process(dgcp2_client_t *client, aud_time_t *next_wakeup)
{
    if (!client)
        return AUD_ERR_INVALIDPARAMETER;
    for (;;) {
        LOG(client, AUD_LOG_VERBOSE, "%s: starting\n", __func__);
        /* Tested on each pass because a callback may close the client. A callback must not delete
           it, as the loop uses the client again after the callback returns. */
        if (!aud_socket_is_valid(client->sock))
            return AUD_ERR_NOTCONN;
        size_t size = DGCP2_MESSAGE_SIZE;
        aud_socket_address_t source;
        aud_socket_address_clear(&source);
        aud_error_t result;
        if (client->flags & CLIENT_FLAG_SERVER_ADDRESS)
            result = aud_socket_recvfrom(client->sock, client->rx.buffer, &size, &source);
        else
            result = aud_socket_recv(client->sock, client->rx.buffer, &size);
        /* Running out of datagrams is the normal way out of the loop. Polling mode uses this
           moment to look after its keepalives. */
        if (result == AUD_ERR_TRYAGAIN || result == AUD_ERR_TIMEDOUT
            || result == AUD_ERR_INTERRUPTED) {
            LOG(client, AUD_LOG_VERBOSE, "%s: timed out\n", __func__);
            if (!client->use_event_loop && (client->flags & CLIENT_FLAG_KEEPALIVES)
                && client->state == DGCP2_STATE_CONNECTED)
                return dgcp2_client_check_keepalives(client, next_wakeup);
            return AUD_SUCCESS;
        }
        /* On a connected UDP socket this typically means that no one is listening at the server's
           port, so the loss is known without waiting for the timeout. Both codes are reported as
           AUD_ERR_CONNRESET. */
        if (result == AUD_ERR_CONNRESET || result == AUD_ERR_CONNREFUSED) {
            LOG(client, AUD_LOG_ERROR, "%s: error recving (CONNRESET): disconnecting\n",
                __func__);
            client->state = DGCP2_STATE_DISCONNECTED;
            notify(client, DGCP2_EVENT_STATE_CHANGED, NULL, NULL, AUD_ERR_CONNRESET);
            return AUD_ERR_CONNRESET;
        }
        if (result != AUD_SUCCESS) {
            char text[AUD_ERROR_MESSAGE_SIZE];
            LOG(client, AUD_LOG_ERROR, "%s: error recving: %s\n", __func__,
                aud_error_message(result, text));
            return result;
        }
        char from[AUD_SOCKET_ADDRESS_LOG_STRING_SIZE] = "";
        if (client->flags & CLIENT_FLAG_SERVER_ADDRESS)
            aud_socket_address_to_log_string(&source, from, sizeof from);
        LOG(client, AUD_LOG_VERBOSE, "%s: read a message (size=%u source=%s\n", __func__,
            (unsigned)size, from);
        /* An unconnected socket takes datagrams from any sender, so those from another address are
           dropped here. */
        if ((client->flags & CLIENT_FLAG_SERVER_ADDRESS)
            && !aud_socket_address_equal(&source, &client->server)) {
            char server[AUD_SOCKET_ADDRESS_LOG_STRING_SIZE];
            aud_socket_address_to_log_string(&client->server, server, sizeof server);
            LOG(client, AUD_LOG_WARNING, "%s: not from server (server=%s address=%s)\n",
                __func__, server, from);
            continue;
        }
        /* Must come before header fields are read, which could otherwise be bytes left in the
           buffer by an earlier datagram. */
        if (size < client->rx.head_size) {
            LOG(client, AUD_LOG_WARNING, "%s: message too small (%u < %u)\n", __func__,
                (unsigned)size, (unsigned)client->rx.head_size);
            continue;
        }
        uint16_t length = dgcp2_message_get_length(&client->rx);
        /* The length in the header must equal the datagram's size: 40 bytes received with 44 in
           the header are dropped. */
        if (length != size) {
            LOG(client, AUD_LOG_WARNING, "%s: invalid size in message (msg=%u, recved=%u)\n",
                __func__, (unsigned)length, (unsigned)size);
            continue;
        }
        uint16_t type = dgcp2_message_get_type(&client->rx);
        uint16_t seqnum = dgcp2_message_get_seqnum(&client->rx);
        /* A well-formed message shows that the server is alive, but a not-connected reply must not
           prolong the connection. */
        if ((client->flags & CLIENT_FLAG_KEEPALIVES) && type != DGCP2_TYPE_NOT_CONNECTED) {
            LOG(client, AUD_LOG_DEBUG, "%s: Got a server message, updating keepalives...\n",
                __func__);
            start_receive_timer(client);
        }
        /* Events answer no request, so they are handled before the search by sequence number,
           where a chance match would be taken for an answer. */
        if (type == DGCP2_TYPE_EVENT) {
            if (client->state == DGCP2_STATE_CONNECTED)
                notify(client, DGCP2_EVENT_MESSAGE, NULL, &client->rx, AUD_SUCCESS);
            continue;
        }
        dgcp2_request_t *slot = find_request(client, seqnum);
        if (slot) {
            handle_response(client, slot);
            continue;
        }
        /* The same keepalive message is stamped anew for each send, so only the answer to the
           latest one is recognised; an older one falls through to the log line below. */
        if ((client->flags & CLIENT_FLAG_KEEPALIVES)
            && seqnum == dgcp2_message_get_seqnum(&client->keepalive)) {
            LOG(client, AUD_LOG_VERBOSE, "%s: Got a keepalive response\n", __func__);
            continue;
        }
        LOG(client, AUD_LOG_INFO,
            "%s: No active request for non-event message with seqnum 0x%04x: ignoring "
            "message\n",
            __func__, seqnum);
    }
}

/* Polling counterpart of the two timers. With the last receive at 100 and a timeout of 31, and the
   last send at 105 and an interval of 10, a call at 110 sends nothing and gives 115 as the next
   wakeup, the earlier of 131 and 115. */
aud_error_t dgcp2_client_check_keepalives(dgcp2_client_t *client, aud_time_t *next_wakeup)
{
    if (!client)
        return AUD_ERR_INVALIDPARAMETER;
    /* next_wakeup keeps its old value when keepalives are off or the host is not awake. */
    if (!(client->flags & CLIENT_FLAG_KEEPALIVES) || aud_power_get_state() != AUD_POWER_AWAKE)
        return AUD_SUCCESS;
    aud_time_t now, receive_deadline = client->last_receive, send_deadline = client->last_send;
    aud_time_now(&now);
    aud_time_add(&receive_deadline, &client->receive_timeout);
    aud_time_add(&send_deadline, &client->send_interval);
    if (client->state != DGCP2_STATE_DISCONNECTED && aud_time_cmp(&receive_deadline, &now) < 0) {
        server_lost(client, __func__);
    }
    if (aud_time_cmp(&send_deadline, &now) <= 0) {
        aud_error_t result = send_keepalive(client);
        LOG(client, AUD_LOG_INFO,
            "%s: keepalive interval has expired, sending keepalive (seqnum=0x%04x)!\n", __func__,
            dgcp2_message_get_seqnum(&client->keepalive));
        /* Set even if the send failed, so the next attempt waits a full interval instead of
           repeating on each call. */
        client->last_send = now;
        send_deadline = now;
        aud_time_add(&send_deadline, &client->send_interval);
        if (result != AUD_SUCCESS)
            return result;
    }
    client->next_wakeup = aud_time_cmp(&receive_deadline, &send_deadline) < 0 ? receive_deadline
                                                                               : send_deadline;
    if (next_wakeup)
        *next_wakeup = client->next_wakeup;
    return AUD_SUCCESS;
}

/* Detaches from the event loop, the timers and the socket without sending anything or raising an
   event. The owner closes the socket afterwards, so the handler is removed while the descriptor is
   still open. */
void dgcp2_client_close(dgcp2_client_t *client)
{
    if (!client)
        return;
    aud_event_loop_t *loop = client_loop(client);
    if (loop && aud_socket_is_valid(client->sock))
        aud_event_loop_set_socket_handler(loop, client->sock, AUD_EVENT_SET_READ, NULL, NULL,
                                          AUD_EVENT_HANDLER_CHANGE);
    free_timers(client);
    client->sock = AUD_SOCKET_INVALID;
    /* Numbering starts again at 0 for the next socket. */
    client->seqnum = 0;
}
