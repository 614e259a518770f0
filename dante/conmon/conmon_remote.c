/* Conmon through the domain manager: control messages to named devices of the managed domain,
   sent as DDP requests once a device lookup has told the manager's number for the device. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <dante/ddp_router.h>

#include "conmon_bytes.h"
#include "conmon_client_private.h"

/* Answers repeat the opcode of their request, and conmon_client_remote_handle_message compares the
   opcode as well as the id. Control, register-monitoring, subscribe and registration are sent from
   here; monitoring and subscription state arrive as requests. */
#define REMOTE_OP_CONTROL 0x2002
#define REMOTE_OP_MONITORING 0x2003
#define REMOTE_OP_REGISTER_MONITORING 0x2010
#define REMOTE_OP_SUBSCRIBE 0x2011
#define REMOTE_OP_REGISTRATION 0x2012
#define REMOTE_OP_SUBSCRIPTION_STATE 0x2013
/* Serves two waits: how long a queued message waits for its device when the caller gives no
   timeout, and how long a registration may go unanswered before the queue is looked at again. */
#define REMOTE_QUEUE_SECONDS 2

/* One device name being followed. It stays in the list after its messages have gone out, so later
   messages to the same name find the number at once and skip the queue. */
typedef struct remote_lookup {
    /* node.data must point back to the structure, because the list walks read n->data rather than
       computing the container's address. */
    aud_list_node_t node;
    conmon_client_remote_t *remote;
    char name[CONMON_CLIENT_NAME_LENGTH];
    /* The manager's number for the device; 0 means not resolved yet and keeps messages in the
       queue. */
    uint32_t number;
    /* True until the first matching notification, which is then accepted even if its number equals
       the stored one. */
    aud_bool_t first;
    /* 0 while no subscription is open, which is how conmon_client_remote_on_connection finds the
       lookups it has to open again. */
    uint32_t subscription_id;
} remote_lookup_t;

/* A control message waiting for its device's number. It is freed once sent or given up, while the
   request slot it points to lives on until the answer. */
typedef struct remote_queued {
    aud_list_node_t node;
    /* Not owned. free_lookup ends the queued messages of a lookup before freeing it, so this
       pointer does not outlive its target. */
    remote_lookup_t *lookup;
    conmon_client_request_t *request;
    uint16_t length;
    /* An absolute time, not a duration, so run_pass can compare it directly with the current time. */
    aud_time_t expiry;
    conmon_message_t message;
} remote_queued_t;

struct conmon_client_remote {
    aud_env_t *env;
    conmon_client_t *client;
    ddp_subscriptions *lookups_client;
    aud_list_t lookups;
    aud_list_t queue;
    aud_timer_t *timer;
    aud_timer_t *registration_timer;
    /* Non-zero while a deferred pass is pending, which keeps several lookup results from
       scheduling several passes. */
    uint32_t deferred_id;
    /* Shared by control, registration, monitoring and subscribe requests, so requests of different
       kinds do not get the same id until the counter wraps. */
    uint16_t request_counter;
    /* Id of the registration still awaiting its answer, 0 for none. */
    uint16_t registration_id;
    /* Numbers the conmon messages themselves and is independent of the DDP request ids. */
    uint16_t seq;
};

static aud_log_t *remote_log(const conmon_client_remote_t *r)
{
    return aud_env_get_log(r->env);
}

/* NULL when the client has no domain listener; the senders turn that into AUD_ERR_NOTCONN. */
static ddp_endpoint *endpoint_of(const conmon_client_remote_t *r)
{
    return r->client->listener ? dcl_domain_listener_get_ddp_endpoint(r->client->listener) : NULL;
}

static uint16_t next_id(uint16_t *counter)
{
    /* 0 is skipped because it stands for "no request" in registration_id and in received blocks.
       After 65535 the counter wraps to 0 and is moved on to 1. */
    if (++*counter == 0)
        *counter = 1;
    return *counter;
}

/* Turns the status word of a DDP answer into the result given to the request's callback. Statuses
   without a case of their own, such as 1 or 7, become AUD_ERR_FAULT. */
aud_error_t conmon_remote_status_error(uint16_t status)
{
    switch (status) {
    case 0:
        return AUD_SUCCESS;
    case 2:
        return AUD_ERR_NOTSUPPORTED;
    case 3:
        return AUD_ERR_VERSION;
    case 4:
    case 5:
        return AUD_ERR_INVALIDDATA;
    case 6:
        return AUD_ERR_POLICY;
    default:
        return AUD_ERR_FAULT;
    }
}

/* Builds and sends one control request to the resolved device. It neither unlinks nor frees q and
   does not end the request on failure; both callers do that, each in its own way. */
