/*
 * Keeps a local application registered with a configuration service over loopback UDP and mirrors
 * what it reports: version, selectable interfaces, system state and processes. Requests are built
 * in the single slot of a dgcp2 client; answers, pushed messages and loss of the server come back
 * through on_event, which updates the mirror and hands the callback a mask of changes. The getters
 * read that mirror, guarded by the valid bits. The order of calls is new, an optional port, init,
 * then register, because init opens the socket and fills in the process details that register
 * sends.
 */
#include "dante/cmm_client.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cmm_library.h"

/* Bits of the valid field. A cleared bit makes the matching getter return null while the old
   contents stay in the struct. */
#define VALID_SERVER_INFO 0x1
#define VALID_OPTIONS 0x2
#define VALID_STATE 0x4

/* One instance owns its listener, its dgcp2 client and its socket, and gives them up in
   cmm_client_delete; library and env are borrowed. */
struct cmm_client {
    dcl_t *library;
    dcl_domain_listener *listener;
    aud_env_t *env;
    /* Zero means CMM_DEFAULT_PORT. Read in cmm_client_init, so a later change has no effect on a
       socket that is already open. */
    uint16_t server_port;
    aud_socket_t sock;
    dgcp2_client_t *dgcp2;
    void *context;
    /* The register or set-config request still waiting for its answer, or null. An unregister
       request is never stored here. */
    dgcp2_request_t *pending;
    uint32_t connection_state;
    cmm_client_event_fn callback;
    /* This application's own entry: cmm_client_init sets name and id, while active follows the
       process list sent by the service. */
    cmm_process_t process;
    uint32_t valid;
    cmm_server_info_t server_info;
    cmm_interface_list_t options;
    cmm_system_state_t state;
    cmm_interface_list_t config_buffer;
};

#define LOG(c, level, ...) aud_log_printf(aud_env_get_log((c)->env), level, __VA_ARGS__)

static void on_event(dgcp2_client_t *dgcp2, const dgcp2_client_event_t *event);

const char *cmm_system_status_to_string(uint16_t status)
{
    static const char *const texts[] = {"Unknown", "Ready", "Changing", "Invalid Config",
                                        "Options Changed"};
    return status < sizeof texts / sizeof texts[0] ? texts[status] : "???";
}

/* Returns null when the library has no usable environment, memory runs out or either helper object
   cannot be made. No socket exists yet; that is left to cmm_client_init. */
cmm_client_t *cmm_client_new(dcl_t *library)
{
    /* Comes first because a non-null environment also proves that the domain core exists, which
       cmm_library_new_listener uses without a check of its own. */
    aud_env_t *env = cmm_library_get_env(library);
    if (!env)
        return NULL;
    cmm_client_t *client = calloc(1, sizeof *client);
    if (!client)
        return NULL;
    client->library = library;
    client->env = env;
    /* calloc leaves zero here, which can be a real descriptor, so the field needs the explicit
       invalid value that cmm_client_delete tests for. */
    client->sock = AUD_SOCKET_INVALID;
    client->listener = cmm_library_new_listener(library, client);
    /* One request slot is enough because pending allows a single outstanding request. AUD_TRUE
       selects event-loop mode, so receiving and keepalives run from socket events and timers
       instead of polling. */
    client->dgcp2 = dgcp2_client_new(env, AUD_TRUE, DGCP2_KIND_DGCP2, 1);
    /* One may have failed while the other succeeded, so both are handed to their delete functions;
       dgcp2_client_delete accepts null. */
    if (!client->dgcp2 || !client->listener) {
        dgcp2_client_delete(client->dgcp2);
        dcl_domain_listener_delete(client->listener);
        free(client);
        return NULL;
    }
    /* on_event finds this client through the context, so the context is set before the callback. */
    dgcp2_client_set_context(client->dgcp2, client);
    dgcp2_client_set_event_callback(client->dgcp2, on_event);
    return client;
}

aud_error_t cmm_client_set_port(cmm_client_t *client, uint16_t port)
{
    if (!client)
        return AUD_ERR_INVALIDPARAMETER;
    client->server_port = port;
    return AUD_SUCCESS;
}

void cmm_client_set_context(cmm_client_t *client, void *context)
{
    if (client)
        client->context = context;
}

void *cmm_client_get_context(const cmm_client_t *client)
{
    return client ? client->context : NULL;
}

void cmm_client_set_event_callback(cmm_client_t *client, cmm_client_event_fn callback)
{
    if (client)
        client->callback = callback;
}

/* Prepares the connection but does not announce the process; cmm_client_register does that. If a
   step fails after the socket was opened, the socket stays in client->sock and is closed by
   cmm_client_close or cmm_client_delete. */
