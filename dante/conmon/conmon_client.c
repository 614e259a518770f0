/* The conmon client: configuration, requests, monitoring and control messages. */
#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>

#include <dante/aud_time.h>

#include "conmon_bytes.h"
#include "conmon_client_private.h"

/* Keeps one client object that talks to a local conmon server and, through a domain listener, to a
   managed domain. conmon_client_new_on_env builds it in order: listener and remote path, status
   tables, timer, channels. conmon_client_connect then starts the local link, and the connect
   response fills in the client's own name, source and interfaces. Incoming events and channel
   messages end in a handler table indexed by type and direction, while outgoing requests look at
   the domain kind to choose the local or the remote path. Pending requests sit in a table with
   expiry times. conmon_client_update_state derives domain kind, body limit and readiness, so it
   has to run after the link or the domain changes. */
#define METERING_CHANNEL_MASK 0xA2u

static aud_log_t *client_log(const conmon_client_t *client)
{
    return aud_env_get_log(client->env);
}

/* --- configuration ------------------------------------------------------------------- */

conmon_client_config_t *conmon_client_config_new(const char *name)
{
    if (!name)
        return NULL;
    conmon_client_config_t *config = calloc(1, sizeof *config);
    if (!config)
        return NULL;
    aud_strlcpy(config->name, name, sizeof config->name);
    aud_socket_address_init(&config->server_address, htonl(INADDR_LOOPBACK),
                            CONMON_LOCAL_SERVER_PORT);
    config->protocol_version = CONMON_LOCAL_PROTOCOL_VERSION;
    config->channel_type_mask = CONMON_DEFAULT_CHANNEL_TYPE_MASK;
    return config;
}

/* Sets or clears the single metering bit in the channel type mask. The client takes a copy of the
   config when it is made, so a change after that has no effect on it. The bit decides both whether
   the metering channel is asked for and whether metering requests pass type_configured. */
void conmon_client_config_enable_metering(conmon_client_config_t *config, aud_bool_t on)
{
    if (!config)
        return;
    if (on)
        config->channel_type_mask |= 1u << CONMON_CHANNEL_TYPE_METERING;
    else
        config->channel_type_mask &= ~(1u << CONMON_CHANNEL_TYPE_METERING);
}

void conmon_client_config_set_ignore_channel_errors(conmon_client_config_t *config,
                                                    uint32_t value)
{
    if (config)
        config->ignore_channel_errors = value;
}

/* --- status tables ------------------------------------------------------------------- */

uint16_t aud_array_get_count(const conmon_status_table_t *table)
{
    return table ? table->count : 0;
}

/* An index at or past count gives NULL, but a valid index may still lead to an unused slot, whose
   flags are all zero. */
const conmon_device_status_t *conmon_status_table_get_entry(const conmon_status_table_t *table,
                                                            unsigned int index)
{
    return table && index < table->count ? &table->entries[index] : NULL;
}

/* A slot counts as taken when at least one of these three flags is set. Zeroing an entry is
   therefore all it takes to free it, and status_table_clear and subscribe rely on that. */
static aud_bool_t status_entry_in_use(const conmon_device_status_t *entry)
{
    return (entry->flags & (CONMON_STATUS_FLAG_CHANNEL_TYPE | CONMON_STATUS_FLAG_NAME |
                            CONMON_STATUS_FLAG_WORD)) != 0;
}

static void status_table_clear(conmon_status_table_t *table)
{
    /* The tables get their count before their entries are allocated, so the pointer has to be
       tested and not the count. */
    if (table->entries)
        memset(table->entries, 0, sizeof *table->entries * table->count);
}

/* Two sources are the same when both the process number and the id bytes match; two processes on
   one device are different sources. */
static aud_bool_t source_equal(const conmon_source_t *a, const conmon_source_t *b)
{
    return a->process == b->process && memcmp(a->id.data, b->id.data, sizeof a->id.data) == 0;
}

/* --- domain kind and readiness ------------------------------------------------------- */

static uint32_t domain_kind_of(const dante_domain_uuid_t *id)
{
    aud_bool_t zero = AUD_TRUE, ones = AUD_TRUE;
    for (size_t i = 0; i < sizeof id->data; i++) {
        zero = zero && id->data[i] == 0;
        ones = ones && id->data[i] == 0xFF;
    }
    return zero ? CONMON_DOMAIN_KIND_UNKNOWN
                : ones ? CONMON_DOMAIN_KIND_ADHOC : CONMON_DOMAIN_KIND_MANAGED;
}

/* Recomputes the derived fields from the listener and the local link. Nothing here is cached, so
   calling it again is harmless, but after a change of local.state or of the domain the old values
   stay in force until it runs. Request functions read domain_kind and body_limit as they were left
   here. */
void conmon_client_update_state(conmon_client_t *client)
{
    if (client->listener) {
        dante_domain_uuid_t id;
        dcl_domain_listener_get_domain_id(client->listener, &id);
        client->domain_kind = domain_kind_of(&id);
    } else {
        /* Without a domain core there is only the local server. */
        client->domain_kind = CONMON_DOMAIN_KIND_ADHOC;
    }
    /* A managed domain has its own limit for message bodies; the unknown and the ad hoc kind share
       the other one. conmon_client_send_control_message_timed checks against this field. */
    client->body_limit = client->domain_kind == CONMON_DOMAIN_KIND_MANAGED
                             ? CONMON_MESSAGE_MAX_BODY_SIZE_MANAGED
                             : CONMON_MESSAGE_MAX_BODY_SIZE;
    client->local_ready = client->local.state == CONMON_CLIENT_CONNECTED;
    aud_bool_t changing = client->listener && dcl_domain_listener_is_changing(client->listener);
    /* A domain in the middle of a change is never remote ready, whatever its kind. In a settled ad
       hoc domain remote traffic goes through the local server, so remote readiness equals local
       readiness. A settled managed domain depends on the domain connection instead, and can be
       ready while the local link is down. An unknown domain is not ready. */
    if (changing || client->domain_kind == CONMON_DOMAIN_KIND_ADHOC)
        client->remote_ready = !changing && client->local_ready;
    else if (client->domain_kind == CONMON_DOMAIN_KIND_MANAGED)
        client->remote_ready = dcl_domain_listener_get_connection_state(client->listener) ==
                               DCL_DOMAIN_CONNECTION_UP;
    else
        client->remote_ready = AUD_FALSE;
}

/* --- the request table --------------------------------------------------------------- */

aud_bool_t conmon_client_allocate_request_table(conmon_client_t *client)
{
    if (client->requests)
        return AUD_TRUE;
    client->requests = calloc(client->max_requests, sizeof *client->requests);
    return client->requests != NULL;
}

conmon_client_request_id_t conmon_client_next_request_id(conmon_client_t *client)
{
    /* When the counter reaches the null id it restarts at 1, so a caller can tell a real id from
       CONMON_CLIENT_NULL_REQ_ID. */
    if (++client->last_request_id == CONMON_CLIENT_NULL_REQ_ID)
        client->last_request_id = 1;
    return client->last_request_id;
}

/* Looks through the pending requests for the earliest expiry and starts the timer for it, or stops
   the timer when nothing is pending. Without an event loop there is no timer, and
   conmon_client_process_sockets does the expiring. */
static void arm_expiry_timer(conmon_client_t *client)
{
    if (!client->expiry_timer)
        return;
    const aud_time_t *earliest = NULL;
    for (unsigned i = 0; client->requests && i < client->max_requests; i++) {
        const conmon_client_request_t *r = &client->requests[i];
        if (r->in_use && (!earliest || aud_time_cmp(&r->expiry, earliest) < 0))
            earliest = &r->expiry;
    }
    if (earliest)
        aud_timer_start(client->expiry_timer, earliest, NULL);
    else
        aud_timer_stop(client->expiry_timer);
}

/* Takes a free slot, gives it a new id and the default expiry, and hands it out through out. The
   rest of the slot is zero, so the caller still has to fill in the callback, path, sequence number
   and opcode. Returns AUD_ERR_NOMEMORY without a table and AUD_ERR_NOBUFS when no slot can be had. */
