/* DDP router: one transmit buffer, sends through the domain handler, routes by listener id. */
#include "dante/ddp_router.h"

#include <stdlib.h>
#include <string.h>

/* Moves DDP packets between a shared transmit buffer, a send callback and endpoint handlers, and
   keeps the subscription client that runs on top of it. Outgoing packets are begun in the router's
   buffer, filled by the caller, then passed to ddp_router_send, so one must be sent before the
   next is begun. Incoming packets go through ddp_router_dispatch, which finds the endpoint by
   destination and calls its handler block by block. The subscription client turns such blocks into
   data and state callbacks. Buffer, lookup and send callback must be set before the paths that use
   them can succeed. */
aud_error_t ddp_router_new(ddp_router **out)
{
    if (!out)
        return AUD_ERR_INVALIDPARAMETER;
    *out = calloc(1, sizeof **out);
    return *out ? AUD_SUCCESS : AUD_ERR_NOMEMORY;
}

void ddp_router_delete(ddp_router *router)
{
    /* Frees the router struct alone; the transmit buffer and the callback contexts stay with
       whoever supplied them. */
    free(router);
}

void ddp_router_set_base_id(ddp_router *router, uint16_t base_id)
{
    if (router)
        router->base_id = base_id;
}

aud_error_t ddp_router_set_buffer(ddp_router *router, uint8_t *buffer, uint16_t size)
{
    if (!router || !buffer || size == 0)
        return AUD_ERR_INVALIDPARAMETER;
    /* Keeps the pointer without copying, so the memory must outlive every packet built through
       this router. */
    router->buffer = buffer;
    router->buffer_size = size;
    return AUD_SUCCESS;
}

/* Until a lookup is set, dispatch answers AUD_ERR_NOTFOUND for the destinations it would have to
   look up. */
void ddp_router_set_lookup(ddp_router *router, ddp_router_lookup_fn lookup, void *context)
{
    if (router) {
        router->lookup = lookup;
        router->lookup_context = context;
    }
}

void ddp_router_set_send(ddp_router *router, ddp_router_send_fn send, void *context)
{
    if (router) {
        router->send = send;
        router->send_context = context;
    }
}

aud_error_t ddp_packet_begin_to(ddp_endpoint *endpoint, ddp_packet_builder *packet,
                                uint32_t node_id, uint16_t endpoint_number)
{
    /* A router without a buffer fails here, before the builder is touched. */
    if (!endpoint || !packet || !endpoint->router || !endpoint->router->buffer)
        return AUD_ERR_INVALIDPARAMETER;
    ddp_router *router = endpoint->router;
    aud_error_t result = ddp_packet_init_with_addresses(packet, router->buffer, router->buffer_size);
    if (result == AUD_SUCCESS)
        result = ddp_packet_write_addresses(packet, node_id, endpoint_number, 0, 0);
    return result;
}

aud_error_t ddp_packet_begin(ddp_endpoint *endpoint, ddp_packet_builder *packet)
{
    return ddp_packet_begin_to(endpoint, packet, DDP_NODE_DDM, 0);
}

/* Builds the reply in the same transmit buffer, with addressing derived from the received message,
   so starting it overwrites a packet still being built there. */
aud_error_t ddp_packet_begin_reply(const ddp_message_context *message, ddp_packet_builder *packet)
{
    if (!message || !packet || !message->endpoint || !message->endpoint->router ||
        !message->endpoint->router->buffer)
        return AUD_ERR_INVALIDPARAMETER;
    ddp_router *router = message->endpoint->router;
    return ddp_packet_init_reply(packet, router->buffer, router->buffer_size, message->addresses);
}