static aud_error_t send_control(conmon_client_remote_t *r, remote_queued_t *q)
{
    ddp_endpoint *endpoint = endpoint_of(r);
    if (!endpoint)
        return AUD_ERR_NOTCONN;
    ddp_packet_builder packet;
    ddp_block_builder block;
    uint16_t id = next_id(&r->request_counter);
    /* The number must be resolved by now: run_pass and conmon_client_remote_send_control_message
       both test it for non-zero before calling. */
    aud_error_t e = ddp_packet_begin_to(endpoint, &packet, q->lookup->number, 0);
    if (e == AUD_SUCCESS)
        e = ddp_packet_add_request_header(&packet, &block, REMOTE_OP_CONTROL, id);
    if (e == AUD_SUCCESS)
        e = ddp_block_alloc_fixed_body(&block, 12);
    if (e == AUD_SUCCESS) {
        /* Only the first four bytes of the body are filled below, the length and the place for the
           message bytes, so the other eight go out as zero. */
        memset(block.fixed, 0, 12);
        ddp_put_u16(block.fixed, q->length);
        e = ddp_block_add_bytes(&block, block.fixed + 2, q->length, &q->message);
    }
    if (e != AUD_SUCCESS) {
        char text[AUD_ERROR_MESSAGE_SIZE];
        aud_log_printf(remote_log(r), AUD_LOG_ERROR, "Error writing control message (%s)\n",
                       aud_error_message(e, text));
        return e;
    }
    e = ddp_router_send(endpoint, &packet);
    if (e != AUD_SUCCESS) {
        char text[AUD_ERROR_MESSAGE_SIZE];
        aud_log_printf(remote_log(r), AUD_LOG_ERROR, "Error sending packet (%s)\n",
                       aud_error_message(e, text));
        return e;
    }
    /* Stored only after a successful send. From here the answer is matched to the request by this
       id and the opcode. */
    q->request->ddp_request_id = id;
    return AUD_SUCCESS;
}

/* Sets the one queue timer to the earliest expiry in the queue, or stops it when the queue is
   empty. Call it after each change to the queue that should move the next wake-up. */
static void arm_timer(conmon_client_remote_t *r)
{
    const aud_time_t *earliest = NULL;
    for (aud_list_node_t *n = r->queue.head; n; n = n->next) {
        const remote_queued_t *q = n->data;
        if (!earliest || aud_time_cmp(&q->expiry, earliest) < 0)
            earliest = &q->expiry;
    }
    /* The timer exists only when the environment has an event loop. */
    if (!r->timer)
        return;
    if (earliest)
        aud_timer_start(r->timer, earliest, NULL);
    else
        aud_timer_stop(r->timer);
}

/* Ends a message that was not sent: unlinks and frees the entry, then completes its request. The
   request pointer is copied first because q is gone by the time the callback may run. */
static void complete_queued(conmon_client_remote_t *r, remote_queued_t *q, aud_error_t result)
{
    aud_list_remove(&q->node);
    conmon_client_request_t *request = q->request;
    free(q);
    conmon_client_complete_request(r->client, request, result);
}

/* Sends what has resolved, ends what has expired. */
static void run_pass(conmon_client_remote_t *r)
{
    aud_time_t now;
    aud_time_now(&now);
    aud_list_node_t *n = r->queue.head;
    while (n) {
        remote_queued_t *q = n->data;
        /* The next node is taken before the entry is handled, since both branches below may free
           it. */
        n = n->next;
        /* The number is tested before the expiry, so a message whose device has just resolved is
           still sent even if its time has run out. */
        if (q->lookup->number) {
            aud_error_t e = send_control(r, q);
            /* After a successful send only the queue entry goes; the request slot stays in use and
               waits for the answer. After a failed send the request is completed here with the
               error. */
            aud_list_remove(&q->node);
            if (e != AUD_SUCCESS)
                conmon_client_complete_request(r->client, q->request, e);
            free(q);
        } else if (aud_time_cmp(&q->expiry, &now) <= 0) {
            complete_queued(r, q, AUD_ERR_NOTFOUND);
        }
    }
    /* Entries may have left the queue, so the timer is set again for the earliest one that
       remains. */
    arm_timer(r);
}

static void on_timer(int flag, aud_timer_t *timer)
{
    (void)flag;
    run_pass(aud_timer_get_context(timer));
}

/* The registration went unanswered: only the queue is looked at again. */
static void on_registration_timer(int flag, aud_timer_t *timer)
{
    (void)flag;
    run_pass(aud_timer_get_context(timer));
}

static void on_deferred(int flag, aud_event_loop_t *loop, uint32_t id, void *context)
{
    (void)flag;
    (void)loop;
    (void)id;
    conmon_client_remote_t *r = context;
    /* Cleared before the pass so that a lookup result arriving during it can schedule another one. */
    r->deferred_id = 0;
    run_pass(r);
}