aud_error_t conmon_client_alloc_request(conmon_client_t *client, conmon_client_request_t **out)
{
    if (!conmon_client_allocate_request_table(client))
        return AUD_ERR_NOMEMORY;
    aud_time_t now;
    aud_time_now(&now);
    /* A full table may hold requests that are overdue but not yet collected, so those are timed
       out before giving up. This runs their callbacks from inside the allocation. */
    if (client->used_requests >= client->max_requests)
        conmon_client_expire_requests(client, &now);
    /* Checked again because the expiry may have freed nothing, and because a timeout callback may
       have taken the freed slot for a request of its own. */
    if (client->used_requests >= client->max_requests)
        return AUD_ERR_NOBUFS;
    for (unsigned n = 0; n < client->max_requests; n++) {
        /* The search starts after the slot handed out last and wraps round, so a slot just freed
           is not reused at once while others are free. With 4 slots and next_request at 3, the
           order is 3, 0, 1, 2. */
        unsigned i = (client->next_request + n) % client->max_requests;
        conmon_client_request_t *r = &client->requests[i];
        if (r->in_use)
            continue;
        memset(r, 0, sizeof *r);
        r->in_use = AUD_TRUE;
        r->id = conmon_client_next_request_id(client);
        r->expiry = now;
        r->expiry.seconds += CONMON_CLIENT_REQUEST_TIMEOUT_SECONDS;
        client->next_request = (i + 1) % client->max_requests;
        client->used_requests++;
        /* A running timer is left alone: requests get the same timeout here, so one that is
           already pending is due no later than this one. */
        if (client->expiry_timer && !aud_timer_is_running(client->expiry_timer))
            aud_timer_start(client->expiry_timer, &r->expiry, NULL);
        *out = r;
        return AUD_SUCCESS;
    }
    return AUD_ERR_NOBUFS;
}

/* Gives the slot back without running the callback. The in_use test keeps used_requests right if a
   request is freed twice. The timer is not touched: if it fires for a request that is gone,
   conmon_client_expire_requests finds nothing due and arms it for the next one. */
void conmon_client_free_request(conmon_client_t *client, conmon_client_request_t *request)
{
    if (!request->in_use)
        return;
    request->in_use = AUD_FALSE;
    client->used_requests--;
}

conmon_client_request_t *conmon_client_find_request(conmon_client_t *client, uint16_t seqnum)
{
    for (unsigned i = 0; client->requests && i < client->max_requests; i++) {
        conmon_client_request_t *r = &client->requests[i];
        /* Sequence numbers are matched among local requests alone, so a request on another path
           with the same number is not taken for the one being answered. */
        if (r->in_use && r->path == CONMON_PATH_LOCAL && r->seqnum == seqnum)
            return r;
    }
    return NULL;
}

void conmon_client_complete_request(conmon_client_t *client, conmon_client_request_t *request,
                                    aud_error_t result)
{
    /* Callback and id are read before the slot is freed, because the callback may allocate a
       request that lands in this very slot and overwrites both. */
    conmon_client_response_fn *callback = request->callback;
    conmon_client_request_id_t id = request->id;
    /* Freed first, so that the callback may send the next request. */
    conmon_client_free_request(client, request);
    if (callback)
        callback(client, id, result);
}

/* Completes each request whose expiry is at or before now with AUD_ERR_TIMEDOUT and then arms the
   timer again. Callbacks run in the middle of the loop and may send new requests; those expire
   later than now, so the loop passes over them. A callback must not delete the client, since the
   loop and the timer step go on using it. */
void conmon_client_expire_requests(conmon_client_t *client, const aud_time_t *now)
{
    if (!client || !now || !client->requests)
        return;
    for (unsigned i = 0; i < client->max_requests; i++) {
        conmon_client_request_t *r = &client->requests[i];
        if (r->in_use && aud_time_cmp(&r->expiry, now) <= 0) {
            aud_log_printf(client_log(client), AUD_LOG_NOTICE,
                           "%s: request 0x%08x (seqnum=0x%04x opcode=0x%04x) timed out\n",
                           "conmon_client_expire_requests", r->id, r->seqnum, r->opcode);
            conmon_client_complete_request(client, r, AUD_ERR_TIMEDOUT);
        }
    }
    arm_expiry_timer(client);
}

static void on_expiry_timer(int flag, aud_timer_t *timer)
{
    (void)flag;
    aud_time_t now;
    aud_time_now(&now);
    conmon_client_expire_requests(aud_timer_get_context(timer), &now);
}

/* Frees the requests on the local path without running their callbacks; the callers of those
   requests hear nothing more. Requests on other paths stay pending, so the timer is armed again
   for what is left. */
static void drop_local_requests(conmon_client_t *client)
{
    for (unsigned i = 0; client->requests && i < client->max_requests; i++)
        if (client->requests[i].in_use && client->requests[i].path == CONMON_PATH_LOCAL)
            conmon_client_free_request(client, &client->requests[i]);
    arm_expiry_timer(client);
}

/* --- handlers and resets ------------------------------------------------------------- */

static void clear_remote_state(conmon_client_t *client)
{
    for (unsigned t = 1; t < CONMON_NUM_CHANNEL_TYPES; t++)
        client->handlers[t][CONMON_CHANNEL_DIRECTION_RX] = NULL;
    memset(client->global_subscribed, 0, sizeof client->global_subscribed);
    status_table_clear(&client->subscriptions);
}

/* Takes back what the local server told the client, along with the transmit handlers and pending
   local requests, and returns the protocol version to the configured one. What stays is the state
   that does not depend on the local link. */
void conmon_client_reset(conmon_client_t *client)
{
    drop_local_requests(client);
    for (unsigned t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++)
        client->handlers[t][CONMON_CHANNEL_DIRECTION_TX] = NULL;
    memset(client->own_name, 0, sizeof client->own_name);
    memset(&client->own_source, 0, sizeof client->own_source);
    memset(&client->server_interfaces, 0, sizeof client->server_interfaces);
    memset(client->interfaces, 0, sizeof client->interfaces);
    memset(&client->server_version, 0, sizeof client->server_version);
    client->server_capabilities = 0;
    client->protocol_version = (uint16_t)client->config.protocol_version;
    /* Without a server the client no longer knows its own source, so the channels are told to
       forget it as well. */
    if (client->channels) {
        conmon_channels_set_own_source(client->channels, NULL);
        conmon_channels_close_tx_sockets(client->channels);
    }
    /* In an ad hoc domain subscriptions and receive handlers are set up through the local server
       and are lost with it. In a managed domain they belong to the remote path and outlive the
       local link. This uses domain_kind as last computed by conmon_client_update_state. */
    if (client->domain_kind == CONMON_DOMAIN_KIND_ADHOC)
        clear_remote_state(client);
}

/* --- connect response and events ----------------------------------------------------- */

static void load_interfaces(conmon_client_t *client)
{
    memset(client->interfaces, 0, sizeof client->interfaces);
    for (unsigned i = 0; i < client->server_interfaces.count; i++) {
        aud_error_t result = aud_interface_get_by_index(&client->interfaces[i],
                                                        client->server_interfaces.entries[i].index);
        if (result != AUD_SUCCESS) {
            char text[AUD_ERROR_MESSAGE_SIZE];
            aud_log_printf(client_log(client), AUD_LOG_WARNING,
                           "%s: Error initialising interfaces: %s",
                           "conmon_client_handle_local_event_message", aud_error_message(result, text));
        }
    }
}

/* Reads up to two interface entries, each within length; entries too short to be of the
   layout are skipped. */