aud_error_t cmm_client_init(cmm_client_t *client, const char *process_name)
{
    if (!client || !process_name)
        return AUD_ERR_INVALIDPARAMETER;
    aud_socket_address_t server;
    uint16_t port = client->server_port ? client->server_port : CMM_DEFAULT_PORT;
    aud_socket_address_init(&server, htonl(INADDR_LOOPBACK), port);
    /* Connected, so the kernel drops datagrams from anyone but the service. */
    aud_error_t result = aud_socket_open_connected_udp(&client->sock, &server);
    if (result != AUD_SUCCESS)
        return result;
    LOG(client, AUD_LOG_DEBUG, "%s: opened cmm client socket %d\n", __func__, client->sock);
    /* dgcp2_client_process reads in a loop until the socket reports that nothing is left; a
       blocking socket would hold up the event loop in that last read. */
    result = aud_socket_set_blocking(client->sock, AUD_FALSE);
    /* No server address is passed since the socket is already connected, and keep_state is off, so
       an unregister takes effect without waiting for its answer. */
    if (result == AUD_SUCCESS)
        result = dgcp2_client_initialise(client->dgcp2, NULL, client->sock, AUD_TRUE, AUD_FALSE,
                                         NULL);
    if (result == AUD_SUCCESS) {
        /* The service is given up after 31 seconds of silence. With keepalives at 10, 20 and 30
           seconds, three in a row must go unanswered, the last with one second of grace. */
        aud_time_t send_interval = {10, 0}, receive_timeout = {31, 0};
        result = dgcp2_client_set_keepalives(client->dgcp2, CMM_PROTOCOL, &send_interval,
                                             &receive_timeout);
    }
    if (result != AUD_SUCCESS)
        return result;
    memset(&client->process, 0, sizeof client->process);
    /* A long name is cut to the size of its field and stays terminated. */
    snprintf(client->process.name, sizeof client->process.name, "%s", process_name);
    aud_get_process_id(&client->process.process_id);
    client->process.active = 0;
    return AUD_SUCCESS;
}

/* Raises the connection bit only on a real change, so callers may repeat the same state without
   causing another callback. */
static void set_connection_state(cmm_client_t *client, uint32_t state, uint32_t *changes)
{
    if (client->connection_state == state)
        return;
    LOG(client, AUD_LOG_DEBUG, "%s: state is now %u (was %u)\n", "_cmm_client_set_connection_state",
        state, client->connection_state);
    client->connection_state = state;
    *changes |= CMM_CHANGE_CONNECTION;
}

/* Reserves the slot and writes the message head. On success the caller must pass the request to
   send_request or release it; otherwise the single slot stays taken and later requests fail with
   AUD_ERR_NOBUFS. */
static aud_error_t take_request(cmm_client_t *client, uint16_t opcode, dgcp2_request_t **request)
{
    if (client->pending)
        return AUD_ERR_INVALIDSTATE;
    aud_error_t result = dgcp2_request_alloc(client->dgcp2, request);
    if (result != AUD_SUCCESS)
        return result;
    dgcp2_message_write_head(dgcp2_request_get_message(*request), CMM_PROTOCOL, opcode);
    return AUD_SUCCESS;
}

/* Takes over the request. On success it stays pending until it is answered or dropped by loss of
   the server, unregister or close; on failure it has been released. */
static aud_error_t send_request(cmm_client_t *client, dgcp2_request_t *request)
{
    /* Set before sending because dgcp2_client_send_request can call on_event before it returns,
       and the request must already count as pending there. */
    client->pending = request;
    aud_error_t result = dgcp2_client_send_request(request);
    if (result != AUD_SUCCESS) {
        client->pending = NULL;
        /* The dgcp2 layer may have released the slot already; a second release does nothing
           because the slot is no longer in use. */
        dgcp2_request_release(request);
    }
    return result;
}

/* Sends a three-item array: the offset of the process name, the offset of the process id, and the
   active flag stored directly in its item. Success means only that the request went out; the
   outcome arrives through the callback. */
aud_error_t cmm_client_register(cmm_client_t *client)
{
    if (!client)
        return AUD_ERR_INVALIDPARAMETER;
    dgcp2_request_t *request;
    aud_error_t result = take_request(client, CMM_OPCODE_REGISTER, &request);
    if (result != AUD_SUCCESS)
        return result;
    dgcp2_message_t *m = dgcp2_request_get_message(request);
    uint16_t top, name, pid;
    result = dgcp2_body_add_array(m, 3, &top);
    if (result == AUD_SUCCESS)
        result = dgcp2_body_add_string(m, client->process.name, &name);
    if (result == AUD_SUCCESS)
        result = dgcp2_body_add_u32(m, client->process.process_id, &pid);
    if (result == AUD_SUCCESS) {
        /* The items are filled last because they need the offsets at which the name and the id
           were placed. */
        dgcp2_body_set_array_item(m, top, 0, name);
        dgcp2_body_set_array_item(m, top, 1, pid);
        dgcp2_body_set_array_item(m, top, 2, client->process.active ? 1 : 0);
        return send_request(client, request);
    }
    dgcp2_request_release(request);
    return result;
}