/* Completes the messages waiting on this lookup with queued_result, then unlinks and frees it. It
   does not cancel the subscription, whose context is l, so that must have ended before this call. */
static void free_lookup(conmon_client_remote_t *r, remote_lookup_t *l, aud_error_t queued_result)
{
    aud_list_node_t *n = r->queue.head;
    while (n) {
        remote_queued_t *q = n->data;
        n = n->next;
        if (q->lookup == l)
            complete_queued(r, q, queued_result);
    }
    aud_list_remove(&l->node);
    free(l);
}

/* Called by the subscription with a device record. It stores the number and leaves the sending to
   a deferred pass, so the queue is not walked, and no request callback runs, inside the
   notification. */
static void lookup_result(void *context, const ddp_device_notification *notification)
{
    remote_lookup_t *l = context;
    conmon_client_remote_t *r = l->remote;
    /* Notifications without a record, or for another name, leave the known number as it is. Names
       compare without regard to case. */
    if (!notification->record_present || aud_strcasecmp(notification->record.name, l->name) != 0)
        return;
    uint32_t number = notification->record.node_id;
    /* A repeated number changes nothing and needs no pass. A different one, say 7 after 5,
       replaces the old number for the messages that follow. */
    if (!l->first && number == l->number)
        return;
    l->first = AUD_FALSE;
    l->number = number;
    aud_event_loop_t *loop = aud_env_get_event_loop(r->env);
    /* If two devices resolve before the loop gets to the deferred call, one pass sends the
       messages for both. */
    if (loop && !r->deferred_id)
        aud_event_loop_defer_call(loop, &r->deferred_id, on_deferred, r);
}

/* Called when a subscription changes state. A refusal ends the lookup and fails its waiting
   messages; after other codes the lookup stays without a subscription and is opened again when the
   connection next comes up. */
static void lookup_state(void *context, uint32_t subscription_id, int code)
{
    remote_lookup_t *l = context;
    /* Ignores reports about a subscription this lookup no longer holds, such as one close_lookup
       has just given up. */
    if (l->subscription_id != subscription_id)
        return;
    l->subscription_id = 0;
    if (code == DDP_SUBSCRIPTION_REFUSED)
        free_lookup(l->remote, l, AUD_ERR_NOTFOUND);
}

/* Subscribes to the device by name. On success l holds the subscription id; on failure the
   subscription record is removed and the caller decides whether to free l. */
static aud_error_t open_lookup(conmon_client_remote_t *r, remote_lookup_t *l)
{
    ddp_subscription_request request;
    memset(&request, 0, sizeof request);
    dcl_domain_listener_get_domain_id(r->client->listener, &request.domain_id);
    request.flags = DDP_DEVICE_SUB_NAME;
    request.device_name = l->name;
    aud_error_t e = ddp_subscriptions_add(r->lookups_client, l, lookup_result, lookup_state, &request);
    if (e != AUD_SUCCESS) {
        /* the record stays after a failed send: drop it before the lookup goes */
        ddp_subscriptions_cancel(r->lookups_client, request.subscription_id);
        char text[AUD_ERROR_MESSAGE_SIZE];
        aud_log_printf(remote_log(r), AUD_LOG_ERROR, "Error adding lookup (%s)\n",
                       aud_error_message(e, text));
        return e;
    }
    l->subscription_id = request.subscription_id;
    return AUD_SUCCESS;
}

/* Ends the subscription but keeps the lookup, its name, its number and its queued messages. */
static void close_lookup(conmon_client_remote_t *r, remote_lookup_t *l)
{
    uint32_t id = l->subscription_id;
    /* Cleared before the cancel, so that a state report for the old id fails the comparison in
       lookup_state and cannot free l here. */
    l->subscription_id = 0;
    if (id)
        ddp_subscriptions_cancel(r->lookups_client, id);
}

/* Needs a client that already has its domain listener. On success the caller owns *out and
   releases it with conmon_client_remote_delete; on failure *out is not written. */
aud_error_t conmon_client_remote_new(conmon_client_t *client, conmon_client_remote_t **out)
{
    if (!client || !client->listener || !out)
        return AUD_ERR_INVALIDPARAMETER;
    conmon_client_remote_t *r = calloc(1, sizeof *r);
    if (!r)
        return AUD_ERR_NOMEMORY;
    r->env = client->env;
    r->client = client;
    aud_list_init(&r->lookups);
    aud_list_init(&r->queue);
    aud_error_t e = ddp_subscriptions_new(client->env, client->listener, &r->lookups_client);
    aud_event_loop_t *loop = aud_env_get_event_loop(client->env);
    /* Without an event loop both timers stay NULL, which is why the other functions test them
       before use. */
    if (e == AUD_SUCCESS && loop)
        e = aud_timer_new(loop, on_timer, r, &r->timer);
    if (e == AUD_SUCCESS && loop)
        e = aud_timer_new(loop, on_registration_timer, r, &r->registration_timer);
    if (e != AUD_SUCCESS) {
        conmon_client_remote_delete(r);
        return e;
    }
    *out = r;
    return AUD_SUCCESS;
}