static void read_interfaces(conmon_server_interfaces_t *table, const uint8_t *data, size_t length,
                            unsigned count, size_t first, size_t size, aud_bool_t old_layout)
{
    /* The old layout has the index at offset 64 and the address at 80 in an entry of at least 88
       bytes; the newer one has them at 0 and 20 in at least 36 bytes. The stride comes from the
       message, so newer entries may be longer than this minimum. */
    const size_t min_size = old_layout ? 88 : 36;
    const size_t index_at = old_layout ? 64 : 0;
    const size_t address_at = old_layout ? 80 : 20;
    /* Clearing the whole table first makes unused entries and the tails of raw compare equal,
       which handle_interfaces_event needs for its memcmp. */
    memset(table, 0, sizeof *table);
    for (unsigned i = 0; i < count && table->count < CONMON_MAX_NETWORKS; i++) {
        size_t at = first + (size_t)i * size;
        /* An entry must lie wholly inside the message. With first 56, size 88 and length 232,
           entry 1 covers 144 to 232 and is taken, while entry 2 would end at 320 and is skipped.
           Skipped entries use up no place in the table, so the accepted ones are packed together. */
        if (size < min_size || at + size > length)
            continue;
        conmon_server_interface_t *e = &table->entries[table->count++];
        e->index = conmon_get_h32(data + at + index_at);
        /* Copied byte by byte without conversion, so the address keeps the order it has in the
           message, while the index goes through conmon_get_h32. */
        memcpy(&e->address, data + at + address_at, 4);
        e->raw_size = (uint16_t)(size < CONMON_SERVER_INTERFACE_RAW_SIZE ? size
                                                                          : CONMON_SERVER_INTERFACE_RAW_SIZE);
        memcpy(e->raw, data + at, e->raw_size);
    }
}

/* Copies a fixed number of bytes and forces a terminator into the last place, so the field ends
   properly even if the message text does not. It does not stop at a zero in the source: field_size
   - 1 bytes must be readable there. */
static void copy_text(char *field, size_t field_size, const uint8_t *data)
{
    memcpy(field, data, field_size - 1);
    field[field_size - 1] = '\0';
}

/* To be called after load_interfaces, since the channels were created on client->interfaces and
   have to be set up for the new contents. The own source goes in first, so that it is known when
   the channels start again. */
static void channels_follow_interfaces(conmon_client_t *client)
{
    if (!client->channels)
        return;
    conmon_channels_set_own_source(client->channels, &client->own_source);
    conmon_channels_initialise(client->channels);
    conmon_channels_update(client->channels);
}

/* Takes in the server's answer to the connect request. The version at the start picks the layout:
   below 0x1200 there is no own text, and the interface entries sit at fixed places; from 0x1200
   the message itself gives their offset and size; from 0x1400 it also carries the server version
   and one more word. */
void conmon_client_apply_connect_response(conmon_client_t *client, const uint8_t *data,
                                          size_t length)
{
    uint16_t version = conmon_get_h16(data);
    /* Cleared first because servers below 0x1400 send neither value, and those of an earlier
       connection must not remain. */
    memset(&client->server_version, 0, sizeof client->server_version);
    client->server_word = 0;
    if (version < 0x1200) {
        client->server_capabilities = 0;
        copy_text(client->own_name, sizeof client->own_name, data + 12);
        memcpy(client->own_source.id.data, data + 44, 8);
        client->own_source.process = conmon_get_h16(data + 52);
        read_interfaces(&client->server_interfaces, data, length, conmon_get_h16(data + 54), 56, 88,
                        AUD_TRUE);
    } else {
        client->server_capabilities = conmon_get_h16(data + 10);
        copy_text(client->own_name, sizeof client->own_name, data + 12);
        copy_text(client->own_text, sizeof client->own_text, data + 44);
        memcpy(client->own_source.id.data, data + 300, 8);
        client->own_source.process = conmon_get_h16(data + 308);
        /* The arguments are count, first offset and entry size, but in the message the size at 312
           comes before the offset at 314. */
        read_interfaces(&client->server_interfaces, data, length, conmon_get_h16(data + 310),
                        conmon_get_h16(data + 314), conmon_get_h16(data + 312), AUD_FALSE);
        if (version >= 0x1400) {
            client->server_version.major = data[316];
            client->server_version.minor = data[317];
            client->server_version.build = conmon_get_h16(data + 318);
            client->server_word = conmon_get_h32(data + 320);
        }
    }
    /* The interfaces have to be loaded before the channels follow them. */
    load_interfaces(client);
    channels_follow_interfaces(client);
}

/* Reads the new interface list into a table of its own and compares it with the current one, so
   that a repeated, identical event neither restarts the channels nor calls the application. */
static void handle_interfaces_event(conmon_client_t *client, const uint8_t *data, size_t length)
{
    conmon_server_interfaces_t table;
    if (conmon_get_h16(data) < 0x1200)
        read_interfaces(&table, data, length, conmon_get_h16(data + 10), 12, 88, AUD_TRUE);
    else
        read_interfaces(&table, data, length, conmon_get_h16(data + 10), conmon_get_h16(data + 14),
                        conmon_get_h16(data + 12), AUD_FALSE);
    if (memcmp(&table, &client->server_interfaces, sizeof table) == 0)
        return;
    client->server_interfaces = table;
    load_interfaces(client);
    channels_follow_interfaces(client);
    /* Called last, so the callback finds the new table, the loaded interfaces and the updated
       channels. */
    if (client->networks_changed)
        client->networks_changed(client);
}

/* Hands a monitoring message from the local server to the handler for its type and direction. The
   message begins at offset at, which is 16 in the plain event and 48 in the named one, where the
   sender's name takes the 32 bytes between. Messages with an unknown type or direction, or without
   a handler, are dropped silently. */
static void dispatch_monitoring(conmon_client_t *client, const uint8_t *data, size_t at,
                                const char *sender)
{
    uint16_t type = conmon_get_h16(data + 10);
    uint16_t direction = conmon_get_h16(data + 12);
    if (type >= CONMON_NUM_CHANNEL_TYPES || direction >= CONMON_NUM_CHANNEL_DIRECTIONS)
        return;
    if (type == CONMON_CHANNEL_TYPE_CONTROL && client->listener) {
        /* The low two bits tell which kind of domain a control message is meant for: 3 passes in a
           managed domain alone, 2 in an ad hoc one alone, and 0 and 1 pass in both. A byte of 0x07
           gives 3, so it is dropped unless the domain is managed. Without a listener the test is
           left out. */
        unsigned required = data[15] & 3;
        if (required == 3 && client->domain_kind != CONMON_DOMAIN_KIND_MANAGED)
            return;
        if (required == 2 && client->domain_kind != CONMON_DOMAIN_KIND_ADHOC)
            return;
    }
    conmon_client_handle_monitoring_message_fn *handler = client->handlers[type][direction];
    if (!handler)
        return;
    const conmon_message_t *message = (const conmon_message_t *)(data + at);
    /* Remembered for the length of the handler call, so that conmon_client_get_device_name can
       name a sender that is not in the subscription table. An empty name is stored as NULL. Both
       fields are cleared afterwards because they point into the receive buffer. */
    client->dispatch_sender = sender && sender[0] ? sender : NULL;
    client->dispatch_message = message;
    handler(client, (conmon_channel_type_t)type, (conmon_channel_direction_t)direction, message,
            &message->body);
    client->dispatch_sender = NULL;
    client->dispatch_message = NULL;
}

/* Passes on a monitoring message given as plain bytes, in the same way as dispatch_monitoring but
   without the control message test. A message shorter than its head or longer than
   conmon_message_t is dropped. */
void conmon_client_deliver_monitoring(conmon_client_t *client, uint16_t type, uint16_t direction,
                                      const uint8_t *bytes, uint16_t length, const char *sender)
{
    if (type >= CONMON_NUM_CHANNEL_TYPES || direction >= CONMON_NUM_CHANNEL_DIRECTIONS
        || length < CONMON_MESSAGE_HEAD_SIZE || length > sizeof(conmon_message_t))
        return;
    conmon_client_handle_monitoring_message_fn *handler = client->handlers[type][direction];
    if (!handler)
        return;
    /* copied, so that the handler reads a whole, aligned message */
    conmon_message_t message;
    /* Bytes past length read as zero in the handler, not as old stack contents. The copy is gone
       when this function returns, so a handler must copy what it wants to keep. */
    memset(&message, 0, sizeof message);
    memcpy(&message, bytes, length);
    client->dispatch_sender = sender && sender[0] ? sender : NULL;
    client->dispatch_message = &message;
    handler(client, (conmon_channel_type_t)type, (conmon_channel_direction_t)direction, &message,
            &message.body);
    client->dispatch_sender = NULL;
    client->dispatch_message = NULL;
}

