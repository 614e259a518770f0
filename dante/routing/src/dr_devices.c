/* Routing client: request table, ARCP socket, matching responses to requests, dispatch. */
#include <stdlib.h>
#include <string.h>

#include "dr_priv.h"
#include "dante/ddp_router.h"

/* Texts for the codes this library adds; a code without a row here gets its text from the general
   error description instead. */
static const struct {
    aud_error_t code;
    const char *text;
} ROUTING_TEXTS[] = {
    {DR_ERR_INVALID_HANDLE, "invalid handle"},
    {DR_ERR_NO_MORE_HANDLES, "no more handles"},
    {DR_ERR_CAPABILITIES_CHANGED, "capabilities changed"},
    {DR_ERR_LABEL_CANONICAL_THIS, "label error: the name is the canonical name of this channel"},
    {DR_ERR_LABEL_CANONICAL_OTHER, "label error: the name is the canonical name of another channel"},
    {DR_ERR_LABEL_ON_OTHER, "label error: the label exists on another channel"},
    {DR_ERR_LABEL_MISSING, "label error: the label doesn't exist"},
};

/* Linear search over the table, so a new routing code only needs a new row. The caller must not
   free the result, which for routing codes is a string literal. */
const char *dr_error_message(aud_error_t code)
{
    for (size_t i = 0; i < sizeof ROUTING_TEXTS / sizeof ROUTING_TEXTS[0]; ++i)
        if (ROUTING_TEXTS[i].code == code)
            return ROUTING_TEXTS[i].text;
    return aud_error_get_description(code);
}

/* Tells the application that the socket set has changed. With an event loop there is nobody to
   tell, because the loop itself watches the socket. Without one, a change made while processing is
   set is only recorded in the flag; otherwise the callback runs at once. */
static void sockets_changed(dr_devices_t *d)
{
    if (d->loop)
        return;
    if (d->processing)
        d->sockets_changed_flag = AUD_TRUE;
    else if (d->sockets_changed)
        d->sockets_changed(d);
}

/* Event loop handler for the ARCP socket. The context is the dr_devices_t given at registration,
   and the read result is dropped, so a failed read leaves the handler in place. */
static void socket_ready(int flag, aud_socket_t sock, unsigned set_index, void *context)
{
    (void)flag;
    (void)sock;
    (void)set_index;
    dr_devices_read_dcl_socket(context);
}

/* Opens the ARCP socket once; a second call with the socket already open succeeds and changes
   nothing. If a step fails, the socket is closed again and that step's error is returned. */
static aud_error_t enable_socket_inet(dr_devices_t *d)
{
    if (d->sock != AUD_SOCKET_INVALID)
        return AUD_SUCCESS;
    aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: creating INET socket\n", __func__);
    aud_error_t r = aud_socket_open_udp(&d->sock, AUD_FAMILY_IPV4);
    /* Reads must not block: dr_devices_read_dcl_socket() takes "try again" as an empty queue and
       returns success. */
    if (r == AUD_SUCCESS)
        r = aud_socket_set_blocking(d->sock, AUD_FALSE);
    if (r == AUD_SUCCESS && d->loop)
        r = aud_event_loop_set_socket_handler(d->loop, d->sock, AUD_EVENT_SET_READ, socket_ready, d,
                                              AUD_EVENT_HANDLER_ADD);
    if (r != AUD_SUCCESS) {
        aud_socket_close(&d->sock);
        return r;
    }
    sockets_changed(d);
    return AUD_SUCCESS;
}

/* Follows the domain connection on behalf of devices that are still resolving. A connection coming
   up starts their lookups, and any other connection state cancels those that are running. */