/* Drops all domain state but keeps the object usable. Waiting and sent requests both complete with
   AUD_ERR_NOTFOUND, so their callbacks may run during this call. */
void conmon_client_remote_reset(conmon_client_remote_t *r)
{
    if (!r)
        return;
    /* free_lookup unlinks the head, so the loop takes the new head each time. The subscription is
       closed first because it refers to the lookup. */
    while (r->lookups.head) {
        remote_lookup_t *l = r->lookups.head->data;
        close_lookup(r, l);
        free_lookup(r, l, AUD_ERR_NOTFOUND);
    }
    ddp_subscriptions_cancel_all(r->lookups_client);
    conmon_client_t *client = r->client;
    /* What is left now are requests already sent. This must follow the loop above: completing a
       slot that a queue entry still points to would let free_lookup complete it a second time. */
    for (unsigned i = 0; client->requests && i < client->max_requests; i++)
        if (client->requests[i].in_use && client->requests[i].path == CONMON_PATH_DOMAIN)
            conmon_client_complete_request(client, &client->requests[i], AUD_ERR_NOTFOUND);
    if (r->timer)
        aud_timer_stop(r->timer);
    if (r->registration_timer)
        aud_timer_stop(r->registration_timer);
    /* A late answer to the old registration no longer matches and is ignored. */
    r->registration_id = 0;
    aud_event_loop_t *loop = aud_env_get_event_loop(r->env);
    /* The deferred call carries r as its context, so it must be cancelled before
       conmon_client_remote_delete can free r. */
    if (r->deferred_id && loop)
        aud_event_loop_cancel_deferred_call(loop, r->deferred_id, on_deferred, r);
    r->deferred_id = 0;
}

/* Accepts NULL. The reset comes first because it still uses the subscriptions and the timers that
   are deleted after it. */
void conmon_client_remote_delete(conmon_client_remote_t *r)
{
    if (!r)
        return;
    conmon_client_remote_reset(r);
    ddp_subscriptions_delete(r->lookups_client);
    if (r->timer)
        aud_timer_delete(r->timer);
    if (r->registration_timer)
        aud_timer_delete(r->registration_timer);
    free(r);
}

/* Follows the connection to the domain manager. Going down closes the subscriptions but keeps
   lookups and queue; coming up opens each lookup that has no subscription, and one that cannot be
   opened fails its messages with AUD_ERR_NOTFOUND. */
void conmon_client_remote_on_connection(conmon_client_remote_t *r, aud_bool_t up)
{
    if (!r)
        return;
    aud_list_node_t *n = r->lookups.head;
    while (n) {
        remote_lookup_t *l = n->data;
        n = n->next;
        if (!up)
            close_lookup(r, l);
        else if (!l->subscription_id && open_lookup(r, l) != AUD_SUCCESS)
            free_lookup(r, l, AUD_ERR_NOTFOUND);
    }
}

/* Sends the domain id to the manager and remembers the request id, so the answer can be recognised
   without using a request slot. The result returned covers the sending, not the answer. */
aud_error_t conmon_client_remote_register(conmon_client_remote_t *r)
{
    if (!r)
        return AUD_ERR_INVALIDPARAMETER;
    /* A new registration replaces the one before it; the old wait must not fire for it. */
    if (r->registration_timer)
        aud_timer_stop(r->registration_timer);
    ddp_endpoint *endpoint = endpoint_of(r);
    if (!endpoint)
        return AUD_ERR_NOTCONN;
    dante_domain_uuid_t id;
    dcl_domain_listener_get_domain_id(r->client->listener, &id);
    /* An ad hoc domain is sent as sixteen zero bytes instead of its own id. */
    if (dante_domain_uuid_is_adhoc(&id))
        memset(id.data, 0, sizeof id.data);
    ddp_packet_builder packet;
    ddp_block_builder block;
    uint16_t request_id = next_id(&r->request_counter);
    aud_error_t e = ddp_packet_begin(endpoint, &packet);
    if (e == AUD_SUCCESS)
        e = ddp_packet_add_request_header(&packet, &block, REMOTE_OP_REGISTRATION, request_id);
    if (e == AUD_SUCCESS)
        e = ddp_block_alloc_fixed_body(&block, 16);
    if (e == AUD_SUCCESS) {
        memcpy(block.fixed, id.data, 16);
        e = ddp_router_send(endpoint, &packet);
    }
    /* Holds the newest id, or 0 after a failed send, so an answer to an earlier registration is
       not taken for this one. */
    r->registration_id = e == AUD_SUCCESS ? request_id : 0;
    if (e == AUD_SUCCESS && r->registration_timer) {
        aud_time_t delay = {REMOTE_QUEUE_SECONDS, 0};
        aud_timer_start(r->registration_timer, NULL, &delay);
    }
    return e;
}