/* Succeeds at once when there is no connection to leave. The request is not kept in pending: with
   keep_state off, a successful send moves the dgcp2 client to disconnected and frees the slot, and
   the resulting event makes on_event clear the mirror before this function returns. */
aud_error_t cmm_client_unregister(cmm_client_t *client)
{
    if (!client)
        return AUD_ERR_INVALIDPARAMETER;
    if (client->connection_state == CMM_CONNECTION_NONE)
        return AUD_SUCCESS;
    /* The only slot must be free for the unregister message, so an unanswered request is given up.
       No CMM_CHANGE_REQUEST is raised for it. */
    if (client->pending) {
        dgcp2_request_release(client->pending);
        client->pending = NULL;
    }
    dgcp2_request_t *request;
    aud_error_t result = dgcp2_request_alloc(client->dgcp2, &request);
    if (result != AUD_SUCCESS)
        return result;
    dgcp2_message_write_head(dgcp2_request_get_message(request), CMM_PROTOCOL,
                             CMM_OPCODE_UNREGISTER);
    result = dgcp2_client_send_request(request);
    if (result != AUD_SUCCESS)
        dgcp2_request_release(request);
    return result;
}

/* Writes an array of offsets, one per interface, each leading to a two-item array with the offsets
   of the name and of the six MAC bytes. A null list gives an empty array, and entries beyond
   CMM_MAX_CONFIG_INTERFACES are left out. read_interface_list decodes the same layout. */
static aud_error_t write_interface_list(dgcp2_message_t *m, const cmm_interface_list_t *list,
                                        uint16_t *offset)
{
    uint16_t count = list ? list->count : 0;
    if (count > CMM_MAX_CONFIG_INTERFACES)
        count = CMM_MAX_CONFIG_INTERFACES;
    aud_error_t result = dgcp2_body_add_array(m, count, offset);
    for (uint16_t i = 0; i < count && result == AUD_SUCCESS; i++) {
        uint16_t node, name, mac;
        result = dgcp2_body_add_array(m, 2, &node);
        if (result == AUD_SUCCESS)
            result = dgcp2_body_add_wstring(m, list->entries[i].name, &name);
        if (result == AUD_SUCCESS)
            result = dgcp2_body_add_bytes(m, list->entries[i].mac_address, 6, &mac);
        if (result == AUD_SUCCESS) {
            dgcp2_body_set_array_item(m, node, 0, name);
            dgcp2_body_set_array_item(m, node, 1, mac);
            result = dgcp2_body_set_array_item(m, *offset, i, node);
        }
    }
    return result;
}

/* level is an indentation depth, not a log severity: padding an empty string to 2 * level puts
   four spaces before a line at level 2. */
static void log_interfaces(cmm_client_t *client, const cmm_interface_list_t *list, int level)
{
    for (uint16_t i = 0; i < list->count && i < CMM_MAX_OPTIONS; i++) {
        const cmm_interface_t *intf = &list->entries[i];
        char name[CMM_INTERFACE_NAME_LENGTH];
        size_t n = 0;
        /* Narrows the 16-bit name for the log: characters from 0x80 up become '?', and the last
           byte is kept for the terminator. */
        for (; n + 1 < sizeof name && intf->name[n]; n++)
            name[n] = intf->name[n] < 0x80 ? (char)intf->name[n] : '?';
        name[n] = 0;
        const uint8_t *m = intf->mac_address;
        LOG(client, AUD_LOG_DEBUG, "%*sInterface %d: %s (%02x:%02x:%02x:%02x:%02x:%02x)\n",
            2 * level, "", i, name, m[0], m[1], m[2], m[3], m[4], m[5]);
    }
}

static void log_state(cmm_client_t *client, const cmm_system_state_t *state, int level)
{
    int w = 2 * level;
    LOG(client, AUD_LOG_DEBUG, "%*sSystem status: %s\n", w, "",
        cmm_system_status_to_string(state->status));
    LOG(client, AUD_LOG_DEBUG, "%*sDevice Name: %s\n", w, "", state->device_name);
    LOG(client, AUD_LOG_DEBUG, "%*sCurrent config:\n", w, "");
    log_interfaces(client, &state->current, level + 1);
    LOG(client, AUD_LOG_DEBUG, "%*sPending config:\n", w, "");
    log_interfaces(client, &state->pending, level + 1);
    LOG(client, AUD_LOG_DEBUG, "%*sProcesses:\n", w, "");
    for (uint16_t i = 0; i < state->num_processes && i < CMM_MAX_PROCESSES; i++) {
        const cmm_process_t *p = &state->processes[i];
        LOG(client, AUD_LOG_DEBUG, "%*s  %d: %s %d %s\n", w, "", i, p->name, (int)p->process_id,
            p->active ? "true" : "false");
    }
}