static void domain_event(dcl_domain_listener *listener, const dcl_domain_event_t *event)
{
    dr_devices_t *d = dcl_domain_listener_get_context(listener);
    if (!d)
        return;
    /* A domain change puts every open device into the error state, whatever state it was in, since
       the devices belong to the domain being left. */
    if (event->event == DCL_DOMAIN_EVENT_CHANGING) {
        for (aud_list_node_t *n = d->devices.head; n; n = n->next)
            dr_device_set_state(n->data, DR_DEVICE_STATE_ERROR, AUD_ERR_POLICY,
                                "Device closed due to domain change");
        return;
    }
    if (event->event != DCL_DOMAIN_EVENT_CONNECTION)
        return;
    dante_domain_uuid_t id;
    dcl_domain_listener_get_domain_id(listener, &id);
    /* An id made up entirely of 0x00 or 0xFF bytes names no particular domain, so the event starts
       and cancels nothing. */
    if (dr_uuid_is_all(&id, 0) || dr_uuid_is_all(&id, 0xFF))
        return;
    for (aud_list_node_t *n = d->devices.head; n; n = n->next) {
        dr_device_t *device = n->data;
        if (device->state != DR_DEVICE_STATE_RESOLVING)
            continue;
        if (event->connection_state == DCL_DOMAIN_CONNECTION_UP) {
            /* A nonzero lookup_id means a lookup is already running, so repeated connection-up
               events do not start a second one. */
            if (device->lookup_id)
                continue;
            /* A lookup that cannot be started fails just this device; the loop carries on with the
               others. */
            aud_error_t r = dr_device_start_domain_lookup(device);
            if (r != AUD_SUCCESS)
                dr_device_set_state(device, DR_DEVICE_STATE_ERROR, r,
                                    "Creating lookup after connection to DDM");
        } else if (device->lookup_id) {
            dr_device_cancel_domain_lookup(device);
        }
    }
}

/* Turns a nonzero transport status into a library error for the request's callback. For example 3
   gives AUD_ERR_INVALIDPARAMETER and 6 gives AUD_ERR_POLICY, while 4 has no case and falls to
   AUD_ERR_SYSTEM. Zero would also give AUD_ERR_SYSTEM, so callers test for it first. */
aud_error_t dr_domain_status_error(uint16_t status)
{
    switch (status) {
    case 2:
    case 3:
        return AUD_ERR_INVALIDPARAMETER;
    case 5:
        return AUD_ERR_INVALIDDATA;
    case 6:
        return AUD_ERR_POLICY;
    default:
        return AUD_ERR_SYSTEM;
    }
}

/* Opcode shared by both directions: send_domain() puts it on the request and domain_message()
   accepts the response under it. */
#define DR_DDP_ROUTING 0x2004

/* Blocks from the domain manager: tunnelled ARCP responses and device lookups. */
static aud_error_t domain_message(void *context, const ddp_message_context *message)
{
    dr_devices_t *d = context;
    const ddp_block_reader *block = message->block;
    if (!d || !block || !block->block)
        return AUD_SUCCESS;
    /* Device lookup traffic belongs to the subscriptions object, which exists only if the listener
       had a DDP endpoint when this object was created. Without it these blocks are ignored. */
    if (block->opcode >= DDP_OP_DEVICE_SUBSCRIBE && block->opcode <= DDP_OP_DEVICE_NOTIFICATION)
        return d->lookups ? ddp_subscriptions_handle_message(d->lookups, message) : AUD_SUCCESS;
    /* Twelve bytes are enough to read the request id at offset 8 and the status at offset 10. An
       error response may end there, which is why the larger minimum is tested only after the
       status. */
    if (block->opcode != DR_DDP_ROUTING || block->length < 12)
        return AUD_SUCCESS;
    const uint8_t *b = block->block;
    uint16_t request_id = ddp_get_u16(b + 8), status = ddp_get_u16(b + 10);
    /* A nonzero status means no ARCP response to parse, so the request is found by its DDP id
       rather than by its ARCP sequence number. */
    if (status) {
        dr_devices_process_domain_error(d, request_id, status);
        return AUD_SUCCESS;
    }
    if (block->length < 20)
        return AUD_SUCCESS;
    uint16_t length = ddp_get_u16(b + 12), offset = ddp_get_u16(b + 14);
    /* Length and offset come from the message, so the payload pointer is obtained through the
       block reader, and a null result or a zero length ends the handling here. */
    const uint8_t *payload = ddp_block_item_at(block, offset, length);
    if (!payload || !length)
        return AUD_SUCCESS;
    return dr_devices_process_domain_message(d, payload, length);
}

/* Fails the request that was sent under this DDP id. The search stops at the first match, and the
   function returns straight after completing it because the callback may already have reused slots
   in the table. */
void dr_devices_process_domain_error(dr_devices_t *d, uint16_t request_id, uint16_t status)
{
    aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: Got a transport layer error from DDM (%u)\n", __func__,
                   (unsigned)status);
    for (uint32_t i = 0; i < d->num_requests; ++i) {
        if (d->requests[i].in_use && d->requests[i].ddp_id == request_id) {
            dr_devices_complete_request(d, &d->requests[i], dr_domain_status_error(status));
            return;
        }
    }
    aud_log_printf(d->log, AUD_LOG_ERROR, "%s: Unknown DDP request id %d\n", __func__, (int)request_id);
}