/* An unchanged own name or text is ignored. */
static void store_if_changed(conmon_client_t *client, char *field, size_t size, const uint8_t *data,
                             conmon_client_event_fn *changed)
{
    /* The buffer serves both name and text, so size must not exceed CONMON_DEVICE_TEXT_LENGTH. */
    char text[CONMON_DEVICE_TEXT_LENGTH];
    copy_text(text, size, data);
    if (strcmp(text, field) == 0)
        return;
    /* Stored before the callback runs, so that the getters already return the new value inside it. */
    memcpy(field, text, size);
    if (changed)
        changed(client);
}

/* Sorts an event from the local server by its code at offset 6; codes it doesn't know are ignored.
   Application callbacks and handlers run from inside this call, with in_event set. */
void conmon_client_handle_local_event_message(conmon_client_t *client, const uint8_t *data,
                                              size_t length)
{
    client->in_event = AUD_TRUE;
    switch (conmon_get_h16(data + 6)) {
    case CONMON_LOCAL_EV_INTERFACES:
        handle_interfaces_event(client, data, length);
        break;
    case CONMON_LOCAL_EV_DEVICE_NAME:
        store_if_changed(client, client->own_name, sizeof client->own_name, data + 10,
                         client->name_changed);
        break;
    case CONMON_LOCAL_EV_DEVICE_TEXT:
        store_if_changed(client, client->own_text, sizeof client->own_text, data + 10,
                         client->text_changed);
        break;
    case CONMON_LOCAL_EV_MONITORING:
        dispatch_monitoring(client, data, 16, NULL);
        break;
    case CONMON_LOCAL_EV_MONITORING_NAMED:
        dispatch_monitoring(client, data, 48, (const char *)data + 16);
        break;
    case CONMON_LOCAL_EV_SUBSCRIPTIONS:
        conmon_client_apply_status_list(client, data, length);
        break;
    default:
        break;
    }
    client->in_event = AUD_FALSE;
    /* Done for each event, also an ignored one, so the derived state is fresh before the next
       request looks at it. */
    conmon_client_update_state(client);
}

/* --- subscription status lists ------------------------------------------------------- */

static void read_status_entry(conmon_device_status_t *entry, const uint8_t *p, uint16_t version)
{
    /* Fields the layout lacks stay zero, and conmon_client_apply_status_list can compare whole
       entries with memcmp. */
    memset(entry, 0, sizeof *entry);
    if (version < 0x1100) {
        entry->channel_type = conmon_get_h16(p);
        copy_text(entry->device_name, sizeof entry->device_name, p + 2);
        entry->status = conmon_get_h16(p + 34);
        memcpy(entry->source.id.data, p + 36, 8);
        entry->source.process = conmon_get_h16(p + 44);
        entry->flags = conmon_get_h16(p + 46);
        return;
    }
    entry->flags = conmon_get_h32(p);
    entry->channel_type = conmon_get_h16(p + 4);
    copy_text(entry->device_name, sizeof entry->device_name, p + 6);
    entry->word = conmon_get_h16(p + 38);
    memcpy(entry->source.id.data, p + 40, 8);
    entry->source.process = conmon_get_h16(p + 48);
    uint16_t count = conmon_get_h16(p + 50);
    /* Each address takes 6 bytes, 4 for the address and 2 for the port, starting at 54. The count
       is cut to CONMON_MAX_NETWORKS so that neither the array nor the address area, which ends at
       the status at offset 66, is overrun. */
    entry->addresses.count = count < CONMON_MAX_NETWORKS ? count : CONMON_MAX_NETWORKS;
    entry->addresses.mask = conmon_get_h16(p + 52);
    for (unsigned i = 0; i < entry->addresses.count; i++) {
        memcpy(&entry->addresses.addresses[i].address, p + 54 + i * 6, 4);
        entry->addresses.addresses[i].port = conmon_get_h16(p + 58 + i * 6);
    }
    entry->status = conmon_get_h16(p + 66);
    if (version >= 0x1300) {
        entry->word_a = conmon_get_h16(p + 68);
        entry->word_b = conmon_get_h16(p + 70);
    } else {
        /* Below 0x1300 the two words are not read, so their flags are removed; otherwise the zeros
           would pass for real values. */
        entry->flags &= ~(uint32_t)(CONMON_STATUS_FLAG_WORD_A | CONMON_STATUS_FLAG_WORD_B);
    }
}

/* Merges a list of subscription states into the client. A global list replaces the contents of
   client->global; an ordinary one updates the subscription table entry by entry and reports the
   changed slots in one callback. Entries that the list doesn't mention stay as they are. */
aud_error_t conmon_client_apply_status_list(conmon_client_t *client, const uint8_t *data,
                                            size_t length)
{
    uint16_t version = conmon_get_h16(data);
    if (length < 12)
        return AUD_ERR_INVALIDDATA;
    size_t count = conmon_get_h16(data + 10);
    size_t first = version < 0x1100 ? 12 : 16;
    size_t size = version < 0x1100 ? 48 : 72;
    /* From 0x1100 on, a zero at offset 12 marks the global list. Older versions have no such
       field; their entries begin at 12. */
    aud_bool_t global = version >= 0x1100 && length >= 14 && conmon_get_h16(data + 12) == 0;
    /* The whole list is refused if it doesn't fit, before anything is changed. At version 0x1200
       two entries need 16 + 2 * 72 = 160 bytes; at 0x1000 they need 12 + 2 * 48 = 108. */
    if (length < first + count * size)
        return AUD_ERR_INVALIDDATA;
    if (global) {
        /* Global entries are passed over, without an error, until global_status_answered is set. */
        if (!client->global_status_answered)
            return AUD_SUCCESS;
        status_table_clear(&client->global);
        for (size_t i = 0; i < count && i < client->global.count; i++)
            read_status_entry(&client->global.entries[i], data + first + i * size, version);
        return AUD_SUCCESS;
    }
    const conmon_device_status_t *changes[CONMON_STATUS_TABLE_SIZE];
    unsigned num_changes = 0;
    aud_error_t result = AUD_SUCCESS;
    for (size_t i = 0; i < count; i++) {
        conmon_device_status_t entry;
        read_status_entry(&entry, data + first + i * size, version);
        conmon_device_status_t *slot = NULL, *free_slot = NULL;
        for (unsigned k = 0; k < client->subscriptions.count; k++) {
            conmon_device_status_t *s = &client->subscriptions.entries[k];
            /* The first free slot is only noted and the search goes on, because the matching entry
               may sit further back; stopping here would store the same subscription twice. Names
               are compared without regard to case. */
            if (!status_entry_in_use(s)) {
                if (!free_slot)
                    free_slot = s;
            } else if (s->channel_type == entry.channel_type &&
                       aud_strcasecmp(s->device_name, entry.device_name) == 0) {
                slot = s;
                break;
            }
        }
        if (!slot) {
            if (!free_slot) {
                /* A full table doesn't end the loop: later entries may match slots that already
                   exist. The error is returned at the end, after the changes that did fit have
                   been reported. */
                result = AUD_ERR_NOBUFS;
                continue;
            }
            slot = free_slot;
        } else if (memcmp(slot, &entry, sizeof entry) == 0) {
            continue;
        }
        *slot = entry;
        if (num_changes < CONMON_STATUS_TABLE_SIZE)
            changes[num_changes++] = slot;
    }
    /* The list of pointers lives on the stack and is good for the length of the call, and the
       pointers lead into the live table, whose slots later events overwrite. */
    if (num_changes && client->subscriptions_changed)
        client->subscriptions_changed(client, num_changes, changes);
    return result;
}

/* --- channels and the domain --------------------------------------------------------- */

static void on_channel_message(conmon_channel_t *channel, conmon_channel_type_t type,
                               const conmon_message_t *message, uint16_t length, void *context)
{
    (void)channel;
    (void)length;
    conmon_client_t *client = context;
    conmon_source_t source;
    conmon_message_get_source(message, &source);
    conmon_channel_direction_t direction = source_equal(&source, &client->own_source)
                                               ? CONMON_CHANNEL_DIRECTION_TX
                                               : CONMON_CHANNEL_DIRECTION_RX;
    conmon_client_handle_monitoring_message_fn *handler = client->handlers[type][direction];
    if (handler)
        handler(client, type, direction, message, &message->body);
}