/* Sends three items: the flags, the offset of a node holding the interface list, and the lock
   value. Whatever the flags do not select goes out as 0, and a list is demanded only with
   CMM_SET_CONFIG_INTERFACES. The dgcp2 layer refuses this request until the client is connected. */
aud_error_t cmm_client_set_system_config(cmm_client_t *client, const cmm_system_config_t *config)
{
    if (!client || !config || ((config->flags & CMM_SET_CONFIG_INTERFACES) && !config->config))
        return AUD_ERR_INVALIDPARAMETER;
    dgcp2_request_t *request;
    aud_error_t result = take_request(client, CMM_OPCODE_SET_CONFIG, &request);
    if (result != AUD_SUCCESS)
        return result;
    dgcp2_message_t *m = dgcp2_request_get_message(request);
    /* A node left at 0 stands for no interface list, the same convention cmm_read_state applies to
       the pending configuration. */
    uint16_t top, node = 0, list;
    result = dgcp2_body_add_array(m, 3, &top);
    if (result == AUD_SUCCESS && (config->flags & CMM_SET_CONFIG_INTERFACES)) {
        result = dgcp2_body_add_array(m, 1, &node);
        if (result == AUD_SUCCESS)
            result = write_interface_list(m, config->config, &list);
        if (result == AUD_SUCCESS)
            result = dgcp2_body_set_array_item(m, node, 0, list);
    }
    if (result == AUD_SUCCESS) {
        uint16_t lock = 0;
        if (config->flags & CMM_SET_CONFIG_LOCK) {
            lock = config->lock ? 1 : 0;
            fprintf(stderr, "writing lock value %d\n", lock);
        }
        /* An item holds 16 bits, so only the low half of the flags is sent. */
        dgcp2_body_set_array_item(m, top, 0, (uint16_t)config->flags);
        dgcp2_body_set_array_item(m, top, 1, node);
        dgcp2_body_set_array_item(m, top, 2, lock);
    }
    if (result != AUD_SUCCESS) {
        dgcp2_request_release(request);
        return result;
    }
    LOG(client, AUD_LOG_DEBUG, "%s: Sending SET CONFIG request with config:\n", __func__);
    if (config->flags & CMM_SET_CONFIG_INTERFACES) {
        LOG(client, AUD_LOG_DEBUG, "%sConfig:\n", "  ");
        log_interfaces(client, config->config, 2);
    }
    if (config->flags & CMM_SET_CONFIG_LOCK)
        LOG(client, AUD_LOG_DEBUG, "%sLock: %s\n", "  ", config->lock ? "true" : "false");
    result = send_request(client, request);
    if (result == AUD_SUCCESS)
        LOG(client, AUD_LOG_DEBUG, "%s: Sent request, request id is %p\n", __func__,
            (void *)request);
    return result;
}

/* Neither tells the service nor raises an event; call cmm_client_unregister first if the service
   should know. */
void cmm_client_close(cmm_client_t *client)
{
    if (!client)
        return;
    /* Comes before the socket is closed: the event loop must drop its handler while the descriptor
       is still this client's, as the number can be reused after closing. */
    dgcp2_client_close(client->dgcp2);
    aud_socket_close(&client->sock);
    client->sock = AUD_SOCKET_INVALID;
    dgcp2_request_release(client->pending);
    client->pending = NULL;
}

/* A client that was never initialised has no valid socket and skips the close. The request slot is
   part of the dgcp2 client and goes with it. */
void cmm_client_delete(cmm_client_t *client)
{
    if (!client)
        return;
    if (aud_socket_is_valid(client->sock))
        cmm_client_close(client);
    dgcp2_client_delete(client->dgcp2);
    dcl_domain_listener_delete(client->listener);
    free(client);
}

uint32_t cmm_client_get_connection_state(const cmm_client_t *client)
{
    return client ? client->connection_state : CMM_CONNECTION_NONE;
}

const cmm_process_t *cmm_client_get_process_info(const cmm_client_t *client)
{
    return client ? &client->process : NULL;
}

/* Points into the client, so the contents change with later events and end with cmm_client_delete.
   Null until a register answer has carried the version, and again after the server is lost. The
   options and state getters follow the same pattern. */