/* Creates the object on top of a dcl instance. Only domain modes 1 and 2 are accepted; a core
   without a get_mode operation counts as mode 0 and is refused with AUD_ERR_INVALIDDATA. */
aud_error_t dr_devices_new(dcl_t *dcl, dr_devices_t **devices)
{
    if (!dcl || !devices)
        return AUD_ERR_INVALIDPARAMETER;
    aud_env_t *env = dcl_get_env(dcl);
    dcl_domain_core *core = dcl_get_domain_core(dcl);
    if (!env || !core)
        return AUD_ERR_INVALIDDATA;
    uint32_t mode = core->ops.get_mode ? core->ops.get_mode(core->ops.context) : 0;
    if (mode != 1 && mode != 2)
        return AUD_ERR_INVALIDDATA;
    return dr_devices_new_common(env, core, devices);
}

/* Builds the whole object and writes *devices only on success. The core may be null: then there is
   no listener and no lookup support, and send_domain() fails with AUD_ERR_NOTCONN. */
aud_error_t dr_devices_new_common(aud_env_t *env, dcl_domain_core *core, dr_devices_t **devices)
{
    if (!env || !devices)
        return AUD_ERR_INVALIDPARAMETER;
    dr_devices_t *d = calloc(1, sizeof *d);
    if (!d)
        return AUD_ERR_NOMEMORY;
    d->env = env;
    d->log = aud_env_get_log(env);
    d->loop = aud_env_get_event_loop(env);
    /* The zeroes from calloc would read as descriptor 0, so both sockets are marked invalid
       explicitly. enable_socket_inet() and dr_devices_delete() rely on this to tell whether a
       socket is open. */
    d->sock = d->unix_sock = AUD_SOCKET_INVALID;
    aud_list_init(&d->devices);
    aud_list_init(&d->closed);
    aud_error_t r = AUD_SUCCESS;
    if (core) {
        d->listener = dcl_domain_listener_new(core, d, domain_event, domain_message);
        if (!d->listener)
            r = AUD_ERR_NOMEMORY;
        else if (dcl_domain_listener_get_ddp_endpoint(d->listener))
            r = ddp_subscriptions_new(env, d->listener, &d->lookups);
    }
    if (r == AUD_SUCCESS) {
        /* A missing loopback interface is not fatal; has_loopback stays false and a warning is
           logged. */
        if (aud_interface_get_loopback(&d->loopback) == AUD_SUCCESS) {
            d->has_loopback = AUD_TRUE;
            aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: Found localhost interface with index %d\n",
                           __func__, (int)d->loopback.index);
        } else {
            aud_log_printf(d->log, AUD_LOG_WARNING,
                           "%s: Error getting localhost interface index: %d\n", __func__, -1);
        }
        d->handles.count = 1;
        d->handles.entries = calloc(1, sizeof *d->handles.entries);
        d->num_requests = DR_DEFAULT_REQUESTS;
        d->requests = calloc(DR_DEFAULT_REQUESTS, sizeof *d->requests);
        if (!d->handles.entries || !d->requests)
            r = AUD_ERR_NOMEMORY;
    }
    if (r == AUD_SUCCESS)
        r = enable_socket_inet(d);
    /* One exit for every failure above. It works at any stage because calloc left the members not
       yet created as null. The lookups go before the listener they were created on. */
    if (r != AUD_SUCCESS) {
        free(d->requests);
        free(d->handles.entries);
        ddp_subscriptions_delete(d->lookups);
        if (d->listener)
            dcl_domain_listener_delete(d->listener);
        free(d);
        return r;
    }
    /* The listener is enabled last, once the request table and the socket that its handlers depend
       on exist. */
    if (d->listener)
        dcl_domain_listener_set_enabled(d->listener, AUD_TRUE);
    aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: opened arcp comms socket %d\n", __func__, d->sock);
    *devices = d;
    return AUD_SUCCESS;
}

/* Deletes the devices parked by dr_devices_release_device(). It runs as the loop's deferred call
   and is also called directly by dr_devices_delete(). */
static void free_closed(int flag, aud_event_loop_t *loop, uint32_t id, void *context)
{
    (void)flag;
    (void)loop;
    (void)id;
    dr_devices_t *d = context;
    /* Cleared first, so that a device released from now on schedules a new deferred call instead
       of counting on this one. */
    d->deferred_id = 0;
    while (d->closed.head) {
        dr_device_t *dev = d->closed.head->data;
        /* The list node is part of the device, so it must be unlinked before the device is freed. */
        aud_list_remove(&dev->node);
        dr_device_delete(dev);
    }
}