/* True when the config asks to follow a domain and names a managed one. It looks at the configured
   domain, not at the current one. */
static aud_bool_t follows_managed_domain(const conmon_client_t *client)
{
    return client->config.follow_domain &&
           domain_kind_of(&client->config.domain) == CONMON_DOMAIN_KIND_MANAGED;
}

/* Keeps the client in step with its domain. At the start of a change the remote state is thrown
   away, after it the remote path and the channels are set up for the new kind, and a change of
   connection tells the remote path whether it is up. In each case the derived state is computed
   again at the end. */
static void on_domain_event(dcl_domain_listener *listener, const dcl_domain_event_t *event)
{
    conmon_client_t *client = dcl_domain_listener_get_context(listener);
    if (!client)
        return;
    switch (event->event) {
    case DCL_DOMAIN_EVENT_CHANGING:
        /* A client made to follow a managed domain asks the local server to drop its remote state
           too, if the local link is not down. A failure is merely logged, since the change goes on
           regardless. */
        if (follows_managed_domain(client) && client->local.state != CONMON_CLIENT_NO_CONNECTION) {
            conmon_local_message_t message;
            conmon_local_message_begin(&message, client->protocol_version,
                                       CONMON_LOCAL_OP_CLEAR_REMOTE);
            /* The length is written into the header by hand here, because this message is begun
               directly and not made by one of the build functions. */
            conmon_put_h16(message.data + 2, message.length);
            aud_error_t result = conmon_client_local_send_request(&client->local, NULL, &message, NULL);
            if (result != AUD_SUCCESS) {
                char text[AUD_ERROR_MESSAGE_SIZE];
                aud_log_printf(client_log(client), AUD_LOG_DEBUG,
                               "%s: error sending CLEAR_REMOTE message: %s",
                               "conmon_client_adhoc_on_domain_changing", aud_error_message(result, text));
            }
        }
        clear_remote_state(client);
        conmon_client_remote_reset(client->remote);
        break;
    case DCL_DOMAIN_EVENT_CHANGED:
        /* Needed before the lines below, which read domain_kind and would otherwise act on the
           domain that was just left. The call after the switch comes too late for them. */
        conmon_client_update_state(client);
        if (client->remote && client->domain_kind == CONMON_DOMAIN_KIND_MANAGED)
            (void)conmon_client_remote_register(client->remote);
        if (client->channels) {
            aud_bool_t adhoc = client->domain_kind == CONMON_DOMAIN_KIND_ADHOC;
            conmon_channels_set_adhoc(client->channels, adhoc);
            /* The serial and vendor broadcast channels work by multicast and are switched on in an
               ad hoc domain alone. */
            conmon_channels_set_enabled(client->channels, CONMON_CHANNEL_TYPE_SERIAL, adhoc);
            conmon_channels_set_enabled(client->channels, CONMON_CHANNEL_TYPE_VENDOR_BROADCAST, adhoc);
        }
        break;
    case DCL_DOMAIN_EVENT_CONNECTION:
        /* A managed domain without its connection has lost its registrations, so they are
           forgotten here as well; they are not restored when the connection comes back. */
        if (client->domain_kind == CONMON_DOMAIN_KIND_MANAGED &&
            dcl_domain_listener_get_connection_state(listener) != DCL_DOMAIN_CONNECTION_UP)
            clear_remote_state(client);
        conmon_client_remote_on_connection(client->remote, event->connection_state
                                                               == DCL_DOMAIN_CONNECTION_UP);
        break;
    default:
        break;
    }
    conmon_client_update_state(client);
}

/* Creates the channels the config allows and gives each one its port or group, its limit per pass
   and on_channel_message as handler. It needs domain_kind and both status tables, so
   conmon_client_new_on_env calls it last. After a failure the channels stay in the client for
   conmon_client_delete to remove. */
static aud_error_t create_channels(conmon_client_t *client)
{
    const conmon_client_config_t *config = &client->config;
    /* The mask 0xA2 lets through types 1, 5 and 7. A configured mask of 0x06, for types 1 and 2,
       becomes 0x02, so type 2 gets no channel here although requests for it still pass
       type_configured. */
    client->channels = conmon_channels_new(client->env, client->interfaces,
                                           &client->server_interfaces,
                                           config->channel_type_mask & METERING_CHANNEL_MASK, AUD_FALSE);
    if (!client->channels)
        return AUD_ERR_NOMEMORY;
    /* The own source is unknown until the connect response arrives. */
    conmon_channels_set_own_source(client->channels, NULL);
    conmon_channels_set_adhoc(client->channels, client->domain_kind == CONMON_DOMAIN_KIND_ADHOC);
    for (unsigned t = 0; t < CONMON_NUM_CHANNEL_TYPES; t++) {
        conmon_channel_t *channel = conmon_channels_get(client->channels, (conmon_channel_type_t)t);
        /* A type that was masked out has no channel, and there is nothing to set up for it. */
        if (!channel)
            continue;
        aud_error_t result = AUD_SUCCESS;
        if (t == CONMON_CHANNEL_TYPE_METERING) {
            result = conmon_channel_initialise_remote_unicast(channel, (uint16_t)config->metering_port,
                                                              &client->subscriptions, &client->global);
            /* With ignore_channel_errors set, a metering channel that can't be opened doesn't
               prevent the client from being made. The loop goes on and still gives the channel its
               handler. */
            if (result != AUD_SUCCESS && !config->ignore_channel_errors)
                return result;
        } else if (t == CONMON_CHANNEL_TYPE_SERIAL) {
            conmon_channel_initialise_remote_multicast(channel, CONMON_SERIAL_PORT,
                                                       htonl(CONMON_SERIAL_GROUP));
        } else if (t == CONMON_CHANNEL_TYPE_VENDOR_BROADCAST) {
            aud_socket_address_t group;
            aud_socket_address_init(&group, config->vendor_broadcast_address, 0);
            /* A vendor broadcast address that is not multicast, such as zero when none was
               configured, leaves the channel without a group. */
            if (aud_socket_address_is_multicast(&group))
                conmon_channel_initialise_remote_multicast(channel, CONMON_VENDOR_BROADCAST_PORT,
                                                           config->vendor_broadcast_address);
        }
        conmon_channel_set_max_per_pass(channel, config->max_per_pass[t]);
        conmon_channel_set_handler(channel, on_channel_message, client);
        if (t == CONMON_CHANNEL_TYPE_SERIAL || t == CONMON_CHANNEL_TYPE_VENDOR_BROADCAST)
            conmon_channels_set_enabled(client->channels, (conmon_channel_type_t)t,
                                        client->domain_kind == CONMON_DOMAIN_KIND_ADHOC);
    }
    return AUD_SUCCESS;
}

/* --- life cycle ---------------------------------------------------------------------- */

aud_error_t conmon_client_new(dcl_t *dcl, const conmon_client_config_t *config,
                              conmon_client_t **client)
{
    if (!dcl)
        return AUD_ERR_INVALIDPARAMETER;
    aud_env_t *env = dcl_get_env(dcl);
    dcl_domain_core *core = dcl_get_domain_core(dcl);
    if (!env || !core)
        return AUD_ERR_INVALIDDATA;
    uint32_t mode = core->ops.get_mode ? core->ops.get_mode(core->ops.context) : 0;
    if (mode != 1 && mode != DCL_DOMAIN_MODE_HANDLER)
        return AUD_ERR_INVALIDDATA;
    return conmon_client_new_on_env(env, core, config, client);
}

/* Builds the client step by step, with result carrying the first failure past the later steps to a
   single exit that deletes the half-built client. The core may be NULL; the client then works with
   the local server alone, as in an ad hoc domain. *out is written on success and not otherwise. */