aud_error_t ddp_router_send(ddp_endpoint *endpoint, ddp_packet_builder *packet)
{
    if (!endpoint || !packet || !endpoint->router)
        return AUD_ERR_INVALIDPARAMETER;
    ddp_router *router = endpoint->router;
    if (!router->send)
        return AUD_ERR_NOTINITIALISED;
    ddp_packet_reader reader;
    ddp_addresses addresses;
    /* Parses the packet just built to locate its address fields in place, which lets the source
       endpoint be filled in below. */
    aud_error_t result = ddp_packet_reader_init_from_buffer(&reader, packet);
    if (result != AUD_SUCCESS)
        return result;
    result = ddp_packet_read_addresses(&reader, &addresses);
    if (result != AUD_SUCCESS && result != AUD_ERR_NOTFOUND)
        return result;
    if (!addresses.source)
        return AUD_ERR_INVALIDDATA;
    /* Requests must carry the sender's listener id as source endpoint. A zero is filled in: with
       listener id 0x0012, the two bytes at offset 6 of the source address become 0x0012. An id
       already present must match, otherwise the packet is refused. Other kinds, such as responses,
       go out with the source they were built with. */
    if (addresses.kind == DDP_KIND_REQUEST) {
        uint16_t ep = addresses.source_endpoint;
        if (ep == 0)
            ddp_put_u16((uint8_t *)addresses.source + 6, endpoint->listener_id);
        else if (ep != endpoint->listener_id)
            return AUD_ERR_INVALIDDATA;
    }
    return router->send(router->send_context, packet->buffer, packet->used);
}

aud_error_t ddp_router_dispatch(ddp_router *router, const ddp_packet_reader *reader)
{
    if (!router || !reader)
        return AUD_ERR_INVALIDPARAMETER;
    ddp_addresses addresses;
    aud_error_t result = ddp_packet_read_addresses(reader, &addresses);
    if (result != AUD_SUCCESS)
        return result;
    /* Rejects destinations that can't name one listener: endpoint 0 or 0xFFFF, node 0, or a packet
       with no source address. */
    if (addresses.destination_endpoint == 0 || addresses.destination_endpoint == 0xFFFF ||
        addresses.destination_node == 0 || !addresses.source)
        return AUD_ERR_INVALIDDATA;
    /* Endpoint 1 is accepted and dropped: no lookup is made and no handler runs. */
    if (addresses.destination_endpoint == 1)
        return AUD_SUCCESS;
    ddp_endpoint *endpoint =
        router->lookup ? router->lookup(router->lookup_context, addresses.destination_endpoint) : NULL;
    if (!endpoint)
        return AUD_ERR_NOTFOUND;
    /* The listener exists but takes no messages; AUD_ERR_DONE lets the caller tell this from an
       unknown destination. */
    if (!endpoint->handler)
        return AUD_ERR_DONE;
    ddp_block_reader block;
    result = ddp_packet_first_block(reader, &block);
    while (result == AUD_SUCCESS) {
        /* The context points at locals of this call, and the block reader is advanced in place
           afterwards, so a handler must not keep these pointers after it returns. */
        ddp_message_context message = {endpoint, reader, &addresses, &block};
        endpoint->handler(endpoint->context, &message);
        result = ddp_packet_next_block(reader, &block);
    }
    /* AUD_ERR_NOTFOUND from the block iteration marks the normal end of the packet; other errors
       mean it stopped early, though handlers may already have run for earlier blocks. */
    return result == AUD_ERR_NOTFOUND ? AUD_SUCCESS : result;
}

/* Subscriptions */

typedef struct subscription {
    /* Embedded list link whose data pointer leads back to the owning struct, so the entry must be
       unlinked before it is freed. */
    aud_list_node_t node;
    uint32_t id;
    void *context;
    /* Holds either a device or an SDP data callback; the client's family decides which type it is
       cast back to. */
    void *data_handler;
    ddp_subscription_state_fn state_handler;
    uint16_t failure_status;
    /* Matches a refusal to its subscription, since that response is looked up by request id. */
    uint16_t request_id;
} subscription;

enum { FAMILY_NONE, FAMILY_DEVICE, FAMILY_SDP };