/* Refuses with AUD_ERR_INVALIDSTATE while any device is still open; the caller must close them all
   first. Devices already closed but still waiting for deletion do not count and are freed here. */
aud_error_t dr_devices_delete(dr_devices_t *d)
{
    if (!d)
        return AUD_ERR_INVALIDPARAMETER;
    if (d->devices.count)
        return AUD_ERR_INVALIDSTATE;
    /* The pending call holds a pointer to this object, so it has to be withdrawn before the object
       is freed. The direct call below then does its work. */
    if (d->deferred_id && d->loop)
        aud_event_loop_cancel_deferred_call(d->loop, d->deferred_id, free_closed, d);
    free_closed(0, d->loop, 0, d);
    free(d->requests);
    if (d->sock != AUD_SOCKET_INVALID) {
        aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: closing arcp comms socket %d\n", __func__, d->sock);
        /* The loop must stop watching the descriptor before it is closed, or it would go on
           watching a number the system can hand out again. */
        if (d->loop)
            aud_event_loop_set_socket_handler(d->loop, d->sock, AUD_EVENT_SET_READ, NULL, NULL, 0);
        aud_socket_close(&d->sock);
    }
    if (d->unix_sock != AUD_SOCKET_INVALID) {
        aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: closing arcp unix comms socket %d\n", __func__,
                       d->unix_sock);
        aud_socket_close(&d->unix_sock);
    }
    dr_flow_handles_free(&d->handles);
    ddp_subscriptions_delete(d->lookups);
    if (d->listener)
        dcl_domain_listener_delete(d->listener);
    free(d);
    return AUD_SUCCESS;
}

/* Replaces the request table. Request ids are pointers into it, so the change is refused while any
   request is in use, and ids kept from earlier requests must not be used afterwards. */
aud_error_t dr_devices_set_num_requests(dr_devices_t *d, uint32_t count)
{
    if (!d || count == 0)
        return AUD_ERR_INVALIDPARAMETER;
    if (d->requests_in_use)
        return AUD_ERR_INVALIDSTATE;
    /* The new table is allocated before the old one is freed, so running out of memory leaves the
       object as it was. */
    struct dr_request *t = calloc(count, sizeof *t);
    if (!t)
        return AUD_ERR_NOMEMORY;
    free(d->requests);
    d->requests = t;
    d->num_requests = count;
    d->next_request = 0;
    return AUD_SUCCESS;
}

void dr_devices_set_context(dr_devices_t *d, void *context)
{
    if (d)
        d->context = context;
}

void *dr_devices_get_context(const dr_devices_t *d)
{
    return d ? d->context : NULL;
}

/* The callback is used only when there is no event loop; it tells the application to fetch the
   socket again and watch it itself. */
void dr_devices_set_sockets_changed_callback(dr_devices_t *d, dr_sockets_changed_fn fn)
{
    if (d)
        d->sockets_changed = fn;
}

aud_socket_t dr_devices_get_socket(const dr_devices_t *d)
{
    return d ? d->sock : AUD_SOCKET_INVALID;
}

uint32_t dr_devices_num_requests_in_use(const dr_devices_t *d)
{
    return d ? d->requests_in_use : 0;
}

/* A slot id is one of the table's own in-use entries. */
static struct dr_request *slot_of(dr_devices_t *d, dr_request_id_t id, const char *op)
{
    if (!id) {
        aud_log_printf(d->log, AUD_LOG_ERROR, "%s: Unknown request id %p\n", op, (void *)id);
        return NULL;
    }
    /* Only the range is checked here. Functions that need a live request test in_use themselves. */
    if (id < d->requests || id >= d->requests + d->num_requests)
        return NULL;
    return id;
}

/* Takes a free slot and hands out its address as the id. The slot stays taken until it is
   cancelled or completed. A full table gives AUD_ERR_NOBUFS. */