aud_error_t conmon_client_new_on_env(aud_env_t *env, dcl_domain_core *core,
                                     const conmon_client_config_t *config,
                                     conmon_client_t **out)
{
    if (!env || !config || !out)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_client_t *client = calloc(1, sizeof *client);
    if (!client)
        return AUD_ERR_NOMEMORY;
    client->env = env;
    client->config = *config;
    /* The caller may have filled in the name by hand, so its end is made certain. */
    client->config.name[sizeof client->config.name - 1] = '\0';
    client->protocol_version = (uint16_t)config->protocol_version;
    client->max_requests = CONMON_DEFAULT_MAX_REQUESTS;
    client->local.env = env;
    client->local.client = client;
    /* Calloc leaves the socket at 0, which is a valid descriptor, so it must be marked invalid
       before conmon_client_delete can be reached. */
    client->local.sock = AUD_SOCKET_INVALID;
    aud_error_t result = AUD_SUCCESS;
    if (core) {
        client->listener = dcl_domain_listener_new(core, client, on_domain_event,
                                                   conmon_client_remote_handle_message);
        if (!client->listener)
            result = AUD_ERR_NOMEMORY;
        else if (config->follow_domain)
            result = dcl_domain_listener_set_domain(client->listener, &config->domain);
        /* The remote path is made when the listener has a DDP endpoint. Without one client->remote
           stays NULL, and requests that need it return AUD_ERR_NOTSUPPORTED. */
        if (result == AUD_SUCCESS && client->listener
            && dcl_domain_listener_get_ddp_endpoint(client->listener))
            result = conmon_client_remote_new(client, &client->remote);
    }
    /* Must come before create_channels, which reads domain_kind to decide what to enable. */
    conmon_client_update_state(client);
    client->subscriptions.count = CONMON_STATUS_TABLE_SIZE;
    client->global.count = CONMON_STATUS_TABLE_SIZE;
    if (result == AUD_SUCCESS) {
        client->subscriptions.entries = calloc(CONMON_STATUS_TABLE_SIZE, sizeof(conmon_device_status_t));
        client->global.entries = calloc(CONMON_STATUS_TABLE_SIZE, sizeof(conmon_device_status_t));
        if (!client->subscriptions.entries || !client->global.entries)
            result = AUD_ERR_NOMEMORY;
    }
    aud_event_loop_t *loop = aud_env_get_event_loop(env);
    /* With an event loop a timer expires the requests; without one the application has to call
       conmon_client_process_sockets regularly. */
    if (result == AUD_SUCCESS && loop)
        result = aud_timer_new(loop, on_expiry_timer, client, &client->expiry_timer);
    if (result == AUD_SUCCESS)
        result = create_channels(client);
    if (result != AUD_SUCCESS) {
        conmon_client_delete(client);
        return result;
    }
    /* Enabled once the tables, the timer and the channels exist, because on_domain_event works on
       them. */
    if (client->listener)
        dcl_domain_listener_set_enabled(client->listener, AUD_TRUE);
    /* Made inside a managed domain: register with it now, not only at the next change. */
    if (client->remote && client->domain_kind == CONMON_DOMAIN_KIND_MANAGED)
        (void)conmon_client_remote_register(client->remote);
    *out = client;
    return AUD_SUCCESS;
}

/* Disconnects and removes the remote path first, while the request table and the channels they may
   refer to are still there, and frees the client itself last. It also takes a client that
   conmon_client_new_on_env left half built. The client must not be used afterwards, not even from
   a callback. */
aud_error_t conmon_client_delete(conmon_client_t *client)
{
    if (!client)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_client_local_disconnect(&client->local);
    conmon_client_remote_delete(client->remote);
    client->remote = NULL;
    free(client->requests);
    free(client->subscriptions.entries);
    free(client->global.entries);
    conmon_channels_delete(client->channels);
    if (client->expiry_timer)
        aud_timer_delete(client->expiry_timer);
    if (client->listener)
        dcl_domain_listener_delete(client->listener);
    free(client);
    return AUD_SUCCESS;
}

/* Starts the connection to the local server and returns at once with the result of starting it;
   the outcome arrives through the callback. The id stored in request is set on success alone. */
aud_error_t conmon_client_connect(conmon_client_t *client, conmon_client_response_fn *callback,
                                  conmon_client_request_id_t *request)
{
    if (!client)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t result = conmon_client_local_connect(&client->local, callback);
    if (result == AUD_SUCCESS && request)
        *request = client->local.connect_id;
    return result;
}

aud_error_t conmon_client_disconnect(conmon_client_t *client)
{
    if (!client)
        return AUD_ERR_INVALIDSTATE;
    conmon_client_local_disconnect(&client->local);
    return AUD_SUCCESS;
}

/* Does one round of work for a client without an event loop: reads the local socket, processes the
   channels and expires requests. With a loop it returns AUD_ERR_NOTSUPPORTED, as the loop does
   this work. */
aud_error_t conmon_client_process_sockets(conmon_client_t *client)
{
    if (!client)
        return AUD_ERR_INVALIDPARAMETER;
    if (aud_env_get_event_loop(client->env))
        return AUD_ERR_NOTSUPPORTED;
    size_t length = sizeof client->buffer;
    aud_error_t result = conmon_client_local_read(&client->local, client->buffer, &length);
    /* A successful read may bring no data, and then there is nothing to process. */
    if (result == AUD_SUCCESS && length)
        conmon_client_local_process(&client->local, client->buffer, length);
    aud_error_t channels = conmon_channels_process(client->channels);
    /* Channel errors are logged and not returned: the result speaks for the local link alone, and
       expiry goes ahead in both cases. */
    if (channels != AUD_SUCCESS) {
        char text[AUD_ERROR_MESSAGE_SIZE];
        aud_log_printf(client_log(client), AUD_LOG_ERROR, "%s: Error processing channels: %s",
                       "conmon_client_process_sockets", aud_error_message(channels, text));
    }
    aud_time_t now;
    aud_time_now(&now);
    conmon_client_expire_requests(client, &now);
    return result;
}

/* Returns the size in force, which may differ from the one asked for: a size of 0 is ignored, and
   so is a change after the first request has allocated the table. Call it before connecting. */
unsigned int conmon_client_set_max_requests(conmon_client_t *client, unsigned int size)
{
    if (!client)
        return 0;
    if (!client->requests && size)
        client->max_requests = size;
    return client->max_requests;
}

void conmon_client_set_context(conmon_client_t *client, void *context)
{
    if (client)
        client->context = context;
}

void *conmon_client_get_context(const conmon_client_t *client)
{
    return client ? client->context : NULL;
}

void conmon_client_set_networks_changed_callback(conmon_client_t *client,
                                                 conmon_client_event_fn *callback)
{
    if (client)
        client->networks_changed = callback;
}

void conmon_client_set_device_name_changed_callback(conmon_client_t *client,
                                                    conmon_client_event_fn *callback)
{
    if (client)
        client->name_changed = callback;
}

void conmon_client_set_device_text_changed_callback(conmon_client_t *client,
                                                    conmon_client_event_fn *callback)
{
    if (client)
        client->text_changed = callback;
}

void conmon_client_set_subscriptions_changed_callback(
    conmon_client_t *client, conmon_client_subscriptions_changed_fn *callback)
{
    if (client)
        client->subscriptions_changed = callback;
}

/* --- queries ------------------------------------------------------------------------- */

conmon_client_state_t conmon_client_state(const conmon_client_t *client)
{
    return client ? conmon_client_local_get_state(&client->local) : CONMON_CLIENT_NO_CONNECTION;
}

aud_bool_t conmon_client_is_local_ready(const conmon_client_t *client)
{
    return client && client->local_ready;
}

aud_bool_t conmon_client_is_remote_ready(const conmon_client_t *client)
{
    return client && client->remote_ready;
}

/* Gives NULL unless the local link is connected. A server below version 0x1400 sends no version,
   and the result then holds zeros. */
const conmon_server_version_t *conmon_client_get_server_version(const conmon_client_t *client)
{
    return client && client->local.state == CONMON_CLIENT_CONNECTED ? &client->server_version
                                                                    : NULL;
}

const conmon_source_t *conmon_client_get_source(const conmon_client_t *client)
{
    return client && client->local.state == CONMON_CLIENT_CONNECTED ? &client->own_source : NULL;
}

/* Points to the client's own buffer, which changes with the next name event and is emptied by
   conmon_client_reset; copy the name to keep it. */
const char *conmon_client_get_own_device_name(const conmon_client_t *client)
{
    return client ? client->own_name : NULL;
}