struct ddp_subscriptions {
    aud_env_t *env;
    dcl_domain_listener *listener;
    uint16_t request_counter;
    aud_list_t list;
    uint16_t subscription_counter;
    /* Fixed by the first add or the first handled message. It selects opcodes, body formats and
       the data callback type for the whole client, so the two families can't be mixed in one
       client. */
    int family;
    /* Copy of the latest refusal status, kept here because the refused subscription is freed. */
    uint16_t refusal_status;
};

aud_error_t ddp_subscriptions_new(aud_env_t *env, dcl_domain_listener *listener,
                                  ddp_subscriptions **out)
{
    if (!listener || !out)
        return AUD_ERR_INVALIDPARAMETER;
    ddp_subscriptions *c = calloc(1, sizeof *c);
    if (!c)
        return AUD_ERR_NOMEMORY;
    c->env = env;
    c->listener = listener;
    aud_list_init(&c->list);
    *out = c;
    return AUD_SUCCESS;
}

/* Skips 0 on wrap: after 65535 comes 1. Zero thus remains the value of a subscription that has not
   been given a request id. */
static uint16_t next_request_id(ddp_subscriptions *c)
{
    if (++c->request_counter == 0)
        c->request_counter = 1;
    return c->request_counter;
}

static uint16_t opcode_of(const ddp_subscriptions *c, int which)
{
    /* which: 0 subscribe, 1 cancel, 2 notification */
    return (uint16_t)((c->family == FAMILY_SDP ? DDP_OP_SDP_SUBSCRIBE : DDP_OP_DEVICE_SUBSCRIBE) +
                      which);
}

/* Sends a subscribe body when a request is given, otherwise a cancel body holding only cancel_id.
   The steps are chained on result, so the first failure skips the rest and is returned. */
static aud_error_t send_request(ddp_subscriptions *c, uint16_t opcode,
                                const ddp_subscription_request *request, uint32_t cancel_id,
                                uint16_t *request_id)
{
    ddp_endpoint *ep = dcl_domain_listener_get_ddp_endpoint(c->listener);
    if (!ep)
        return AUD_ERR_NOTCONN;
    ddp_packet_builder packet;
    ddp_block_builder block;
    uint16_t rid = next_request_id(c);
    aud_error_t result = ddp_packet_begin(ep, &packet);
    if (result == AUD_SUCCESS)
        result = ddp_packet_add_request_header(&packet, &block, opcode, rid);
    if (result == AUD_SUCCESS) {
        if (!request)
            result = ddp_u32_body_write(&block, cancel_id);
        else if (c->family == FAMILY_SDP)
            result = ddp_sdp_subscription_request_write(&block, request);
        else
            result = ddp_device_subscription_request_write(&block, request);
    }
    if (result == AUD_SUCCESS)
        result = ddp_router_send(ep, &packet);
    /* The id is handed back even when building or sending failed, but not when there was no
       endpoint. */
    if (request_id)
        *request_id = rid;
    return result;
}

static aud_error_t add(ddp_subscriptions *c, int family, void *context, void *data_handler,
                       ddp_subscription_state_fn state_handler, ddp_subscription_request *request)
{
    if (!c || !request)
        return AUD_ERR_INVALIDPARAMETER;
    /* A client already bound to the other family is turned away before anything is allocated. */
    if (c->family != FAMILY_NONE && c->family != family)
        return AUD_ERR_INVALIDSTATE;
    c->family = family;
    subscription *s = calloc(1, sizeof *s);
    if (!s)
        return AUD_ERR_NOMEMORY;
    /* The listener id fills the upper 16 bits and a running counter the lower: listener 0x0012
       with counter 3 gives 0x00120003. The counter wraps after 65536 adds. */
    s->id = ((uint32_t)c->listener->id << 16) | c->subscription_counter++;
    s->context = context;
    s->data_handler = data_handler;
    s->state_handler = state_handler;
    s->node.data = s;
    /* Overwrites the id in the caller's request, so the body sent carries the id that
       notifications are later matched by. */
    request->subscription_id = s->id;
    aud_list_push_back(&c->list, &s->node);
    return send_request(c, opcode_of(c, 0), request, 0, &s->request_id);
}