aud_error_t dr_devices_allocate_request(dr_devices_t *d, dr_device_t *device, dr_request_fn cb,
                                        dr_request_id_t *out)
{
    if (!d || !out)
        return AUD_ERR_INVALIDPARAMETER;
    if (d->requests_in_use >= d->num_requests)
        return AUD_ERR_NOBUFS;
    for (uint32_t k = 0; k < d->num_requests; ++k) {
        /* The search starts after the slot handed out last and wraps round, which delays the reuse
           of a slot just freed. With 4 slots, next_request 3 and slot 3 busy, it tries 3, then 0;
           if 0 is free it is taken and next_request becomes 1. */
        uint32_t i = (d->next_request + k) % d->num_requests;
        struct dr_request *s = &d->requests[i];
        if (s->in_use)
            continue;
        /* Wipes everything left from the previous user, including the override, the batch pointer
           and the DDP id, none of which cancelling clears. */
        memset(s, 0, sizeof *s);
        s->in_use = 1;
        s->device = device;
        s->callback = cb;
        d->requests_in_use++;
        d->next_request = (i + 1) % d->num_requests;
        *out = s;
        return AUD_SUCCESS;
    }
    return AUD_ERR_NOBUFS;
}

arcp_packet_t *dr_devices_get_request_packet(dr_devices_t *d, dr_request_id_t id)
{
    if (!d)
        return NULL;
    struct dr_request *s = slot_of(d, id, __func__);
    if (!s)
        return NULL;
    /* The tunnel's payload limit applies to devices reached through the domain manager. */
    s->packet.capacity = (s->device && s->device->via_domain) ? DR_DOMAIN_PAYLOAD_LIMIT : 0;
    return &s->packet;
}

/* Returns 0 for an unusable id, which looks the same as a request whose code was never set. */
uint32_t dr_devices_get_request_code(dr_devices_t *d, dr_request_id_t id)
{
    struct dr_request *s = d ? slot_of(d, id, __func__) : NULL;
    return s ? s->code : 0;
}

aud_error_t dr_devices_set_request_code(dr_devices_t *d, dr_request_id_t id, uint32_t code)
{
    struct dr_request *s = d ? slot_of(d, id, __func__) : NULL;
    if (!s)
        return AUD_ERR_INVALIDPARAMETER;
    s->code = code;
    return AUD_SUCCESS;
}

/* Stores a result that replaces the one passed to dr_devices_complete_request(). Zero means no
   override. */
aud_error_t dr_devices_set_request_result(dr_devices_t *d, dr_request_id_t id, aud_error_t result)
{
    struct dr_request *s = d ? slot_of(d, id, __func__) : NULL;
    if (!s)
        return AUD_ERR_INVALIDPARAMETER;
    s->override = result;
    return AUD_SUCCESS;
}

void *dr_devices_get_batch_data(dr_devices_t *d, dr_request_id_t id)
{
    struct dr_request *s = d ? slot_of(d, id, __func__) : NULL;
    return s ? s->batch : NULL;
}

/* Frees the slot without running its callback. Cancelling a free slot succeeds and does nothing,
   which keeps requests_in_use from being decremented twice. */
aud_error_t dr_devices_cancel_request(dr_devices_t *d, dr_request_id_t id)
{
    struct dr_request *s = d ? slot_of(d, id, __func__) : NULL;
    if (!s)
        return AUD_ERR_INVALIDPARAMETER;
    if (s->in_use) {
        s->in_use = 0;
        s->code = 0;
        d->requests_in_use--;
    }
    return AUD_SUCCESS;
}

/* Ends a request and reports the result to its callback. Completing a request that has already
   ended returns success and does not run the callback again. */
aud_error_t dr_devices_complete_request(dr_devices_t *d, dr_request_id_t id, aud_error_t result)
{
    struct dr_request *s = d ? slot_of(d, id, __func__) : NULL;
    if (!s)
        return AUD_ERR_INVALIDPARAMETER;
    if (!s->in_use)
        return AUD_SUCCESS;
    /* The fields are copied and the slot is freed before the callback runs, so the callback can
       start a new request even when the table was full. It may be given this very slot, so the
       copies are used from here on. The id passed to the callback is already free, and its code
       already reads 0. */
    dr_device_t *device = s->device;
    dr_request_fn cb = s->callback;
    aud_error_t override = s->override;
    dr_devices_cancel_request(d, id);
    if (cb)
        cb(device, id, override ? override : result);
    return AUD_SUCCESS;
}

aud_error_t dr_device_cancel_request(dr_device_t *device, dr_request_id_t id)
{
    if (!device)
        return AUD_ERR_INVALIDPARAMETER;
    return dr_devices_cancel_request(device->devices, id);
}

void dr_complete(dr_device_t *device, dr_request_id_t id, aud_error_t result)
{
    dr_devices_complete_request(device->devices, id, result);
}

/* Starts the request's packet with a version the device understands: a version above
   ARCP_VERSION_MAX is lowered to it, and an unknown version, 0, becomes ARCP_VERSION_DEFAULT. The
   sequence number is filled in when the packet is sent. */