const char *conmon_client_get_own_device_text(const conmon_client_t *client)
{
    return client ? client->own_text : NULL;
}

/* Looks for the name of a source in three places: the client itself, the subscription table, and
   last the sender of the message being handled. NULL means that none of them knows it. The result
   points into the client, or into the received message in the last case, so it should be copied if
   it is needed after the handler. */
const char *conmon_client_get_device_name(const conmon_client_t *client,
                                          const conmon_source_t *source)
{
    if (!client || !source)
        return NULL;
    if (client->local.state == CONMON_CLIENT_CONNECTED && source_equal(source, &client->own_source))
        return client->own_name;
    for (unsigned i = 0; i < client->subscriptions.count; i++) {
        const conmon_device_status_t *s = &client->subscriptions.entries[i];
        /* The id alone is compared, as the name belongs to the device and not to one of its
           processes. Entries without the source flag are passed over, since their id holds no
           source. */
        if (status_entry_in_use(s) && (s->flags & CONMON_STATUS_FLAG_SOURCE) &&
            memcmp(s->source.id.data, source->id.data, sizeof source->id.data) == 0)
            return s->device_name;
    }
    if (client->dispatch_sender && client->dispatch_message) {
        conmon_source_t sender;
        conmon_message_get_source(client->dispatch_message, &sender);
        if (source_equal(&sender, source))
            return client->dispatch_sender;
    }
    return NULL;
}

const conmon_status_table_t *conmon_client_get_subscriptions(const conmon_client_t *client)
{
    return client ? &client->subscriptions : NULL;
}

/* Finds the slot for a type and device name, without regard to case. A NULL name is treated as the
   empty one. Slots whose word is not zero are passed over, so a subscription can be in the table
   and still not be found here. */
const conmon_device_status_t *conmon_client_find_subscription(const conmon_client_t *client,
                                                              conmon_channel_type_t type,
                                                              const char *device_name)
{
    if (!client)
        return NULL;
    const char *name = device_name ? device_name : "";
    for (unsigned i = 0; i < client->subscriptions.count; i++) {
        const conmon_device_status_t *s = &client->subscriptions.entries[i];
        if (status_entry_in_use(s) && s->channel_type == type && s->word == 0 &&
            aud_strcasecmp(s->device_name, name) == 0)
            return s;
    }
    return NULL;
}

uint16_t conmon_client_get_metering_port(const conmon_client_t *client)
{
    return client ? conmon_channel_get_port(conmon_channels_get(client->channels,
                                                                CONMON_CHANNEL_TYPE_METERING))
                  : 0;
}

/* --- requests ------------------------------------------------------------------------ */

static aud_bool_t type_configured(const conmon_client_t *client, conmon_channel_type_t type,
                                  const char *fn)
{
    /* The range test comes first because the type is used as a shift count here and as an array
       index by the callers. */
    if ((unsigned)type < CONMON_NUM_CHANNEL_TYPES && (client->config.channel_type_mask & (1u << type)))
        return AUD_TRUE;
    aud_log_printf(client_log(client), AUD_LOG_ERROR, "%s: not initialised", fn);
    return AUD_FALSE;
}

/* Passes the result through unchanged, so that each way out of a request function logs its end and
   returns in one statement. */
static aud_error_t finish(const conmon_client_t *client, const char *fn, aud_error_t result)
{
    aud_log_printf(client_log(client), AUD_LOG_DEBUG, "%s: finished", fn);
    return result;
}

/* The start of a request about one channel type: logs, clears the id, checks the type. */
static aud_error_t begin_typed_request(const conmon_client_t *client,
                                       conmon_client_request_id_t *request,
                                       conmon_channel_type_t type, const char *fn)
{
    aud_log_printf(client_log(client), AUD_LOG_DEBUG, "%s: starting", fn);
    /* Cleared before the first check that can fail, so a caller never takes an old id for that of
       a pending request. */
    if (request)
        *request = CONMON_CLIENT_NULL_REQ_ID;
    return type_configured(client, type, fn) ? AUD_SUCCESS : AUD_ERR_NOTINITIALISED;
}

/* Stores the handler for one type and direction and, where needed, asks the local server or the
   managed domain to send such messages. A NULL handler takes the registration back. A result of
   AUD_SUCCESS with a null request id means that nothing was sent and the callback will not be
   called. */
aud_error_t conmon_client_register_monitoring_messages(
    conmon_client_t *client, conmon_client_response_fn *callback,
    conmon_client_request_id_t *request, conmon_channel_type_t type,
    conmon_channel_direction_t direction, conmon_client_handle_monitoring_message_fn *handler)
{
    static const char *fn = "conmon_client_register_monitoring_messages";
    if (!client)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t result = begin_typed_request(client, request, type, fn);
    if (result != AUD_SUCCESS)
        return finish(client, fn, result);
    if ((unsigned)direction >= CONMON_NUM_CHANNEL_DIRECTIONS)
        return finish(client, fn, AUD_ERR_INVALIDPARAMETER);
    aud_bool_t managed = client->domain_kind == CONMON_DOMAIN_KIND_MANAGED;
    aud_bool_t adhoc = client->domain_kind == CONMON_DOMAIN_KIND_ADHOC;
    /* Receiving depends on the kind of domain, which decides where the request goes; transmit
       registrations go to the local server and need no known domain. */
    if (direction == CONMON_CHANNEL_DIRECTION_RX && client->domain_kind == CONMON_DOMAIN_KIND_UNKNOWN)
        return finish(client, fn, AUD_ERR_INVALIDSTATE);
    /* In handler mode within a managed domain the local server is not used for monitoring, so what
       would have to go there is refused. */
    if (client->listener &&
        dcl_domain_listener_get_mode(client->listener) == DCL_DOMAIN_MODE_HANDLER && managed &&
        (direction == CONMON_CHANNEL_DIRECTION_TX || type == CONMON_CHANNEL_TYPE_LOCAL))
        return finish(client, fn, AUD_ERR_INVALIDSTATE);
    /* Stored before the request goes out, so that a message arriving ahead of the answer already
       finds its handler. */
    client->handlers[type][direction] = handler;
    /* In these cases the stored handler is enough and no request is made. */
    if ((type == CONMON_CHANNEL_TYPE_SERIAL || type == CONMON_CHANNEL_TYPE_VENDOR_BROADCAST) &&
        (direction == CONMON_CHANNEL_DIRECTION_TX || adhoc))
        return finish(client, fn, AUD_SUCCESS);
    /* Receiving outside an ad hoc domain goes over the remote path. The rest, transmit in each
       domain and receive in an ad hoc one, falls through to the local server. */
    if (direction != CONMON_CHANNEL_DIRECTION_TX && !adhoc) {
        if (!managed || !client->remote)
            return finish(client, fn, AUD_ERR_NOTSUPPORTED);
        uint16_t remote_port = type == CONMON_CHANNEL_TYPE_METERING ? conmon_client_get_metering_port(client) : 0;
        return finish(client, fn,
                      conmon_client_remote_register_monitoring_messages(
                          client->remote, callback, request, (uint16_t)type, 1, remote_port,
                          handler != NULL));
    }
    /* A port goes along with metering registrations alone, since metering has a channel of its own
       to receive on; the other types send 0, as does a removal. */
    uint16_t port = handler && type == CONMON_CHANNEL_TYPE_METERING ? conmon_client_get_metering_port(client) : 0;
    conmon_local_message_t message;
    conmon_local_build_register(&message, client->protocol_version, handler != NULL, (uint16_t)type,
                                (uint16_t)direction, port);
    return finish(client, fn, conmon_client_local_send_request(&client->local, callback, &message, request));
}

/* Common part of subscribing and unsubscribing. A managed domain is served by the remote path, an
   ad hoc one by the local server, and an unknown one is refused with AUD_ERR_INVALIDSTATE. The
   empty name stands for a global subscription; the public functions for single devices turn it
   away beforehand. */