const cmm_server_info_t *cmm_client_get_server_info(const cmm_client_t *client)
{
    return client && (client->valid & VALID_SERVER_INFO) ? &client->server_info : NULL;
}

const cmm_interface_list_t *cmm_client_get_options(const cmm_client_t *client)
{
    return client && (client->valid & VALID_OPTIONS) ? &client->options : NULL;
}

const cmm_system_state_t *cmm_client_get_state(const cmm_client_t *client)
{
    return client && (client->valid & VALID_STATE) ? &client->state : NULL;
}

/* The buffer belongs to the client. Fill it with cmm_config_clear and cmm_config_add_interface,
   then pass it to cmm_client_set_system_config, which writes the entries into the message. */
cmm_interface_list_t *cmm_client_get_config_buffer(cmm_client_t *client)
{
    return client ? &client->config_buffer : NULL;
}

/* While this is true, a new register or set-config request is refused with AUD_ERR_INVALIDSTATE. */
aud_bool_t cmm_client_request_pending(const cmm_client_t *client)
{
    return client && client->pending ? AUD_TRUE : AUD_FALSE;
}

/* --- lists and state -------------------------------------------------------------------- */

uint16_t cmm_interfaces_get_count(const cmm_interface_list_t *list)
{
    return list ? list->count : 0;
}

/* The count alone is not relied on: the index must also stay below CMM_MAX_OPTIONS, as in the
   loops over these lists. */
const cmm_interface_t *cmm_interfaces_get_item(const cmm_interface_list_t *list, uint16_t index)
{
    if (!list || index >= list->count || index >= CMM_MAX_OPTIONS)
        return NULL;
    return &list->entries[index];
}

/* Stops at the first terminator or after capacity characters, so a name that fills its field
   without a terminator can still match, and characters after a terminator are ignored. */
static int wide_equal(const char16_t *a, const char16_t *b, size_t capacity)
{
    for (size_t i = 0; i < capacity; i++) {
        if (a[i] != b[i])
            return 0;
        if (!a[i])
            return 1;
    }
    return 1;
}

/* A null list needs no separate test because cmm_interfaces_get_count gives 0 for it. The
   comparison is exact, including case, and the first match wins. */
const cmm_interface_t *cmm_interfaces_find_by_name(const cmm_interface_list_t *list,
                                                   const char16_t *name)
{
    if (!name)
        return NULL;
    for (uint16_t i = 0; i < cmm_interfaces_get_count(list) && i < CMM_MAX_OPTIONS; i++) {
        if (wide_equal(list->entries[i].name, name, CMM_INTERFACE_NAME_LENGTH))
            return &list->entries[i];
    }
    return NULL;
}

const uint8_t *cmm_interface_get_mac_address(const cmm_interface_t *intf)
{
    return intf ? intf->mac_address : NULL;
}

/* Only the count is reset; old entries stay in place until they are overwritten. */
void cmm_config_clear(cmm_interface_list_t *config)
{
    if (config)
        config->count = 0;
}

/* Looks up the MAC address in options and copies that whole entry, name included, to the end of
   config. A full config gives AUD_ERR_INVALIDPARAMETER and an unknown address AUD_ERR_INVALIDDATA.
   Whether config already holds the address is not checked. */
aud_error_t cmm_config_add_interface(cmm_interface_list_t *config,
                                     const cmm_interface_list_t *options, const uint8_t *mac)
{
    if (!config || !options || !mac || config->count >= CMM_MAX_CONFIG_INTERFACES)
        return AUD_ERR_INVALIDPARAMETER;
    for (uint16_t i = 0; i < options->count && i < CMM_MAX_OPTIONS; i++) {
        if (memcmp(options->entries[i].mac_address, mac, 6) == 0) {
            config->entries[config->count++] = options->entries[i];
            return AUD_SUCCESS;
        }
    }
    return AUD_ERR_INVALIDDATA;
}

/* Each output pointer may be null. With a null info the outputs are left untouched, so the caller
   should initialise them. */
void cmm_server_info_get_version(const cmm_server_info_t *info, uint8_t *major, uint8_t *minor,
                                 uint16_t *build)
{
    if (!info)
        return;
    if (major)
        *major = info->major;
    if (minor)
        *minor = info->minor;
    if (build)
        *build = info->build;
}

const cmm_interface_list_t *cmm_state_get_current_config(const cmm_system_state_t *state)
{
    return state && state->status != CMM_SYSTEM_STATUS_UNKNOWN ? &state->current : NULL;
}

/* Handed out only while the system is changing; with another status the list may be filled but is
   withheld. */