aud_error_t ddp_subscriptions_add(ddp_subscriptions *client, void *context,
                                  ddp_device_data_fn data_handler,
                                  ddp_subscription_state_fn state_handler,
                                  ddp_subscription_request *request)
{
    return add(client, FAMILY_DEVICE, context, (void *)data_handler, state_handler, request);
}

aud_error_t ddp_sdp_subscriptions_add(ddp_subscriptions *client, void *context,
                                      ddp_sdp_data_fn data_handler,
                                      ddp_subscription_state_fn state_handler,
                                      ddp_subscription_request *request)
{
    return add(client, FAMILY_SDP, context, (void *)data_handler, state_handler, request);
}

static subscription *find_by_id(const ddp_subscriptions *c, uint32_t id)
{
    for (aud_list_node_t *n = c->list.head; n; n = n->next)
        if (((subscription *)n->data)->id == id)
            return n->data;
    return NULL;
}

static subscription *find_by_request(const ddp_subscriptions *c, uint16_t rid)
{
    for (aud_list_node_t *n = c->list.head; n; n = n->next)
        if (((subscription *)n->data)->request_id == rid)
            return n->data;
    return NULL;
}

/* Unlinks before calling back, so a state handler that cancels the same id gets AUD_ERR_NOTFOUND
   instead of freeing the entry twice. The subscription is gone on return; callers must not touch
   it again. */
static void finish(subscription *s, int code)
{
    aud_list_remove(&s->node);
    if (s->state_handler)
        s->state_handler(s->context, s->id, code);
    free(s);
}

aud_error_t ddp_subscriptions_cancel(ddp_subscriptions *c, uint32_t id)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    subscription *s = find_by_id(c, id);
    if (!s)
        return AUD_ERR_NOTFOUND;
    aud_error_t result = send_request(c, opcode_of(c, 1), NULL, id, NULL);
    /* Local removal doesn't depend on the send: the state handler hears of the cancellation even
       if the returned result is an error. */
    finish(s, DDP_SUBSCRIPTION_CANCELLED);
    return result;
}

/* Cancels from the head without calling state handlers. It stops at the first failed send: with
   three entries and a failure on the second, the first two are gone and the third stays listed. */
aud_error_t ddp_subscriptions_cancel_all(ddp_subscriptions *c)
{
    if (!c)
        return AUD_ERR_INVALIDPARAMETER;
    while (c->list.head) {
        subscription *s = c->list.head->data;
        /* Unlinking before the send means each pass shortens the list, whatever the send returns. */
        aud_list_remove(&s->node);
        aud_error_t result = send_request(c, opcode_of(c, 1), NULL, s->id, NULL);
        free(s);
        if (result != AUD_SUCCESS)
            return result;
    }
    return AUD_SUCCESS;
}

void ddp_subscriptions_delete(ddp_subscriptions *c)
{
    if (!c)
        return;
    ddp_subscriptions_cancel_all(c);
    /* Frees what is left when cancel_all stopped early, without further sends or callbacks. */
    while (c->list.head) {
        subscription *s = c->list.head->data;
        aud_list_remove(&s->node);
        free(s);
    }
    free(c);
}

aud_error_t ddp_subscriptions_get_request_id(const ddp_subscriptions *c, uint32_t id, uint16_t *out)
{
    if (!c || !out)
        return AUD_ERR_INVALIDPARAMETER;
    subscription *s = find_by_id(c, id);
    if (!s)
        return AUD_ERR_NOTFOUND;
    *out = s->request_id;
    return AUD_SUCCESS;
}