static aud_error_t subscribe(conmon_client_t *client, conmon_client_response_fn *callback,
                             conmon_client_request_id_t *request, conmon_channel_type_t type,
                             const char *device_name, aud_bool_t on, const char *fn)
{
    if (!client)
        return AUD_ERR_INVALIDPARAMETER;
    aud_error_t result = begin_typed_request(client, request, type, fn);
    if (result != AUD_SUCCESS)
        return finish(client, fn, result);
    /* The name and its terminator must fit in CONMON_CLIENT_NAME_LENGTH, so a name of exactly that
       length is already too long. */
    if (!device_name || strlen(device_name) >= CONMON_CLIENT_NAME_LENGTH)
        return finish(client, fn, AUD_ERR_INVALIDPARAMETER);
    if (client->domain_kind == CONMON_DOMAIN_KIND_MANAGED) {
        if (!client->remote)
            return finish(client, fn, AUD_ERR_NOTSUPPORTED);
        uint16_t remote_port = on && type == CONMON_CHANNEL_TYPE_METERING ? conmon_client_get_metering_port(client) : 0;
        return finish(client, fn, conmon_client_remote_subscribe(client->remote, callback, request,
                                                                 (uint16_t)type, device_name,
                                                                 remote_port, on));
    }
    if (client->domain_kind != CONMON_DOMAIN_KIND_ADHOC)
        return finish(client, fn, AUD_ERR_INVALIDSTATE);
    /* When unsubscribing, the matching slots are emptied at once and not when the server answers,
       so the table no longer shows the device even if sending then fails. The
       subscriptions_changed callback is not called for this. */
    if (!on) {
        for (unsigned i = 0; i < client->subscriptions.count; i++) {
            conmon_device_status_t *s = &client->subscriptions.entries[i];
            if (status_entry_in_use(s) && s->channel_type == type &&
                aud_strcasecmp(s->device_name, device_name) == 0)
                memset(s, 0, sizeof *s);
        }
    }
    uint16_t port = on && type == CONMON_CHANNEL_TYPE_METERING ? conmon_client_get_metering_port(client) : 0;
    conmon_local_message_t message;
    result = conmon_local_build_subscribe(&message, client->protocol_version, on,
                                                      (uint16_t)type, port, device_name);
    if (result == AUD_SUCCESS)
        result = conmon_client_local_send_request(&client->local, callback, &message, request);
    return finish(client, fn, result);
}

aud_error_t conmon_client_subscribe(conmon_client_t *client, conmon_client_response_fn *callback,
                                    conmon_client_request_id_t *request,
                                    conmon_channel_type_t type, const char *device_name)
{
    /* An empty name would turn into a global subscription in subscribe, so it is refused here. A
       NULL name goes on and is refused there, after the request id has been cleared. */
    if (device_name && !device_name[0])
        return AUD_ERR_INVALIDPARAMETER;
    return subscribe(client, callback, request, type, device_name, AUD_TRUE, "conmon_client_subscribe");
}

aud_error_t conmon_client_unsubscribe(conmon_client_t *client,
                                      conmon_client_response_fn *callback,
                                      conmon_client_request_id_t *request,
                                      conmon_channel_type_t type, const char *device_name)
{
    if (device_name && !device_name[0])
        return AUD_ERR_INVALIDPARAMETER;
    return subscribe(client, callback, request, type, device_name, AUD_FALSE,
                     "conmon_client_unsubscribe");
}

aud_error_t conmon_client_subscribe_global(conmon_client_t *client,
                                           conmon_client_response_fn *callback,
                                           conmon_client_request_id_t *request,
                                           conmon_channel_type_t type)
{
    if (!client)
        return AUD_ERR_INVALIDPARAMETER;
    /* Without a known domain there is nowhere to send it: say so rather than wait forever. */
    aud_error_t result = subscribe(client, callback, request, type, "", AUD_TRUE,
                                   "conmon_client_subscribe_global");
    /* The type is known to be in range here, because subscribe has checked it. The mark means that
       the request was sent, not that it was answered, and clear_remote_state removes it. */
    if (result == AUD_SUCCESS)
        client->global_subscribed[type] = AUD_TRUE;
    return result;
}

aud_error_t conmon_client_send_control_message(conmon_client_t *client,
                                               conmon_client_response_fn *callback,
                                               conmon_client_request_id_t *request,
                                               const char *device_name, uint16_t message_type,
                                               const conmon_vendor_id_t *vendor_id,
                                               const void *body, uint16_t body_size,
                                               const dante_id64_t *device_id)
{
    return conmon_client_send_control_message_timed(client, callback, request, device_name,
                                                     message_type, vendor_id, body, body_size,
                                                     device_id, NULL);
}

/* Checks a control message and sends it to the local server or over the remote path. A missing or
   empty name, or the client's own, addresses this device and goes to the local server even in a
   managed domain. The timeout is passed to the remote path and device_id to the local one. */
aud_error_t conmon_client_send_control_message_timed(conmon_client_t *client,
                                                     conmon_client_response_fn *callback,
                                                     conmon_client_request_id_t *request,
                                                     const char *device_name, uint16_t message_type,
                                                     const conmon_vendor_id_t *vendor_id,
                                                     const void *body, uint16_t body_size,
                                                     const dante_id64_t *device_id,
                                                     const aud_time_t *timeout)
{
    static const char *fn = "conmon_client_send_control_message";
    if (!client || (!body && body_size))
        return AUD_ERR_INVALIDPARAMETER;
    aud_log_printf(client_log(client), AUD_LOG_DEBUG, "%s: starting", fn);
    if (request)
        *request = CONMON_CLIENT_NULL_REQ_ID;
    if (device_name && strlen(device_name) >= CONMON_CLIENT_NAME_LENGTH)
        return finish(client, fn, AUD_ERR_INVALIDPARAMETER);
    if (client->domain_kind == CONMON_DOMAIN_KIND_UNKNOWN)
        return finish(client, fn, AUD_ERR_INVALIDSTATE);
    /* The limit depends on the domain, so a body accepted in one kind may be refused in another.
       It is refused whole with AUD_ERR_TRUNCATED, never cut short. */
    if (body_size > client->body_limit)
        return finish(client, fn, AUD_ERR_TRUNCATED);
    /* Bodies under the Dante vendor id begin with a fixed head, so anything shorter can't be
       valid. Other vendors' bodies may be of any size up to the limit, including empty. */
    if (conmon_vendor_id_equals(vendor_id, &CONMON_VENDOR_ID_DANTE) &&
        body_size < CONMON_DANTE_BODY_HEAD_SIZE) {
        aud_log_printf(client_log(client), AUD_LOG_ERROR, "%s: message (body) size too small %u\n",
                       fn, body_size);
        return finish(client, fn, AUD_ERR_MSGSIZE);
    }
    aud_bool_t self = !device_name || !device_name[0] ||
                      aud_strcasecmp(device_name, client->own_name) == 0;
    aud_bool_t managed = client->domain_kind == CONMON_DOMAIN_KIND_MANAGED;
    if (client->listener) {
        uint32_t mode = dcl_domain_listener_get_mode(client->listener);
        /* In handler mode within a managed domain there is no local server to address this device
           through, so a message to itself is refused. */
        if (mode == DCL_DOMAIN_MODE_HANDLER && managed && self)
            return finish(client, fn, AUD_ERR_INVALIDSTATE);
        if (mode != 1 && mode != DCL_DOMAIN_MODE_HANDLER)
            return finish(client, fn, AUD_ERR_INVALIDSTATE);
        /* Another device in a managed domain is reached over the remote path alone. In an ad hoc
           domain, and for this device itself, the code goes on to the local server. */
        if (managed && !self) {
            if (!client->remote)
                return finish(client, fn, AUD_ERR_NOTSUPPORTED);
            return finish(client, fn,
                          conmon_client_remote_send_control_message(
                              client->remote, callback, request, device_name, message_type,
                              vendor_id, body, body_size, timeout));
        }
    }
    conmon_local_message_t message;
    /* A NULL name is sent as an empty one, which addresses this device. */
    aud_error_t result = conmon_local_build_control(&message, client->protocol_version, device_id,
                                                    device_name ? device_name : "", message_type,
                                                    vendor_id, body, body_size);
    if (result == AUD_SUCCESS)
        result = conmon_client_local_send_request(&client->local, callback, &message, request);
    return finish(client, fn, result);
}