arcp_packet_t *dr_request_begin(dr_device_t *device, dr_request_id_t id, uint16_t opcode)
{
    arcp_packet_t *p = dr_devices_get_request_packet(device->devices, id);
    if (!p)
        return NULL;
    uint16_t version = device->arcp_version > ARCP_VERSION_MAX ? ARCP_VERSION_MAX : device->arcp_version;
    if (version == 0)
        version = ARCP_VERSION_DEFAULT;
    arcp_write_head(p, version, 0, opcode);
    return p;
}

/* Sends the same packet, with one sequence number, to every known address of the device, so a
   reply from any of them finds this slot. One successful send is enough: if the first of two
   addresses fails and the second works, the result is success. If all fail, the first error is
   returned; with no known address it is AUD_ERR_INVALIDSTATE. */
static aud_error_t send_udp(dr_device_t *device, struct dr_request *s)
{
    dr_devices_t *d = device->devices;
    arcp_set_seq(&s->packet, d->seq);
    s->seq = d->seq++;
    if (device->num_addresses == 0)
        return AUD_ERR_INVALIDSTATE;
    aud_error_t first = AUD_SUCCESS;
    aud_bool_t any = AUD_FALSE, sent = AUD_FALSE;
    for (unsigned i = 0; i < device->num_addresses; ++i) {
        const dr_address_entry_t *a = &device->addrs[i];
        if (!(a->flags & DR_ADDR_KNOWN))
            continue;
        any = AUD_TRUE;
        aud_socket_address_t to;
        aud_socket_address_init(&to, a->address, a->port);
        /* The length is passed by pointer, so it is set afresh for each address. */
        size_t length = arcp_packet_length(&s->packet);
        aud_error_t r = aud_socket_sendto(d->sock, s->packet.data, &length, &to);
        if (r == AUD_SUCCESS)
            sent = AUD_TRUE;
        else if (first == AUD_SUCCESS)
            first = r;
    }
    if (sent)
        return AUD_SUCCESS;
    return any ? first : AUD_ERR_INVALIDSTATE;
}

/* ARCP tunnelled to the device through the domain manager in a 0x2004 request. */
static aud_error_t send_domain(dr_device_t *device, struct dr_request *s)
{
    dr_devices_t *d = device->devices;
    uint16_t length = arcp_packet_length(&s->packet);
    if (!length)
        return AUD_ERR_INVALIDPARAMETER;
    /* The tunnelled packet needs its own ARCP sequence number as well: a normal response is
       matched by it, and a transport error by the DDP id below. */
    arcp_set_seq(&s->packet, d->seq);
    s->seq = d->seq++;
    /* The id skips 0 when it wraps, because slots never sent through the domain keep the 0 from
       allocation and would match it. */
    if (++d->ddp_request_id == 0)
        d->ddp_request_id = 1;
    s->ddp_id = d->ddp_request_id;
    ddp_endpoint *endpoint = d->listener ? dcl_domain_listener_get_ddp_endpoint(d->listener) : NULL;
    if (!endpoint)
        return AUD_ERR_NOTCONN;
    ddp_packet_builder packet;
    ddp_block_builder block;
    aud_error_t r = ddp_packet_begin_to(endpoint, &packet, device->domain_node, device->domain_endpoint);
    if (r == AUD_SUCCESS)
        r = ddp_packet_add_request_header(&packet, &block, DR_DDP_ROUTING, s->ddp_id);
    if (r == AUD_SUCCESS)
        r = ddp_block_alloc_fixed_body(&block, 8);
    if (r == AUD_SUCCESS) {
        /* Cleared first so that fixed bytes not written afterwards go out as zeroes. */
        memset(block.fixed, 0, 8);
        ddp_put_u16(block.fixed, length);
        r = ddp_block_add_bytes(&block, block.fixed + 2, length, s->packet.data);
    }
    /* A packet that cannot be built is reported as AUD_ERR_NOMEMORY, so it is not confused with
       the AUD_ERR_NOBUFS of a full request table. The result of the send itself is passed on
       unchanged. */
    if (r == AUD_ERR_NOBUFS || r == AUD_ERR_NOMEMORY)
        return AUD_ERR_NOMEMORY;
    if (r == AUD_SUCCESS)
        r = ddp_router_send(endpoint, &packet);
    return r;
}