/* A request slot and a DDP request with a zeroed fixed body; no slot is left on failure to get one. */
static aud_error_t begin_request(conmon_client_remote_t *r, ddp_endpoint *endpoint, uint16_t opcode,
                                 uint16_t fixed_size, conmon_client_request_t **request,
                                 dante_domain_uuid_t *domain, uint16_t *id,
                                 ddp_packet_builder *packet, ddp_block_builder *block)
{
    /* A NULL *request tells the caller that there is nothing to free. On later failures the slot
       stays allocated and the error is passed to track_request, which frees it. */
    aud_error_t e = conmon_client_alloc_request(r->client, request);
    if (e != AUD_SUCCESS) {
        *request = NULL;
        return e;
    }
    dcl_domain_listener_get_domain_id(r->client->listener, domain);
    *id = next_id(&r->request_counter);
    e = ddp_packet_begin(endpoint, packet);
    if (e == AUD_SUCCESS)
        e = ddp_packet_add_request_header(packet, block, opcode, *id);
    if (e == AUD_SUCCESS)
        e = ddp_block_alloc_fixed_body(block, fixed_size);
    if (e == AUD_SUCCESS)
        memset(block->fixed, 0, fixed_size);
    return e;
}

/* After a send: a sent request waits for the answer with that DDP id, a failed one is freed. */
static aud_error_t track_request(conmon_client_remote_t *r, conmon_client_request_t *request,
                                 aud_error_t e, uint16_t opcode, uint16_t id,
                                 conmon_client_response_fn *callback,
                                 conmon_client_request_id_t *request_out)
{
    if (e != AUD_SUCCESS) {
        char text[AUD_ERROR_MESSAGE_SIZE];
        aud_log_printf(remote_log(r), AUD_LOG_ERROR, "Error sending packet (%s)\n",
                       aud_error_message(e, text));
        /* Freed without running the callback: the caller learns of the failure from the return
           value. */
        conmon_client_free_request(r->client, request);
        return e;
    }
    request->path = CONMON_PATH_DOMAIN;
    request->opcode = opcode;
    request->ddp_request_id = id;
    /* a sent request ends with its answer or a domain change */
    request->expiry.seconds = INT32_MAX;
    request->callback = callback;
    if (request_out)
        *request_out = request->id;
    return AUD_SUCCESS;
}

aud_error_t conmon_client_remote_register_monitoring_messages(conmon_client_remote_t *r,
                                                              conmon_client_response_fn *callback,
                                                              conmon_client_request_id_t *request_out,
                                                              uint16_t type, uint16_t index,
                                                              uint16_t port, aud_bool_t on)
{
    if (!r)
        return AUD_ERR_INVALIDPARAMETER;
    uint32_t group = r->client->config.vendor_broadcast_address;
    /* Without a configured group address there is nothing to register for vendor broadcast, so no
       slot is taken. */
    if (type == CONMON_CHANNEL_TYPE_VENDOR_BROADCAST && !group)
        return AUD_ERR_NOTSUPPORTED;
    ddp_endpoint *endpoint = endpoint_of(r);
    if (!endpoint)
        return AUD_ERR_NOTCONN;
    conmon_client_request_t *request = NULL;
    dante_domain_uuid_t domain;
    uint16_t id = 0;
    ddp_packet_builder packet;
    ddp_block_builder block;
    aud_error_t e = begin_request(r, endpoint, REMOTE_OP_REGISTER_MONITORING, 32, &request, &domain, &id, &packet, &block);
    /* With a slot in hand, even a failed e must go on to track_request, or the slot would stay in
       use. */
    if (!request)
        return e;
    if (e == AUD_SUCCESS) {
        uint8_t *f = block.fixed;
        ddp_put_u16(f, on ? 1 : 0);
        ddp_put_u16(f + 2, type);
        ddp_put_u16(f + 4, index);
        /* The port goes out for metering alone; for other types the field is 0 whatever the caller
           passed. */
        ddp_put_u16(f + 6, type == CONMON_CHANNEL_TYPE_METERING ? port : 0);
        memcpy(f + 8, domain.data, 16);
        ddp_put_u32(f + 24, 1);
        if (type == CONMON_CHANNEL_TYPE_VENDOR_BROADCAST)
            memcpy(f + 28, &group, 4); /* kept in network order */
        e = ddp_router_send(endpoint, &packet);
    }
    return track_request(r, request, e, REMOTE_OP_REGISTER_MONITORING, id, callback, request_out);
}

