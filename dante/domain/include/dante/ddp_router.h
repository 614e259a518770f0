/* The DDP router of the library object and the subscription protocol on top of a listener. */
#ifndef DANTE_DDP_ROUTER_H
#define DANTE_DDP_ROUTER_H

#include <stdint.h>

#include "aud_env.h"
#include "dcl_domain_core.h"
#include "ddp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Joins DDP endpoints to the code that carries their bytes, and puts a subscription client on top
   of a domain listener. The router holds two callbacks, each stored with its own context pointer:
   one finds an endpoint from a 16-bit listener id, the other takes finished bytes and their
   length. An outgoing packet is opened by one of the begin functions and handed to ddp_router_send
   with its builder; an incoming one enters ddp_router_dispatch as a reader. A message context
   bundles the endpoint, packet, addresses and block of one message, for building a reply and for
   ddp_subscriptions_handle_message. */
typedef ddp_endpoint *(*ddp_router_lookup_fn)(void *context, uint16_t listener_id);
/* The length is 16 bits wide, so one call carries at most 65535 bytes. */
typedef aud_error_t (*ddp_router_send_fn)(void *context, const uint8_t *bytes, uint16_t length);

typedef struct ddp_router {
    ddp_router_lookup_fn lookup;
    void *lookup_context;
    ddp_router_send_fn send;
    void *send_context;
    uint16_t base_id;
    /* Has the same width as the length passed to send, so the size of a full buffer can be passed
       on without narrowing. */
    uint16_t buffer_size;
    uint8_t *buffer;
} ddp_router;

/* The packet, addresses and block are reached through const pointers, so a handler can read the
   message here but not change it; the endpoint alone is open to changes. */
typedef struct ddp_message_context {
    ddp_endpoint *endpoint;
    const ddp_packet_reader *packet;
    const ddp_addresses *addresses;
    const ddp_block_reader *block;
} ddp_message_context;

aud_error_t ddp_router_new(ddp_router **out);
void ddp_router_delete(ddp_router *router);
void ddp_router_set_base_id(ddp_router *router, uint16_t base_id);
aud_error_t ddp_router_set_buffer(ddp_router *router, uint8_t *buffer, uint16_t size);
void ddp_router_set_lookup(ddp_router *router, ddp_router_lookup_fn lookup, void *context);
void ddp_router_set_send(ddp_router *router, ddp_router_send_fn send, void *context);

aud_error_t ddp_packet_begin(ddp_endpoint *endpoint, ddp_packet_builder *packet);
/* The caller names the destination node and endpoint here, whereas a reply is begun from the
   context of the message it answers. */
aud_error_t ddp_packet_begin_to(ddp_endpoint *endpoint, ddp_packet_builder *packet,
                                uint32_t node_id, uint16_t endpoint_number);
aud_error_t ddp_packet_begin_reply(const ddp_message_context *message, ddp_packet_builder *packet);
aud_error_t ddp_router_send(ddp_endpoint *endpoint, ddp_packet_builder *packet);
aud_error_t ddp_router_dispatch(ddp_router *router, const ddp_packet_reader *reader);

/* Subscriptions. State handler codes: */
#define DDP_SUBSCRIPTION_ENDED 0
#define DDP_SUBSCRIPTION_CANCELLED 2
#define DDP_SUBSCRIPTION_REFUSED 3

typedef void (*ddp_device_data_fn)(void *context, const ddp_device_notification *notification);
typedef void (*ddp_sdp_data_fn)(void *context, const ddp_sdp_notification *notification);
/* The code is one of the DDP_SUBSCRIPTION_ values, and the id tells apart subscriptions that share
   one context. */
typedef void (*ddp_subscription_state_fn)(void *context, uint32_t subscription_id, int code);

typedef struct ddp_subscriptions ddp_subscriptions;

aud_error_t ddp_subscriptions_new(aud_env_t *env, dcl_domain_listener *listener,
                                  ddp_subscriptions **out);
/* Device family: request->subscription_id is filled in. */
aud_error_t ddp_subscriptions_add(ddp_subscriptions *client, void *context,
                                  ddp_device_data_fn data_handler,
                                  ddp_subscription_state_fn state_handler,
                                  ddp_subscription_request *request);
/* SDP family; a client serves one family only. */
aud_error_t ddp_sdp_subscriptions_add(ddp_subscriptions *client, void *context,
                                      ddp_sdp_data_fn data_handler,
                                      ddp_subscription_state_fn state_handler,
                                      ddp_subscription_request *request);
aud_error_t ddp_subscriptions_cancel(ddp_subscriptions *client, uint32_t subscription_id);
aud_error_t ddp_subscriptions_cancel_all(ddp_subscriptions *client);
void ddp_subscriptions_delete(ddp_subscriptions *client);
aud_error_t ddp_subscriptions_get_request_id(const ddp_subscriptions *client,
                                             uint32_t subscription_id, uint16_t *out);
/* Status of a refused subscription, kept until it is freed; NOTFOUND when unknown. */
/* The status of the last refusal, for the state handler of a refused subscription. */
uint16_t ddp_subscriptions_refusal_status(const ddp_subscriptions *client);
aud_error_t ddp_subscriptions_handle_message(ddp_subscriptions *client,
                                             const ddp_message_context *message);

#ifdef __cplusplus
}
#endif

#endif