const cmm_interface_list_t *cmm_state_get_pending_config(const cmm_system_state_t *state)
{
    return state && state->status == CMM_SYSTEM_STATUS_CHANGING ? &state->pending : NULL;
}

uint16_t cmm_state_get_num_processes(const cmm_system_state_t *state)
{
    return state ? state->num_processes : 0;
}

const cmm_process_t *cmm_state_get_process(const cmm_system_state_t *state, uint16_t index)
{
    if (!state || index >= state->num_processes || index >= CMM_MAX_PROCESSES)
        return NULL;
    return &state->processes[index];
}

/* --- body readers ----------------------------------------------------------------------- */

static aud_error_t read_interface_list(const dgcp2_message_t *m, uint16_t offset,
                                       cmm_interface_list_t *list, uint16_t limit)
{
    uint16_t count;
    aud_error_t result = dgcp2_body_read_array(m, offset, &count);
    if (result != AUD_SUCCESS)
        return result;
    list->count = 0;
    /* Entries past limit are ignored without an error, which keeps a long array from running past
       the end of the list. */
    for (uint16_t i = 0; i < count && i < limit; i++) {
        uint16_t node, n, name, mac;
        cmm_interface_t *intf = &list->entries[i];
        result = dgcp2_body_read_array_item(m, offset, i, &node);
        if (result == AUD_SUCCESS)
            result = dgcp2_body_read_array(m, node, &n);
        /* Fewer than two items cannot hold both name and address; extra items are accepted and
           ignored. */
        if (result == AUD_SUCCESS && n < 2)
            result = AUD_ERR_NODATA;
        if (result == AUD_SUCCESS)
            result = dgcp2_body_read_array_item(m, node, 0, &name);
        if (result == AUD_SUCCESS)
            result = dgcp2_body_read_array_item(m, node, 1, &mac);
        if (result == AUD_SUCCESS)
            result = dgcp2_body_read_wstring(m, name, intf->name, CMM_INTERFACE_NAME_LENGTH);
        if (result == AUD_SUCCESS)
            result = dgcp2_body_read_bytes(m, mac, intf->mac_address, 6);
        if (result != AUD_SUCCESS)
            return result;
        /* Raised only after an entry is read in full, so a failure in the third entry leaves a
           count of 2 and two usable entries. */
        list->count = (uint16_t)(i + 1);
    }
    return AUD_SUCCESS;
}

/* An array whose item 0 leads to an interface list: the options event and every
   configuration node. */
static aud_error_t read_list_node(const dgcp2_message_t *m, uint16_t offset,
                                  cmm_interface_list_t *list, uint16_t limit)
{
    uint16_t count, items;
    aud_error_t result = dgcp2_body_read_array(m, offset, &count);
    if (result != AUD_SUCCESS)
        return result;
    if (count < 1)
        return AUD_ERR_NODATA;
    result = dgcp2_body_read_array_item(m, offset, 0, &items);
    if (result != AUD_SUCCESS)
        return result;
    return read_interface_list(m, items, list, limit);
}

aud_error_t cmm_read_options(const dgcp2_message_t *message, cmm_interface_list_t *options)
{
    if (!message || !options)
        return AUD_ERR_INVALIDPARAMETER;
    /* Clears the whole struct because on_event compares option lists with memcmp, and unused
       entries must not hold leftover bytes. */
    memset(options, 0, sizeof *options);
    return read_list_node(message, 0, options, CMM_MAX_OPTIONS);
}

/* Expects five items at the root: the status as a plain value, then the offsets of the device
   name, the current configuration, the pending configuration and the process array. After an error
   the output holds whatever was read before it. */