aud_error_t conmon_client_remote_subscribe(conmon_client_remote_t *r, conmon_client_response_fn *callback,
                                           conmon_client_request_id_t *request_out, uint16_t type,
                                           const char *device_name, uint16_t port, aud_bool_t on)
{
    if (!r)
        return AUD_ERR_INVALIDPARAMETER;
    ddp_endpoint *endpoint = endpoint_of(r);
    if (!endpoint)
        return AUD_ERR_NOTCONN;
    uint32_t host = 0;
    aud_socket_address_t local;
    aud_error_t e = dcl_domain_listener_get_endpoint(r->client->listener, AUD_FALSE, &local);
    /* Metering cannot go on without the local address. Other types carry on when it cannot be read
       and send 0 as the host. */
    if (e == AUD_SUCCESS)
        host = local.inet.sin_addr.s_addr;
    else if (type == CONMON_CHANNEL_TYPE_METERING)
        return e;
    conmon_client_request_t *request = NULL;
    dante_domain_uuid_t domain;
    uint16_t id = 0;
    ddp_packet_builder packet;
    ddp_block_builder block;
    e = begin_request(r, endpoint, REMOTE_OP_SUBSCRIBE, 36, &request, &domain, &id, &packet, &block);
    if (!request)
        return e;
    if (e == AUD_SUCCESS) {
        uint8_t *f = block.fixed;
        ddp_put_u16(f, 96);
        ddp_put_u16(f + 2, on ? 1 : 0);
        ddp_put_u16(f + 4, type);
        ddp_put_u16(f + 6, port);
        memcpy(f + 12, domain.data, 16);
        memcpy(f + 28, &host, 4); /* network order as read */
        /* Without a name the place for it at offset 8 stays zero from begin_request. */
        if (device_name && device_name[0])
            e = ddp_block_add_string(&block, f + 8, device_name);
    }
    if (e == AUD_SUCCESS)
        e = ddp_router_send(endpoint, &packet);
    return track_request(r, request, e, REMOTE_OP_SUBSCRIBE, id, callback, request_out);
}

/* A subscription state into the client's table (one-based index); INVALIDDATA for a bad index. */
static aud_error_t apply_state(conmon_client_t *client, const ddp_block_reader *block)
{
    /* The last byte read below is f[45], hence at least 46 bytes of fixed body. */
    if (block->length < 60 || !block->fixed || block->fixed_length < 46)
        return AUD_ERR_INVALIDDATA;
    const uint8_t *f = block->fixed;
    uint16_t index = ddp_get_u16(f);
    /* The index counts from one: with 96 entries 1 to 96 are accepted, 1 landing in entries[0] and
       96 in entries[95]. */
    if (index == 0 || index > client->subscriptions.count)
        return AUD_ERR_INVALIDDATA;
    conmon_device_status_t entry;
    /* Zeroing keeps absent fields and the tail of the name the same from one update to the next,
       which the memcmp below relies on. */
    memset(&entry, 0, sizeof entry);
    entry.flags = CONMON_STATUS_FLAG_CHANNEL_TYPE | CONMON_STATUS_FLAG_WORD | CONMON_STATUS_FLAG_SOURCE;
    entry.channel_type = ddp_get_u16(f + 2);
    entry.word = ddp_get_u16(f + 4);
    const char *name = ddp_block_string_at(block, ddp_get_u16(f + 6));
    if (name) {
        aud_strlcpy(entry.device_name, name, sizeof entry.device_name);
        entry.flags |= CONMON_STATUS_FLAG_NAME;
    }
    entry.status = ddp_get_u16(f + 24);
    memcpy(entry.source.id.data, f + 28, 8);
    entry.source.process = f[36];
    uint32_t flags = ddp_get_u32(f + 40);
    if (flags & 1) {
        entry.word_a = f[44];
        entry.flags |= CONMON_STATUS_FLAG_WORD_A;
    }
    if (flags & 2) {
        entry.word_b = f[45];
        entry.flags |= CONMON_STATUS_FLAG_WORD_B;
    }
    conmon_device_status_t *slot = &client->subscriptions.entries[index - 1];
    /* An update that changes nothing ends here, so the callback does not run for repeated states. */
    if (memcmp(slot, &entry, sizeof entry) == 0)
        return AUD_SUCCESS;
    *slot = entry;
    /* The callback gets a pointer into the table itself, already holding the new values. */
    const conmon_device_status_t *changes[1] = {slot};
    if (client->subscriptions_changed)
        client->subscriptions_changed(client, 1, changes);
    return AUD_SUCCESS;
}