/* Sends a prepared request by the route the device uses. On failure the slot stays in use, so the
   caller must cancel it or try again; dr_device_send_new() does the cancelling itself. */
aud_error_t dr_devices_send(dr_device_t *device, dr_request_id_t id)
{
    if (!device)
        return AUD_ERR_INVALIDPARAMETER;
    struct dr_request *s = slot_of(device->devices, id, __func__);
    if (!s || !s->in_use)
        return AUD_ERR_INVALIDPARAMETER;
    /* A packet shorter than the ARCP header was never started with dr_request_begin(), so there is
       nothing valid to send. */
    if (arcp_packet_length(&s->packet) < ARCP_HEAD_SIZE)
        return AUD_ERR_INVALIDPARAMETER;
    if (device->via_domain)
        return send_domain(device, s);
    return send_udp(device, s);
}

/* On failure the request is gone and its callback will not run; the return value is the only
   report, and the id must not be used again. */
aud_error_t dr_device_send_new(dr_device_t *device, dr_request_id_t id)
{
    aud_error_t r = dr_devices_send(device, id);
    if (r != AUD_SUCCESS)
        dr_devices_cancel_request(device->devices, id);
    return r;
}

/* Allocates a slot and starts its packet in one step. On success the caller owns the request until
   it sends or cancels it. The packet lies inside the slot, so it must not be freed or kept beyond
   the request. */
aud_error_t dr_device_start_request(dr_device_t *device, dr_request_fn cb, dr_request_id_t *out,
                                    arcp_packet_t **packet, uint16_t opcode)
{
    dr_request_id_t id = NULL;
    aud_error_t r = dr_devices_allocate_request(device->devices, device, cb, &id);
    if (r != AUD_SUCCESS)
        return r;
    *packet = dr_request_begin(device, id, opcode);
    *out = id;
    return AUD_SUCCESS;
}

/* Drops the device's requests silently: their callbacks are not run. */
void dr_devices_clear_device_requests(dr_devices_t *d, dr_device_t *device)
{
    for (uint32_t i = 0; i < d->num_requests; ++i)
        if (d->requests[i].in_use && d->requests[i].device == device)
            dr_devices_cancel_request(d, &d->requests[i]);
}

/* Takes a device out of use and arranges its deletion. Its requests are cancelled first, so no
   live slot keeps a pointer to it. */
void dr_devices_release_device(dr_devices_t *d, dr_device_t *device)
{
    dr_devices_clear_device_requests(d, device);
    aud_list_remove(&device->node);
    /* With an event loop, deletion waits for a deferred call, so the device outlives the code now
       running on it. A nonzero deferred_id means that call is already pending and will free this
       device too. Without a loop, or if scheduling fails, the device is deleted at once. */
    if (d->loop && (d->deferred_id ||
                    aud_event_loop_defer_call(d->loop, &d->deferred_id, free_closed, d) == AUD_SUCCESS)) {
        aud_list_push_back(&d->closed, &device->node);
        return;
    }
    dr_device_delete(device);
}

/* Reads and handles at most one datagram. An empty queue counts as success, while an interrupted
   read is returned without logging so that the caller can repeat it. */
aud_error_t dr_devices_read_dcl_socket(dr_devices_t *d)
{
    if (!d)
        return AUD_ERR_INVALIDPARAMETER;
    /* The buffer's capacity going in, the number of bytes received coming out. */
    size_t size = sizeof d->rx;
    aud_error_t r = aud_socket_recvfrom(d->sock, d->rx, &size, &d->rx_source);
    if (r == AUD_ERR_INTERRUPTED)
        return r;
    if (r == AUD_ERR_TIMEDOUT || r == AUD_ERR_TRYAGAIN)
        return AUD_SUCCESS;
    if (r != AUD_SUCCESS) {
        char text[AUD_ERROR_MESSAGE_SIZE];
        aud_log_printf(d->log, AUD_LOG_ERROR, "%s: Error reading socket %d: %s\n", __func__, d->sock,
                       aud_error_message(r, text));
        return r;
    }
    return dr_devices_process_socket_message(d, d->rx, size, &d->rx_source);
}

/* The slot waiting for this sequence number, or null. */
static struct dr_request *find_request(dr_devices_t *d, const arcp_view_t *v, const char *op)
{
    /* Status 0 marks a request rather than a response, and this socket only expects answers to
       what it sent. */
    if (arcp_view_status(v) == 0) {
        aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: Unexpected request seqnum=0x%04x opcode=0x%04x\n",
                       op, arcp_view_seq(v), arcp_view_opcode(v));
        return NULL;
    }
    for (uint32_t i = 0; i < d->num_requests; ++i)
        if (d->requests[i].in_use && d->requests[i].seq == arcp_view_seq(v))
            return &d->requests[i];
    aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: Unhandled response seqnum=0x%04x opcode=0x%04x\n", op,
                   arcp_view_seq(v), arcp_view_opcode(v));
    return NULL;
}