/* Decodes a notification body and hands it on; NOTFOUND for an unknown subscription. */
static aud_error_t deliver(ddp_subscriptions *c, const ddp_block_reader *block)
{
    aud_error_t result;
    uint32_t id;
    aud_bool_t has_record, final;
    ddp_device_notification dn;
    ddp_sdp_notification sn;
    if (c->family == FAMILY_SDP) {
        result = ddp_sdp_notification_read(block, &sn);
        id = sn.subscription_id;
        has_record = sn.record_present;
        final = sn.final;
    } else {
        result = ddp_device_notification_read(block, &dn);
        id = dn.subscription_id;
        has_record = dn.record_present;
        final = dn.final;
    }
    if (result != AUD_SUCCESS)
        return result;
    subscription *s = find_by_id(c, id);
    if (!s)
        return AUD_ERR_NOTFOUND;
    if (has_record && s->data_handler) {
        if (c->family == FAMILY_SDP)
            ((ddp_sdp_data_fn)s->data_handler)(s->context, &sn);
        else
            ((ddp_device_data_fn)s->data_handler)(s->context, &dn);
        /* the data handler may have cancelled it */
        s = find_by_id(c, id);
    }
    /* Ends the subscription only after its last record was delivered, and only if the data handler
       left it in place. */
    if (final && s)
        finish(s, DDP_SUBSCRIPTION_ENDED);
    return AUD_SUCCESS;
}

aud_error_t ddp_subscriptions_handle_message(ddp_subscriptions *c,
                                             const ddp_message_context *message)
{
    if (!c || !message || !message->block || !message->addresses)
        return AUD_ERR_INVALIDPARAMETER;
    /* A client with no family yet is treated as a device client from here on, so a later SDP add
       returns AUD_ERR_INVALIDSTATE. */
    if (c->family == FAMILY_NONE)
        c->family = FAMILY_DEVICE;
    const ddp_block_reader *block = message->block;
    uint16_t rid = ddp_block_request_id(block);
    if (message->addresses->kind == DDP_KIND_REQUEST) {
        uint16_t status;
        if (block->opcode == opcode_of(c, 2)) {
            aud_error_t r = deliver(c, block);
            /* Maps the outcome to the reply status: 0 for success, 5 for a malformed body or
               unknown subscription, 1 for other errors. An opcode other than the notification one
               gets 2 below. */
            status = r == AUD_SUCCESS ? 0 : (r == AUD_ERR_INVALIDDATA || r == AUD_ERR_NOTFOUND) ? 5 : 1;
        } else {
            status = 2;
        }
        ddp_packet_builder packet;
        ddp_block_builder reply;
        /* The reply is begun only after deliver has run, because a data handler may itself send,
           for instance a cancel, through the same transmit buffer. */
        aud_error_t result = ddp_packet_begin_reply(message, &packet);
        if (result == AUD_SUCCESS)
            result = ddp_packet_add_response_header(&packet, &reply, block->opcode, rid);
        if (result == AUD_SUCCESS) {
            ddp_block_set_status(&reply, status);
            result = ddp_router_send(message->endpoint, &packet);
        }
        return result;
    }
    if (message->addresses->kind == DDP_KIND_RESPONSE) {
        /* Only subscribe responses matter; those to a cancel are ignored, as the subscription was
           already removed when the cancel was sent. */
        if (block->opcode != opcode_of(c, 0))
            return AUD_SUCCESS;
        uint16_t status = ddp_block_status(block);
        if (status == 0) {
            /* An accepted subscribe response is decoded like a notification, so it can bring a
               first record or end the subscription at once. The result is dropped because a
               response gets no reply. */
            deliver(c, block);
            return AUD_SUCCESS;
        }
        subscription *s = find_by_request(c, rid);
        if (!s)
            return AUD_ERR_NOTFOUND;
        s->failure_status = status;
        /* Must be set before finish, so the state handler can already read it through
           ddp_subscriptions_refusal_status. */
        c->refusal_status = status;
        finish(s, DDP_SUBSCRIPTION_REFUSED);
        return AUD_SUCCESS;
    }
    return AUD_ERR_INVALIDDATA;
}

/* Returns 0 when nothing was refused yet or the client is null. Later successes don't reset the
   value. */
uint16_t ddp_subscriptions_refusal_status(const ddp_subscriptions *c)
{
    return c ? c->refusal_status : 0;
}