/* Replies to a received request with the same opcode and request id, so the sender can match it. */
static aud_error_t answer(const ddp_message_context *message, uint16_t opcode, uint16_t status)
{
    ddp_packet_builder packet;
    ddp_block_builder reply;
    aud_error_t e = ddp_packet_begin_reply(message, &packet);
    if (e == AUD_SUCCESS)
        e = ddp_packet_add_response_header(&packet, &reply, opcode, ddp_block_request_id(message->block));
    if (e == AUD_SUCCESS) {
        ddp_block_set_status(&reply, status);
        e = ddp_router_send(message->endpoint, &packet);
    }
    return e;
}

/* A monitoring message from another device of the domain, answered when it has an id. */
static aud_error_t handle_monitoring(conmon_client_t *client, const ddp_message_context *message)
{
    const ddp_block_reader *block = message->block;
    /* The last field read is the two-byte word at offset 6, hence at least 8 bytes of fixed body. */
    if (block->length < 24 || !block->fixed || block->fixed_length < 8)
        return AUD_ERR_INVALIDDATA;
    uint16_t offset = ddp_get_u16(block->fixed + 2);
    uint16_t type = ddp_get_u16(block->fixed + 4);
    const char *sender = ddp_block_string_at(block, ddp_get_u16(block->fixed + 6));
    /* The message is fetched in two steps: first its head, which holds the length at byte 2, then
       the whole message once that length is known to lie between the head size and the maximum. */
    const uint8_t *head = ddp_block_item_at(block, offset, CONMON_MESSAGE_HEAD_SIZE);
    if (head) {
        uint16_t length = conmon_get_be16(head + 2);
        const uint8_t *bytes = length >= CONMON_MESSAGE_HEAD_SIZE && length <= CONMON_MESSAGE_MAX_SIZE
            ? ddp_block_item_at(block, offset, length)
            : NULL;
        if (bytes)
            conmon_client_deliver_monitoring(client, type, CONMON_CHANNEL_DIRECTION_RX, bytes, length,
                                             sender);
    }
    /* An id of 0 means the sender expects no answer. */
    if (!ddp_block_request_id(block))
        return AUD_SUCCESS;
    return answer(message, REMOTE_OP_MONITORING, 0);
}

/* Sends at once if the device's number is known, otherwise queues the message until the lookup
   resolves or the wait ends. An error return means the callback will not run; after success the
   outcome reaches the callback. */
aud_error_t conmon_client_remote_send_control_message(conmon_client_remote_t *r,
                                                      conmon_client_response_fn *callback,
                                                      conmon_client_request_id_t *request_out,
                                                      const char *device_name, uint16_t type,
                                                      const conmon_vendor_id_t *vendor_id,
                                                      const void *body, uint16_t body_size,
                                                      const aud_time_t *timeout)
{
    if (!r || !device_name || !device_name[0])
        return AUD_ERR_INVALIDPARAMETER;
    remote_lookup_t *l = NULL;
    /* Messages to the same device share one lookup, whatever the case of the name they were given. */
    for (aud_list_node_t *n = r->lookups.head; n && !l; n = n->next)
        if (aud_strcasecmp(((remote_lookup_t *)n->data)->name, device_name) == 0)
            l = n->data;
    if (!l) {
        l = calloc(1, sizeof *l);
        if (!l)
            return AUD_ERR_NOMEMORY;
        l->remote = r;
        l->first = AUD_TRUE;
        l->node.data = l;
        aud_strlcpy(l->name, device_name, sizeof l->name);
        aud_list_push_back(&r->lookups, &l->node);
        /* While the connection is down the lookup is kept without a subscription, and
           conmon_client_remote_on_connection opens it later. The message's wait runs on meanwhile. */
        if (dcl_domain_listener_get_connection_state(r->client->listener) == DCL_DOMAIN_CONNECTION_UP) {
            aud_error_t e = open_lookup(r, l);
            if (e != AUD_SUCCESS) {
                free_lookup(r, l, AUD_ERR_NOTFOUND);
                return e;
            }
        }
    }
    remote_queued_t *q = calloc(1, sizeof *q);
    if (!q)
        return AUD_ERR_NOMEMORY;
    q->node.data = q;
    q->lookup = l;
    aud_error_t e = conmon_message_init(&q->message, type, vendor_id, body, body_size);
    if (e == AUD_SUCCESS) {
        conmon_message_set_seqnum(&q->message, next_id(&r->seq));
        /* The own source is put in only while the local server connection is up, the state in
           which own_source is used here. */
        if (r->client->local.state == CONMON_CLIENT_CONNECTED)
            conmon_message_set_source(&q->message, &r->client->own_source);
        q->length = conmon_message_get_length(&q->message);
        e = conmon_client_alloc_request(r->client, &q->request);
    }
    if (e != AUD_SUCCESS) {
        char text[AUD_ERROR_MESSAGE_SIZE];
        aud_log_printf(remote_log(r), AUD_LOG_ERROR, "Error adding control message (%s)\n",
                       aud_error_message(e, text));
        /* Only the queue entry goes. A lookup created above stays in the list and serves the next
           message to that name. */
        free(q);
        return e;
    }
    q->request->path = CONMON_PATH_DOMAIN;
    /* the queue has its own expiry; a sent request waits for its answer or a domain change */
    q->request->expiry.seconds = INT32_MAX;
    q->request->callback = callback;
    q->request->opcode = REMOTE_OP_CONTROL;
    if (request_out)
        *request_out = q->request->id;
    /* The number is already known, so the queue entry served merely to carry the message and is
       freed whether or not the send worked. */
    if (l->number) {
        e = send_control(r, q);
        if (e != AUD_SUCCESS)
            conmon_client_free_request(r->client, q->request);
        free(q);
        return e;
    }
    aud_time_now(&q->expiry);
    /* A timeout of 0 seconds and 500000 microseconds counts as given. With NULL or all zero, a
       message queued at second 100 expires at second 102. */
    if (timeout && (timeout->seconds || timeout->microseconds))
        aud_time_add(&q->expiry, timeout);
    else
        q->expiry.seconds += REMOTE_QUEUE_SECONDS;
    aud_list_push_back(&r->queue, &q->node);
    /* The new entry may expire before the others, so the timer has to be set again. */
    arm_timer(r);
    return AUD_SUCCESS;
}