/* Handles an ARCP response that came through the domain manager. Malformed or unmatched messages
   are dropped with a success result, as they are no failure of this object. */
aud_error_t dr_devices_process_domain_message(dr_devices_t *d, const void *data, size_t size)
{
    aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: Got a message from DDM (%u bytes)\n", __func__,
                   (unsigned)size);
    /* The length field at offset 2 must equal the size received: 40 bytes with a field of 38 are
       dropped. As the field has 16 bits, the cast below loses nothing. */
    if (size < ARCP_HEAD_SIZE || size > ARCP_MAX_MESSAGE || arcp_get_u16((const uint8_t *)data + 2) != size)
        return AUD_SUCCESS;
    arcp_view_t v = {data, (uint16_t)size};
    struct dr_request *s = find_request(d, &v, __func__);
    if (!s || !s->device)
        return AUD_SUCCESS;
    dr_device_handle_domain_response(s->device, s, &v);
    aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: finished\n", __func__);
    return AUD_SUCCESS;
}

/* Matches a datagram to its request by sequence number, then checks that it came from an address
   of the device the request was sent to before dispatching it. Dropped datagrams give success. */
aud_error_t dr_devices_process_socket_message(dr_devices_t *d, const void *data, size_t size,
                                              const aud_socket_address_t *source)
{
    if (!d || !data || !source)
        return AUD_ERR_INVALIDPARAMETER;
    aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: Got a message (%u bytes)\n", __func__, (unsigned)size);
    /* Offsets are checked against the length field, so it must be the bytes received. */
    if (size < ARCP_HEAD_SIZE || size > ARCP_MAX_MESSAGE ||
        arcp_get_u16((const uint8_t *)data + 2) != size) {
        aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: dropping a malformed message (%u bytes)\n",
                       __func__, (unsigned)size);
        return AUD_SUCCESS;
    }
    arcp_view_t v = {data, (uint16_t)size};
    struct dr_request *s = find_request(d, &v, __func__);
    if (!s)
        return AUD_SUCCESS;
    dr_device_t *device = s->device;
    /* Kept in network byte order and compared as it is, so the device's address entries must hold
       theirs in the same order. */
    uint32_t from = source->inet.sin_addr.s_addr;
    uint16_t port = aud_socket_address_get_port(source);
    aud_bool_t host_known = AUD_FALSE, port_known = AUD_FALSE;
    /* The port counts only together with its host. If a device is known at host A port 1 and host
       B port 2, a reply from A with port 2 sets host_known but not port_known. A slot without a
       device leaves both false. */
    for (unsigned i = 0; device && i < device->num_addresses; ++i) {
        const dr_address_entry_t *a = &device->addrs[i];
        if (!(a->flags & DR_ADDR_KNOWN) || a->address != from)
            continue;
        host_known = AUD_TRUE;
        if (a->port == port)
            port_known = AUD_TRUE;
    }
    /* Another host's datagram never reaches the request, whatever its sequence number. */
    if (!host_known) {
        aud_log_printf(d->log, AUD_LOG_DEBUG,
                       "%s: Unhandled response seqnum=0x%04x opcode=0x%04x from another host\n",
                       __func__, arcp_view_seq(&v), arcp_view_opcode(&v));
        /* The request stays in use, so the genuine response can still complete it. */
        return AUD_SUCCESS;
    }
    if (!port_known) {
        aud_log_printf(d->log, AUD_LOG_ERROR,
                       "%s: Message source port does not match any known addresses!\n", __func__);
        /* The right host with a wrong port fails both the request and the device. The request is
           completed first, so its callback runs before the device is moved to the error state. */
        dr_devices_complete_request(d, s, AUD_ERR_ADDRNOTAVAIL);
        dr_device_set_state(device, DR_DEVICE_STATE_ERROR, AUD_ERR_INVALIDDATA,
                            "Invalid source port in recved message");
        return AUD_SUCCESS;
    }
    dr_device_dispatch(device, s, &v);
    aud_log_printf(d->log, AUD_LOG_DEBUG, "%s: finished\n", __func__);
    return AUD_SUCCESS;
}