aud_error_t cmm_read_state(const dgcp2_message_t *message, cmm_system_state_t *state)
{
    if (!message || !state)
        return AUD_ERR_INVALIDPARAMETER;
    memset(state, 0, sizeof *state);
    uint16_t count, item[5];
    aud_error_t result = dgcp2_body_read_array(message, 0, &count);
    if (result != AUD_SUCCESS)
        return result;
    if (count < 5)
        return AUD_ERR_NODATA;
    for (uint16_t i = 0; i < 5; i++)
        dgcp2_body_read_array_item(message, 0, i, &item[i]);
    state->status = item[0];
    result = dgcp2_body_read_string(message, item[1], state->device_name,
                                    sizeof state->device_name);
    if (result == AUD_SUCCESS)
        result = read_list_node(message, item[2], &state->current, CMM_MAX_CONFIG_INTERFACES);
    /* 0 means no pending configuration. It cannot be a real node, because offset 0 is the root
       array. */
    if (result == AUD_SUCCESS && item[3])
        result = read_list_node(message, item[3], &state->pending, CMM_MAX_CONFIG_INTERFACES);
    uint16_t procs = 0;
    if (result == AUD_SUCCESS)
        result = dgcp2_body_read_array(message, item[4], &procs);
    for (uint16_t i = 0; i < procs && i < CMM_MAX_PROCESSES && result == AUD_SUCCESS; i++) {
        uint16_t node, n, name, pid, active;
        cmm_process_t *p = &state->processes[i];
        result = dgcp2_body_read_array_item(message, item[4], i, &node);
        if (result == AUD_SUCCESS)
            result = dgcp2_body_read_array(message, node, &n);
        if (result == AUD_SUCCESS && n < 3)
            result = AUD_ERR_NODATA;
        if (result == AUD_SUCCESS) {
            dgcp2_body_read_array_item(message, node, 0, &name);
            dgcp2_body_read_array_item(message, node, 1, &pid);
            dgcp2_body_read_array_item(message, node, 2, &active);
            result = dgcp2_body_read_string(message, name, p->name, sizeof p->name);
        }
        if (result == AUD_SUCCESS)
            result = dgcp2_body_read_u32(message, pid, &p->process_id);
        if (result == AUD_SUCCESS) {
            /* Reduced to 0 or 1 so that store_state can compare it directly with the client's own
               flag. */
            p->active = active ? 1 : 0;
            state->num_processes = (uint16_t)(i + 1);
        }
    }
    return result;
}

/* --- events ----------------------------------------------------------------------------- */

static void forget_server(cmm_client_t *client, uint32_t *changes)
{
    if (client->pending) {
        /* No answer will come: free the slot, or every later request would get NOBUFS. */
        dgcp2_request_release(client->pending);
        client->pending = NULL;
        *changes |= CMM_CHANGE_REQUEST;
    }
    /* This bit has no change flag of its own, since the server info comes and goes with the
       connection state. */
    client->valid &= ~(uint32_t)VALID_SERVER_INFO;
    /* Change bits are raised only for what was present, so a second call for the same loss, as
       when the disconnected and state-changed bits arrive together, adds nothing. */
    if (client->valid & VALID_OPTIONS) {
        client->valid &= ~(uint32_t)VALID_OPTIONS;
        *changes |= CMM_CHANGE_OPTIONS;
    }
    if (client->valid & VALID_STATE) {
        client->valid &= ~(uint32_t)VALID_STATE;
        *changes |= CMM_CHANGE_STATE;
    }
    if (client->process.active) {
        client->process.active = 0;
        *changes |= CMM_CHANGE_PROCESS;
    }
    set_connection_state(client, CMM_CONNECTION_NONE, changes);
}

static void store_state(cmm_client_t *client, const cmm_system_state_t *state, uint32_t *changes)
{
    /* A cleared bit forces the update after a reconnect, even if the new state equals the old
       bytes still stored. */
    if (!(client->valid & VALID_STATE) || memcmp(&client->state, state, sizeof *state) != 0) {
        client->state = *state;
        client->valid |= VALID_STATE;
        *changes |= CMM_CHANGE_STATE;
    }
    /* A process missing from the list counts as inactive. The match is by process id alone, and
       the first one wins. */
    uint32_t active = 0;
    for (uint16_t i = 0; i < state->num_processes && i < CMM_MAX_PROCESSES; i++) {
        if (state->processes[i].process_id == client->process.process_id) {
            active = state->processes[i].active;
            break;
        }
    }
    if (active != client->process.active) {
        client->process.active = active;
        *changes |= CMM_CHANGE_PROCESS;
    }
}

/* Takes the version from a register answer. Major and minor are cut to 8 bits, so an item of
   0x0104 gives 4. A null or short answer leaves the info marked as missing without stopping the
   connection. */
static void read_server_info(cmm_client_t *client, const dgcp2_message_t *response)
{
    uint16_t count, v[4];
    if (!response || dgcp2_body_read_array(response, 0, &count) != AUD_SUCCESS || count < 4)
        return;
    for (uint16_t i = 0; i < 4; i++)
        dgcp2_body_read_array_item(response, 0, i, &v[i]);
    client->server_info.major = (uint8_t)v[0];
    client->server_info.minor = (uint8_t)v[1];
    client->server_info.build = v[2];
    client->server_info.fourth = v[3];
    client->valid |= VALID_SERVER_INFO;
}

/* Turns one dgcp2 event into updates of the mirror and a mask of changes. The blocks are not
   alternatives: a register answer, for instance, carries both the response and the state-changed
   bit. */