/* Entry point for DDP blocks from the domain. Lookup traffic goes to the subscriptions, requests
   from the manager or other devices are handled and answered, and responses complete the request
   that is waiting for them. Blocks that fit none of these are ignored with success. */
aud_error_t conmon_client_remote_handle_message(void *context, const ddp_message_context *message)
{
    conmon_client_t *client = context;
    conmon_client_remote_t *r = client ? client->remote : NULL;
    if (!r || !message || !message->block || !message->addresses)
        return AUD_SUCCESS;
    const ddp_block_reader *block = message->block;
    /* Tested before the message kind, so both requests and responses in this opcode range reach
       the subscriptions. */
    if (block->opcode >= DDP_OP_DEVICE_SUBSCRIBE && block->opcode <= DDP_OP_DEVICE_NOTIFICATION)
        return ddp_subscriptions_handle_message(r->lookups_client, message);
    if (message->addresses->kind == DDP_KIND_REQUEST && block->opcode == REMOTE_OP_MONITORING)
        return handle_monitoring(client, message);
    if (message->addresses->kind == DDP_KIND_REQUEST && block->opcode == REMOTE_OP_SUBSCRIPTION_STATE) {
        (void)apply_state(client, block);
        return answer(message, REMOTE_OP_SUBSCRIPTION_STATE, 0);
    }
    if (message->addresses->kind != DDP_KIND_RESPONSE)
        return AUD_SUCCESS;
    uint16_t id = ddp_block_request_id(block);
    /* A registration has no request slot, so it is checked against registration_id. A match ends
       the wait; other ids are ignored. */
    if (block->opcode == REMOTE_OP_REGISTRATION) {
        if (id && id == r->registration_id) {
            r->registration_id = 0;
            if (r->registration_timer)
                aud_timer_stop(r->registration_timer);
        }
        return AUD_SUCCESS;
    }
    if ((block->opcode != REMOTE_OP_CONTROL && block->opcode != REMOTE_OP_REGISTER_MONITORING
         && block->opcode != REMOTE_OP_SUBSCRIBE) || !id)
        return AUD_SUCCESS;
    /* The table is updated before the request completes, so the request's callback already sees
       the new entry. */
    if (block->opcode == REMOTE_OP_SUBSCRIBE && ddp_block_status(block) == 0)
        (void)apply_state(client, block);
    for (unsigned i = 0; client->requests && i < client->max_requests; i++) {
        conmon_client_request_t *req = &client->requests[i];
        /* The id alone is not enough, because the counter wraps and slots of the local-server path
           share this table. Path and opcode must match too, and one answer completes one request. */
        if (req->in_use && req->path == CONMON_PATH_DOMAIN && req->ddp_request_id == id
            && req->opcode == block->opcode) {
            conmon_client_complete_request(client, req, conmon_remote_status_error(ddp_block_status(block)));
            break;
        }
    }
    return AUD_SUCCESS;
}