static void on_event(dgcp2_client_t *dgcp2, const dgcp2_client_event_t *event)
{
    cmm_client_t *client = dgcp2_client_get_context(dgcp2);
    if (!client)
        return;
    uint32_t changes = 0;
    aud_error_t result = AUD_SUCCESS;
    char text[AUD_ERROR_MESSAGE_SIZE];
    LOG(client, AUD_LOG_DEBUG, "%s: flags=0x%08x\n", "cmm_client_on_event", event->bits);

    /* Taken before a refused register resets the client, so its result is not lost. */
    if ((event->bits & DGCP2_EVENT_RESPONSE) && event->request
        && event->request == client->pending && event->message)
        result = dgcp2_status_to_error(dgcp2_message_get_type(event->message));

    if (event->bits & DGCP2_EVENT_DISCONNECTED)
        forget_server(client, &changes);
    if (event->bits & DGCP2_EVENT_STATE_CHANGED) {
        switch (dgcp2_client_get_state(dgcp2)) {
        case DGCP2_STATE_CONNECTING:
            set_connection_state(client, CMM_CONNECTION_CONNECTING, &changes);
            break;
        case DGCP2_STATE_CONNECTED:
            /* The message is the register answer here. It is read only on entry into the connected
               state, before the state is recorded. */
            if (client->connection_state != CMM_CONNECTION_CONNECTED)
                read_server_info(client, event->message);
            set_connection_state(client, CMM_CONNECTION_CONNECTED, &changes);
            break;
        default:
            forget_server(client, &changes);
            break;
        }
    }
    if (event->bits & DGCP2_EVENT_RESPONSE) {
        /* The slot may have been released already, but that only marks it free, so its opcode can
           still be read. */
        dgcp2_message_t *sent = event->request ? dgcp2_request_get_message(event->request) : NULL;
        if (sent && dgcp2_message_get_opcode(sent) == CMM_OPCODE_SET_CONFIG) {
            const dgcp2_message_t *m = event->message;
            if (m) {
                uint16_t type = dgcp2_message_get_type(m);
                if (type != DGCP2_TYPE_RESPONSE)
                    LOG(client, AUD_LOG_ERROR, "%s: SET_CONFIG response status=%s\n",
                        "cmm_client_on_event", dgcp2_status_to_string(type));
                cmm_system_state_t state;
                cmm_read_state(m, &state);
                LOG(client, AUD_LOG_DEBUG, "%s: SET_CONFIG: state is now:\n",
                    "cmm_client_on_event");
                log_state(client, &state, 1);
                store_state(client, &state, &changes);
            } else {
                LOG(client, AUD_LOG_ERROR, "%s: SET_CONFIG failed: no response\n",
                    "cmm_client_on_event");
            }
        }
        /* Cleared before the callback runs, so that cmm_client_request_pending is already false
           there. If forget_server took the request first, its change bit is already set and this
           test fails. */
        if (event->request && event->request == client->pending) {
            client->pending = NULL;
            changes |= CMM_CHANGE_REQUEST;
        }
    }
    if ((event->bits & DGCP2_EVENT_MESSAGE) && event->message) {
        uint16_t opcode = dgcp2_message_get_opcode(event->message);
        if (opcode == CMM_OPCODE_OPTIONS) {
            cmm_interface_list_t options;
            aud_error_t r = cmm_read_options(event->message, &options);
            if (r != AUD_SUCCESS) {
                LOG(client, AUD_LOG_ERROR, "%s: Error reading options: %s\n",
                    "cmm_client_on_event", aud_error_message(r, text));
                result = r;
            } else {
                LOG(client, AUD_LOG_DEBUG, "%s: options are:", "cmm_client_on_event");
                log_interfaces(client, &options, 1);
                /* An unchanged list raises no change bit; a difference does, and so does the first
                   list after connecting. */
                if (!(client->valid & VALID_OPTIONS)
                    || memcmp(&options, &client->options, sizeof options) != 0) {
                    client->options = options;
                    changes |= CMM_CHANGE_OPTIONS;
                }
                client->valid |= VALID_OPTIONS;
            }
        } else if (opcode == CMM_OPCODE_STATE) {
            cmm_system_state_t state;
            aud_error_t r = cmm_read_state(event->message, &state);
            if (r != AUD_SUCCESS) {
                LOG(client, AUD_LOG_ERROR, "%s: Error reading state: %s\n",
                    "cmm_client_on_event", aud_error_message(r, text));
                result = r;
            } else {
                LOG(client, AUD_LOG_DEBUG, "%s: state is:", "cmm_client_on_event");
                log_state(client, &state, 1);
                store_state(client, &state, &changes);
            }
        }
    }
    /* Comes last so that the callback sees the finished mirror. An event that changed nothing is
       not passed on, and an error from the dgcp2 layer takes precedence over the result worked out
       above. */
    if (changes && client->callback) {
        cmm_client_event_t out = {changes, event->error ? event->error : result};
        client->callback(client, &out);
    }
}
